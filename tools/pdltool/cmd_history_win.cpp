// pdltool history: the change journal, oldest first.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include "config/change_journal_win.h"

#include <cstdio>
#include <ctime>

namespace pdltool {

namespace {

int Run(int argc, char** /*argv*/) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: pdltool history\n");
        return kUsage;
    }
    std::vector<pdl::config::journal::Entry> entries;
    size_t dropped = 0;
    char path[MAX_PATH] = "";
    pdl::config::JournalPath(path, sizeof path);
    if (!pdl::config::ReadJournal(&entries, &dropped)) {
        Fail("history", path[0] ? path : "the journal", "cannot read it");
        return kFailed;
    }
    if (dropped)
        Fail("history", path, "%u damaged or unfinished line(s) left out",
             static_cast<unsigned>(dropped));
    for (size_t i = 0; i < entries.size(); ++i) {
        const pdl::config::journal::Entry& e = entries[i];
        const std::time_t when = static_cast<std::time_t>(e.time);
        char stamp[32] = "?";
        if (const std::tm* t = std::gmtime(&when))
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", t);
        std::printf("%u %s %s %s\n", static_cast<unsigned>(i + 1), stamp, e.kind.c_str(),
                    e.object.c_str());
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
