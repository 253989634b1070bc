#include "config/shell_refresh_win.h"

#include "common/base/module_folder_win.h"

#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "config/settings_win.h"
#include "config/writer_support_win.h"
#include "common/record/platform.h"

namespace pdl::config {

namespace {

// The library reference taken here is not released, so the addresses that callers keep in statics
// stay valid.
FARPROC ShellOrdinal(WORD ordinal) {
    HMODULE shell = ::GetModuleHandleA("shell32.dll");
    if (!shell)
        shell = ::LoadLibraryA("shell32.dll");
    return shell ? ::GetProcAddress(shell, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

using FileIconInitFn = BOOL(WINAPI*)(BOOL);
using FolderSettingsFn = HRESULT(WINAPI*)(LPSHFOLDERCUSTOMSETTINGS, LPCWSTR, DWORD);

// The size is handed to the shell in dwSize, so different packing would send it a record it does
// not expect. On 64-bit builds the first operand is true and the size is not checked.
static_assert(sizeof(void*) != 4 || sizeof(SHFOLDERCUSTOMSETTINGS) == 60,
              "the folder settings record is 60 bytes on 32-bit Windows");

// The 5000 ms limit applies to each top-level window separately, so several slow windows can add
// up to a longer wait.
void BroadcastIconMetrics() {
    DWORD_PTR result = 0;
    // A hung top-level window must not stall the writer for good.
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETICONMETRICS,
                          reinterpret_cast<LPARAM>("WindowMetrics"), SMTO_ABORTIFHUNG, 5000,
                          &result);
}

// The size is stored as text, 32 as "32". Sixteen bytes hold any 32-bit int, which needs at most
// 12 with sign and terminator.
bool WriteIconSize(int size) {
    char text[16];
    FormatText(text, sizeof text, "%d", size);
    return settings::WriteString(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                 settings::kShellIconSizeValue, text) == ERROR_SUCCESS;
}

void DeleteIconCacheFile(bool newerShell) {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (newerShell) {
        if (!ShellFolderPath(CSIDL_LOCAL_APPDATA, folder, sizeof folder))
            return;
        FormatText(path, sizeof path, "%s\\IconCache.db", folder);
    } else {
        // When the buffer is too small the return value is the size needed and the folder is not
        // filled in, hence the upper check.
        const UINT n = ::GetWindowsDirectoryA(folder, sizeof folder);
        if (n == 0 || n >= sizeof folder)
            return;
        FormatText(path, sizeof path, "%s\\ShellIconCache", folder);
    }
    ScopedHandle probe(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe)
        return;
    // The probe does not share delete access, so the file could not be deleted while this handle
    // is open.
    probe.Reset();
    ::DeleteFileA(path);
}

// Rebuilds the cache by changing the icon size and back: the shell drops its
// cached icons when the size changes. A size that cannot be written is left as
// it was; nothing is broadcast for it. Back means the value exactly as it was:
// one the user never set goes again rather than stays at the size it stood for.
void ToggleIconMetrics(const PlatformInfo& p) {
    char text[16] = "";
    // Missing or unreadable: the shell's default size.
    if (settings::ReadString(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                             settings::kShellIconSizeValue, text, sizeof text) != ERROR_SUCCESS)
        text[0] = '\0';
    RegValueCopy was;
    const bool kept = settings::ReadValueCopy(HKEY_CURRENT_USER, settings::kWindowMetrics.path,
                                              settings::kShellIconSizeValue,
                                              &was) == ERROR_SUCCESS;
    int first = 0, second = 0;
    IconSizeToggle(ParseShellIconSize(text), &first, &second);
    if (!WriteIconSize(first))
        return;
    BroadcastIconMetrics();
    if (second && (kept ? settings::WriteValueCopy(HKEY_CURRENT_USER,
                                                   settings::kWindowMetrics.path,
                                                   settings::kShellIconSizeValue,
                                                   was) == ERROR_SUCCESS
                        : WriteIconSize(second)))
        BroadcastIconMetrics();
    DeleteIconCacheFile(p.isXPFamily || p.isVista);
}

} // namespace

void NotifyAssociationsChanged() {
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// The directory cases do nothing for a null item; UpdateImageAll ignores the item.
void NotifyItem(ItemNotify how, LPCITEMIDLIST item) {
    switch (how) {
    case ItemNotify::None:
        break;
    // With SHCNF_DWORD the pointer argument carries a number, so the cast -1 is not an address.
    case ItemNotify::UpdateImageAll:
        ::SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD, reinterpret_cast<LPCVOID>(-1), nullptr);
        break;
    // SHCNF_FLUSH makes the call wait until the notification has been delivered, unlike the plain
    // case below.
    case ItemNotify::UpdateDirFlush:
        if (item)
            ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST | SHCNF_FLUSH, item, nullptr);
        break;
    case ItemNotify::UpdateDirIdList:
        if (item)
            ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST, item, nullptr);
        break;
    }
}

void NotifyDirectoryUpdated(LPCITEMIDLIST item) {
    NotifyItem(ItemNotify::UpdateDirIdList, item);
}

