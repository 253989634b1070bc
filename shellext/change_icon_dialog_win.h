// The Change Icon picker: a modal dialog listing candidate icon containers and
// every icon of the selected one, with a browse button that also takes pictures
// (converted into a temporary icon file). Used by the Appearance dialog and by
// the control panel's pages. Its template, texts and browse picture come from
// the current resource module under the ids of the caller's PickerLook: each
// deliverable carries its own copy (PDLSys: resources/PDLSys/change_icon.rc and
// strings/picker.str), since the ids of one collide with the other's resources.
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>

#include <cstddef>

namespace pdl::ui {

// Where a deliverable keeps the picker's resources, and how its form differs.
struct PickerLook {
    WORD dialog;
    WORD files, icons, browse; // combo, icon list, "..." button
    WORD browseIcon;
    UINT selectIconText, cannotAccessText, noIconsText, outOfMemoryText;
    UINT iconsPrefixText, filterText, filterAnimatedText; // filters may use '|' for NUL
    const char* caption;
    bool pictures;         // pictures are converted into temporary icon files
    bool preselect;        // the current index is selected when its file is listed
    bool okNeedsSelection; // OK stays disabled until an icon is selected
    bool closeWhenEmpty;   // a browse that leaves no candidate closes the picker (0)
    bool keepFilterIndex;  // the open-file dialog starts on the filter chosen last
};
// The extension's own: template 60 and strings 2051-2241.
const PickerLook& ExtensionPickerLook();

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
    const PickerLook* look = nullptr; // null: ExtensionPickerLook()
};
bool ChooseIcon(HWND owner, const IconChoice& choice);

} // namespace pdl::ui
