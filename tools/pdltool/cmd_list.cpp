// pdltool list FILE: the icons of an icon file, program or library.
#include "tools/pdltool/command.h"

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"
#include "imaging/icon_library.h"

#include <cstdio>

namespace {

using namespace pdl::imaging;

void PrintImages(const uint8_t* data, size_t size) {
    const uint16_t count = ReadU16(data + 4);
    for (size_t i = 0; i < count; ++i) {
        IconImage image;
        if (!GetIconImage(data, size, i, image)) {
            std::printf("  image %zu: outside the file\n", i);
            continue;
        }
        uint32_t width = 0, height = 0, bits = 0;
        const bool known = ImageDimensions(image.data, image.size, width, height, bits);
        const int w = image.entry.width ? image.entry.width : 256;
        const int h = image.entry.height ? image.entry.height : 256;
        std::printf("  image %zu: %dx%d, %u bits, %s, %zu bytes\n", i, w, h,
                    known ? bits : image.entry.bitCount,
                    image.IsPng() ? "PNG" : (known ? "bitmap" : "unknown data"), image.size);
    }
}

int Run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool list FILE\n");
        return pdltool::kUsage;
    }
    const char* path = argv[1];
    StdioSource source(path);
    if (!source.IsOpen()) {
        std::fprintf(stderr, "pdltool list: cannot open '%s'\n", path);
        return pdltool::kFailed;
    }
    uint8_t head[kIconTestReadSize];
    const size_t got = source.ReadAt(0, head, sizeof head);
    if (IsIconFileHead(head, got)) {
        IconFile whole;
        if (ReadAll(source, whole) != ReadAllResult::Ok) {
            std::fprintf(stderr, "pdltool list: cannot read '%s'\n", path);
            return pdltool::kFailed;
        }
        std::printf("icon file: %u images\n", whole.Count());
        PrintImages(whole.Data(), whole.Size());
        return pdltool::kOk;
    }
    GroupIconReader reader(source); // the directories are read once for all groups
    const int groups = reader.Count();
    if (groups < 0) {
        std::fprintf(stderr, "pdltool list: '%s' is not an icon file, program or library\n", path);
        return pdltool::kFailed;
    }
    std::printf("group icons: %d\n", groups);
    int status = pdltool::kOk;
    for (int g = 0; g < groups; ++g) {
        IconFile icon;
        const GroupResult r = reader.Extract(g, icon);
        if (r != GroupResult::Ok) {
            std::printf("group %d: %s\n", g,
                        r == GroupResult::CascadeLimit ? "resource tree of another shape"
                                                       : "unreadable");
            status = pdltool::kFailed;
            continue;
        }
        char name[64];
        if (!reader.Name(g, name, sizeof name))
            name[0] = '\0';
        std::printf("group %d (%s): %u images\n", g, name, icon.Count());
        PrintImages(icon.Data(), icon.Size());
    }
    return status;
}

} // namespace

const pdltool::Command
    kList("list", "list FILE",
          "Lists the icons of an icon file, or the group icons of a 32-bit, 64-bit or\n"
          "16-bit program or library with their images: size, bit count, PNG or bitmap.",
          Run);
