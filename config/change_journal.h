// The change journal: one text line per icon change, naming the object and the
// state before and after of every registry key and value and file the change
// touched, so that the change can be given back. Pure: bytes in, entries out.
//
// A line is space-separated tokens; every text or byte string is hex ("x" then
// two digits a byte, so an empty one is "x"). A line counts only when it ends
// with its "." token and a newline: a write cut short loses that line alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdl::config::journal {

// Move: a file or folder the change renamed, from `path` to `name`, both full
// paths (a shortcut, or a folder shortcut's folder, under its new title); its
// states are unused.
enum class ItemType : char { Key = 'K', Value = 'V', File = 'F', Move = 'M' };

// Registry roots as the journal names them. On 64-bit Windows the first three
// are the shell's (64-bit) view; the last two are the 32-bit programs' view of
// the keys that have two (HKCR\CLSID, HKLM\Software).
enum Root : uint32_t {
    kClassesRoot = 0,
    kCurrentUser = 1,
    kLocalMachine = 2,
    kClassesRoot32 = 3,
    kLocalMachine32 = 4,
};

// One thing at one time. `present` false means absent; `known` false means it
// was not kept (a file over kMaxFileBytes): such an item is never written back.
struct State {
    bool present = false;
    bool known = true;
    uint32_t type = 0; // registry value type, or file attributes
    std::string data;  // value data, or file bytes
};

struct Item {
    ItemType type = ItemType::Value;
    uint32_t root = 0;  // registry items only
    std::string path;   // key path, or file path
    std::string name;   // value name (empty: the default value)
    State before, after;
};

struct Entry {
    int64_t time = 0; // seconds since 1970
    std::string kind;
    std::string object; // a path, or "::{CLSID}"; empty for system-wide settings
    std::vector<Item> items;
    // A group (an appearance set loaded, a repair): the changes it made, oldest
    // first, given back together by one undo. A group's own items are empty and
    // its members are never groups.
    std::vector<Entry> members;
};

// Bytes of a file kept whole; a bigger file is recorded as not known.
constexpr size_t kMaxFileBytes = 1024 * 1024;
// What the writer writes, and so all a reader takes: a time up to the last second
// of the year 9999, texts (kinds, paths, value names) up to kMaxTextBytes, states
// up to kMaxFileBytes, up to kMaxItems items.
constexpr int64_t kMaxTime = 253402300799;
constexpr size_t kMaxTextBytes = 4096;
constexpr size_t kMaxItems = 16384;
// The most of a journal part read at once.
constexpr size_t kMaxJournalBytes = 64u * 1024 * 1024;

// The journal is kept in parts: "journal.txt" takes the new entries; before it
// would grow past kRotateBytes it becomes "journal.N.txt" (N one above the highest
// part there), so that every part stays small enough to read whole and no change
// is ever dropped. A part being written anew is "journal.tmp" / "journal.N.tmp".
constexpr size_t kRotateBytes = 8u * 1024 * 1024;
constexpr int kCurrentPart = 0x7FFFFFFF; // "journal.txt", the newest

// The part a file name of the store belongs to (1 and up, or kCurrentPart), or -1
// when it is no journal part; `temporary` says whether it is the ".tmp" form.
int JournalPartNumber(const std::string& fileName, bool* temporary);
std::string JournalPartName(int number, bool temporary);
// Whether a line of `lineBytes` goes into a new current part rather than after the
// `partBytes` of the current one.
bool StartsNewPart(uint64_t partBytes, size_t lineBytes);

// One line, newline included. A group is one line too: "G", its time, kind,
// object and member count, then each member as an entry's tokens, then ".".
std::string EncodeEntry(const Entry& entry);
// False for anything that is not one whole line as EncodeEntry writes it.
bool DecodeEntry(const std::string& line, Entry* out);

// Every whole, well-formed line of a journal, oldest first; `dropped` counts the
// lines that were not (a cut last line, a damaged one).
std::vector<Entry> DecodeJournal(const std::string& text, size_t* dropped);

// One line of a part as it was read: its bytes (with its newline when it had one)
// and, when it is a whole entry, that entry. A line that is not stays as it was,
// so that rewriting a part never loses what could not be read.
struct JournalLine {
    std::string text;
    bool whole = false;
    Entry entry;
};
std::vector<JournalLine> SplitJournal(const std::string& text);
// The bytes of a part holding these lines.
std::string JoinJournal(const std::vector<JournalLine>& lines);
// Whether a part's bytes are no change journal at all: not empty, no line an entry
// and none even starting like one ("E " or "G "), as a damaged or unfinished one does.
bool NotAJournal(const std::vector<JournalLine>& lines);
// Whether the start of a part looks like what the writer writes (empty, "E " or "G ").
bool StartsLikeAJournal(const char* head, size_t size);

// What a snapshot saw: items with `before` holding the state at that moment.
using Snapshot = std::vector<Item>;

// Items whose state differs between two snapshots of the same footprint (an item
// missing from one of them was absent then), with both states.
std::vector<Item> DiffSnapshots(const Snapshot& before, const Snapshot& after);

// Whether `path` is `folder` or lies under it (case-blind).
bool WithinPath(const std::string& path, const std::string& folder);

// File items at or under `to` named at `from` instead (an after snapshot put in
// the places of the before one, when the change renamed `from` to `to`).
void MovePaths(Snapshot* snapshot, const std::string& from, const std::string& to);

// Whether two states are the same (unknown states never are).
bool SameState(const State& a, const State& b);

} // namespace pdl::config::journal
