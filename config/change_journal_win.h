// The change journal on disk: "journal.txt" beside the per-user icon store, one
// line per change (config/change_journal.h), appended and flushed so that it
// survives a crash. ApplyIcon wraps every writer in a JournalChange; pdltool's
// history and undo read the journal and write the states before back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/record/appearance_context_win.h"
#include "config/change_journal.h"

namespace pdl::config {

// Snapshots what the record's kind of writer may touch (registry keys and
// values, files, the store's ini and copies); Finish snapshots it again and
// appends an entry when anything differs. Never throws, never fails the change.
class JournalChange {
public:
    explicit JournalChange(const AppearanceContext& ctx);
    // False when the change left a difference that could not be written down
    // (it stands, but undo cannot give it back).
    [[nodiscard]] bool Finish(const AppearanceContext& ctx);

private:
    journal::Snapshot before_;
    std::string path_; // the object's path before: a shortcut's title edit renames it
    bool ready_ = false;
};

// While paused (a dry run, whose changes are only printed), nothing is recorded.
void PauseChangeJournal(bool paused);

// One part of the journal (config/change_journal.h).
struct JournalPart {
    int number = journal::kCurrentPart; // 1 and up, or kCurrentPart
    std::string path;                   // its ".txt" in the store
};

// The current part's path ("journal.txt" in the per-user store).
bool JournalPath(char* out, size_t cap);
// The parts there are, oldest first (one being written anew counts).
std::vector<JournalPart> JournalParts();
// One part's entries, oldest first (none when it is not there); false when it
// exists but cannot be read or is too big. `dropped` counts the lines that were
// not whole.
bool ReadJournalPart(const JournalPart& part, std::vector<journal::Entry>* out, size_t* dropped);
// Writes a part anew with these entries (through its temporary file); no entries
// delete it.
[[nodiscard]] bool WriteJournalPart(const JournalPart& part, const std::vector<journal::Entry>& entries);
// One part's lines as they are, the ones that are no whole entry too (none when
// the part is not there); false as ReadJournalPart.
bool ReadJournalLines(const JournalPart& part, std::vector<journal::JournalLine>* out);
// Writes a part anew with these lines byte for byte; no lines delete it.
[[nodiscard]] bool WriteJournalLines(const JournalPart& part,
                                     const std::vector<journal::JournalLine>& lines);
// Appends to the current part, which first becomes the newest numbered part when
// the line would take it past journal::kRotateBytes.
[[nodiscard]] bool AppendJournalEntry(const journal::Entry& entry);

enum class UndoOutcome { Done, Skipped, Failed };

// Writes back the states before of one entry, all of its items together: when
// one holds neither what the change left nor its state before (a later change,
// the user's edit), nothing is written and the entry fails, so that what came
// since still finds what it may refer to. Skipped when the object no longer
// exists. `notes` gets one line per thing not done, and the object kept.
UndoOutcome UndoEntry(const journal::Entry& entry, std::vector<std::string>* notes);

// Makes the shell show what the undone entries gave back.
void RefreshAfterUndo(const std::vector<journal::Entry>& undone);

} // namespace pdl::config
