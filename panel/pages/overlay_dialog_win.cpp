// The "Icon Overlays" dialog (template 56): the shortcut arrow, the share hand and
// (Vista) the security shield, each with a preview. OK leaves the changed ones
// pending on their system items (13, 14, 36); the Apply pass writes them.
#include <windows.h>
#include <shellapi.h>

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/pages/system_items_win.h"
#include "panel/panel_state_win.h"
#include "panel/view_rules.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

// Lets the user choose the pictures laid over shortcuts, shared folders and, on Vista, programs
// that ask for elevation. ShowOverlaysDialog keeps a working copy on its stack and publishes it
// through g_dialog; InitDialog fills it from the panel's settings, and clicks change only that
// copy and the previews. OK passes it to CommitOverlay and CommitShield, which mark settings and
// system items as changed, while Cancel drops it. The functions after the dialog do not use the
// working copy: they write the shield setting and the shortcut marks to the registry, and name the
// blank icon for an overlay set to None.
constexpr int kShortcutItem = 13, kShareItem = 14, kClosedFolderItem = 11, kApplicationItem = 16;
constexpr int kPictureSize = 32, kShieldSize = 16;
constexpr WORD kStockShield = 32518; // IDI_SHIELD

// One overlay as the dialog works on it.
struct OverlayWork {
    // The item number finds the entry in the panel's system items; slot is the icon's index in
    // shell32 and also the index stored with the Windows default.
    int item = 0, slot = 0;
    // The three radio buttons must have consecutive ids, in the order of the choice values,
    // because a choice is computed as the distance from firstRadio.
    int firstRadio = 0, changeButton = 0, preview = 0;
    // applied is what the settings held when the dialog opened, choice what the user has selected
    // since. Comparing them on OK shows whether anything has to be stored.
    uint32_t applied = 0, choice = 0;
    // Both icons belong to this structure and are destroyed with it, so they must be copies or
    // newly extracted, never handles owned elsewhere.
    ScopedIcon defaultPicture, customPicture;
    char customFile[MAX_PATH] = {};
    int customIndex = 0;
    bool customChosen = false; // a file picked in this dialog

    // The picture for the current choice, lent and not to be destroyed by the caller. It can be
    // null when an icon could not be loaded; DrawPicture then draws nothing.
    HICON Picture() const {
        if (choice == kOverlayDefault)
            return defaultPicture.Get();
        if (choice == kOverlayCustom)
            return customPicture.Get();
        return Panel().emptyPicture.Get();
    }
};

struct OverlayDialog {
    OverlayWork arrows[2];
    uint32_t shieldApplied = kShieldsOn, shield = kShieldsOn;
    HICON stockShield = nullptr; // shared
};

// Points to the working copy only while ShowOverlaysDialog runs. The procedure and the preview
// drawing test it before use.
OverlayDialog* g_dialog = nullptr;

// A system item keeps owning its icon; the dialog needs its own copy, which it can destroy.
HICON CopyOf(HICON icon) {
    return icon ? ::CopyIcon(icon) : nullptr;
}

// The caller owns the returned icon. Null for an empty path or when nothing could be extracted.
HICON ExtractLarge(const char* path, int index) {
    HICON large = nullptr;
    if (path && *path && ::ExtractIconExA(path, index, &large, nullptr, 1) > 0)
        return large;
    return nullptr;
}

// Brings the controls in line with the working copy: the radio button, the Change button, which is
// enabled only for a custom icon, and the preview. A choice of 1 checks firstRadio + 1.
void CheckChoice(HWND dialog, const OverlayWork& work) {
    ::CheckRadioButton(dialog, work.firstRadio, work.firstRadio + 2,
                       work.firstRadio + static_cast<int>(work.choice));
    ::EnableWindow(::GetDlgItem(dialog, work.changeButton), work.choice == kOverlayCustom);
    ::InvalidateRect(::GetDlgItem(dialog, work.preview), nullptr, TRUE);
}

// The Change Icon dialog; a chosen icon becomes the custom one. False on Cancel.
bool ChooseCustom(HWND dialog, OverlayWork& work) {
    const SystemItem* item = FindSystemItem(work.item);
    char path[MAX_PATH] = {};
    int index = 0;
    if (!item || !ChooseItemIcon(dialog, *item, path, sizeof path, &index))
        return false;
    // The icon is loaded before any field is changed, so a file without a usable icon leaves the
    // earlier custom picture, file and index together as they were.
    HICON picture = ExtractLarge(path, index);
    if (!picture)
        return false;
    work.customPicture.Reset(picture);
    CopyText(work.customFile, sizeof work.customFile, path);
    work.customIndex = index;
    // Lets CommitOverlay tell a newly picked file from the custom icon already in use, even though
    // the choice value is the same for both.
    work.customChosen = true;
    return true;
}

