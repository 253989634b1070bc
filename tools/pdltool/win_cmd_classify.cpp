// pdltool classify OBJECT: what the context-menu extension makes of a shell object.
#include "tools/pdltool/command.h"

#include "common/record/appearance_context.h"
#include "shellext/classify.h"
#include "common/record/platform.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Print(const pdl::AppearanceContext& c) {
    std::printf("kind: %s (%d)\n", pdl::ObjectKindName(c.kind), static_cast<int>(c.kind));
    std::printf("kind text: %s\n", c.typeName);
    std::printf("description id: %d\n", static_cast<int>(c.descriptionId));
    std::printf("class id: %s\n", c.classIdText);
    std::printf("special row: %d\n", c.specialRow);
    std::printf("type flags: %u\n", static_cast<unsigned>(c.typeFlags));
    std::printf("extension: %s\n", c.extension);
    std::printf("display name: %s\n", c.displayName);
    std::printf("parsing path: %s\n", c.parsingPath);
    std::printf("object path: %s\n", c.objectPath);
    std::printf("recycle bin: %d\n", c.isRecycleBin);
    std::printf("start menu item: %d\n", c.refreshStartMenu);
    std::printf("cache refresh: %d\n", c.needsCacheRefresh);
    std::printf("animation capable: %d\n", c.animationCapable);
    std::printf("needs elevation: %d\n", c.needsElevation);
    std::printf("per user: %d\n", c.perUserSpecialItem);
}

int Run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool classify OBJECT\n");
        return pdltool::kUsage;
    }
    HRESULT init = ::CoInitialize(nullptr);
    pdl::DetectPlatform();
    int result = pdltool::kFailed;
    LPITEMIDLIST list = pdl::ItemListFromName(argv[1]);
    if (!list) {
        std::fprintf(stderr, "pdltool classify: the shell does not know '%s'\n", argv[1]);
    } else {
        auto* ctx =
            static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext)));
        if (ctx) {
            bool offered = pdl::ClassifyItemList(*ctx, list);
            Print(*ctx);
            std::printf("offered: %s\n", offered ? "yes" : "no");
            if (offered)
                result = pdltool::kOk;
            else
                std::fprintf(stderr,
                             "pdltool classify: the Appearance command is not offered for '%s'\n",
                             argv[1]);
            pdl::FreeAppearanceCopy(ctx);
        }
        pdl::FreeItemList(list);
    }
    if (SUCCEEDED(init))
        ::CoUninitialize();
    return result;
}

const pdltool::Command
    kClassify("classify", "classify OBJECT",
              "Classifies a path or a \"::{CLSID}\" name as the context-menu\n"
              "extension does and prints kind, kind text, description id, class\n"
              "id, special row, type flags, extension, names and flags.\n"
              "Exits 1 when the Appearance command is not offered.",
              Run);

} // namespace
