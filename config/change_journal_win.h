// The change journal on disk: "journal.txt" beside the per-user icon store, one
// line per change (config/change_journal.h), appended and flushed so that it
// survives a crash. ApplyIcon wraps every writer in a JournalChange; pdltool's
// history and undo read the journal and write the states before back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/record/appearance_context_win.h"
#include "config/change_journal.h"

namespace pdl::config {

// Places a change outside the icon writers may touch, named by the caller.
struct JournalPlaces {
    struct Key {
        uint32_t root; // journal::Root
        std::string path;
        int depth; // levels of subkeys taken too
    };
    std::vector<Key> keys;
    std::vector<std::string> files; // files, or folders for their attributes
    // Folders whose own copies (IsOwnCopy) are taken, with the folder a copy may
    // also be ours in ("" for the stores only).
    std::vector<std::pair<std::string, std::string>> copyFolders;
};

// The system-wide look the control panel writes: "Shell Icons", the cursor
// scheme, the icon metrics, the desktop options, the shield switch, the shortcut
// arrows, LastSelection, both stores' ini files and copies.
JournalPlaces SystemLookPlaces();

// Snapshots what the record's kind of writer may touch (registry keys and
// values, files, the store's ini and copies); Finish snapshots it again and
// appends an entry when anything differs. Never throws, never fails the change.
class JournalChange {
public:
    explicit JournalChange(const AppearanceContext& ctx);
    // A change of the places named, recorded under `kind` and `object` (empty for
    // system-wide settings).
    JournalChange(const JournalPlaces& places, const char* kind, const char* object);
    // False when the change left a difference that could not be written down
    // (it stands, but undo cannot give it back).
    [[nodiscard]] bool Finish(const AppearanceContext& ctx);
    // The same for a change of named places.
    [[nodiscard]] bool Finish();

private:
    journal::Snapshot before_;
    std::string path_; // the object's path before: a shortcut's title edit renames it
    bool ready_ = false;
    JournalPlaces places_;
    std::string kind_, object_;
};

// While a group is open, the changes recorded go into the journal as they come
// (so that a crash loses none of them) and End folds them into one group entry,
// which one undo gives back whole. One group at a time; a group inside it adds
// its changes to the open one.
class JournalGroup {
public:
    JournalGroup(const char* kind, const char* object);
    ~JournalGroup(); // ends the group if End was not called
    JournalGroup(const JournalGroup&) = delete;
    JournalGroup& operator=(const JournalGroup&) = delete;
    // False when the changes stay in the journal as separate entries (the journal
    // changed under the group, or could not be written anew): each can still be
    // undone, one at a time.
    [[nodiscard]] bool End();
    size_t Changes() const { return count_; }
    // A change recorded for `recorded` (a stand-in file made for a file type) is
    // named `name` in the group (".txt"), which an undo never takes for gone.
    void NameObject(const std::string& recorded, const std::string& name);

    // Called by the journal for every line it appended.
    static void NoteAppended(const std::string& line);
    // Whether a group has put a change into the current part, which then is not
    // set aside while the group lasts (unless it would grow unreadable).
    static bool HoldsPart();

private:
    std::string kind_, object_;
    size_t count_ = 0;     // lines appended while open
    uint64_t bytes_ = 0;   // their bytes
    uint32_t crc_ = 0;     // their checksum, in order
    bool open_ = false;
    std::vector<std::pair<std::string, std::string>> names_;
};

// After an undo: what the registry holds now for the cursors and the icon
// metrics is put in force (the system reads them only at logon otherwise).
void RefreshSystemLook(const std::vector<journal::Entry>& undone);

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
// One part's bytes ("" when it is not there); false as for ReadJournalPart.
bool ReadJournalPartText(const JournalPart& part, std::string* text);
// Writes a part anew with these entries (through its temporary file); no entries
// delete it.
[[nodiscard]] bool WriteJournalPart(const JournalPart& part, const std::vector<journal::Entry>& entries);
// One part's lines as they are, the ones that are no whole entry too (none when
// the part is not there); false as ReadJournalPart.
bool ReadJournalLines(const JournalPart& part, std::vector<journal::JournalLine>* out);
// Writes a part anew with these lines byte for byte; no lines delete it.
[[nodiscard]] bool WriteJournalLines(const JournalPart& part,
                                     const std::vector<journal::JournalLine>& lines);
// A part's bytes as it is to be, written the same way.
[[nodiscard]] bool WriteJournalPartText(const JournalPart& part, const std::string& text);
// Appends to the current part, which first becomes the newest numbered part when
// the line would take it past journal::kRotateBytes.
[[nodiscard]] bool AppendJournalEntry(const journal::Entry& entry);

enum class UndoOutcome { Done, Skipped, Failed };

// Writes back the states before of one entry, all of its items together: when
// one holds neither what the change left nor its state before (a later change,
// the user's edit), nothing is written and the entry fails, so that what came
// since still finds what it may refer to. Skipped when the object no longer
// exists. A group goes back whole too: every member is looked at first, and
// when one would fail none is written. `notes` gets one line per thing not done,
// and the object kept.
UndoOutcome UndoEntry(const journal::Entry& entry, std::vector<std::string>* notes);

// Makes the shell show what the undone entries gave back.
void RefreshAfterUndo(const std::vector<journal::Entry>& undone);

} // namespace pdl::config
