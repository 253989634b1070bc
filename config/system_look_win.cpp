// The system-wide look, written as the control panel's Apply writes it.
#include "config/system_look_win.h"

#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/record/appearance_context_win.h"
#include "common/record/platform.h"
#include "config/icon_store_win.h"
#include "config/settings_win.h"
#include "config/writer_support_win.h"
#include "imaging/icon_engine_win.h"

namespace pdl::config {

namespace {

constexpr int kShortcutSlot = 29;
constexpr char kBlankName[] = "blank.ico";

bool SlotName(int slot, char* out, size_t cap) {
    return FormatText(out, cap, settings::kShellIconValueFormat, slot);
}

// The copy of ours a location ("path,index") names, deleted (a user's own file is kept).
void DropNamedCopy(const char* location) {
    char path[MAX_PATH + 16];
    if (!location[0] || !CopyText(path, sizeof path, location))
        return;
    if (char* comma = const_cast<char*>(FindLastChar(path, ',', LeadBytes())))
        *comma = '\0';
    DiscardIconCopy(path);
}

LONG ReadStockValue(int slot, char* out, size_t cap) {
    char name[16];
    out[0] = '\0';
    if (!SlotName(slot, name, sizeof name))
        return ERROR_INVALID_PARAMETER;
    return settings::ReadString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name, out, cap);
}

// Other tools take the arrow away by deleting "IsShortcut"; it comes back here.
LONG RestoreShortcutArrows() {
    for (const settings::RegLocation& cls : {settings::kLnkFileClass, settings::kPifFileClass}) {
        ScopedKey key;
        const LONG rc = settings::OpenKey(HKEY_CLASSES_ROOT, cls.path, KEY_SET_VALUE, &key);
        if (rc == ERROR_FILE_NOT_FOUND)
            continue; // a class this system lacks is not made up
        if (rc != ERROR_SUCCESS)
            return rc;
        const LONG set = settings::SetString(key.Get(), settings::kIsShortcutValue, "");
        if (set != ERROR_SUCCESS)
            return set;
    }
    return ERROR_SUCCESS;
}

void ReloadCursors(bool reload) {
    if (reload)
        ::SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, SPIF_SENDCHANGE);
}

} // namespace

LONG WriteStockIcon(int slot, StockStore store, const char* iconFile, bool blank) {
    char name[16];
    if (!SlotName(slot, name, sizeof name) || !iconFile || !*iconFile)
        return ERROR_INVALID_PARAMETER;
    char previous[MAX_PATH + 16];
    if (ReadStockValue(slot, previous, sizeof previous) != ERROR_SUCCESS)
        previous[0] = '\0';
    char target[MAX_PATH] = "";
    char folder[MAX_PATH];
    const bool named = blank ? MachineStoreFolder(folder, sizeof folder) &&
                                   FormatText(target, sizeof target, "%s\\%s", folder, kBlankName)
                       : store == StockStore::Machine
                           ? ReserveMachineCopyName(target, sizeof target)
                           : ReserveCopyName(CopyMode::System, nullptr, target, sizeof target);
    if (!named)
        return ERROR_CANNOT_MAKE;
    if (blank && ::GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES &&
        !CreateFolderTree(folder))
        return ERROR_CANNOT_MAKE;
    AppearanceContext context = {};
    if (!imaging::CopyIconToFile(context, iconFile, target, 0, false))
        return ERROR_WRITE_FAULT;
    char value[MAX_PATH + 16];
    if (!FormatText(value, sizeof value, "%s,0", target))
        return ERROR_BUFFER_OVERFLOW;
    const LONG rc =
        settings::WriteString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name, value);
    if (rc != ERROR_SUCCESS) {
        if (!blank)
            DiscardIconCopy(target); // nothing names it
        return rc;
    }
    if (!EqualsNoCase(previous, value))
        DropNamedCopy(previous);
    return slot == kShortcutSlot ? RestoreShortcutArrows() : ERROR_SUCCESS;
}

LONG RemoveStockIcon(int slot) {
    char name[16];
    if (!SlotName(slot, name, sizeof name))
        return ERROR_INVALID_PARAMETER;
    char previous[MAX_PATH + 16];
    if (ReadStockValue(slot, previous, sizeof previous) != ERROR_SUCCESS)
        previous[0] = '\0';
    const LONG rc = settings::DeleteValue(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name);
    if (rc == ERROR_SUCCESS)
        DropNamedCopy(previous);
    return rc;
}

