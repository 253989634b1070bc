// Where a desktop item's icon file comes from: the item id's kind, the
// special objects' DefaultIcon keys, a folder's desktop.ini, a shortcut's icon
// location, a file type's DefaultIcon; and the shortcut overlay.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings_win.h"
#include "desktop/anim_engine_win.h"

namespace pdl::desktop {

namespace anim {

namespace {

constexpr size_t kMaxItemIdBytes = 4096;

LONG ReadDefaultExpanded(HKEY root, const char* path, char* out, size_t cap) {
    out[0] = '\0';
    ScopedKey key;
    LONG rc = settings::OpenKey(root, path, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    char raw[kPathCap];
    DWORD type = 0;
    rc = settings::QueryString(key.Get(), "", raw, sizeof raw, &type);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type == REG_EXPAND_SZ) {
        DWORD n = ::ExpandEnvironmentStringsA(raw, out, static_cast<DWORD>(cap));
        if (n == 0 || n > cap) {
            out[0] = '\0';
            return ERROR_MORE_DATA;
        }
        return ERROR_SUCCESS;
    }
    return CopyText(out, cap, raw) ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

// The DefaultIcon keys of a special row, later ones winning; out gets the last
// found location and which key gave it.
bool SpecialIconLocation(int row, char* location, size_t cap, HKEY* whichRoot, char* whichKey,
                         size_t keyCap) {
    const DispState& s = Disp();
    const char* clsid = kSpecialDesktopItems[row].classIdText;
    const bool ntShell5 = !s.platform.win9x && s.platform.shell5;
    struct Source {
        HKEY root;
        const char* format;
        bool use;
    } sources[] = {
        {HKEY_CLASSES_ROOT, "CLSID\\%s\\DefaultIcon", true},
        {HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\%s\\DefaultIcon", !ntShell5},
        {HKEY_CURRENT_USER,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s\\DefaultIcon",
         ntShell5 && kSpecialDesktopItems[row].perUser},
    };
    bool found = false;
    for (const Source& src : sources) {
        if (!src.use)
            continue;
        char key[kPathCap];
        char value[kPathCap];
        if (!FormatText(key, sizeof key, src.format, clsid))
            continue;
        if (ReadDefaultExpanded(src.root, key, value, sizeof value) == ERROR_SUCCESS && value[0]) {
            CopyText(location, cap, value);
            if (whichRoot)
                *whichRoot = src.root;
            if (whichKey)
                CopyText(whichKey, keyCap, key);
            found = true;
        }
    }
    return found;
}

bool ParsingPath(const unsigned char* itemId, char* out, size_t cap) {
    out[0] = '\0';
    IShellFolder* desktop = nullptr;
    if (FAILED(::SHGetDesktopFolder(&desktop)) || !desktop)
        return false;
    STRRET name = {};
    bool ok = false;
    if (SUCCEEDED(desktop->GetDisplayNameOf(reinterpret_cast<LPCITEMIDLIST>(itemId),
                                            SHGDN_FORPARSING, &name))) {
        switch (name.uType) {
        case STRRET_WSTR:
            ok = ::WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, out, static_cast<int>(cap),
                                       nullptr, nullptr) > 0;
            ::CoTaskMemFree(name.pOleStr);
            break;
        case STRRET_CSTR:
            ok = CopyText(out, cap, name.cStr);
            break;
        case STRRET_OFFSET:
            ok = CopyText(out, cap, reinterpret_cast<const char*>(itemId) + name.uOffset);
            break;
        }
    }
    desktop->Release();
    if (!ok)
        out[0] = '\0';
    return ok;
}

} // namespace

void RefreshOverlayDecision() {
    char value[kPathCap] = {};
    // No readable entry: the stock overlay.
    if (settings::ReadString(HKEY_LOCAL_MACHINE,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons",
                             "29", value, sizeof value) != ERROR_SUCCESS)
        value[0] = '\0';
    bool isShortcut = false;
    ScopedKey key;
    if (settings::OpenKey(HKEY_CLASSES_ROOT, "lnkfile", KEY_READ, &key) == ERROR_SUCCESS)
        isShortcut = ::RegQueryValueExA(key.Get(), "IsShortcut", nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
    for (char* c = value; *c; ++c)
        *c = AsciiLower(*c);
    g_engine.drawOverlay = isShortcut && !std::strstr(value, "blank.ico");
}

namespace {

bool ShortcutIconLocation(const char* path, bool url, char* out, size_t cap) {
    out[0] = '\0';
    static const CLSID kInternetShortcut = {
        0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
    IShellLinkA* link = nullptr;
    if (FAILED(::CoCreateInstance(url ? kInternetShortcut : CLSID_ShellLink, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link))) ||
        !link)
        return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        file) {
        wchar_t wide[kPathCap];
        if (::MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathCap) > 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ))) {
            link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
            char location[kPathCap] = {};
            int index = 0;
            if (SUCCEEDED(link->GetIconLocation(location, kPathCap, &index)))
                ok = CopyText(out, cap, location);
        }
        file->Release();
    }
    link->Release();
    RefreshOverlayDecision();
    return ok;
}

void FileTypeIconLocation(const char* path, char* out, size_t cap) {
    out[0] = '\0';
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    if (!dot || (slash && slash > dot))
        return;
    char cls[kPathCap];
    if (settings::ReadString(HKEY_CLASSES_ROOT, dot, "", cls, sizeof cls) != ERROR_SUCCESS ||
        !cls[0])
        return;
    char key[kPathCap];
    if (FormatText(key, sizeof key, "%s\\DefaultIcon", cls))
        ReadDefaultExpanded(HKEY_CLASSES_ROOT, key, out, cap);
}

// Finds the item's icon file; animated when it is an animated cursor.
void ResolveIcon(AnimatedItem& r) {
    char location[kPathCap] = {};
    r.iconPath[0] = '\0';
    if (r.specialRow >= 0) {
        SpecialIconLocation(r.specialRow, location, sizeof location, nullptr, nullptr, 0);
    } else if (r.itemId && ParsingPath(r.itemId, r.parsePath, sizeof r.parsePath)) {
        if (r.type == kItemFolder) {
            char ini[kPathCap], iconFile[kPathCap];
            if (FormatText(ini, sizeof ini, "%s\\desktop.ini", r.parsePath)) {
                ::GetPrivateProfileStringA(".ShellClassInfo", "IconFile", "", iconFile,
                                           sizeof iconFile, ini);
                ResolveFolderIconFile(r.parsePath, iconFile, location, sizeof location);
            }
        } else {
            r.shortcutKind = ShortcutKind(r.parsePath);
            if (r.shortcutKind == 1 || r.shortcutKind == 2)
                ShortcutIconLocation(r.parsePath, r.shortcutKind == 2, location, sizeof location);
            else if (r.shortcutKind == 0)
                FileTypeIconLocation(r.parsePath, location, sizeof location);
        }
    }
    IconFileOfLocation(location, r.iconPath, sizeof r.iconPath);
    r.animated = IsAnimatedIconFile(r.iconPath);
}

// The list view item's id bytes, bounded; null when the item has none.
const unsigned char* ItemIdOf(int index, size_t* size) {
    const DispState& s = Disp();
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!::CallWindowProcA(s.prevList ? s.prevList : ListViewHook, s.listView, LVM_GETITEMA, 0,
                           reinterpret_cast<LPARAM>(&item)) ||
        !item.lParam)
        return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(item.lParam);
    const size_t cb = static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8);
    if (cb < 3 || cb > kMaxItemIdBytes)
        return nullptr;
    *size = cb;
    return bytes;
}

} // namespace

