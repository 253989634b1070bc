// pdltool list FILE: the icons of an icon file, program or library.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"
#include "imaging/icon_library.h"

#include <cstdio>

namespace {

using namespace pdl::imaging;

// group -1: the images of an icon file.
void PrintImages(const uint8_t* data, size_t size, bool json, int group, const char* name) {
    // The image count is the third 16-bit word of an icon file's header, after the reserved word
    // and the type. Both callers pass a complete icon file, also for a group taken out of a
    // program.
    const uint16_t count = ReadU16(data + 4);
    for (size_t i = 0; i < count; ++i) {
        IconImage image;
        // An image that can't be reached is named in the text form only. With --json it gets no
        // record, so the image numbers there may have gaps; the exit code stays the same in both
        // forms.
        if (!GetIconImage(data, size, i, image)) {
            if (!json)
                std::printf("  image %zu: outside the file\n", i);
            continue;
        }
        uint32_t width = 0, height = 0, bits = 0;
        const bool known = ImageDimensions(image.data, image.size, width, height, bits);
        // The directory entry keeps width and height in one byte each, where 0 stands for 256. A
        // 48x48 image prints as stored, a 0x0 entry as 256x256.
        const int w = image.entry.width ? image.entry.width : 256;
        const int h = image.entry.height ? image.entry.height : 256;
        const char* form = image.IsPng() ? "PNG" : (known ? "bitmap" : "unknown data");
        // The image's own header is the better source for the depth. The directory entry's bit
        // count is used only when ImageDimensions can't read that header.
        const unsigned depth = known ? bits : image.entry.bitCount;
        if (!json) {
            std::printf("  image %zu: %dx%d, %u bits, %s, %zu bytes\n", i, w, h, depth, form,
                        image.size);
            continue;
        }
        pdltool::JsonRecord r;
        // Records of a plain icon file carry no group and no name, since group is -1 there.
        if (group >= 0)
            r.Add("group", group).Add("name", name);
        r.Add("image", int(i)).Add("width", w).Add("height", h).Add("bits", depth);
        r.Add("form", form).Add("bytes", static_cast<long long>(image.size)).End();
    }
}

int Run(int argc, char** argv) {
    // The flag is taken out before the arguments are counted, so "list a.dll --json" also arrives
    // at the check below with argc 2.
    const bool json = pdltool::TakeFlag(&argc, argv, "--json");
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool list FILE[,ICON] [--json]\n");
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
    // The first bytes decide the route: an icon file is read whole into memory, anything else goes
    // to the group reader. An icon file has no groups, so its images are all printed whatever ICON
    // says.
    if (IsIconFileHead(head, got)) {
        IconFile whole;
        if (ReadAll(source, whole) != ReadAllResult::Ok) {
            pdltool::Fail("list", path, "cannot read it");
            return pdltool::kFailed;
        }
        if (!json)
            std::printf("icon file: %u images\n", whole.Count());
        PrintImages(whole.Data(), whole.Size(), json, -1, "");
        return pdltool::kOk;
    }
    GroupIconReader reader(source); // the directories are read once for all groups
    // A negative count means that the file is no program or library. 0 is a valid answer: the loop
    // below then runs from 0 to -1, which is not at all, and the exit code is 0.
    const int groups = reader.Count();
    if (groups < 0) {
        pdltool::Fail("list", path, "not an icon file, program or library");
        return pdltool::kFailed;
    }
    // Both ends are included. Three groups give 0 to 2; a chosen group sets both ends to its own
    // position.
    int first = 0, last = groups - 1;
    if (arg.chosen) {
        first = last = pdltool::FindGroup(reader, arg.choice);
        if (first < 0) {
            char buf[300];
            pdltool::Fail("list", path, "has no icon %s",
                          pdltool::ChoiceText(arg.choice, buf, sizeof buf));
            return pdltool::kFailed;
        }
    }
    if (!json && !arg.chosen)
        std::printf("group icons: %d\n", groups);
    int status = pdltool::kOk;
    for (int g = first; g <= last; ++g) {
        // The name is only for display, so a group whose name can't be had is still listed, with
        // an empty one.
        char name[64];
        if (!reader.Name(g, name, sizeof name))
            name[0] = '\0';
        IconFile icon;
        const GroupResult r = reader.Extract(g, icon);
        // One bad group doesn't end the listing. Its reason is printed in its place, the next
        // groups follow, and the exit code becomes 1.
        if (r != GroupResult::Ok) {
            const char* why =
                r == GroupResult::CascadeLimit ? "resource tree of another shape" : "unreadable";
            if (json)
                pdltool::JsonRecord().Add("group", g).Add("name", name).Add("error", why).End();
            else
                std::printf("group %d: %s\n", g, why);
            status = pdltool::kFailed;
            continue;
        }
        if (!json)
            std::printf("group %d (%s): %u images\n", g, name, icon.Count());
        PrintImages(icon.Data(), icon.Size(), json, g, name);
    }
    return status;
}

} // namespace

const pdltool::Command
    kList("list", "list FILE[,ICON] [--json]",
          "Lists the icons of an icon file, or the group icons of a 32-bit, 64-bit or\n"
          "16-bit program or library with their images: size, bit count, PNG or bitmap.\n"
          "ICON picks one group: its position from 0, -ID for its resource id, or its\n"
          "name. --json prints one JSON object per image (group, name, image, width,\n"
          "height, bits, form, bytes).",
          Run);
