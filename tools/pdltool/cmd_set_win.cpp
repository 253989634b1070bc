// pdltool set OBJECT... ICON: the Appearance dialog's custom choice, for many objects.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/picture_args.h"
#include "tools/pdltool/icon_object_win.h"
#include "tools/pdltool/dry_run_win.h"

#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "imaging/icon_file.h"
#include "imaging/synth_win.h"
#include "shellext/readers_rules.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pdltool {

namespace {

// What set takes besides its objects and the icon.
struct SetArgs {
    // Filled from two sources: after parsing, the objects named on the command line come first in
    // their order, then those read by --list.
    std::vector<std::string> objects;
    // Points at the last positional argument in argv and is not owned. Its text is parsed again
    // for each object.
    const char* icon = nullptr;
    // Index into the record's customPath and customIndex arrays: 1 for the Recycle Bin's full
    // icon, 0 for everything else.
    int tab = 0;
    bool dryRun = false;
};

// Objects from a list file ("-": standard input), one per line; empty lines
// and lines starting with '#' are skipped.
bool ReadObjectList(const char* path, std::vector<std::string>* out) {
    // The test for "-" is shared with output paths; here a match selects standard input.
    std::FILE* f = IsStdout(path) ? stdin : std::fopen(path, "r");
    if (!f)
        return false;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        // Both line-end characters are stripped, so a list with CRLF ends gives clean names, and a
        // line holding nothing else becomes empty and is skipped below.
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (n && line[0] != '#')
            out->push_back(line);
    }
    // fgets returns null at the end of the file and on a read error alike. Only ferror tells them
    // apart, and it has to be asked before the stream is closed.
    const bool ok = !std::ferror(f);
    if (f != stdin)
        std::fclose(f);
    return ok;
}

// Options may stand anywhere among the positional arguments, so which one is the icon is known
// only after the loop. Returns kUsage for a bad command line and kFailed for a list that can't be
// read.
int ParseSetArgs(int argc, char** argv, SetArgs* a) {
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A --tab or --list that comes last, with no value after it, fails this kind of test and
        // ends up in the unknown option branch.
        if (!std::strcmp(arg, "--tab") && i + 1 < argc) {
            const char* t = argv[++i];
            if (std::strcmp(t, "empty") && std::strcmp(t, "full")) {
                Fail("set", "--tab", "takes empty or full, not '%s'", t);
                return kUsage;
            }
            a->tab = !std::strcmp(t, "full") ? 1 : 0;
        } else if (!std::strcmp(arg, "--dry-run")) {
            a->dryRun = true;
        } else if (!std::strcmp(arg, "--list") && i + 1 < argc) {
            // The index moves on inside the call, so argv[i] in the message below is the list's
            // file name. Several --list options add up.
            if (!ReadObjectList(argv[++i], &a->objects)) {
                Fail("set", argv[i], "the list of objects can't be read");
                return kFailed;
            }
        } else if (arg[0] == '-' && arg[1] == '-') {
            Fail("set", arg, "unknown option (see 'pdltool set --help')");
            return kUsage;
        } else {
            positional.push_back(arg);
        }
    }
    // The icon always takes one positional argument. One alone is enough only if a list supplied
    // at least one object; an empty list still leads to the usage line.
    if (positional.empty() || (positional.size() < 2 && a->objects.empty())) {
        std::fprintf(stderr, "usage: pdltool set OBJECT... [--list FILE] ICON [--tab empty|full] "
                             "[--dry-run]\n");
        return kUsage;
    }
    a->icon = positional.back();
    // Inserting at position i keeps the typed order ahead of the list: with A B ICON typed and C,
    // D listed, A goes to 0 and B to 1, giving A, B, C, D.
    for (size_t i = 0; i + 1 < positional.size(); ++i)
        a->objects.insert(a->objects.begin() + long(i), positional[i]);
    return kOk;
}

