/*
 * Tells whether an icon location would show and what to choose when it would not. InspectContainer
 * reads a file's form, icon count and resource ids into a Container. Judge weighs an index against
 * that Container without touching the file, so one inspection can serve many locations, and
 * PlanRepair turns the resulting Problem and two facts about other icons into a Repair.
 * InspectContainer does not set the forms Missing and Folder, nor does Judge return ProgramMissing
 * or LinkUnreadable: those come from the caller. No state is kept between calls.
 */
#include "shellext/icon_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/ani_reader.h"
#include "imaging/group_icon.h"
#include "imaging/icon_file.h"

namespace pdl::check {

namespace {

// Group names of more than this many groups are not listed (no honest file has them).
constexpr int kMaxListedGroups = 65536;

// Frames counted, nothing kept: the reader checks every chunk it is handed.
class NoFrames : public imaging::AniFrameSink {
public:
    // Both methods answer true so that the sink itself never gives the reader a reason to stop.
    bool Reserve(uint32_t) override { return true; }
    bool BuildFrame(uint32_t, const imaging::AniFrameImage&) override { return true; }
};

bool IconFileWhole(imaging::ByteSource& source, uint64_t size, bool cursor) {
    // This bound comes before the size_t cast and the allocation, so no more than 16 MiB is loaded
    // for one file.
    if (size > kMaxInspectedBytes)
        return true; // too big to read here: taken as it says
    imaging::IconFile file;
    // Each step needs the one before it. A file that cannot be given memory or read to its full
    // size also counts as damaged.
    if (!file.Allocate(static_cast<size_t>(size)) ||
        !source.ReadExact(0, file.Data(), file.Size()) ||
        !imaging::ValidateIconFile(file.Data(), file.Size(), cursor))
        return false;
    // Each listed image must be found and hold PNG or bitmap data; a single bad one makes the
    // whole file count as damaged.
    for (size_t i = 0; i < file.Count(); ++i) {
        imaging::IconImage image;
        if (!imaging::GetIconImage(file.Data(), file.Size(), i, image) ||
            !(image.IsPng() || imaging::IsBitmapImageData(image.data, image.size)))
            return false;
    }
    return true;
}

} // namespace

const char* CheckedKindName(CheckedKind kind) {
    switch (kind) {
    case CheckedKind::Folder:
        return "Folder";
    case CheckedKind::Shortcut:
        return "Shortcut";
    case CheckedKind::FolderShortcut:
        return "FolderShortcut";
    case CheckedKind::CommandFile:
        return "CommandFile";
    case CheckedKind::FileType:
        return "FileType";
    case CheckedKind::SpecialItem:
        return "SpecialItem";
    case CheckedKind::Drive:
        return "Drive";
    case CheckedKind::Program:
        return "Program";
    case CheckedKind::SystemIcon:
        return "SystemIcon";
    case CheckedKind::Cursor:
        return "Cursor";
    }
    // The switch has no default, so a compiler with switch warnings on can point out an enumerator
    // without a name; "?" answers a value outside the enum.
    return "?";
}

Container InspectContainer(imaging::ByteSource& source) {
    Container c;
    uint8_t head[imaging::kIconTestReadSize];
    const size_t got = source.ReadAt(0, head, sizeof head);
    const uint64_t size = source.Size();
    // Nothing read from a file that reports bytes means a failed read. An empty file has size 0,
    // goes on and ends as Other.
    if (got == 0 && size > 0) {
        c.form = ContainerForm::Unreadable;
        return c;
    }
    if (got >= 2 && head[0] == 'M' && head[1] == 'Z') {
        c.form = ContainerForm::Program;
        imaging::GroupIconReader reader(source);
        const int count = reader.Count();
        c.icons = count > 0 ? count : 0;
        for (int g = 0; g < c.icons && g < kMaxListedGroups; ++g) {
            char name[64];
            // Only names such as "#12" carry a numeric id. Groups named by text still count in
            // `icons` but can be reached by position only.
            if (!reader.Name(g, name, sizeof name) || name[0] != '#')
                continue;
            char* end = nullptr;
            const unsigned long id = std::strtoul(name + 1, &end, 10);
            // "#12" gives 12, while "#" alone, "#12x" and "#70000" are passed over: a numeric
            // resource id has 16 bits.
            if (end != name + 1 && !*end && id <= 0xFFFF)
                c.ids.push_back(static_cast<uint32_t>(id));
        }
        // Judge looks ids up by binary search, which needs this order.
        std::sort(c.ids.begin(), c.ids.end());
        return c;
    }
    if (imaging::IsAnimatedCursorHead(head, got)) {
        c.form = ContainerForm::AnimatedCursor;
        c.icons = 1;
        NoFrames sink;
        imaging::AniAnimation animation;
        // The form stays AnimatedCursor when the read fails, so Judge reports damage instead of a
        // file without icons.
        c.damaged = !imaging::ReadAnimatedCursor(source, sink, animation);
        return c;
    }
    // The length test guards the reads of the two header words: the first must be 0, the second 1
    // for icons or 2 for cursors.
    if (got >= imaging::kIconHeaderSize && imaging::ReadU16(head) == 0 &&
        (imaging::ReadU16(head + 2) == 1 || imaging::ReadU16(head + 2) == 2)) {
        const bool cursor = imaging::ReadU16(head + 2) == 2;
        c.form = cursor ? ContainerForm::CursorFile : ContainerForm::IconFile;
        c.icons = 1;
        c.damaged = !IconFileWhole(source, size, cursor);
        return c;
    }
    c.form = ContainerForm::Other;
    return c;
}

Problem Judge(const Container& c, int index, bool ownCopy, Use use) {
    Problem p = Problem::None;
    switch (c.form) {
    case ContainerForm::Missing:
        p = Problem::MissingFile;
        break;
    case ContainerForm::Folder:
        p = Problem::Folder;
        break;
    case ContainerForm::Unreadable:
        p = Problem::Unreadable;
        break;
    case ContainerForm::IconFile:
    case ContainerForm::CursorFile:
    case ContainerForm::AnimatedCursor:
        // Damage outranks a wrong index. An icon or cursor file counts as one icon, so shown as an
        // icon it accepts index 0 only: 2 is past the end and -2 is an id it lacks. Animated
        // cursors, and any file loaded as a cursor, ignore the index.
        if (c.damaged)
            p = Problem::Damaged;
        else if (use == Use::Icon && c.form != ContainerForm::AnimatedCursor && index != 0)
            p = index < 0 ? Problem::NoSuchId : Problem::IndexPastEnd;
        break;
    case ContainerForm::Program:
        // A program without icons is sorted out before the index matters. With 3 icons, index 2
        // shows and 3 is past the end, while -5 asks for resource id 5. INT32_MIN is caught before
        // the negation, which would overflow.
        if (use == Use::Cursor)
            p = Problem::NotACursor;
        else if (c.icons <= 0)
            p = Problem::NoIcons;
        else if (index >= 0 && index >= c.icons)
            p = Problem::IndexPastEnd;
        else if (index < 0 &&
                 (index == INT32_MIN ||
                  !std::binary_search(c.ids.begin(), c.ids.end(), static_cast<uint32_t>(-index))))
            p = Problem::NoSuchId;
        break;
    case ContainerForm::Other:
        p = use == Use::Cursor ? Problem::NotACursor : Problem::NoIcons;
        break;
    }
    // One of our copies that is gone or cannot be read is said so; a location
    // asking it for the wrong icon is a fault of the location, said as such.
    if (ownCopy && p == Problem::MissingFile)
        p = Problem::CopyMissing;
    else if (ownCopy && p != Problem::None && p != Problem::IndexPastEnd && p != Problem::NoSuchId)
        p = Problem::CopyDamaged;
    return p;
}

const char* ProblemName(Problem problem) {
    switch (problem) {
    case Problem::None:
        return "none";
    case Problem::MissingFile:
        return "missing-file";
    case Problem::Folder:
        return "folder";
    case Problem::Unreadable:
        return "unreadable";
    case Problem::NoIcons:
        return "no-icons";
    case Problem::NotACursor:
        return "not-a-cursor";
    case Problem::Damaged:
        return "damaged";
    case Problem::IndexPastEnd:
        return "index-past-end";
    case Problem::NoSuchId:
        return "no-such-id";
    case Problem::CopyMissing:
        return "copy-missing";
    case Problem::CopyDamaged:
        return "copy-damaged";
    case Problem::ProgramMissing:
        return "program-missing";
    case Problem::LinkUnreadable:
        return "link-unreadable";
    }
    return "?";
}

const char* ProblemText(Problem problem) {
    switch (problem) {
    case Problem::None:
        return "shows";
    case Problem::MissingFile:
        return "the file is not there";
    case Problem::Folder:
        return "it names a folder, not a file";
    case Problem::Unreadable:
        return "the file cannot be read";
    case Problem::NoIcons:
        return "the file holds no icons";
    case Problem::NotACursor:
        return "the file is no cursor";
    case Problem::Damaged:
        return "the icon file is damaged";
    case Problem::IndexPastEnd:
        return "the file holds fewer icons than the index asks for";
    case Problem::NoSuchId:
        return "the file has no icon with that resource id";
    case Problem::CopyMissing:
        return "the installed copy of the icon is gone";
    case Problem::CopyDamaged:
        return "the installed copy of the icon is damaged";
    case Problem::ProgramMissing:
        return "the program is not there";
    case Problem::LinkUnreadable:
        return "the shortcut file cannot be read";
    }
    return "?";
}

Repair PlanRepair(const RepairFacts& f) {
    switch (f.problem) {
    case Problem::None:
    case Problem::ProgramMissing: // the record waits for its program (a drive not there yet)
    case Problem::LinkUnreadable:
        return Repair::None;
    default:
        break;
    }
    // Tested before ownCopyShows, so a system icon or cursor value is removed even when another
    // copy would show.
    if (f.kind == CheckedKind::SystemIcon || f.kind == CheckedKind::Cursor)
        return Repair::RemoveValue;
    if (f.ownCopyShows)
        return Repair::OwnCopy;
    switch (f.kind) {
    case CheckedKind::Program:
        return Repair::Original;
    case CheckedKind::FileType:
        // The default gives back the class's icon from before; without one that
        // shows, each file's own image.
        return f.keptIconShows ? Repair::Default : Repair::Original;
    default:
        return Repair::Default;
    }
}

// The words differ from the enumerators in two places: OwnCopy becomes "installed-copy" and
// RemoveValue "windows-default".
const char* RepairName(Repair repair) {
    switch (repair) {
    case Repair::None:
        return "none";
    case Repair::Default:
        return "default";
    case Repair::Original:
        return "original";
    case Repair::OwnCopy:
        return "installed-copy";
    case Repair::RemoveValue:
        return "windows-default";
    }
    return "?";
}

} // namespace pdl::check
