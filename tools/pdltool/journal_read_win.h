// Reading the change journal for history and undo, with their messages.
#pragma once

#include "tools/pdltool/icon_args.h"

#include "config/change_journal_win.h"

#include <vector>

namespace pdltool {

// The journal's entries; false (said on stderr) when it cannot be read. A line
// that was not whole is left out, and said.
inline bool ReadJournalFor(const char* command, std::vector<pdl::config::journal::Entry>* entries) {
    size_t dropped = 0;
    char path[MAX_PATH] = "";
    pdl::config::JournalPath(path, sizeof path);
    if (!pdl::config::ReadJournal(entries, &dropped)) {
        Fail(command, path[0] ? path : "the journal", "cannot read it");
        return false;
    }
    if (dropped)
        Fail(command, path, "%u damaged or unfinished line(s) left out",
             static_cast<unsigned>(dropped));
    return true;
}

} // namespace pdltool
