// pdltool restore OBJECT --original|--default: the dialog's other two choices.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"
#include "tools/pdltool/dry_run_win.h"

#include "config/writer_rules.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace pdltool {

namespace {

int Run(int argc, char** argv) {
    // Starts at 0 for no choice given and becomes -1 for an argument that is not known. Both are
    // caught by the one test `choice <= 0` after the loop.
    int choice = 0;
    int tab = 0;
    bool dryRun = false;
    // argv[1] is the object, so options are looked for from 2 on. "--tab" is accepted only with
    // "empty" or "full" after it, and the word is consumed along with it.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dry-run"))
            dryRun = true;
        else if (!std::strcmp(argv[i], "--original"))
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
                     "usage: pdltool restore OBJECT --original|--default [--tab empty|full] "
                     "[--dry-run]\n");
        return kUsage;
    }
    IconObject object;
    if (!object.Open("restore", argv[1]))
        return kFailed;
    pdl::AppearanceContext& ctx = object.Record();
    // This can be checked only now, because it is the record read by Open that tells whether the
    // object is the Recycle Bin.
    if (tab == 1 && !ctx.object.isRecycleBin) {
        Fail("restore", argv[1], "only the Recycle Bin has a full icon");
        return kUsage;
    }
    // Refused before the dry run is set up and before a writer is called. The two messages differ
    // because each points to the choice that the object does have.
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
    // The object has been read but not yet written, so the redirection is in place before
    // ApplyChoice. If it fails, the command ends rather than change things for real.
    if (dryRun && !StartDryRun()) {
        Fail("restore", "--dry-run", "the changing calls can't be redirected; nothing was done");
        return kFailed;
    }
    // Taken before ApplyChoice, as it is the only account of the earlier state. At the end it is
    // compared with the text of a second reading.
    const std::string before = IconFactsText(ctx, object.Where());
    const std::string name = object.Name();
    const char* kind = pdl::ObjectKindName(ctx.object.kind);
    const char* which = choice == pdl::kChoiceOriginal ? "original" : "default";
    const bool done = ApplyChoice(ctx, tab, choice);
    // A dry run has to end here. Nothing was written, so the comparison below would report that
    // nothing changed.
    if (dryRun) {
        if (done)
            std::printf("restore: %s (%s)%s: would get its %s icon back\n", name.c_str(), kind,
                        tab ? " full" : "", which);
        std::printf("dry run: %d changes printed, nothing was changed\n", DryRunChanges());
        return done ? kOk : kFailed;
    }
    if (!done)
        return kFailed;
    // The writers succeed when there was nothing to undo; read the object again to
    // tell whether anything changed.
    IconObject after;
    // The object is opened anew because the first record was read before the change. This time the
    // text shows what is stored now.
    if (!after.Open("restore", argv[1]))
        return kFailed;
    // Equal texts mean the object already had that icon, and the command then exits with kFailed
    // although the writer succeeded.
    if (IconFactsText(after.Record(), after.Where()) == before) {
        Fail("restore", argv[1], "nothing changed: it already shows that icon");
        return kFailed;
    }
    std::printf("restore: %s (%s)%s: %s icon\n", name.c_str(), kind, tab ? " full" : "", which);
    return kOk;
}

const Command
    kRestore("restore", "restore OBJECT --original|--default [--tab empty|full] [--dry-run]",
             "Gives OBJECT back its original icon (the one it had before this system\n"
             "changed it; for a file type, each file's own image) or the system's default\n"
             "icon, as the Appearance dialog's choices and Apply do. --tab full restores\n"
             "the Recycle Bin's full icon. --dry-run prints every registry value, file,\n"
             "ini entry and notice the writer would change, and changes nothing. A choice\n"
             "the dialog does not offer for OBJECT (--original for special items and\n"
             "drives, --default for programs) is refused.\n"
             "Messages the dialog would show go to stderr;\n"
             "exits 1 when nothing was changed.",
             Run);

} // namespace

} // namespace pdltool
