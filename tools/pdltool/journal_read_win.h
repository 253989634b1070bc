// Reading the change journal for history and undo, with their messages.
#pragma once

#include "tools/pdltool/icon_args.h"

#include "config/change_journal_win.h"

#include <utility>
#include <vector>

namespace pdltool {

// One part's entries; false (said on stderr) when it cannot be read. A line that
// was not whole is left out, and said; so is a part that is no journal at all.
inline bool ReadJournalPartFor(const char* command, const pdl::config::JournalPart& part,
                               std::vector<pdl::config::journal::Entry>* entries) {
    entries->clear();
    std::vector<pdl::config::journal::JournalLine> lines;
    if (!pdl::config::ReadJournalLines(part, &lines)) {
        Fail(command, part.path.c_str(), "cannot read it");
        return false;
    }
    if (pdl::config::journal::NotAJournal(lines)) {
        Fail(command, part.path.c_str(), "not a change journal: left out, and kept as it is");
        return true;
    }
    size_t dropped = 0;
    for (pdl::config::journal::JournalLine& line : lines) {
        if (line.whole)
            entries->push_back(std::move(line.entry));
        else
            ++dropped;
    }
    if (dropped)
        Fail(command, part.path.c_str(), "%u damaged or unfinished line(s) left out",
             static_cast<unsigned>(dropped));
    return true;
}

} // namespace pdltool
