// Copying an icon out of any container into a file of its own.
#include "imaging/icon_engine_win.h"

#include "common/base/scoped_win.h"
#include "imaging/engine_messages_win.h"
#include "imaging/group_icon.h"
#include "imaging/icon_file_source_win.h"

namespace pdl::imaging {

bool ExtractIconGroup(AppearanceContext& context, HANDLE file, int index, IconFile& out) {
    ScopedHandle owned(file);
    // Emptied before the handle is tested, so that a bad handle does not leave an earlier icon in
    // `out`.
    out.Reset();
    if (!owned)
        return false;
    HandleSource source(owned.Get());
    switch (ExtractGroupIcon(source, index, out)) {
    case GroupResult::Ok:
        return true;
    case GroupResult::OutOfMemory:
        ShowOutOfMemory(context.dialog.owner);
        return false;
    case GroupResult::CascadeLimit:
        ShowEngineMessage(context.dialog.owner, kMsgCascadeLimits, nullptr, MB_OK | MB_ICONSTOP);
        return false;
    case GroupResult::Failed:
    default:
        return false;
    }
}

namespace {

// Changes the destination's extension (its last three characters) to "ani".
void MakeAnimatedName(char* destination) {
    // Overwriting in place keeps the length, so the buffer needs no spare room: "x.ico" becomes
    // "x.ani". The name has to end in a three-letter extension already, and one shorter than three
    // characters stays as it is.
    const size_t n = std::strlen(destination);
    if (n >= 3)
        std::memcpy(destination + n - 3, "ani", 3);
}

} // namespace

// Tries the forms in order: animated cursor, icon file, then group icon of a program or library.
// The first two are taken over whole, so `index` matters only for the last.
bool ReadIconForCopy(AppearanceContext& context, const char* source, int index, IconFile& block,
                     bool* animated) {
    *animated = false;
    block.Reset();
    ScopedHandle input(OpenForSharedRead(source));
    if (!input)
        return false;
    HandleSource reader(input.Get());

    bool whole = false;
    // When the record cannot take an animated cursor, a RIFF file goes on to the icon test, fails
    // it because its first two bytes are not zero, and ends up in ExtractIconGroup.
    if (context.object.animationCapable) {
        uint8_t head[8];
        if (reader.ReadAt(0, head, sizeof head) >= 4 && std::memcmp(head, "RIFF", 4) == 0) {
            *animated = true;
            whole = true;
        }
    }
    if (!whole) {
        uint8_t head[kIconTestReadSize];
        const size_t got = reader.ReadAt(0, head, sizeof head);
        // A file under 22 bytes ends here in silence, before the group route and its message box.
        if (got < kMinIconFileSize)
            return false;
        whole = IsIconFileHead(head, got);
    }
    if (whole) {
        // A short read fails without a message.
        const ReadAllResult r = ReadAll(reader, block);
        if (r == ReadAllResult::OutOfMemory)
            ShowOutOfMemory(context.dialog.owner);
        return r == ReadAllResult::Ok;
    }
    // Release gives the handle up because ExtractIconGroup closes it. `reader` still holds the
    // same handle value and must not be used from here on.
    if (!ExtractIconGroup(context, input.Release(), index, block)) {
        ShowEngineMessage(context.dialog.owner, kMsgNotIconContainer, nullptr, MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

bool WriteIconCopy(AppearanceContext& context, const IconFile& block, bool animated,
                   char* destination, bool hidden) {
    // Set before anything can fail, so the flag tells the kind of icon and not whether the file
    // was written.
    context.icons.animated[0] = animated ? 1 : 0;
    if (!destination)
        return false;
    // The name changes before the file is created, so the file, the error message and the caller's
    // buffer all carry the same name.
    if (animated)
        MakeAnimatedName(destination);
    DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
    if (hidden)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // The read-only attribute given at creation does not stop this handle from writing. It does
    // make CREATE_ALWAYS fail on an earlier copy at the same path, so the caller has to delete
    // that copy or clear its attribute first.
    ScopedHandle output(
        ::CreateFileA(destination, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
    if (!output) {
        ShowEngineMessage(context.dialog.owner, kMsgCannotCreateIconFile, destination, MB_OK);
        return false;
    }
    // A partly written copy stays on disk; the result tells.
    return WriteAll(output.Get(), block.Data(), block.Size());
}

bool CopyIconToFile(AppearanceContext& context, const char* source, char* destination, int index,
                    bool hidden) {
    // Cleared first, so that a failed read does not leave the flag of an earlier copy standing.
    context.icons.animated[0] = 0;
    if (!destination)
        return false;
    IconFile block;
    bool animated = false;
    // The icon is complete in memory before WriteIconCopy creates the destination, so an
    // unreadable source leaves an existing file there untouched.
    if (!ReadIconForCopy(context, source, index, block, &animated))
        return false;
    return WriteIconCopy(context, block, animated, destination, hidden);
}

} // namespace pdl::imaging
