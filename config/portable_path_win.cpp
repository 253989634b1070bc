/*
 * Pairs a fixed table of root names with shell folder identifiers and asks the shell for each
 * folder on every call, which yields the root list that the portable path functions take as an
 * argument.
 */
#include "config/portable_path_win.h"

#include <windows.h>
#include <shlobj.h>

#include "common/base/shell_folder_win.h"

namespace pdl::config {

namespace {

struct Named {
    const char* name;
    int csidl;
};

// The documented names; a set written with a name lists it, so these never change.
constexpr Named kRoots[] = {
    {"USERPROFILE", CSIDL_PROFILE},
    {"DESKTOP", CSIDL_DESKTOPDIRECTORY},
    {"DOCUMENTS", CSIDL_PERSONAL},
    {"FAVORITES", CSIDL_FAVORITES},
    {"STARTMENU", CSIDL_STARTMENU},
    {"PROGRAMS", CSIDL_PROGRAMS},
    {"STARTUP", CSIDL_STARTUP},
    {"SENDTO", CSIDL_SENDTO},
    {"APPDATA", CSIDL_APPDATA},
    {"LOCALAPPDATA", CSIDL_LOCAL_APPDATA},
    {"COMMONDESKTOP", CSIDL_COMMON_DESKTOPDIRECTORY},
    {"COMMONDOCUMENTS", CSIDL_COMMON_DOCUMENTS},
    {"COMMONSTARTMENU", CSIDL_COMMON_STARTMENU},
    {"COMMONPROGRAMS", CSIDL_COMMON_PROGRAMS},
    {"COMMONAPPDATA", CSIDL_COMMON_APPDATA},
    {"PROGRAMFILES", CSIDL_PROGRAM_FILES},
    {"COMMONFILES", CSIDL_PROGRAM_FILES_COMMON},
    {"WINDOWS", CSIDL_WINDOWS},
    {"SYSTEM", CSIDL_SYSTEM},
};

} // namespace

std::vector<PortableRoot> ThisMachinesRoots() {
    std::vector<PortableRoot> roots;
    for (const Named& n : kRoots) {
        char path[MAX_PATH] = "";
        // A failed lookup keeps its entry with an empty folder, so the list has the same names in
        // the same order on every machine.
        if (!ShellFolderPath(n.csidl, path, sizeof path))
            path[0] = '\0';
        // The name pointer refers to a string literal and outlives this call; the folder is copied
        // out of the loop's buffer.
        roots.push_back({n.name, path});
    }
    return roots;
}

} // namespace pdl::config