// Fills the record from the list view item; false when it is not accepted.
bool ClassifyInto(AnimatedItem& r, int index) {
    size_t size = 0;
    const unsigned char* id = ItemIdOf(index, &size);
    if (!id)
        return false;
    const DesktopItemClass c = ClassifyDesktopItem(id, size, Disp().platform.shell5);
    if (!c.accepted)
        return false;
    r.type = c.type;
    r.classId = c.classId;
    r.specialRow = c.specialRow;
    r.isRecycleBin = c.specialRow == kRecycleBinRow;
    r.itemId = id;
    r.listIndex = index;
    ResolveIcon(r);
    return true;
}

// The Recycle Bin's DefaultIcon default value changed since it was remembered.
bool BinChanged(AnimatedItem& r) {
    if (!r.isRecycleBin || !r.binKnown)
        return false;
    char now[kPathCap];
    ReadDefaultExpanded(r.binRoot, r.binKey, now, sizeof now);
    return std::strcmp(now, r.binValue) != 0;
}

void RememberBin(AnimatedItem& r) {
    char location[kPathCap] = {};
    r.binKnown = SpecialIconLocation(kRecycleBinRow, location, sizeof location, &r.binRoot,
                                     r.binKey, sizeof r.binKey);
    if (r.binKnown)
        CopyText(r.binValue, sizeof r.binValue, location);
}

} // namespace anim

using namespace anim;

void EngineMakeOverlay() {
    DispState& s = Disp();
    if (g_engine.overlay)
        return;
    // The shortcut overlay at S: "Shell Icons" 29, or shell32's icon 29.
    char value[kPathCap] = {};
    char file[kPathCap] = {};
    int index = 29;
    if (settings::ReadString(HKEY_LOCAL_MACHINE,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons",
                             "29", value, sizeof value) == ERROR_SUCCESS &&
        value[0]) {
        IconFileOfLocation(value, file, sizeof file);
        if (const char* comma = std::strrchr(value, ','))
            index = std::atoi(comma + 1);
    } else {
        UINT n = ::GetSystemDirectoryA(file, sizeof file);
        if (n == 0 || n >= sizeof file || !AppendText(file, sizeof file, "\\shell32.dll"))
            file[0] = '\0';
    }
    if (!file[0])
        return;
    HICON large = nullptr;
    if (s.desktopExtractor)
        s.desktopExtractor->Extract(file, static_cast<UINT>(index), &large, nullptr,
                                    MAKELONG(s.iconSize, 16));
    if (!large)
        ::ExtractIconExA(file, index, &large, nullptr, 1);
    g_engine.overlay = large;
}

} // namespace pdl::desktop
