// pdltool classify OBJECT: what the context-menu extension makes of a shell object.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include "common/record/appearance_context.h"
#include "shellext/classify.h"
#include "common/record/platform.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Shows how the shell extension classifies one object, without reading its icons. Run resolves the
// name, has the shell turn it into an item list, classifies that list into a zeroed record and
// prints the record field by field. The exit code follows the extension's answer: kOk when the
// Appearance command is offered, kFailed when it is not or when an earlier step fails. COM has to
// be initialized before the shell is asked, and is closed last.
void Print(const pdl::AppearanceContext& c) {
    std::printf("kind: %s (%d)\n", pdl::ObjectKindName(c.object.kind), static_cast<int>(c.object.kind));
    std::printf("kind text: %s\n", c.object.typeName);
    std::printf("description id: %d\n", static_cast<int>(c.object.descriptionId));
    std::printf("class id: %s\n", c.object.classIdText);
    std::printf("special row: %d\n", c.object.specialRow);
    std::printf("type flags: %u\n", static_cast<unsigned>(c.object.typeFlags));
    std::printf("extension: %s\n", c.object.extension);
    std::printf("display name: %s\n", c.object.displayName);
    std::printf("parsing path: %s\n", c.object.parsingPath);
    std::printf("object path: %s\n", c.object.objectPath);
    std::printf("recycle bin: %d\n", c.object.isRecycleBin);
    std::printf("start menu item: %d\n", c.object.refreshStartMenu);
    std::printf("cache refresh: %d\n", c.object.needsCacheRefresh);
    std::printf("animation capable: %d\n", c.object.animationCapable);
    std::printf("needs elevation: %d\n", c.object.needsElevation);
    std::printf("per user: %d\n", c.object.perUserSpecialItem);
}

int Run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool classify OBJECT\n");
        return pdltool::kUsage;
    }
    HRESULT init = ::CoInitialize(nullptr);
    pdl::DetectPlatform();
    // Failure is the starting value, so only the offered case has to change it.
    int result = pdltool::kFailed;
    char name[MAX_PATH];
    LPITEMIDLIST list = nullptr;
    // The list is fetched inside the condition, so the last branch runs only with a list to use
    // and free.
    if (!pdltool::ResolveObjectName("classify", argv[1], name, sizeof name)) {
        // said why
    } else if (!(list = pdl::ItemListFromName(name))) {
        std::fprintf(stderr, "pdltool classify: %s: the shell does not know it\n", name);
    } else {
        // calloc zeroes the record, so a field that classification leaves alone prints as 0 or as
        // an empty text.
        auto* ctx =
            static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext)));
        if (ctx) {
            bool offered = pdl::ClassifyItemList(*ctx, list);
            // Printed before the answer is looked at, so a refused object still shows its kind and
            // flags.
            Print(*ctx);
            std::printf("offered: %s\n", offered ? "yes" : "no");
            if (offered)
                result = pdltool::kOk;
            else
                std::fprintf(stderr,
                             "pdltool classify: %s: the Appearance command is not offered for it\n",
                             name);
            pdl::FreeAppearanceCopy(ctx);
        }
        pdl::FreeItemList(list);
    }
    // Each successful CoInitialize needs its own CoUninitialize, S_FALSE included; a failed one
    // must not be matched.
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
