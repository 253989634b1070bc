// pdltool extract: icons of a container as icon files, cursors as cursor files.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/output_path.h"

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"

#include <cstdio>
#include <string>

namespace {

using namespace pdl::imaging;
using pdltool::Fail;

// "NNN-NAME.ico" (or ".cur"): the group's position and name.
std::string GroupFileName(int group, const char* name, bool cursor) {
    // Padded to three digits so that the files sort in the order of the groups: group 7 named MAIN
    // starts with "007-". From 1000 on the number simply grows, and 16 bytes hold any int.
    char number[16];
    std::snprintf(number, sizeof number, "%03d", group);
    return std::string(number) + "-" + pdltool::NameForFile(name) + (cursor ? ".cur" : ".ico");
}

// After ExtractGroups has gone through its groups, written and failed add up to groups. The zeros
// matter: ExtractAll uses an untouched Tally for a file without cursors.
struct Tally {
    int written = 0, failed = 0, groups = 0;
};

// Every group of one kind into the folder.
Tally ExtractGroups(const char* file, GroupIconReader& reader, bool cursor,
                    const std::string& folder) {
    Tally t;
    // A group that can't be read or written is reported and counted, and the loop goes on, so one
    // bad group does not cost the others.
    t.groups = reader.Count();
    for (int g = 0; g < t.groups; ++g) {
        char name[64];
        // A missing name is no reason to skip the group; its position still keeps the file name
        // apart from the others.
        if (!reader.Name(g, name, sizeof name))
            name[0] = '\0';
        IconFile icon;
        if (reader.Extract(g, icon) != GroupResult::Ok) {
            Fail("extract", file, "%s %d (%s) cannot be read", cursor ? "cursor" : "icon", g, name);
            ++t.failed;
            continue;
        }
        const std::string out = pdltool::InFolder(folder, GroupFileName(g, name, cursor));
        if (!pdltool::WriteBytes("extract", out.c_str(), icon.Data(), icon.Size())) {
            ++t.failed;
            continue;
        }
        ++t.written;
    }
    return t;
}

// Two readers, one for each kind of group, work on the same open source, which must outlive both.
int ExtractAll(const char* file, const char* folder) {
    StdioSource source(file);
    if (!source.IsOpen()) {
        Fail("extract", file, "cannot open it");
        return pdltool::kFailed;
    }
    GroupIconReader icons(source);
    GroupIconReader cursors(source, GroupKind::Cursor);
    // A negative count means the file is no container at all. Zero passes, so a library holding
    // only cursors is still extracted.
    if (icons.Count() < 0) {
        Fail("extract", file, "not a program or library with group icons or cursors");
        return pdltool::kFailed;
    }
    // Made only once the file has proved to be a container, so a wrong file leaves no empty
    // folder.
    if (!pdltool::MakeFolders(folder)) {
        Fail("extract", folder, "the folder can't be made");
        return pdltool::kFailed;
    }
    const Tally i = ExtractGroups(file, icons, false, folder);
    Tally c;
    if (cursors.Count() > 0)
        c = ExtractGroups(file, cursors, true, folder);
    // Cursors are mentioned only when the file has some; otherwise the second, shorter line is
    // printed.
    if (c.groups > 0)
        std::printf("%s: %d of %d icons and %d of %d cursors written to %s\n", file, i.written,
                    i.groups, c.written, c.groups, folder);
    else
        std::printf("%s: %d of %d icons written to %s\n", file, i.written, i.groups, folder);
    return i.failed || c.failed ? pdltool::kFailed : pdltool::kOk;
}

// Finds out which form was used, loads the one icon, settles the output name, then writes. The
// flag is taken out first, so the argument counts below are without it.
int Run(int argc, char** argv) {
    const bool cursor = pdltool::TakeFlag(&argc, argv, "--cursor");
    // Tested before the general count, since --all FILE FOLDER has as many arguments as FILE ICON
    // OUT.
    if (argc == 4 && !std::strcmp(argv[1], "--all"))
        return ExtractAll(argv[2], argv[3]);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pdltool extract FILE[,ICON] [ICON] OUT.ico|FOLDER [--cursor]\n"
                             "       pdltool extract --all FILE FOLDER\n");
        return pdltool::kUsage;
    }
    pdltool::ContainerArg arg;
    bool parsed;
    if (argc == 4) { // FILE ICON OUT
        // The path is taken as it stands in this form and never split at a comma, so it also
        // serves for a file whose own name holds one.
        arg.path = argv[1];
        arg.chosen = true;
        parsed = pdltool::ParseChoice(argv[2], &arg.choice);
    } else { // FILE[,ICON] OUT
        parsed = pdltool::ParseContainerArg(argv[1], &arg);
    }
    arg.cursor = cursor;
    if (!parsed) {
        // Names the argument that held the ICON, which is a separate one only in the longer form.
        Fail("extract", argc == 4 ? argv[2] : argv[1],
             "ICON must be a position from 0, -ID for a resource id, or a name");
        return pdltool::kUsage;
    }
    StdioSource source(arg.path.c_str());
    if (!source.IsOpen()) {
        Fail("extract", arg.path.c_str(), "cannot open it");
        return pdltool::kFailed;
    }
    IconFile icon;
    // Stays -1 when the icon did not come from a group; the naming below depends on that.
    int group = -1;
    const int status = pdltool::LoadChosenIcon("extract", arg, source, icon, &group);
    if (status != pdltool::kOk)
        return status;
    // OUT is the last argument in both forms.
    std::string out = argv[argc - 1];
    if (pdltool::NamesFolder(out)) {
        // Into the folder: a group by its position and name, a file by its name.
        if (!pdltool::MakeFolders(out)) {
            Fail("extract", out.c_str(), "the folder can't be made");
            return pdltool::kFailed;
        }
        // The name for a file copied whole; a group replaces it with one made from its position
        // and name.
        std::string name = pdltool::FileNameOf(arg.path);
        if (group >= 0) {
            // Loading gave only the group's position, so the name is looked up here. The reader
            // must be of the same kind as the one loaded from, because the position counts within
            // that kind: cursor 2 and icon 2 are different groups.
            GroupIconReader reader(source, cursor ? GroupKind::Cursor : GroupKind::Icon);
            char groupName[64];
            if (!reader.Name(group, groupName, sizeof groupName))
                groupName[0] = '\0';
            name = GroupFileName(group, groupName, cursor);
        }
        out = pdltool::InFolder(out, name);
    } else if (!pdltool::MakeOutputFolder("extract", out)) {
        return pdltool::kFailed;
    }
    if (!pdltool::WriteBytes("extract", out.c_str(), icon.Data(), icon.Size()))
        return pdltool::kFailed;
    // With "-" the icon's bytes went to standard output, and this line would end up among them.
    if (!pdltool::IsStdout(out.c_str()))
        std::printf("%s: %u images, %zu bytes\n", out.c_str(), icon.Count(), icon.Size());
    return pdltool::kOk;
}

} // namespace

const pdltool::Command
    kExtract("extract",
             "extract FILE[,ICON] [ICON] OUT.ico|FOLDER [--cursor] | extract --all FILE FOLDER",
             "Writes one icon of a program, library or icon library as an icon file\n"
             "(\"-\": standard output); an icon or cursor file is copied whole. ICON is the\n"
             "group's position from 0 (the default), -ID for its resource id (the shell's\n"
             "\"path,-id\") or its name. --cursor takes ICON among the group cursors and\n"
             "writes a cursor file, hot spots kept. OUT may be a folder (or end in a\n"
             "separator): the icon goes inside it as NNN-NAME.ico. --all writes every group\n"
             "icon into FOLDER as NNN-NAME.ico and every group cursor as NNN-NAME.cur.\n"
             "Missing folders are made.",
             Run);
