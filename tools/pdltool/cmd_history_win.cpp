// pdltool history: the change journal, oldest first.
#include "tools/pdltool/command.h"
#include "tools/pdltool/journal_read_win.h"

#include <cstdio>
#include <ctime>

namespace pdltool {

namespace {

// Prints one line of the listing. The time goes through gmtime, so the hour shown is UTC and not
// local time.
void PrintEntry(unsigned number, const pdl::config::journal::Entry& e) {
    const std::time_t when = static_cast<std::time_t>(e.time);
    // gmtime gives null for a time it can't turn into a date. The stamp then stays "?" and the
    // line keeps its four columns.
    char stamp[32] = "?";
    if (const std::tm* t = std::gmtime(&when))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", t);
    std::printf("%u %s %s %s\n", number, stamp, e.kind.c_str(), e.object.c_str());
}

int Run(int argc, char** /*argv*/) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: pdltool history\n");
        return kUsage;
    }
    // Part by part, so that no more than one is held at a time.
    unsigned number = 0;
    // The number runs on across the parts: with 3 entries in the first part, the second part
    // starts at 4.
    for (const pdl::config::JournalPart& part : pdl::config::JournalParts()) {
        std::vector<pdl::config::journal::Entry> entries;
        // An unreadable part ends the listing with exit code 1. Lines of the parts before it are
        // already printed by then.
        if (!ReadJournalPartFor("history", part, &entries))
            return kFailed;
        for (const pdl::config::journal::Entry& e : entries)
            PrintEntry(++number, e);
    }
    return kOk;
}

const Command kHistory("history", "history",
                       "Lists the change journal: every icon change the writers made that\n"
                       "undo can still give back, oldest first, one line each: number, time\n"
                       "(UTC), object kind, object.",
                       Run);

} // namespace

} // namespace pdltool
