// pdltool undo [N|--all]: gives the last changes of the journal back, newest first.
#include "tools/pdltool/command.h"
#include "tools/pdltool/desktop_look_win.h"
#include "tools/pdltool/journal_read_win.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pdltool {

namespace {

using pdl::config::UndoOutcome;
using pdl::config::journal::Entry;
using pdl::config::journal::JournalLine;

// What the refresh after undo needs of an undone entry: its object, renames, the
// folders it made and which values it gave back, not the states (many parts may
// be undone in one run); a group's members likewise.
Entry WhatToRefresh(const Entry& e) {
    Entry light;
    light.kind = e.kind;
    light.object = e.object;
    for (const Entry& member : e.members)
        light.members.push_back(WhatToRefresh(member));
    for (const pdl::config::journal::Item& item : e.items) {
        if (item.type == pdl::config::journal::ItemType::Move ||
            (item.type == pdl::config::journal::ItemType::File && !item.before.present &&
             item.after.present && (item.after.type & FILE_ATTRIBUTE_DIRECTORY))) {
            light.items.push_back(item); // a folder's state holds no data
        } else if (item.type == pdl::config::journal::ItemType::Value) {
            pdl::config::journal::Item place = item;
            place.before = place.after = pdl::config::journal::State();
            light.items.push_back(place);
        }
    }
    return light;
}

// One line of what was done: the objects given back (the first few), those
// skipped, or that there was nothing to give back.
void PrintSummary(const std::vector<Entry>& undone, size_t looked, size_t skipped, bool ok) {
    if (looked == 0) {
        if (ok)
            std::printf("undo: nothing to undo: the journal holds no change\n");
        return;
    }
    std::string names;
    const size_t shown = undone.size() < 3 ? undone.size() : 3;
    for (size_t i = 0; i < shown; ++i)
        names += (i ? ", " : "") + undone[i].object;
    if (undone.size() > shown)
        names += " and " + std::to_string(undone.size() - shown) + " more";
    std::string line = "undo: " + std::to_string(undone.size()) +
                       (undone.size() == 1 ? " change" : " changes") + " given back";
    if (!names.empty())
        line += " (" + names + ")";
    if (skipped)
        line += ", " + std::to_string(skipped) + " skipped";
    std::printf("%s\n", line.c_str());
}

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
    // Newest part first, each read, undone and written back on its own. Every
    // line that is not given back is written back exactly as it was read.
    size_t remaining = all ? static_cast<size_t>(-1) : count;
    bool ok = true;
    std::vector<Entry> undone;
    size_t looked = 0, skipped = 0;
    const std::vector<pdl::config::JournalPart> parts = pdl::config::JournalParts();
    for (size_t p = parts.size(); p-- > 0 && remaining > 0;) {
        std::vector<JournalLine> lines;
        if (!pdl::config::ReadJournalLines(parts[p], &lines)) {
            Fail("undo", parts[p].path.c_str(), "cannot read it");
            ok = false;
            break; // older changes wait until this one can be given back
        }
        if (pdl::config::journal::NotAJournal(lines)) {
            Fail("undo", parts[p].path.c_str(),
                 "not a change journal: nothing was given back, and it is kept as it is");
            ok = false;
            break;
        }
        size_t damaged = 0;
        for (const JournalLine& line : lines)
            damaged += line.whole ? 0 : 1;
        if (damaged) {
            Fail("undo", parts[p].path.c_str(),
                 "%u damaged or unfinished line(s) kept as they are: the changes they hold "
                 "cannot be given back",
                 static_cast<unsigned>(damaged));
            ok = false;
        }
        bool changed = false;
        for (size_t i = lines.size(); i-- > 0 && remaining > 0;) {
            if (!lines[i].whole)
                continue;
            --remaining;
            ++looked;
            const Entry& e = lines[i].entry;
            std::vector<std::string> notes;
            const UndoOutcome outcome = pdl::config::UndoEntry(e, &notes);
            for (const std::string& note : notes)
                std::fprintf(stderr, "pdltool undo: %s\n", note.c_str());
            if (outcome == UndoOutcome::Failed) {
                ok = false; // kept for another try
                continue;
            }
            if (outcome == UndoOutcome::Done)
                undone.push_back(WhatToRefresh(e));
            if (outcome == UndoOutcome::Skipped)
                ++skipped;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
        if (changed && !pdl::config::WriteJournalLines(parts[p], lines)) {
            Fail("undo", parts[p].path.c_str(), "cannot write the journal anew");
            ok = false;
            break;
        }
    }
    if (!undone.empty()) {
        pdl::config::RefreshAfterUndo(undone);
        bool colors = false, animation = false;
        LookTouched(undone, &colors, &animation);
        TellDesktopOfLook(colors, animation);
    }
    PrintSummary(undone, looked, skipped, ok);
    return ok ? kOk : kFailed;
}

const Command kUndo("undo", "undo [N|--all]",
                    "Gives back the last N changes of the journal (1 when N is left out;\n"
                    "--all: every one), newest first: every registry value, key and file\n"
                    "the change touched gets its state from before, unless it was changed\n"
                    "again since; when anything of a change was, nothing of that change\n"
                    "goes back. A change whose object no longer exists is skipped with a\n"
                    "note on stderr and dropped; the rest go on. Exits 1 when something\n"
                    "that could be given back was not (that change stays in the journal),\n"
                    "when the journal holds damaged lines (kept as they are) or when it is\n"
                    "no change journal at all (refused, kept as it is). A last line says\n"
                    "what was given back, or that there was nothing to undo.",
                    Run);

} // namespace

} // namespace pdltool
