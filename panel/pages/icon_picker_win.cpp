// The pickers of the list pages: the icon of a system item (the shared Change
// Icon picker on the panel's own template and texts) and a cursor file.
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
#include "shellext/change_icon_dialog_win.h"

namespace pdl::panel {

namespace {

DWORD g_filterIndex = 1; // the cursor filter chosen last

// The list pages' form: no picture conversion, the last choice preselected, OK
// only with an icon selected, and a first browse cancelled closes the picker.
constexpr ui::PickerLook kPanelLook = {
    IDD_PICKER, IDC_PICKER_FILES, IDC_PICKER_ICONS, IDC_PICKER_BROWSE, IDI_PICKER_BROWSE,
    IDS_PICKER_SELECT, IDS_PICKER_CANNOT_ACCESS, IDS_PICKER_NO_ICONS, IDS_OUT_OF_MEMORY,
    IDS_PICKER_ICONS_PREFIX, IDS_ICON_FILTER, IDS_ICON_FILTER, "Pictora Deskline",
    false, true, true, true, true};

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

// The icon of a system item: the picker starts on the file last chosen for it.
bool ChooseItemIcon(HWND owner, const SystemItem& item, char* path, size_t cap, int* index) {
    *index = 0;
    if (!LastChosenIcon(item, path, cap, index)) {
        path[0] = '\0';
        *index = 0;
    }
    ui::IconChoice choice{path, cap, index};
    choice.look = &kPanelLook;
    return ui::ChooseIcon(owner, choice) && path[0];
}

} // namespace pdl::panel
