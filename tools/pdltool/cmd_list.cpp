// pdltool list FILE: the icons of an icon or cursor file, program or library.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"
#include "imaging/icon_library.h"

#include <cstdio>

namespace {

using namespace pdl::imaging;

// Which group the images belong to: "group" (an icon) or "cursor" and its
// position; none for the images of an icon or cursor file.
struct GroupLabel {
    // A null key means the images belong to no group, and PrintImages then leaves the group keys
    // out of the JSON.
    const char* key = nullptr;
    int position = -1;
    const char* name = "";
};

// Expects data that has already been read as an icon or cursor file: the count is taken from
// offset 4, after the reserved word and the type, without a look at size. Both callers pass only
// what was read successfully.
void PrintImages(const uint8_t* data, size_t size, bool json, const GroupLabel& group) {
    const uint16_t count = ReadU16(data + 4);
    const bool cursor = pdltool::IsCursorData(data, size);
    for (size_t i = 0; i < count; ++i) {
        IconImage image;
        // An entry may point past the end of the data. It is passed over and the remaining entries
        // are still listed.
        if (!GetIconImage(data, size, i, image)) {
            if (!json)
                std::printf("  image %zu: outside the file\n", i);
            continue;
        }
        uint32_t width = 0, height = 0, bits = 0;
        // Reads the image's own header. Only the bit count is used from it; the size shown comes
        // from the directory entry.
        const bool known = ImageDimensions(image.data, image.size, width, height, bits);
        // The entry keeps width and height in one byte each, where 0 stands for 256: a stored 48
        // prints as 48, a stored 0 as 256.
        const int w = image.entry.width ? image.entry.width : 256;
        const int h = image.entry.height ? image.entry.height : 256;
        // PNG is tested first, so "bitmap" is left for other data whose header could be read.
        const char* form = image.IsPng() ? "PNG" : (known ? "bitmap" : "unknown data");
        // A cursor's entry holds its hot spot where an icon's holds the bit count.
        const unsigned depth = known ? bits : (cursor ? 0 : image.entry.bitCount);
        if (!json) {
            std::printf("  image %zu: %dx%d, %u bits, %s, %zu bytes", i, w, h, depth, form,
                        image.size);
            // The planes field is the hot spot's x and the bit count field its y; for an icon the
            // same fields mean what their names say.
            if (cursor)
                std::printf(", hot spot %u,%u", image.entry.planes, image.entry.bitCount);
            std::printf("\n");
            continue;
        }
        pdltool::JsonRecord r;
        if (group.key)
            r.Add(group.key, group.position).Add("name", group.name);
        r.Add("image", int(i)).Add("width", w).Add("height", h).Add("bits", depth);
        r.Add("form", form).Add("bytes", static_cast<long long>(image.size));
        if (cursor)
            r.Add("hot_x", unsigned(image.entry.planes))
                .Add("hot_y", unsigned(image.entry.bitCount));
        r.End();
    }
}

// Groups first to last of one kind; false when one could not be read.
bool PrintGroups(GroupIconReader& reader, bool cursors, int first, int last, bool json) {
    // Both ends are included, so g to g prints one group, and 0 to -1, which is what an empty list
    // gives, prints nothing and counts as success.
    bool ok = true;
    const char* key = cursors ? "cursor" : "group";
    for (int g = first; g <= last; ++g) {
        char name[64];
        // Without a readable name the group is still listed, under an empty one.
        if (!reader.Name(g, name, sizeof name))
            name[0] = '\0';
        IconFile icon;
        const GroupResult r = reader.Extract(g, icon);
        if (r != GroupResult::Ok) {
            const char* why =
                r == GroupResult::CascadeLimit ? "resource tree of another shape" : "unreadable";
            if (json)
                pdltool::JsonRecord().Add(key, g).Add("name", name).Add("error", why).End();
            else
                std::printf("%s %d: %s\n", key, g, why);
            // Remembered for the exit code while the loop goes on to the next group.
            ok = false;
            continue;
        }
        if (!json)
            std::printf("%s %d (%s): %u images\n", key, g, name, icon.Count());
        // The label points at the name buffer of this round of the loop, so it must not be kept
        // beyond the call.
        PrintImages(icon.Data(), icon.Size(), json, GroupLabel{key, g, name});
    }
    return ok;
}

// Tells the two sorts of input apart by the first bytes: an icon or cursor file is read whole and
// its images listed, anything else is tried as a container of groups.
int Run(int argc, char** argv) {
    const bool json = pdltool::TakeFlag(&argc, argv, "--json");
    const bool cursor = pdltool::TakeFlag(&argc, argv, "--cursor");
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool list FILE[,ICON] [--cursor] [--json]\n");
        return pdltool::kUsage;
    }
    pdltool::ContainerArg arg;
    if (!pdltool::ParseContainerArg(argv[1], &arg)) {
        pdltool::Fail("list", argv[1], "ICON must be a position, -ID or a name");
        return pdltool::kUsage;
    }
    const char* path = arg.path.c_str();
    StdioSource source(path);
    if (!source.IsOpen()) {
        pdltool::Fail("list", path, "cannot open it");
        return pdltool::kFailed;
    }
    uint8_t head[kIconTestReadSize];
    const size_t got = source.ReadAt(0, head, sizeof head);
    const bool cursorFile = IsCursorFileHead(head, got);
    // The result for a cursor is kept in a variable because the heading printed below needs it as
    // well.
    if (IsIconFileHead(head, got) || cursorFile) {
        IconFile whole;
        if (ReadAll(source, whole) != ReadAllResult::Ok) {
            pdltool::Fail("list", path, "cannot read it");
            return pdltool::kFailed;
        }
        if (!json)
            std::printf("%s file: %u images\n", cursorFile ? "cursor" : "icon", whole.Count());
        PrintImages(whole.Data(), whole.Size(), json, GroupLabel{});
        return pdltool::kOk;
    }
    // The directories are read once for all groups of a kind.
    GroupIconReader icons(source);
    GroupIconReader cursors(source, GroupKind::Cursor);
    const int groups = icons.Count();
    // Only a negative count means that this is no container; a program without icons has 0 and is
    // listed as such.
    if (groups < 0) {
        pdltool::Fail("list", path, "not an icon or cursor file, program or library");
        return pdltool::kFailed;
    }
    if (arg.chosen) {
        // ICON is looked up within one kind only, so position 0 means the first icon, or with
        // --cursor the first cursor.
        GroupIconReader& reader = cursor ? cursors : icons;
        const int g = pdltool::FindGroup(reader, arg.choice);
        if (g < 0) {
            char buf[300];
            pdltool::Fail("list", path, "has no %s %s", cursor ? "cursor" : "icon",
                          pdltool::ChoiceText(arg.choice, buf, sizeof buf));
            return pdltool::kFailed;
        }
        // The same printing as for the full list, with a range of one group.
        return PrintGroups(reader, cursor, g, g, json) ? pdltool::kOk : pdltool::kFailed;
    }
    bool ok = true;
    if (!cursor) {
        if (!json)
            std::printf("group icons: %d\n", groups);
        ok = PrintGroups(icons, false, 0, groups - 1, json);
    }
    const int cursorGroups = cursors.Count();
    // The cursor part appears when there are cursors or when --cursor asked for it. In the second
    // case the count may be 0 or negative: it is shown as 0 and the range below is empty.
    if (cursorGroups > 0 || cursor) {
        if (!json)
            std::printf("group cursors: %d\n", cursorGroups > 0 ? cursorGroups : 0);
        // The call stands before "&& ok", so an unreadable icon group does not keep the cursors
        // from being listed, yet still makes the command fail.
        ok = PrintGroups(cursors, true, 0, cursorGroups - 1, json) && ok;
    }
    return ok ? pdltool::kOk : pdltool::kFailed;
}

} // namespace

const pdltool::Command
    kList("list", "list FILE[,ICON] [--cursor] [--json]",
          "Lists the icons of an icon or cursor file, or the group icons and group\n"
          "cursors of a 32-bit, 64-bit or 16-bit program or library with their images:\n"
          "size, bit count, PNG or bitmap, and a cursor's hot spot. ICON picks one\n"
          "group: its position from 0, -ID for its resource id, or its name; with\n"
          "--cursor among the group cursors (which --cursor alone lists by themselves).\n"
          "--json prints one JSON object per image (group, or cursor, and name; image,\n"
          "width, height, bits, form, bytes; hot_x and hot_y for a cursor).",
          Run);
