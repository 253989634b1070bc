// What makes an icon one the shell cannot show, and how a broken one is mended:
// the container's form told from its bytes, the judgement of a location against
// it, and the choice a user would make instead. Pure: the Win32 side gathers the
// locations and the files (shellext/icon_check_win.h). No windows.h.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/icon_file_source.h"

namespace pdl::check {

// What check looks at, by where the icon is kept.
enum class CheckedKind {
    Folder,         // desktop.ini
    Shortcut,       // .lnk or .url
    FolderShortcut, // a folder shortcut's target.lnk
    CommandFile,    // .scf
    FileType,       // the class's DefaultIcon
    SpecialItem,    // a class's DefaultIcon
    Drive,          // the drive icon keys
    Program,        // the icon handler's record
    SystemIcon,     // a "Shell Icons" value
    Cursor,         // a value of the user's cursor scheme
};
const char* CheckedKindName(CheckedKind kind);

enum class ContainerForm {
    Missing,
    Folder,
    Unreadable,     // there, but it cannot be opened or read
    IconFile,       // .ico
    CursorFile,     // .cur
    AnimatedCursor, // RIFF "ACON"
    Program,        // a PE or NE file (it may hold no icons)
    Other,          // anything else: no icons
};

struct Container {
    ContainerForm form = ContainerForm::Missing;
    int icons = 0;             // group icons of a program; 1 for icon and cursor files
    std::vector<uint32_t> ids; // numeric resource ids of a program's groups, sorted
    bool damaged = false;      // an icon or cursor file whose parts do not hold together
};

// Files read whole to tell whether they are damaged; a bigger icon file is taken
// as it says.
constexpr uint64_t kMaxInspectedBytes = uint64_t(16) << 20;

// The form of an existing file from its bytes (a program's groups listed once).
Container InspectContainer(imaging::ByteSource& source);

enum class Use { Icon, Cursor };

enum class Problem {
    None,
    MissingFile,
    Folder,         // the location names a folder
    Unreadable,     // the file is there but cannot be read
    NoIcons,        // it holds no icons
    NotACursor,     // a cursor value names a file that is no cursor
    Damaged,        // an icon or cursor file whose parts do not hold together
    IndexPastEnd,   // fewer icons than the index asks for
    NoSuchId,       // no group icon with that resource id
    CopyMissing,    // one of this system's copies, and it is gone
    CopyDamaged,    // one of this system's copies, and it cannot be read as one
    ProgramMissing, // a program's record names a program that is not there
    LinkUnreadable, // the shortcut file itself cannot be read
};
// A short word for scripts ("missing-file") and a text for people.
const char* ProblemName(Problem problem);
const char* ProblemText(Problem problem);

// The location `index` of a container, shown as an icon (index: position from 0,
// or a resource id when negative) or loaded as a cursor. `ownCopy`: the file is
// (or would be) one of this system's copies.
Problem Judge(const Container& container, int index, bool ownCopy, Use use);

// The working icon a user would pick for a broken object.
enum class Repair {
    None,        // nothing to pick (the program is not there, the link cannot be read)
    Default,     // the object's default choice
    Original,    // the original choice: a program's own image, each file's own for a type
    OwnCopy,     // the copy this system holds for the object, which still shows
    RemoveValue, // a system icon or cursor back to the Windows default
};
struct RepairFacts {
    CheckedKind kind = CheckedKind::Folder;
    Problem problem = Problem::None;
    bool ownCopyShows = false;  // the object's record names another copy of ours that shows
    bool keptIconShows = false; // a file type kept its icon from before, and it shows
};
Repair PlanRepair(const RepairFacts& facts);
const char* RepairName(Repair repair);

} // namespace pdl::check