// The container as the copier will open it: found (as the shell finds a bare
// "shell32.dll"), a file, and long enough to hold an icon. Says why not.
bool CheckContainer(char* path, size_t cap) {
    char found[MAX_PATH];
    char* part = nullptr;
    const DWORD n = ::SearchPathA(nullptr, path, nullptr, sizeof found, found, &part);
    // SearchPathA returns 0 when nothing is found, and the size it needs when the buffer is too
    // small, so a result of sizeof found or more means found holds no usable path.
    if (n == 0 || n >= sizeof found) {
        Fail("set", path, "no such file");
        return false;
    }
    const DWORD attrs = ::GetFileAttributesA(found);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first. Such a file goes on to the open test below.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        Fail("set", found, "a folder, not an icon container");
        return false;
    }
    pdl::imaging::StdioSource source(found);
    if (!source.IsOpen()) {
        Fail("set", found, "can't be opened");
        return false;
    }
    const uint64_t size = source.Size();
    if (size < pdl::imaging::kMinIconFileSize) {
        Fail("set", found, "too short to be an icon container (%lu bytes)",
             static_cast<unsigned long>(size));
        return false;
    }
    // The caller's path is replaced by the one found, so all later steps open the same file
    // without searching again.
    return pdl::CopyText(path, cap, found);
}

// One object: its record read, the icon (or the picture, converted as the
// picker converts it) put in as the custom choice, the writer run.
int SetOne(const std::string& name, const SetArgs& a) {
    IconObject object;
    if (!object.Open("set", name.c_str()))
        return kFailed;
    pdl::AppearanceContext& ctx = object.Record();
    const int tab = a.tab;
    // Checked per object: in a mixed list, --tab full is refused for the others while the Recycle
    // Bin still gets its icon.
    if (tab == 1 && !ctx.object.isRecycleBin) {
        Fail("set", name.c_str(), "only the Recycle Bin has a full icon");
        return kUsage;
    }
    int index = 0;
    // Sized like a customPath slot, so a path that fits here also fits the record when it is
    // copied there.
    char path[sizeof ctx.icons.customPath[0]];
    ContainerArg choice;
    if (!ParseContainerArg(a.icon, &choice) ||
        !pdl::CopyText(path, sizeof path, choice.path.c_str()) || !path[0]) {
        Fail("set", a.icon, "not a container and an icon (position, -ID or name)");
        return kUsage;
    }
    // Has to run before the readers below, which open path as it stands after the search.
    if (!CheckContainer(path, sizeof path))
        return kFailed;
    if (choice.chosen && choice.choice.by != IconChoice::kPosition) {
        // A resource id or name: the group's position in the file, as the
        // picker lists it.
        pdl::imaging::StdioSource source(path);
        pdl::imaging::GroupIconReader reader(source);
        // A file that can't be opened gives -1 too, so it shares the message for an icon that
        // isn't found.
        index = source.IsOpen() ? FindGroup(reader, choice.choice) : -1;
        if (index < 0) {
            char buf[300];
            Fail("set", path, "has no icon %s", ChoiceText(choice.choice, buf, sizeof buf));
            return kFailed;
        }
    } else if (choice.chosen) {
        index = int(choice.choice.number);
        // Programs and libraries hold numbered icons; an icon file or a cursor is
        // taken whole.
        pdl::imaging::StdioSource source(path);
        const int groups = pdl::imaging::CountGroupIcons(source);
        // With 5 groups, 0 to 4 pass and 5 is refused. A negative count skips the check and leaves
        // the index as given.
        if (groups >= 0 && index >= groups) {
            Fail("set", path, "has no icon %d (it holds %d)", index, groups);
            return kFailed;
        }
    }
    // A picture becomes an icon file first, as the picker makes it.
    const pdl::imaging::PictureKind kind = PictureKindOfFile(path);
    if (kind != pdl::imaging::PictureKind::kNone) {
        if (kind == pdl::imaging::PictureKind::kJpeg && !pdl::imaging::LoadJpegPlugin()) {
            Fail("set", path, "the JPEG decoder plug-in voviri.dll is not there");
            return kFailed;
        }
        // The builder is handed no tab, only ctx, so the tab is put in the dialog state before the
        // call.
        ctx.dialog.currentTab = tab;
        HBITMAP picture = DecodePictureHandle(path, kind);
        if (!picture || !pdl::imaging::BuildIconFromPicture(picture, ctx)) {
            Fail("set", path, "the picture can't be made into an icon");
            return kFailed;
        }
        // Whatever index was asked for is dropped, as it referred to the picture and not to the
        // icon made from it.
        index = 0;
    } else {
        pdl::CopyText(ctx.icons.customPath[tab], sizeof ctx.icons.customPath[tab], path);
    }
    ctx.icons.customIndex[tab] = index;
    // The result is held back rather than returned at once, so that the converted picture is
    // deleted whether the writer succeeded or not.
    const bool done = ApplyChoice(ctx, tab, pdl::kChoiceCustom);
    if (ctx.icons.convertedPictureExists) {
        ::DeleteFileA(ctx.icons.convertedPicture); // the store has its own copy
        ctx.icons.convertedPictureExists = 0;
    }
    if (!done)
        return kFailed;
    // One line of what was done, whatever else was said.
    char icon[MAX_PATH + 16];
    // For a picture this names the file the user gave, not the temporary icon made from it.
    std::snprintf(icon, sizeof icon, "%s,%d%s", path, index,
                  kind != pdl::imaging::PictureKind::kNone ? " (a picture, made an icon)" : "");
    std::printf("set: %s (%s)%s: %s%s\n", object.Name(), pdl::ObjectKindName(ctx.object.kind),
                tab ? " full" : "", a.dryRun ? "would get the custom icon " : "custom icon ", icon);
    return kOk;
}

