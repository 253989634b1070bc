// pdltool restore OBJECT --original|--default: the dialog's other two choices.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include <cstdio>
#include <cstring>

namespace pdltool {

namespace {

int Run(int argc, char** argv) {
    int choice = 0;
    int tab = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--original"))
            choice = pdl::kChoiceOriginal;
        else if (!std::strcmp(argv[i], "--default"))
            choice = pdl::kChoiceDefault;
        else if (!std::strcmp(argv[i], "--tab") && i + 1 < argc &&
                 (!std::strcmp(argv[i + 1], "empty") || !std::strcmp(argv[i + 1], "full")))
            tab = !std::strcmp(argv[++i], "full") ? 1 : 0;
        else
            choice = -1;
    }
    if (argc < 3 || choice <= 0) {
        std::fprintf(stderr,
                     "usage: pdltool restore OBJECT --original|--default [--tab empty|full]\n");
        return kUsage;
    }
    IconObject object;
    if (!object.Open("restore", argv[1]))
        return kFailed;
    if (tab == 1 && !object.Record().object.isRecycleBin) {
        std::fprintf(stderr, "pdltool restore: only the Recycle Bin has a full icon\n");
        return kUsage;
    }
    return ApplyChoice(object.Record(), tab, choice) ? kOk : kFailed;
}

const Command
    kRestore("restore", "restore OBJECT --original|--default [--tab empty|full]",
             "Gives OBJECT back its original icon (the one it had before this system\n"
             "changed it; for a file type, each file's own image) or the system's default\n"
             "icon, as the Appearance dialog's choices and Apply do. --tab full restores\n"
             "the Recycle Bin's full icon. Messages the dialog would show go to stderr;\n"
             "exits 1 when nothing was changed.",
             Run);

} // namespace

} // namespace pdltool
