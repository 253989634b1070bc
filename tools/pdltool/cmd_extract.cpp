// pdltool extract: icons of a container as icon files.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"

#include <cstdio>
#include <string>

namespace {

using namespace pdl::imaging;
using pdltool::Fail;

// Writes every group it can read and goes on after a failure, so one damaged icon does not cost
// the others. A single failure is still enough to make the exit code kFailed.
int ExtractAll(const char* file, const char* folder) {
    StdioSource source(file);
    if (!source.IsOpen()) {
        Fail("extract", file, "cannot open it");
        return pdltool::kFailed;
    }
    GroupIconReader reader(source);
    const int groups = reader.Count();
    // A negative count marks a file the reader cannot use; zero groups is no error and ends with
    // "0 of 0 icons written".
    if (groups < 0) {
        Fail("extract", file, "not a program or library with group icons");
        return pdltool::kFailed;
    }
    int written = 0, failed = 0;
    for (int g = 0; g < groups; ++g) {
        char name[64];
        // The name serves only for messages and file names, so a group whose name cannot be had is
        // still extracted, under an empty name.
        if (!reader.Name(g, name, sizeof name))
            name[0] = '\0';
        IconFile icon;
        if (reader.Extract(g, icon) != GroupResult::Ok) {
            Fail("extract", file, "icon %d (%s) cannot be read", g, name);
            ++failed;
            continue;
        }
        char number[16];
        // The position, padded to three digits, keeps files apart when names turn out equal and
        // makes them sort in group order: group 7 starts with "007-".
        std::snprintf(number, sizeof number, "%03d", g);
        const std::string out =
            std::string(folder) + "/" + number + "-" + pdltool::NameForFile(name) + ".ico";
        if (!pdltool::WriteBytes("extract", out.c_str(), icon.Data(), icon.Size())) {
            ++failed;
            continue;
        }
        ++written;
    }
    std::printf("%s: %d of %d icons written to %s\n", file, written, groups, folder);
    return failed ? pdltool::kFailed : pdltool::kOk;
}

int Run(int argc, char** argv) {
    // Tested first, because "--all FILE FOLDER" has as many arguments as "FILE ICON OUT.ico" and
    // would otherwise be read as that.
    if (argc == 4 && !std::strcmp(argv[1], "--all"))
        return ExtractAll(argv[2], argv[3]);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pdltool extract FILE[,ICON] [ICON] OUT.ico\n"
                             "       pdltool extract --all FILE FOLDER\n");
        return pdltool::kUsage;
    }
    pdltool::ContainerArg arg;
    bool parsed;
    // As a separate argument the ICON leaves FILE unsplit, so a path that contains a comma can be
    // given this way. chosen is set by hand, since ParseContainerArg does not run.
    if (argc == 4) { // FILE ICON OUT
        arg.path = argv[1];
        arg.chosen = true;
        parsed = pdltool::ParseChoice(argv[2], &arg.choice);
    } else { // FILE[,ICON] OUT
        parsed = pdltool::ParseContainerArg(argv[1], &arg);
    }
    if (!parsed) {
        // The message names the argument that was parsed: ICON alone in the long form, the joined
        // FILE,ICON in the short one.
        Fail("extract", argc == 4 ? argv[2] : argv[1],
             "ICON must be a position from 0, -ID for a resource id, or a name");
        return pdltool::kUsage;
    }
    // The output is the last argument in both forms.
    const char* out = argv[argc - 1];
    StdioSource source(arg.path.c_str());
    if (!source.IsOpen()) {
        Fail("extract", arg.path.c_str(), "cannot open it");
        return pdltool::kFailed;
    }
    IconFile icon;
    int group = -1;
    // LoadChosenIcon gives its own exit code, which is passed on as it is, so wrong usage and a
    // failed read stay distinct.
    const int status = pdltool::LoadChosenIcon("extract", arg, source, icon, &group);
    if (status != pdltool::kOk)
        return status;
    if (!pdltool::WriteBytes("extract", out, icon.Data(), icon.Size()))
        return pdltool::kFailed;
    // The summary is left out for "-", where it would be mixed into the icon's bytes.
    if (!pdltool::IsStdout(out))
        std::printf("%s: %u images, %zu bytes\n", out, icon.Count(), icon.Size());
    return pdltool::kOk;
}

} // namespace

const pdltool::Command
    kExtract("extract", "extract FILE[,ICON] [ICON] OUT.ico | extract --all FILE FOLDER",
             "Writes one icon of a program, library or icon library as an icon file\n"
             "(\"-\": standard output); an icon file is copied whole. ICON is the group's\n"
             "position from 0 (the default), -ID for its resource id (the shell's\n"
             "\"path,-id\") or its name. --all writes every group icon into FOLDER as\n"
             "NNN-NAME.ico.",
             Run);