int Run(int argc, char** argv) {
    SetArgs a;
    const int parsed = ParseSetArgs(argc, argv, &a);
    if (parsed != kOk)
        return parsed;
    // The redirection must be in place before the first SetOne, as the same writer runs in both
    // modes; without it a dry run would make real changes.
    if (a.dryRun && !StartDryRun()) {
        Fail("set", "--dry-run", "the changing calls can't be redirected; nothing was done");
        return kFailed;
    }
    // One object's failure doesn't stop the rest. The first failure sets worst, and kUsage then
    // replaces kFailed but not the reverse: kOk, kUsage, kFailed gives done 1 and worst kUsage.
    int done = 0, worst = kOk;
    for (const std::string& name : a.objects) {
        const int r = SetOne(name, a);
        if (r == kOk)
            ++done;
        else if (worst == kOk || r == kUsage)
            worst = r;
    }
    // A single object already has its own line from SetOne, or a message saying why not.
    if (a.objects.size() > 1)
        std::printf("set: %d of %zu objects changed%s\n", done, a.objects.size(),
                    a.dryRun ? " (dry run)" : "");
    if (a.dryRun)
        std::printf("dry run: %d changes printed, nothing was changed\n", DryRunChanges());
    return worst;
}

// The syntax text repeats the usage line in ParseSetArgs, so a change to the options has to be
// made in both.
const Command kSet("set", "set OBJECT... [--list FILE] ICON [--tab empty|full] [--dry-run]",
                   "Gives each OBJECT the icon ICON, as the Appearance dialog's custom choice\n"
                   "and Apply do: CONTAINER[,INDEX] (INDEX 0 when left out; -ID for a resource\n"
                   "id), or a PNG, BMP or JPEG picture (told by its content), converted as the\n"
                   "Change Icon picker converts it. The icon is copied into the store of\n"
                   "installed icons, the copy is written where the shell reads the object's\n"
                   "icon, the original is kept, the shell refreshes and the desktop component\n"
                   "is told. --tab full changes the Recycle Bin's full icon. --list FILE adds\n"
                   "the objects of FILE, one a line (\"-\": standard input); with more than one\n"
                   "object a summary line follows; each object changed gets a line saying so.\n"
                   "--dry-run prints every registry value, file,\n"
                   "ini entry and notice the writer would change, and changes nothing.\n"
                   "Messages the dialog would show go to stderr; exits 0 when every object was\n"
                   "changed, 1 when one was not, 2 for a usage error.",
                   Run);

} // namespace

} // namespace pdltool
