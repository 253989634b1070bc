// pdltool classify OBJECT: what the context-menu extension makes of a shell object.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"

#include "common/record/appearance_context_win.h"

#include <cstdio>

namespace {

// One list of facts serves both the plain and the JSON form; Facts is told which at construction.
// The enum values are cast to plain numbers, and the kind is given by name and number together.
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
    // The flag is taken out before the count is checked: "classify X --json" arrives with three
    // arguments and must be down to two, the command name and the object, to pass.
    const bool json = pdltool::TakeFlag(&argc, argv, "--json");
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool classify OBJECT [--json]\n");
        return pdltool::kUsage;
    }
    pdltool::IconObject object;
    bool offered = false;
    // A failed classification ends here with nothing printed by Print. An object that is
    // classified but not offered takes the other path below.
    if (!object.Classify("classify", argv[1], &offered))
        return pdltool::kFailed;
    // The facts are printed before the offer is judged, so an object without the command still
    // shows why it was classified as it was. The message that follows and the exit code then tell
    // a script about the refusal.
    Print(object.Record(), offered, json);
    if (!offered) {
        pdltool::Fail("classify", object.Name(), "the Appearance command is not offered for it");
        return pdltool::kFailed;
    }
    return pdltool::kOk;
}

// Registered under the name "classify", with Run as its entry point; the help text has to stay in
// step with the facts Print gives and with the exit code.
const pdltool::Command
    kClassify("classify", "classify OBJECT [--json]",
              "Classifies a path or a \"::{CLSID}\" name as the context-menu\n"
              "extension does and prints kind, kind text, description id, class\n"
              "id, special row, type flags, extension, names and flags; --json prints\n"
              "them as one JSON object. Exits 1 when the Appearance command is not offered.",
              Run);

} // namespace
