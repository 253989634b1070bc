// pdltool check [ROOT...] [--json] [--repair]: every icon that cannot be shown,
// one line an object; --repair gives each a working icon through the writers.
#include "tools/pdltool/command.h"
#include "tools/pdltool/file_type_stand_in_win.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"
#include "tools/pdltool/roots_win.h"

#include "common/base/text.h"
#include "config/change_journal.h"
#include "config/change_journal_win.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "config/system_look_win.h"
#include "config/writer_rules.h"
#include "config/writer_support_win.h"
#include "shellext/icon_check_win.h"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pdltool {

namespace {

using pdl::check::CheckedKind;
using pdl::check::Finding;
using pdl::check::Problem;
using pdl::check::Repair;

// A broken object on its way through the command. Run copies the finding in, RepairObject sets the
// plan and tells through tried whether a writer was called, and the second look in Run sets
// repaired. When tried stays false, why already holds the reason and the second look passes the
// object over.
struct Outcome {
    Finding found;
    Repair plan = Repair::None;
    bool tried = false;
    bool repaired = false;
    // May also be filled for an object that ends up repaired: a writer reported failure, yet the
    // second look found the icon whole. Print then ignores it.
    std::string why; // when not repaired
};

// The mark keeps two findings of one object on different tabs apart in the plain listing; the JSON
// form carries it as a key of its own.
std::string ObjectText(const Finding& f) {
    return f.tab == 1 ? f.object + " (full)" : f.object;
}

void Print(const Outcome& o, bool json, bool repair) {
    const Finding& f = o.found;
    if (json) {
        JsonRecord r;
        r.Add("kind", pdl::check::CheckedKindName(f.kind)).Add("object", f.object.c_str());
        // The key is written for tab 1 only, so a reader of the JSON must take its absence as the
        // other tab.
        if (f.tab == 1)
            r.Add("tab", "full");
        r.Add("location", f.location.c_str())
            .Add("file", f.file.c_str())
            .Add("problem", pdl::check::ProblemName(f.problem))
            .Add("text", pdl::check::ProblemText(f.problem));
        // A plain check has no repair keys at all, so a missing "repaired" means that no repair
        // was asked for, not that one failed.
        if (repair) {
            r.Add("repair", pdl::check::RepairName(o.plan)).Add("repaired", o.repaired);
            if (!o.repaired)
                r.Add("why", o.why.c_str());
        }
        r.End();
        return;
    }
    // The dash keeps an empty location from leaving an empty column; --repair adds a fifth column
    // after these four.
    std::printf("%s\t%s\t%s\t%s", pdl::check::CheckedKindName(f.kind), ObjectText(f).c_str(),
                f.location.empty() ? "-" : f.location.c_str(), pdl::check::ProblemText(f.problem));
    if (repair) {
        if (o.repaired)
            std::printf("\trepaired: %s", pdl::check::RepairName(o.plan));
        else
            std::printf("\tnot repaired: %s", o.why.c_str());
    }
    std::printf("\n");
}

// A file type's icon kept from before this system changed it shows (an empty
// one is the system's own icon, which always shows).
bool KeptIconShows(pdl::check::IconChecker& checker, const char* extension) {
    // Two lookups under HKEY_CLASSES_ROOT: the extension's unnamed value gives the file class (for
    // .txt that may be txtfile), and the class put into the key's pattern gives the place of the
    // kept icon. If any step fails, there is no kept icon to go back to and the answer is false.
    char fileClass[256], key[300], kept[MAX_PATH + 16];
    if (pdl::settings::ReadString(HKEY_CLASSES_ROOT, extension, nullptr, fileClass,
                                  sizeof fileClass) != ERROR_SUCCESS ||
        !pdl::FormatText(key, sizeof key, pdl::settings::kFileClassDefaultIcon.path, fileClass) ||
        pdl::settings::ReadString(HKEY_CLASSES_ROOT, key, pdl::settings::kOriginalIconValue, kept,
                                  sizeof kept) != ERROR_SUCCESS)
        return false;
    std::string file;
    bool own = false;
    // An empty kept value is answered before the checker is asked, as it names no file to judge.
    // The file and own results are not used; only the verdict counts.
    return !kept[0] || checker.JudgeLocation(kept, pdl::check::Use::Icon, nullptr, nullptr, &file,
                                             &own) == Problem::None;
}

// One broken object, read and written as the Appearance dialog does.
void RepairObject(pdl::check::IconChecker& checker, pdl::config::JournalGroup& group, Outcome& o) {
    // The plan is made in two stages. PlanRepair is first asked with the kind and problem alone,
    // which weeds out what cannot be repaired before any object is opened; it is asked again below
    // once the facts that need the object's record are known.
    const Finding& f = o.found;
    pdl::check::RepairFacts facts;
    facts.kind = f.kind;
    facts.problem = f.problem;
    if (f.kind == CheckedKind::SystemIcon || f.kind == CheckedKind::Cursor ||
        pdl::check::PlanRepair(facts) == Repair::None) {
        // System icons and cursors come here whatever their plan, the other kinds only when theirs
        // is None.
        o.plan = pdl::check::PlanRepair(facts);
        if (o.plan == Repair::None) {
            o.why = f.problem == Problem::ProgramMissing
                        ? "the program is not here; its record waits for it"
                        : "nothing to choose instead";
            return;
        }
        // Only a system icon or a cursor gets this far, since the other kinds have returned with
        // the plan None; that is why the two-way choices below are enough. It relies on PlanRepair
        // giving the same answer for the same facts.
        o.tried = true;
        // Opened before the value is removed and finished after it, so that the change encloses
        // the write. Keep that order.
        pdl::config::JournalChange change(pdl::config::SystemLookPlaces(),
                                          f.kind == CheckedKind::Cursor ? "Cursor" : "SystemIcon",
                                          "");
        // A cursor's object is its value name, such as Arrow; a system icon's is its slot number
        // as text, so "3" becomes slot 3.
        const LONG rc = f.kind == CheckedKind::Cursor
                            ? pdl::config::RemoveCursor(f.object.c_str(), true)
                            : pdl::config::RemoveStockIcon(std::atoi(f.object.c_str()));
        // A journal failure only warns: the removal has happened, and the second look still
        // decides whether the object counts as repaired.
        if (!change.Finish())
            std::fprintf(stderr,
                         "pdltool check: %s: the repair is made, but the change journal "
                         "could not record it\n",
                         f.object.c_str());
        if (rc != ERROR_SUCCESS)
            o.why = "the registry value cannot be removed (error " + std::to_string(rc) + ")";
        return;
    }
    // Held outside the block below because its path is needed again at the very end, when the
    // journal group is told the type's name.
    std::unique_ptr<FileTypeStandIn> standIn;
    std::string name = f.object;
    if (f.kind == CheckedKind::FileType) {
        standIn.reset(new FileTypeStandIn(f.object.c_str()));
        if (standIn->Path().empty()) {
            o.why = "no file of the type can be made to read it by";
            return;
        }
        name = standIn->Path();
        facts.keptIconShows = KeptIconShows(checker, f.object.c_str());
    }
    IconObject object;
    if (!object.Open("check", name.c_str())) {
        o.why = "its icons cannot be read";
        return;
    }
    pdl::AppearanceContext& ctx = object.Record();
    if (standIn && ctx.object.kind != pdl::ObjectKind::FileType) {
        // .lnk, .url and their like: each file is an object of its own.
        o.why = std::string("each file of the type is a ") + pdl::ObjectKindName(ctx.object.kind) +
                " of its own";
        return;
    }
    const char* stored = ctx.icons.storedPath;
    std::string storedFile;
    bool own = false;
    // The cheap tests come first and the file is judged last. A stored path equal to the broken
    // file, in any case of letters, is no way out, as that is the very file found wanting.
    facts.ownCopyShows = stored[0] && !pdl::EqualsNoCase(stored, f.file.c_str()) &&
                         pdl::config::NamesOwnCopy(stored) &&
                         checker.JudgeFile(stored, ctx.icons.storedIndex, pdl::check::Use::Icon,
                                           nullptr, nullptr, &storedFile, &own) == Problem::None;
    // Asked again with the full facts; this answer, not the first one, is carried out and printed.
    o.plan = pdl::check::PlanRepair(facts);
    // Original and OwnCopy are the only plans with a choice of their own; whatever else is planned
    // is written as the default.
    int choice = pdl::kChoiceDefault;
    if (o.plan == Repair::Original)
        choice = pdl::kChoiceOriginal;
    if (o.plan == Repair::OwnCopy) {
        choice = pdl::kChoiceCustom;
        // The path is the one the checker handed back for the stored copy, and the stored index
        // goes with it. Both belong to the finding's tab and must be set before ApplyChoice reads
        // the record.
        pdl::CopyText(ctx.icons.customPath[f.tab], sizeof ctx.icons.customPath[f.tab],
                      storedFile.c_str());
        ctx.icons.customIndex[f.tab] = ctx.icons.storedIndex;
    }
    // Tested before tried is set, so a refused choice calls no writer and keeps this reason.
    if (!pdl::config::ChoiceOffered(ctx.object.kind, ctx.object.typeFlags, choice)) {
        o.why = "the dialog offers no such choice for it";
        return;
    }
    o.tried = true;
    if (!ApplyChoice(ctx, f.tab, choice))
        o.why = "the writer did not change it";
    if (standIn)
        group.NameObject(standIn->Path(), f.object);
}

// Works in passes: collect all findings, repair the broken ones, look at them again, then print.
// Printing waits for the end because a line must tell how its repair came out.
int Run(int argc, char** argv) {
    // The flags are taken out of argv first, so that ParseRoots is left with the roots alone.
    const bool json = TakeFlag(&argc, argv, "--json");
    const bool repair = TakeFlag(&argc, argv, "--repair");
    std::vector<std::string> roots;
    const int parsed = ParseRoots("check", argc, argv, 1, &roots);
    if (parsed != kOk)
        return parsed;
    if (roots.empty())
        roots = DefaultRoots();
    // A drive without its disk answers no, not with a dialog.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Declared ahead of the checker, so it is destroyed after it and outlives every read the
    // checker makes.
    IconObject com; // COM and the platform for the readers
    pdl::check::IconChecker checker;
    std::vector<Finding> all;
    for (const std::string& root : roots) {
        const bool listed = checker.Walk(root.c_str(), [&](const pdl::check::WalkedObject& object) {
            all.push_back(checker.JudgeWalked(object));
        });
        if (!listed)
            Fail("check", root.c_str(), "cannot be listed");
    }
    // These append to the same list as the walk. It holds whole objects too, which is why its size
    // can serve as the number looked at.
    checker.CheckFileTypes(all);
    checker.CheckSpecialItems(all);
    checker.CheckDrives(all);
    checker.CheckProgramRecords(all);
    checker.CheckSystemIcons(all);
    checker.CheckCursors(all);

    std::vector<Outcome> broken;
    for (const Finding& f : all)
        if (f.problem != Problem::None) {
            Outcome o;
            o.found = f;
            broken.push_back(o);
        }
    size_t repaired = 0;
    if (repair && !broken.empty()) {
        // Made only when there is something to repair, so other runs open no group in the journal.
        pdl::config::JournalGroup group("Repair", "check --repair");
        for (Outcome& o : broken)
            RepairObject(checker, group, o);
        if (!group.End())
            std::fprintf(stderr,
                         "pdltool check: the repairs are in the change journal as %u "
                         "changes; undo gives them back one at a time\n",
                         static_cast<unsigned>(group.Changes()));
        pdl::config::RefreshShellIcons();
        // What the checker remembers of files dates from before the repairs, so it must be dropped
        // before the second look.
        checker.ForgetFiles();
        for (Outcome& o : broken) {
            if (!o.tried)
                continue;
            // The second look has the last word, not the writer's result. A reason given earlier
            // is kept, as it says more than "still broken".
            const Finding now = checker.Recheck(o.found);
            o.repaired = now.problem == Problem::None;
            if (!o.repaired && o.why.empty())
                o.why = std::string("still broken: ") + pdl::check::ProblemText(now.problem);
            repaired += o.repaired;
        }
    }
    for (const Outcome& o : broken)
        Print(o, json, repair);
    // Goes to stderr, so that standard output holds nothing but the records.
    std::fprintf(stderr, "check: %u objects looked at, %u broken",
                 static_cast<unsigned>(all.size()), static_cast<unsigned>(broken.size()));
    if (repair)
        std::fprintf(stderr, ", %u repaired", static_cast<unsigned>(repaired));
    std::fprintf(stderr, "\n");
    // Without --repair the repaired count stays 0, so one broken object is enough to fail. With
    // it, 5 broken and 5 repaired gives kOk, 5 and 4 gives kFailed.
    return broken.size() > repaired ? kFailed : kOk;
}

const Command
    kCheck("check", "check [ROOT...] [--json] [--repair]",
           "Finds every icon the shell cannot show: a location naming a missing file, an\n"
           "index past the end, a file holding no icons, an installed copy gone or damaged,\n"
           "a program record whose program or icon is missing. It looks at the folders and\n"
           "shortcuts under each ROOT (default: the desktop, the Start menu and the user's\n"
           "documents) and at file types, special items, drives, program records, system\n"
           "icons and cursors. One line per broken object, tab-separated: kind, object,\n"
           "location, what is wrong (--json: one object per line); a count on stderr.\n"
           "--repair gives each broken object a working icon as a user would choose it\n"
           "(its default; for a program its own image; a system icon or cursor the Windows\n"
           "default; the installed copy when only the object's own location is lost)\n"
           "through the writers, as one change in the journal: 'pdltool undo' puts back\n"
           "what was there. Nothing of the user's is deleted. Exits 1 when something is\n"
           "broken (with --repair: when something is left broken), 0 when not.",
           Run);

} // namespace

} // namespace pdltool
