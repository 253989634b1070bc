// pdltool show OBJECT: the icons the Appearance dialog would show for an object.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include "common/record/appearance_context.h"
#include "common/record/platform.h"
#include "shellext/readers.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool show OBJECT\n");
        return pdltool::kUsage;
    }
    pdltool::IconObject object;
    if (!object.Open("show", argv[1]))
        return pdltool::kFailed;
    pdltool::PrintIconFacts(object.Record(), object.Where());
    return pdltool::kOk;
}

const pdltool::Command
    kShow("show", "show OBJECT",
          "Classifies OBJECT (a path, or a special folder such as\n"
          "\"::{645FF040-5081-101B-9F08-00AA002F954E}\") as the control panel's hosted mode\n"
          "does, reads its icons as the Appearance dialog does and prints one \"name: value\"\n"
          "line each: kind, kind text, current, original, default and previous locations\n"
          "(\"path,index\"; empty when none), then the stored and ini entry locations and the\n"
          "reader's flags. Exits 1 when the Appearance command is not offered for OBJECT.",
          Run);

} // namespace

namespace pdltool {

namespace {

void PrintLocation(const char* name, const char* path, int index) {
    if (!path[0])
        std::printf("%s: \n", name);
    else if (index == -1 || !std::strcmp(path, "%")) // no index to tell ("%": no icon entry)
        std::printf("%s: %s\n", name, path);
    else
        std::printf("%s: %s,%d\n", name, path, index);
}

} // namespace

IconObject::IconObject() {
    comInitialized_ = SUCCEEDED(::CoInitialize(nullptr));
    pdl::DetectPlatform();
    ctx_ = static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext)));
}

IconObject::~IconObject() {
    pdl::FreeAppearanceCopy(ctx_);
    if (comInitialized_)
        ::CoUninitialize();
}

bool IconObject::Open(const char* command, const char* name) {
    if (!ctx_) {
        std::fprintf(stderr, "pdltool %s: out of memory\n", command);
        return false;
    }
    switch (pdl::ReadObjectByName(name, *ctx_, nullptr, &where_)) {
    case pdl::ObjectReading::Ready:
        return true;
    case pdl::ObjectReading::UnknownName:
        std::fprintf(stderr, "pdltool %s: the shell does not know '%s'\n", command, name);
        return false;
    case pdl::ObjectReading::NotOffered:
        std::printf("offered: no\n");
        std::fprintf(stderr, "pdltool %s: the Appearance command is not offered for '%s'\n",
                     command, name);
        return false;
    case pdl::ObjectReading::Refused:
        break;
    }
    std::printf("offered: no\n");
    std::fprintf(stderr, "pdltool %s: the icons of '%s' cannot be read\n", command, name);
    return false;
}

void PrintIconFacts(const pdl::AppearanceContext& c, const pdl::ReaderLocations& where) {
    std::printf("offered: yes\n");
    std::printf("kind: %s (%d)\n", pdl::ObjectKindName(c.object.kind), static_cast<int>(c.object.kind));
    std::printf("kind text: %s\n", c.object.typeName);
    PrintLocation("current", c.icons.currentPath[0], c.icons.currentIndex[0]);
    if (c.object.isRecycleBin)
        PrintLocation("current full", c.icons.currentPath[1], c.icons.currentIndex[1]);
    PrintLocation("original", c.icons.originalPath, c.icons.originalIndex);
    const int tab = where.defaultPath[0][0] ? 0 : 1;
    PrintLocation("default", where.defaultPath[tab], where.defaultIndex[tab]);
    if (c.object.isRecycleBin)
        PrintLocation("default full", where.defaultPath[1], where.defaultIndex[1]);
    PrintLocation("previous", c.icons.previousPath, c.icons.previousIndex);
    PrintLocation("stored", c.icons.storedPath, c.icons.storedIndex);
    PrintLocation("entry", c.icons.entryPath, c.icons.entryIndex);
    std::printf("custom icon: %s\n", c.icons.customIcon[0] ? "yes" : "no");
    std::printf("default icon: %s\n", c.icons.defaultIcon[0] || c.icons.defaultIcon[1] ? "yes" : "no");
    std::printf("loads from file: %d\n", c.object.loadsFromFile);
    std::printf("bin is full: %d\n", c.object.binIsFull);
    std::printf("drive has custom icon: %d\n", c.object.driveHasCustomIcon);
    std::printf("icon is class-level: %d\n", c.object.iconIsClassLevel);
    std::printf("ini has icon: %d\n", c.object.iniHasIcon);
    std::printf("ini has original: %d\n", c.object.iniHasOriginal);
    std::printf("info tip: %s\n", c.tip.infoTip);
    std::printf("original info tip: %s\n", c.tip.originalInfoTip);
    std::printf("type flags: %u\n", static_cast<unsigned>(c.object.typeFlags));
}

} // namespace pdltool
