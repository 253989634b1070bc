// pdltool undo [N|--all]: gives the last changes of the journal back, newest first.
#include "tools/pdltool/command.h"
#include "tools/pdltool/journal_read_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pdltool {

namespace {

using pdl::config::UndoOutcome;
using pdl::config::journal::Entry;

int Run(int argc, char** argv) {
    size_t count = 1;
    bool all = false;
    if (argc == 2 && !std::strcmp(argv[1], "--all")) {
        all = true;
    } else if (argc == 2) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(argv[1], &end, 10);
        if (!*argv[1] || *end || n == 0 || argv[1][0] == '-') {
            std::fprintf(stderr, "usage: pdltool undo [N|--all]\n");
            return kUsage;
        }
        count = n;
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: pdltool undo [N|--all]\n");
        return kUsage;
    }
    std::vector<Entry> entries;
    if (!ReadJournalFor("undo", &entries))
        return kFailed;
    if (all || count > entries.size())
        count = entries.size();
    bool ok = true;
    std::vector<Entry> kept(entries.begin(), entries.end() - count);
    std::vector<Entry> undone, failed;
    for (size_t i = entries.size(); i-- > entries.size() - count;) {
        const Entry& e = entries[i];
        std::vector<std::string> notes;
        const UndoOutcome outcome = pdl::config::UndoEntry(e, &notes);
        for (const std::string& note : notes)
            std::fprintf(stderr, "pdltool undo: %s\n", note.c_str());
        if (outcome == UndoOutcome::Done)
            undone.push_back(e);
        if (outcome == UndoOutcome::Failed) {
            ok = false;
            failed.insert(failed.begin(), e); // kept for another try
        }
    }
    kept.insert(kept.end(), failed.begin(), failed.end());
    if (!pdl::config::WriteJournal(kept)) {
        char path[MAX_PATH] = "";
        pdl::config::JournalPath(path, sizeof path);
        Fail("undo", path, "cannot write the journal anew");
        ok = false;
    }
    if (!undone.empty())
        pdl::config::RefreshAfterUndo(undone);
    return ok ? kOk : kFailed;
}

const Command kUndo("undo", "undo [N|--all]",
                    "Gives back the last N changes of the journal (1 when N is left out;\n"
                    "--all: every one), newest first: every registry value, key and file\n"
                    "the change touched gets its state from before, unless it was changed\n"
                    "again since. A change whose object no longer exists is skipped with a\n"
                    "note on stderr and dropped; the rest go on. Exits 1 when something\n"
                    "that could be given back was not (that change stays in the journal).",
                    Run);

} // namespace

} // namespace pdltool
