/*
 * Gathers the folders a command will walk, either from its arguments or from the shell's own
 * folders. ParseRoots resolves and checks the arguments in order and stops at the first bad one,
 * while DefaultRoots skips folders that don't exist and drops repeated or nested ones. Folders
 * named by the user are kept as given, even when they overlap.
 */
#include "tools/pdltool/roots_win.h"

#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"

#include "common/base/text.h"
#include "config/change_journal.h"
#include "common/base/shell_folder_win.h"

#include <windows.h>
#include <shlobj.h>

namespace pdltool {

int ParseRoots(const char* command, int argc, char** argv, int first,
               std::vector<std::string>* roots) {
    for (int i = first; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            Fail(command, argv[i], "unknown option (see 'pdltool %s --help')", command);
            return kUsage;
        }
        char full[MAX_PATH];
        if (!ResolveObjectName(command, argv[i], full, sizeof full))
            return kFailed;
        // Resolving also accepts files and "::{...}" names, so being a folder is checked
        // separately.
        const DWORD attributes = ::GetFileAttributesA(full);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Fail(command, full, "not a folder");
            return kUsage;
        }
        roots->push_back(full);
    }
    return kOk;
}

std::vector<std::string> DefaultRoots() {
    std::vector<std::string> roots;
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_PERSONAL}) {
        char path[MAX_PATH];
        if (pdl::ShellFolderPath(csidl, path, sizeof path) &&
            ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            roots.push_back(path);
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < roots.size(); ++i) {
        bool inside = false, twice = false;
        // Each root is compared with the full list, so an outer folder that comes later still
        // removes an inner one. Equal paths don't count as inside; otherwise two copies would drop
        // each other and neither would be kept.
        for (size_t j = 0; j < roots.size(); ++j)
            inside = inside || (j != i && !pdl::EqualsNoCase(roots[i].c_str(), roots[j].c_str()) &&
                                pdl::config::journal::WithinPath(roots[i], roots[j]));
        for (const std::string& k : kept)
            twice = twice || pdl::EqualsNoCase(k.c_str(), roots[i].c_str());
        if (!inside && !twice)
            kept.push_back(roots[i]);
    }
    return kept;
}

} // namespace pdltool
