/*
 * Checks how the next copy number is picked, with an in-memory record of used numbers in place of
 * a real store. A test fills a Taken and passes it as the context pointer, which IsTaken casts
 * back for each number asked about. The result is the free number, or -1 when none is found.
 */
#include "config/copy_numbering.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using pdl::config::FindFreeCopyNumber;

struct Taken {
    std::set<int> numbers;
    bool allFrom = false; // every number from `from` on is taken
    int from = 0;
};

bool IsTaken(int n, void* context) {
    auto* t = static_cast<Taken*>(context);
    return t->numbers.count(n) != 0 || (t->allFrom && n >= t->from);
}

struct Case {
    const char* name;
    int counter;
    bool storeIsNew;
    std::set<int> taken;
    int expected;
};

TEST(FindFreeCopyNumber, Cases) {
    // 999 is the last number. Once it is taken, an existing store goes back to 1, and with 1 and 2
    // taken gets 3; a new store gets -1.
    const Case cases[] = {
        {"fresh store", 0, true, {}, 0},
        {"counter is the next number", 5, false, {}, 5},
        {"other extension takes the number", 5, false, {5}, 6},
        {"gaps below the counter are not reused", 7, false, {7, 8}, 9},
        {"restart at 1 past 999", 999, false, {999}, 1},
        {"restart skips taken low numbers", 999, false, {999, 1, 2}, 3},
        {"counter written past the end restarts", 1000, false, {}, 1},
        {"damaged negative counter restarts", -4, false, {}, 1},
        {"a new store does not restart", 999, true, {999}, -1},
    };
    for (const Case& c : cases) {
        Taken t{c.taken};
        EXPECT_EQ(FindFreeCopyNumber(c.counter, c.storeIsNew, IsTaken, &t), c.expected) << c.name;
    }
}

TEST(FindFreeCopyNumber, FailsWhenEveryNumberIsTaken) {
    Taken t;
    t.allFrom = true;
    t.from = 0;
    EXPECT_EQ(FindFreeCopyNumber(0, false, IsTaken, &t), -1);
    // Only 0 free: the restart begins at 1, so 0 is never found again.
    t.from = 1;
    EXPECT_EQ(FindFreeCopyNumber(500, false, IsTaken, &t), -1);
}

} // namespace
