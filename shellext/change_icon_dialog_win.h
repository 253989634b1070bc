// The Change Icon picker: a modal dialog listing candidate icon containers and
// every icon of the selected one, with a browse button that also takes pictures
// (converted into a temporary icon file). Used by the Appearance dialog and by
// the control panel's pages. Its template (60) and texts come from the current
// resource module: resources/PDLSys/change_icon.rc and strings/picker.str.
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>

#include <cstddef>

namespace pdl::ui {

// The Appearance dialog's form: on the record's current tab. The caller sets the
// record's display icon size first. Returns 1 when an icon was chosen (custom
// path, custom index and animated flag of the tab updated), 0 on Cancel.
int RunChangeIconPicker(HWND owner, AppearanceContext& ctx);

// The form for callers without a record (the control panel). `path` (cap bytes)
// and `index` give the current icon and receive the choice; the path may be empty.
// iconSize: pixel size of the drawn icons (0: the system's large icon size);
// animated: also offer animated cursor files. When the choice was a picture,
// `path` names a temporary icon file made from it and *temporary is set: the
// caller deletes that file when it is done with it.
struct IconChoice {
    char* path;
    size_t cap;
    int* index;
    int iconSize = 0;
    bool animated = false;
    bool* temporary = nullptr;
};
bool ChooseIcon(HWND owner, const IconChoice& choice);

} // namespace pdl::ui