LONG WriteCursor(const char* name, const void* bytes, size_t size, bool animated, bool reload) {
    if (!name || !*name)
        return ERROR_INVALID_PARAMETER;
    if (!bytes)
        return RemoveCursor(name, reload);
    char previous[MAX_PATH];
    if (settings::ReadString(HKEY_CURRENT_USER, settings::kCursors.path, name, previous,
                             sizeof previous) != ERROR_SUCCESS)
        previous[0] = '\0';
    char copy[MAX_PATH];
    if (!ReserveCopyName(CopyMode::System, nullptr, copy, sizeof copy))
        return ERROR_CANNOT_MAKE;
    const size_t n = std::strlen(copy);
    CopyText(copy + n - 3, 4, animated ? "ani" : "cur");
    {
        ScopedHandle file(::CreateFileA(copy, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD wrote = 0;
        if (!file || !::WriteFile(file.Get(), bytes, static_cast<DWORD>(size), &wrote, nullptr) ||
            wrote != size) {
            file.Reset();
            ::DeleteFileA(copy);
            return ERROR_WRITE_FAULT;
        }
    }
    ::SetFileAttributesA(copy, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    const LONG rc = settings::WriteString(HKEY_CURRENT_USER, settings::kCursors.path, name, copy);
    if (rc != ERROR_SUCCESS) {
        DiscardIconCopy(copy);
        return rc;
    }
    if (previous[0])
        DiscardIconCopy(previous);
    ReloadCursors(reload);
    return ERROR_SUCCESS;
}

LONG RemoveCursor(const char* name, bool reload) {
    char previous[MAX_PATH];
    if (settings::ReadString(HKEY_CURRENT_USER, settings::kCursors.path, name, previous,
                             sizeof previous) != ERROR_SUCCESS)
        previous[0] = '\0';
    const LONG rc = settings::DeleteValue(HKEY_CURRENT_USER, settings::kCursors.path, name);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (previous[0])
        DiscardIconCopy(previous);
    ReloadCursors(reload);
    return ERROR_SUCCESS;
}

LONG WriteShieldsDown(bool down) {
    return settings::WriteProductString(settings::kHandlerDataKey, settings::kShieldsDownValue,
                                        down ? "1" : "0");
}

LONG WriteShellIconSize(int size) {
    char text[16];
    FormatText(text, sizeof text, "%d", size);
    return settings::WriteString(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                 settings::kShellIconSizeValue, text);
}

LONG WriteShellIconDepth(int bitsPerPixel) {
    char text[16];
    FormatText(text, sizeof text, "%d", bitsPerPixel);
    return settings::WriteString(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                 settings::kShellIconBppValue, text);
}

bool ReadIconMetrics(IconMetricsChoice* out) {
    ICONMETRICSA m = {};
    m.cbSize = sizeof m;
    if (!::SystemParametersInfoA(SPI_GETICONMETRICS, sizeof m, &m, 0))
        return false;
    out->horizontalSpacing = m.iHorzSpacing;
    out->verticalSpacing = m.iVertSpacing;
    out->titleWrap = m.iTitleWrap;
    out->font = m.lfFont;
    return true;
}

bool WriteIconMetrics(const IconMetricsChoice& metrics) {
    ICONMETRICSA m = {};
    m.cbSize = sizeof m;
    m.iHorzSpacing = metrics.horizontalSpacing;
    m.iVertSpacing = metrics.verticalSpacing;
    m.iTitleWrap = metrics.titleWrap;
    m.lfFont = metrics.font;
    return ::SystemParametersInfoA(SPI_SETICONMETRICS, sizeof m, &m,
                                   SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != 0;
}

LONG WriteDropShadow(bool on) {
    const LONG rc = settings::WriteDword(HKEY_CURRENT_USER, settings::kExplorerAdvanced.path,
                                         settings::kListviewShadowValue, on ? 1 : 0);
    if (rc == ERROR_SUCCESS) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETDROPSHADOW, 0,
                              SMTO_ABORTIFHUNG, 5000, &ignored);
    }
    return rc;
}

} // namespace pdl::config