void OnChoice(HWND dialog, OverlayWork& work, uint32_t choice) {
    // Custom needs a picture. If one is already there, from the settings or an earlier pick, it is
    // used again without asking; otherwise the picker opens first.
    if (choice == kOverlayCustom && !work.customPicture && !ChooseCustom(dialog, work)) {
        CheckChoice(dialog, work); // cancelled: the previous choice stays
        return;
    }
    work.choice = choice;
    CheckChoice(dialog, work);
}

void InitOverlay(OverlayWork& work, int item, int slot, int firstRadio, int changeButton,
                 int preview, uint32_t state) {
    const PanelState& p = Panel();
    work.item = item;
    work.slot = slot;
    work.firstRadio = firstRadio;
    work.changeButton = changeButton;
    work.preview = preview;
    // The mask removes the changed flag and other bits, so the two values can be compared and used
    // as radio button offsets.
    work.applied = work.choice = state & kOverlayChoiceMask;
    // A stored value beyond the known choices is treated as the default; used as it is, it would
    // address a control outside the three buttons.
    if (work.applied > kOverlayCustom)
        work.applied = work.choice = kOverlayDefault;
    work.defaultPicture.Reset(ExtractLarge(p.shell32Path, slot));
    // The custom picture in use comes from the system item. customChosen stays false, so pressing
    // OK without a new pick stores nothing.
    if (work.applied == kOverlayCustom)
        if (const SystemItem* entry = FindSystemItem(item))
            work.customPicture.Reset(CopyOf(entry->large.Get()));
}

// Lent by the system item, for drawing only; null when the item or its icon is missing.
HICON ItemPicture(int number) {
    const SystemItem* item = FindSystemItem(number);
    return item ? item->large.Get() : nullptr;
}

void DrawPicture(HDC dc, int x, int y, HICON icon, int size) {
    if (icon)
        ::DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
}

void DrawPreview(const DRAWITEMSTRUCT& draw) {
    const PanelState& p = Panel();
    RECT rc = draw.rcItem;
    ::FillRect(draw.hDC, &rc, ::GetSysColorBrush(COLOR_WINDOW));
    ::DrawEdge(draw.hDC, &rc, EDGE_SUNKEN, BF_RECT);
    if (!g_dialog)
        return;
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    // Centres the 32-pixel picture: in a control from 0 to 64 the middle is 32 and the picture
    // starts at 16.
    const int x = cx - kPictureSize / 2, y = cy - kPictureSize / 2;
    switch (draw.CtlID) {
    case IDC_OVL_SHORTCUT_PREVIEW:
        // The base picture comes first and the overlay over it in the same square, so the base
        // shows through wherever the overlay is transparent.
        DrawPicture(draw.hDC, x, y, p.frameIcon.Get(), kPictureSize);
        DrawPicture(draw.hDC, x, y, g_dialog->arrows[0].Picture(), kPictureSize);
        break;
    case IDC_OVL_SHARE_PREVIEW:
        DrawPicture(draw.hDC, x, y, ItemPicture(kClosedFolderItem), kPictureSize);
        DrawPicture(draw.hDC, x, y, g_dialog->arrows[1].Picture(), kPictureSize);
        break;
    case IDC_OVL_SHIELD_PREVIEW:
        // The shield exists on Vista only; elsewhere the preview stays an empty frame.
        if (!p.windows.vista)
            break;
        DrawPicture(draw.hDC, x, y, ItemPicture(kApplicationItem), kPictureSize);
        // Drawn from the middle, the 16-pixel shield covers the lower right quarter: with the
        // picture at 16 to 48, the shield takes 32 to 48.
        DrawPicture(draw.hDC, cx, cy,
                    g_dialog->shield == kShieldsOn ? g_dialog->stockShield
                                                   : p.emptyPicture.Get(),
                    kShieldSize);
        break;
    }
}