void ValidateItem(LPCITEMIDLIST item) {
    // An empty list is the desktop itself, which has no parent to ask.
    if (!item || item->mkid.cb == 0)
        return;
    // The parent by hand: SHBindToParent is missing from the older shells.
    const BYTE* base = reinterpret_cast<const BYTE*>(item);
    // Ends as the start of the last item. For items of 20 and 30 bytes, offset goes 0, 20, 50 and
    // lastOffset stops at 20: bytes 0 to 19 name the parent, and the child starts at 20.
    size_t lastOffset = 0;
    size_t offset = 0;
    for (int guard = 0; guard < 512; ++guard) {
        // Item sizes vary, so the next size field may be unaligned; it is copied out rather than
        // read in place.
        USHORT cb;
        ::memcpy(&cb, base + offset, sizeof cb);
        if (cb == 0)
            break;
        lastOffset = offset;
        offset += cb;
    }
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Put())) || !desktop)
        return;
    // A list with a single item keeps lastOffset at 0, and its parent is the desktop.
    ComPtr<IShellFolder> parent = desktop;
    if (lastOffset > 0) {
        // The extra two bytes are the zero size that ends an item list.
        ScopedItemList parentList(
            static_cast<LPITEMIDLIST>(ShellAlloc(lastOffset + sizeof(USHORT))));
        if (!parentList)
            return;
        ::memcpy(parentList.Get(), base, lastOffset);
        ::memset(reinterpret_cast<BYTE*>(parentList.Get()) + lastOffset, 0, sizeof(USHORT));
        ComPtr<IShellFolder> bound;
        if (FAILED(desktop->BindToObject(parentList.Get(), nullptr, IID_IShellFolder,
                                         bound.PutVoid())) ||
            !bound)
            return;
        parent = bound;
    }
    // Points into the caller's list, whose own terminator also ends the child.
    LPCITEMIDLIST child = reinterpret_cast<LPCITEMIDLIST>(base + lastOffset);
    // The flag is a request on input; the attributes that come back are not used.
    SFGAOF attrs = SFGAO_VALIDATE;
    parent->GetAttributesOf(1, &child, &attrs);
}

void ValidateSpecialFolder(int csidl) {
    ScopedItemList list;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, list.Put())) || !list)
        return;
    ComPtr<IShellFolder> desktop;
    if (SUCCEEDED(::SHGetDesktopFolder(desktop.Put())) && desktop) {
        ComPtr<IShellFolder> folder;
        if (SUCCEEDED(
                desktop->BindToObject(list.Get(), nullptr, IID_IShellFolder, folder.PutVoid())) &&
            folder) {
            SFGAOF attrs = SFGAO_VALIDATE;
            // With no items listed, the request concerns the folder itself, not one child as in
            // ValidateItem.
            folder->GetAttributesOf(0, nullptr, &attrs);
        }
    }
}

bool WriteFolderCustomIcon(const char* folder, const char* iconFile, int iconIndex) {
    // Looked up on the first call and kept for the process, a null result included.
    static auto fn = reinterpret_cast<FolderSettingsFn>(reinterpret_cast<void*>(ShellOrdinal(709)));
    if (!fn || !folder)
        return false;
    WCHAR widePath[MAX_PATH];
    WCHAR wideIcon[MAX_PATH];
    // The length -1 includes the terminator, so a path of more than 259 characters fails here.
    if (!::MultiByteToWideChar(CP_ACP, 0, folder, -1, widePath, MAX_PATH))
        return false;
    const bool hasIcon = iconFile && *iconFile;
    if (hasIcon && !::MultiByteToWideChar(CP_ACP, 0, iconFile, -1, wideIcon, MAX_PATH))
        return false;
    SHFOLDERCUSTOMSETTINGS settingsRecord = {};
    settingsRecord.dwSize = sizeof settingsRecord;
    settingsRecord.dwMask = FCSM_ICONFILE;
    // Without an icon file wideIcon is uninitialised and must not be passed on. The mask still
    // selects the icon field, now null.
    settingsRecord.pszIconFile = hasIcon ? wideIcon : nullptr;
    // The count describes a buffer to read into; for a write it is zero.
    settingsRecord.cchIconFile = 0;
    settingsRecord.iIconIndex = iconIndex;
    return SUCCEEDED(fn(&settingsRecord, widePath, FCS_FORCEWRITE));
}

bool ReinitIconCache(bool full) {
    static auto fn = reinterpret_cast<FileIconInitFn>(reinterpret_cast<void*>(ShellOrdinal(660)));
    if (!fn)
        return false;
    fn(full ? TRUE : FALSE);
    // True means that the entry exists and was called; its own result is dropped.
    return true;
}

void RefreshShellIcons() {
    RefreshShellIcons(0);
}

void RefreshShellIcons(DWORD waitMs) {
    const PlatformInfo& p = Platform();
    switch (ChooseCacheRebuild(p)) {
    case CacheRebuild::NotifyAndReinit:
        NotifyItem(ItemNotify::UpdateImageAll, nullptr);
        // A shell library without the entry still rebuilds on a size change.
        if (!ReinitIconCache(false))
            ToggleIconMetrics(p);
        return;
    case CacheRebuild::StartPanel: {
        char folder[MAX_PATH];
        char program[MAX_PATH];
        if (!ProgramsFolderAt(reinterpret_cast<const void*>(&InstallFolder), folder,
                              sizeof folder) ||
            !FormatText(program, sizeof program, "%s\\pdlpanel.exe", folder))
            return;
        char commandLine[] = "pdlpanel.exe -rc";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (::CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder,
                             &startup, &process)) {
            // A caller about to remove the panel's files waits for it to let go.
            if (waitMs)
                ::WaitForSingleObject(process.hProcess, waitMs);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        return;
    }
    case CacheRebuild::ToggleIconMetrics:
        ToggleIconMetrics(p);
        return;
    }
}

} // namespace pdl::config
