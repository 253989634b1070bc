// Reading the change journal for history and undo, with their messages.
#pragma once

#include "tools/pdltool/icon_args.h"

#include "config/change_journal_win.h"

#include <vector>

namespace pdltool {

// One part's entries; false (said on stderr) when it cannot be read. A line that
// was not whole is left out, and said.
inline bool ReadJournalPartFor(const char* command, const pdl::config::JournalPart& part,
                               std::vector<pdl::config::journal::Entry>* entries) {
    size_t dropped = 0;
    if (!pdl::config::ReadJournalPart(part, entries, &dropped)) {
        Fail(command, part.path.c_str(), "cannot read it");
        return false;
    }
    if (dropped)
        Fail(command, part.path.c_str(), "%u damaged or unfinished line(s) left out",
             static_cast<unsigned>(dropped));
    return true;
}

} // namespace pdltool