void InitDialog(HWND dialog) {
    PanelState& p = Panel();
    CentreOnScreen(dialog);
    OverlayDialog& d = *g_dialog;
    InitOverlay(d.arrows[0], kShortcutItem, kShortcutSlot, IDC_OVL_SHORTCUT_DEFAULT,
                IDC_OVL_SHORTCUT_CHANGE, IDC_OVL_SHORTCUT_PREVIEW,
                p.settings.overlays[kOverlayShortcut]);
    InitOverlay(d.arrows[1], kShareItem, kShareSlot, IDC_OVL_SHARE_DEFAULT, IDC_OVL_SHARE_CHANGE,
                IDC_OVL_SHARE_PREVIEW, p.settings.overlays[kOverlayShare]);
    for (const OverlayWork& work : d.arrows)
        CheckChoice(dialog, work);
    // Everything except an explicit off counts as on, so an unset or unknown value shows the
    // Windows behaviour.
    d.shieldApplied = d.shield =
        (p.settings.overlays[kOverlayShield] & kOverlayChoiceMask) == kShieldsOff ? kShieldsOff
                                                                                : kShieldsOn;
    ::CheckRadioButton(dialog, IDC_OVL_SHIELDS_ON, IDC_OVL_SHIELDS_OFF,
                       d.shield == kShieldsOff ? IDC_OVL_SHIELDS_OFF : IDC_OVL_SHIELDS_ON);
    if (p.windows.vista) {
        // A shared icon belongs to the system and must not be destroyed, which is why it is kept
        // as a plain handle and not in a ScopedIcon.
        d.stockShield = static_cast<HICON>(
            ::LoadImageA(nullptr, MAKEINTRESOURCEA(kStockShield), IMAGE_ICON, 24, 24, LR_SHARED));
    } else {
        ::EnableWindow(::GetDlgItem(dialog, IDC_OVL_SHIELDS_ON), FALSE);
        ::EnableWindow(::GetDlgItem(dialog, IDC_OVL_SHIELDS_OFF), FALSE);
    }
}

// The source each choice installs: nothing (the Windows default) with the
// shell's own index, the panel's empty icon for None, else the custom file.
bool CommitOverlay(const OverlayWork& work, uint32_t& state) {
    const PanelState& p = Panel();
    // Nothing to do if the choice is the same as before, except for a custom icon replaced by
    // another: the choice value is equal then, but the file is new.
    if (work.choice == work.applied && !(work.choice == kOverlayCustom && work.customChosen))
        return true;
    SystemItem* item = FindSystemItem(work.item);
    if (!item)
        return false;
    char source[MAX_PATH] = {};
    // For the default the source stays empty and the index is the shell's own slot; the branches
    // below replace both for None and for a custom icon.
    int index = work.slot;
    if (work.choice == kOverlayNone) {
        if (!FormatText(source, sizeof source, "%s\\pdlpanel.exe", p.installFolder))
            return false;
        // The index of the empty icon inside the panel's program depends on the slot and on
        // whether this is Vista.
        index = BlankIconIndex(work.slot, p.windows.vista);
    } else if (work.choice == kOverlayCustom) {
        if (!work.customChosen)
            return true; // the custom icon in use already
        CopyText(source, sizeof source, work.customFile);
        index = work.customIndex;
    }
    // The overlay state is changed only after the item has accepted the icon, so a failure leaves
    // the old choice in the settings.
    if (!SetChosenIcon(*item, source, index))
        return false;
    item->useAsIs = source[0] == '\0';
    // Replaces the choice bits and sets the changed flag; all other bits of the state are kept.
    state = (state & ~(kOverlayChoiceMask | kOverlayChanged)) | work.choice | kOverlayChanged;
    return true;
}

// The shield has no icon file to choose, so its item is marked as changed directly instead of
// through SetChosenIcon. Without a difference from the opening state nothing is marked.
void CommitShield(const OverlayDialog& d) {
    PanelState& p = Panel();
    if (d.shield == d.shieldApplied)
        return;
    uint32_t& state = p.settings.overlays[kOverlayShield];
    state = (state & ~(kOverlayChoiceMask | kOverlayChanged)) | d.shield | kOverlayChanged;
    if (SystemItem* item = FindSystemItem(kShieldItem)) {
        if (!item->changed) {
            item->changed = true; // counted once however often it changes
            ++p.settings.changedItems;
        }
        item->useAsIs = d.shield == kShieldsOn;
    }
}

