// pdltool extract FILE INDEX OUT.ico: one icon of a container as an icon file.
#include "tools/pdltool/command.h"

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace pdl::imaging;

int Run(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pdltool extract FILE INDEX OUT.ico\n");
        return pdltool::kUsage;
    }
    const char* path = argv[1];
    char* end = nullptr;
    errno = 0;
    const long index = std::strtol(argv[2], &end, 10);
    if (!*argv[2] || *end || errno || index < 0 || index > 0x7FFFFFFF) {
        std::fprintf(stderr, "pdltool extract: INDEX must be a number from 0, not '%s'\n", argv[2]);
        return pdltool::kUsage;
    }
    StdioSource source(path);
    if (!source.IsOpen()) {
        std::fprintf(stderr, "pdltool extract: cannot open '%s'\n", path);
        return pdltool::kFailed;
    }
    IconFile icon;
    uint8_t head[kIconTestReadSize];
    const size_t got = source.ReadAt(0, head, sizeof head);
    if (IsIconFileHead(head, got)) {
        // An icon file is copied whole, whatever the index.
        if (ReadAll(source, icon) != ReadAllResult::Ok) {
            std::fprintf(stderr, "pdltool extract: cannot read '%s'\n", path);
            return pdltool::kFailed;
        }
    } else {
        switch (ExtractGroupIcon(source, static_cast<int>(index), icon)) {
        case GroupResult::Ok:
            break;
        case GroupResult::CascadeLimit:
            std::fprintf(stderr, "pdltool extract: '%s': resource tree of another shape\n", path);
            return pdltool::kFailed;
        case GroupResult::OutOfMemory:
            std::fprintf(stderr, "pdltool extract: out of memory\n");
            return pdltool::kFailed;
        default:
            std::fprintf(stderr,
                         "pdltool extract: '%s' has no icon %ld (or is no icon container)\n", path,
                         index);
            return pdltool::kFailed;
        }
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::fprintf(stderr, "pdltool extract: cannot create '%s'\n", argv[3]);
        return pdltool::kFailed;
    }
    const bool written = std::fwrite(icon.Data(), 1, icon.Size(), out) == icon.Size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "pdltool extract: could not write all of '%s'\n", argv[3]);
        return pdltool::kFailed;
    }
    std::printf("%s: %u images, %zu bytes\n", argv[3], icon.Count(), icon.Size());
    return pdltool::kOk;
}

} // namespace

const pdltool::Command
    kExtract("extract", "extract FILE INDEX OUT.ico",
             "Writes icon INDEX (group icons counted from 0) of a program, library or\n"
             "icon library as an icon file; an icon file is copied whole.",
             Run);
