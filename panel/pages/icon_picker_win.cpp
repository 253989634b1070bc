// The pickers of the list pages: the icon of a system item and a cursor file.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "panel/pages/pages_win.h"
#include "panel/pages/system_items_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

DWORD g_filterIndex = 1; // the filter chosen last, for both browse kinds

// A filter string from the resources: its parts are separated by '|'.
bool LoadFilter(UINT id, char* out, int cap) {
    if (!LoadText(id, out, cap - 1))
        return false;
    for (char* c = out; *c; ++c)
        if (*c == '|')
            *c = '\0';
    return true;
}

bool Browse(HWND owner, UINT filterId, const char* folder, char* path, size_t cap) {
    char filter[512] = {};
    if (!LoadFilter(filterId, filter, sizeof filter))
        return false;
    path[0] = '\0';
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A; // the form every shell knows
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = g_filterIndex;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(cap);
    ofn.lpstrInitialDir = folder && *folder ? folder : nullptr;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!::GetOpenFileNameA(&ofn))
        return false;
    g_filterIndex = ofn.nFilterIndex;
    return path[0] != '\0';
}

} // namespace

bool BrowseForCursor(HWND owner, char* path, size_t cap) {
    char folder[MAX_PATH] = {};
    const DWORD n = ::ExpandEnvironmentStringsA("%systemroot%\\Cursors", folder, sizeof folder);
    if (n == 0 || n > sizeof folder)
        folder[0] = '\0';
    return Browse(owner, IDS_CURSOR_FILTER, folder, path, cap);
}

// The icon of a system item. Until the shared Change Icon picker is in, a file
// is chosen with the open-file dialog and its first icon taken.
bool ChooseItemIcon(HWND owner, const SystemItem& item, char* path, size_t cap, int* index) {
    (void)item;
    char documents[MAX_PATH] = {};
    char folder[MAX_PATH] = {};
    if (::SHGetSpecialFolderPathA(owner, documents, CSIDL_PERSONAL, FALSE))
        FormatText(folder, sizeof folder, "%s\\Icons and Cursors\\Pictora Sample Files", documents);
    if (!Browse(owner, IDS_ICON_FILTER, folder, path, cap))
        return false;
    *index = 0;
    return true;
}

} // namespace pdl::panel
