// The marks of the handler's calls as another process finds them: only a mark
// that still counts a call, of a process that did not let the handler go, is a
// call that never returned; a short, foreign or torn file says nothing.
#include "iconhandler/call_marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pdl::iconhandler {
namespace {

std::vector<uint8_t> Bytes(const CallMark& mark) {
    std::vector<uint8_t> bytes(sizeof mark);
    std::memcpy(bytes.data(), &mark, sizeof mark);
    return bytes;
}

TEST(CallMarksTest, OnlyACountedCallOfAProcessThatDidNotEndIsUnfinished) {
    CallMark started;
    StartCallMark(&started);
    NameCall(&started, GuardedCall::Extract, "C:\\icons\\sample.ico");
    started.calls = 1;
    struct Case {
        const char* name;
        void (*change)(CallMark&);
        bool unfinished;
    } cases[] = {
        {"a call in progress", [](CallMark&) {}, true},
        {"two calls", [](CallMark& m) { m.calls = 2; }, true},
        {"no call", [](CallMark& m) { m.calls = 0; }, false},
        {"a count gone below zero", [](CallMark& m) { m.calls = -1; }, false},
        {"the process let the handler go", [](CallMark& m) { m.ended = 1; }, false},
        {"another file", [](CallMark& m) { m.magic = 0x12345678; }, false},
        {"another layout", [](CallMark& m) { m.size = 300; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallMark mark = started;
        c.change(mark);
        UnfinishedCall found;
        const std::vector<uint8_t> bytes = Bytes(mark);
        EXPECT_EQ(UnfinishedCallOf(bytes.data(), bytes.size(), &found), c.unfinished);
        if (c.unfinished) {
            EXPECT_EQ(found.call, GuardedCall::Extract);
            EXPECT_STREQ(found.object, "C:\\icons\\sample.ico");
        }
    }
    const std::vector<uint8_t> bytes = Bytes(started);
    for (size_t cut : {size_t(0), size_t(8), sizeof(CallMark) - 1})
        EXPECT_FALSE(UnfinishedCallOf(bytes.data(), cut, nullptr)) << "cut at " << cut;
    EXPECT_FALSE(UnfinishedCallOf(nullptr, sizeof(CallMark), nullptr));
}

// Names are bounded both ways: a long path is cut inside the mark, and a mark
// whose name fills it without an end (torn by two threads) reads as bounded text.
TEST(CallMarksTest, NamesStayInsideTheMark) {
    CallMark mark;
    StartCallMark(&mark);
    const std::string longPath = "C:\\" + std::string(400, 'x') + ".exe";
    NameCall(&mark, GuardedCall::Location, longPath.c_str());
    EXPECT_EQ(std::strlen(mark.object), kCallMarkObjectChars - 1);
    NameCall(&mark, GuardedCall::Location, nullptr);
    EXPECT_STREQ(mark.object, "");

    mark.calls = 1;
    std::memset(mark.object, 'y', sizeof mark.object);
    UnfinishedCall found;
    const std::vector<uint8_t> bytes = Bytes(mark);
    ASSERT_TRUE(UnfinishedCallOf(bytes.data(), bytes.size(), &found));
    EXPECT_EQ(found.call, GuardedCall::Location);
    EXPECT_EQ(std::strlen(found.object), kCallMarkObjectChars - 1);
}

} // namespace
} // namespace pdl::iconhandler