INT_PTR CALLBACK OverlaysProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        InitDialog(dialog);
        return TRUE;
    case WM_DRAWITEM:
        DrawPreview(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND: {
        // Commands can arrive only with a working copy present; the reference below relies on this
        // test.
        if (!g_dialog)
            return FALSE;
        OverlayDialog& d = *g_dialog;
        const int id = LOWORD(wParam);
        for (OverlayWork& work : d.arrows) {
            if (id >= work.firstRadio && id <= work.firstRadio + 2 && HIWORD(wParam) == BN_CLICKED) {
                // The distance from the first button is the choice: a click on firstRadio + 2
                // passes 2.
                OnChoice(dialog, work, static_cast<uint32_t>(id - work.firstRadio));
                return TRUE;
            }
            if (id == work.changeButton && HIWORD(wParam) == BN_CLICKED) {
                // After a cancelled picker nothing has changed, so the controls are not refreshed.
                if (ChooseCustom(dialog, work))
                    CheckChoice(dialog, work);
                return TRUE;
            }
        }
        switch (id) {
        case IDC_OVL_SHIELDS_ON:
        case IDC_OVL_SHIELDS_OFF:
            d.shield = id == IDC_OVL_SHIELDS_OFF ? kShieldsOff : kShieldsOn;
            ::InvalidateRect(::GetDlgItem(dialog, IDC_OVL_SHIELD_PREVIEW), nullptr, TRUE);
            return TRUE;
        case IDOK: {
            PanelState& p = Panel();
            bool ok = CommitOverlay(d.arrows[0], p.settings.overlays[kOverlayShortcut]);
            // The call stands before "&& ok" so that the second overlay is stored even if the
            // first one failed.
            ok = CommitOverlay(d.arrows[1], p.settings.overlays[kOverlayShare]) && ok;
            if (p.windows.vista)
                CommitShield(d);
            if (!ok)
                ::MessageBeep(MB_ICONEXCLAMATION); // an icon that cannot be read stays unchosen
            ::EndDialog(dialog, 1);
            return TRUE;
        }
        // The settings have not been touched up to this point, so closing the dialog is enough to
        // discard the choices.
        case IDCANCEL:
            ::EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

// The dialog is modal, so the working copy on the stack outlives every message that uses it. The
// pointer is cleared before the copy and its icons are destroyed.
void ShowOverlaysDialog(HWND owner) {
    OverlayDialog work;
    g_dialog = &work;
    ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_ICON_OVERLAYS), owner, OverlaysProc,
                      0);
    g_dialog = nullptr;
}

// Stores the shield setting as text under the product's key, creating the key if needed.
bool WriteShieldOverlay() {
    PanelState& p = Panel();
    ScopedKey key;
    const char* text = ShieldsDownText(p.settings.overlays[kOverlayShield]);
    const bool ok =
        settings::CreateProductKey(settings::kHandlerDataKey, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS &&
        settings::SetString(key.Get(), settings::kShieldsDownValue, text) == ERROR_SUCCESS;
    // Requested even when the write failed; the result reports that separately.
    p.rebuildNeeded = true;
    return ok;
}

// Puts the shortcut mark back on the .lnk and .pif classes. A failure with one class does not keep
// the other from being tried, but makes the result false.
bool RestoreShortcutArrows() {
    bool ok = true;
    for (const settings::RegLocation& cls : {settings::kLnkFileClass, settings::kPifFileClass}) {
        ScopedKey key;
        const LONG rc = settings::OpenKey(HKEY_CLASSES_ROOT, cls.path, KEY_SET_VALUE, &key);
        if (rc == ERROR_FILE_NOT_FOUND)
            continue; // a class this system lacks is not made up
        if (rc != ERROR_SUCCESS || settings::SetString(key.Get(), settings::kIsShortcutValue, "") != ERROR_SUCCESS)
            ok = false;
    }
    return ok;
}

// Gives the path of the blank icon for a slot whose overlay is set to None. False for other slots
// and other choices, with path left unwritten.
bool OverlayNoneTarget(int slot, char* path, size_t cap) {
    const PanelState& p = Panel();
    // Only the shortcut and share slots have such an overlay; -1 stands for any other slot and is
    // rejected before it could be used as an index.
    const int overlay =
        slot == kShortcutSlot ? kOverlayShortcut : slot == kShareSlot ? kOverlayShare : -1;
    if (overlay < 0 || (p.settings.overlays[overlay] & kOverlayChoiceMask) != kOverlayNone)
        return false;
    return FormatText(path, cap, "%s\\blank.ico", p.machineStore);
}

} // namespace pdl::panel
