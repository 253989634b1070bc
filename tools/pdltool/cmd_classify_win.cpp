// pdltool classify OBJECT: what the context-menu extension makes of a shell object.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"

#include "common/base/scoped_win.h"
#include "common/record/appearance_context_win.h"
#include "shellext/classify_win.h"
#include "common/record/platform.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Print(const pdl::AppearanceContext& c, bool offered, bool json) {
    pdltool::Facts f(json);
    f.Named("kind", pdl::ObjectKindName(c.object.kind), static_cast<int>(c.object.kind));
    f.Text("kind text", c.object.typeName);
    f.Number("description id", static_cast<int>(c.object.descriptionId));
    f.Text("class id", c.object.classIdText);
    f.Number("special row", c.object.specialRow);
    f.Number("type flags", static_cast<unsigned>(c.object.typeFlags));
    f.Text("extension", c.object.extension);
    f.Text("display name", c.object.displayName);
    f.Text("parsing path", c.object.parsingPath);
    f.Text("object path", c.object.objectPath);
    f.Number("recycle bin", c.object.isRecycleBin);
    f.Number("start menu item", c.object.refreshStartMenu);
    f.Number("cache refresh", c.object.needsCacheRefresh);
    f.Number("animation capable", c.object.animationCapable);
    f.Number("needs elevation", c.object.needsElevation);
    f.Number("per user", c.object.perUserSpecialItem);
    f.YesNo("offered", offered);
}

int Run(int argc, char** argv) {
    const bool json = pdltool::TakeFlag(&argc, argv, "--json");
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool classify OBJECT [--json]\n");
        return pdltool::kUsage;
    }
    HRESULT init = ::CoInitialize(nullptr);
    pdl::DetectPlatform();
    int result = pdltool::kFailed;
    char name[MAX_PATH];
    LPITEMIDLIST list = nullptr;
    if (!pdltool::ResolveObjectName("classify", argv[1], name, sizeof name)) {
        // said why
    } else if (!(list = pdl::ItemListFromName(name))) {
        pdltool::Fail("classify", name, "the shell does not know it");
    } else {
        auto* ctx =
            static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext)));
        if (ctx) {
            bool offered = pdl::ClassifyItemList(*ctx, list);
            Print(*ctx, offered, json);
            if (offered)
                result = pdltool::kOk;
            else
                pdltool::Fail("classify", name, "the Appearance command is not offered for it");
            pdl::FreeAppearanceCopy(ctx);
        }
        pdl::ShellFree(list);
    }
    if (SUCCEEDED(init))
        ::CoUninitialize();
    return result;
}

const pdltool::Command
    kClassify("classify", "classify OBJECT [--json]",
              "Classifies a path or a \"::{CLSID}\" name as the context-menu\n"
              "extension does and prints kind, kind text, description id, class\n"
              "id, special row, type flags, extension, names and flags; --json prints\n"
              "them as one JSON object. Exits 1 when the Appearance command is not offered.",
              Run);

} // namespace
