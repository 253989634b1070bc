// pdltool restore OBJECT --original|--default: the dialog's other two choices.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include "config/writer_rules.h"
#include "tools/pdltool/icon_args.h"

#include <cstdio>
#include <cstring>

namespace pdltool {

namespace {

// Puts back an object's original or default icon and checks that this had an effect. The object is
// opened first, because both the tab and the choice are judged by its classified record. Its facts
// are then kept as text, ApplyChoice runs the writer, and a second IconObject reads the object
// afresh for comparison. Equal texts mean that nothing changed, which is reported as a failure
// even though the writer succeeded.
int Run(int argc, char** argv) {
    // 0 means that no choice was given, so the usage check counts on real choices being above
    // zero. When both --original and --default are given, the last one wins.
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
    pdl::AppearanceContext& ctx = object.Record();
    if (tab == 1 && !ctx.object.isRecycleBin) {
        Fail("restore", argv[1], "only the Recycle Bin has a full icon");
        return kUsage;
    }
    // Asked before anything is written, so a refused choice leaves the object as it was.
    if (!pdl::config::ChoiceOffered(ctx.object.kind, ctx.object.typeFlags, choice)) {
        if (choice == pdl::kChoiceOriginal)
            Fail("restore", argv[1],
                 "a %s has no original icon apart from the system's default; use --default",
                 pdl::ObjectKindName(ctx.object.kind));
        else
            Fail("restore", argv[1],
                 "a program's default icon is its own first image; use --original");
        return kFailed;
    }
    // Taken before ApplyChoice, which changes the record itself; the string is a copy and keeps
    // the old state.
    const std::string before = IconFactsText(ctx, object.Where());
    if (!ApplyChoice(ctx, tab, choice))
        return kFailed;
    // The writers succeed when there was nothing to undo; read the object again to
    // tell whether anything changed.
    IconObject after;
    if (!after.Open("restore", argv[1]))
        return kFailed;
    // The whole text is compared, so a change in any printed line counts, such as the entry
    // location or an ini flag, and not just the current icon.
    if (IconFactsText(after.Record(), after.Where()) == before) {
        Fail("restore", argv[1], "nothing changed: it already shows that icon");
        return kFailed;
    }
    return kOk;
}

const Command
    kRestore("restore", "restore OBJECT --original|--default [--tab empty|full]",
             "Gives OBJECT back its original icon (the one it had before this system\n"
             "changed it; for a file type, each file's own image) or the system's default\n"
             "icon, as the Appearance dialog's choices and Apply do. --tab full restores\n"
             "the Recycle Bin's full icon. A choice the dialog does not offer for OBJECT\n"
             "(--original for special items and drives, --default for programs) is refused.\n"
             "Messages the dialog would show go to stderr; exits 1 when nothing was changed.",
             Run);

} // namespace

} // namespace pdltool
