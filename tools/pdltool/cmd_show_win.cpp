// pdltool show OBJECT: the icons the Appearance dialog would show for an object.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"

#include <cstdio>

namespace {

int Run(int argc, char** argv) {
    // Has to come before the count: once the flag is gone, the object is the only argument left
    // and argc is 2.
    const bool json = pdltool::TakeFlag(&argc, argv, "--json");
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool show OBJECT [--json]\n");
        return pdltool::kUsage;
    }
    pdltool::IconObject object;
    // Open gets the json flag as well as the name. If it fails, no facts are printed and the exit
    // code is 1.
    if (!object.Open("show", argv[1], json))
        return pdltool::kFailed;
    // The record belongs to object and is only printed here; this command calls no writer.
    pdltool::PrintIconFacts(object.Record(), object.Where(), json);
    return pdltool::kOk;
}

// Nothing else refers to kShow. Its constructor, run before main, is what makes the command known,
// and it is the only way to Run, which can't be seen from outside.
const pdltool::Command
    kShow("show", "show OBJECT [--json]",
          "Classifies OBJECT (a path, or a special folder such as\n"
          "\"::{645FF040-5081-101B-9F08-00AA002F954E}\") as the control panel's hosted mode\n"
          "does, reads its icons as the Appearance dialog does and prints one \"name: value\"\n"
          "line each: kind, kind text, current, original, default and previous locations\n"
          "(\"path,index\"; empty when none), then the stored and ini entry locations and the\n"
          "reader's flags; --json prints them as one JSON object (keys with '_' for ' ').\n"
          "Exits 1 when the Appearance command is not offered for OBJECT.",
          Run);

} // namespace
