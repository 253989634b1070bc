// Readers of shortcuts: shell links, .url files (through the shell or their own
// entries) and the shortcuts the Windows Installer made.
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "config/url_shortcut_win.h"
#include "shellext/installer_win.h"
#include "shellext/readers_rules.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstring>

namespace pdl {

// ---------------------------------------------------------------------------
// Shortcuts.

namespace {

// String id of the type name that ReadShortcutIcon stores for a shortcut made by the installer.
constexpr UINT kInstallerShortcutText = 2154;

// Turns a path or URL into an item list by letting the desktop folder parse it. The caller owns
// the list and receives it through a ScopedItemList. A parse that succeeds without giving a list
// counts as a failure, so true means that the list can be used.
bool ParsedByDesktop(const char* path, LPITEMIDLIST* out) {
    *out = nullptr;
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Put())))
        return false;
    WCHAR wide[kPathCap];
    if (!::MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathCap))
        return false;
    ULONG eaten = 0;
    return SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, out, nullptr)) &&
           *out;
}

// Whether two paths name the same shell item (the desktop folder compares them).
bool SameShellItem(const char* a, const char* b) {
    ScopedItemList listA, listB;
    if (ParsedByDesktop(a, listA.Put()) && ParsedByDesktop(b, listB.Put())) {
        ComPtr<IShellFolder> desktop;
        // CompareIDs reports its ordering in the code part of the HRESULT, and zero there means
        // the same item.
        return SUCCEEDED(::SHGetDesktopFolder(desktop.Put())) &&
               HRESULT_CODE(desktop->CompareIDs(0, listA.Get(), listB.Get())) == 0;
    }
    // Reached when either text cannot be parsed, for example because the file is gone; the
    // spelling then decides.
    return EqualsNoCase(a, b);
}

void SetOriginal(AppearanceContext& ctx, const char* path, int32_t index) {
    // A filled originalPath also tells ShortcutLocation that the original is known and need not be
    // worked out from the target.
    CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, path);
    ctx.icons.originalIndex = index;
}

// Steps shared by links and .url files read on their own: what the shortcut's icon
// location says about its original and custom icons.
bool ShortcutLocation(AppearanceContext& ctx, const char* target, bool installer,
                      char (&location)[kPathCap], int index, char* custom, size_t cap) {
    // The steps run in a fixed order: a file URL becomes a path, the generic Internet icon is
    // recognised, the original icon is settled, and only then is the location judged as a custom
    // icon. The location buffer is rewritten on the way. Returning true without writing custom
    // means that there is no custom icon, so custom must come in empty.
    const bool internet = (ctx.object.typeFlags & kTypeInternetShortcut) != 0;
    bool fromFileUrl = false;
    if (StartsWithNoCase(location, "file:")) {
        char path[kPathCap];
        if (FileUrlToPath(location, path, sizeof path)) {
            CopyText(location, sizeof location, path);
            fromFileUrl = true;
        } else {
            // A file URL that cannot be turned into a path is dropped, and the empty location
            // later reads as no custom icon.
            location[0] = '\0';
        }
    }
    // Only the copy is lowered for the comparisons, so the stored location keeps its own letter
    // case.
    char lower[kPathCap];
    CopyText(lower, sizeof lower, location);
    LowerInPlace(lower, LeadBytes());
    char urlDll[kPathCap];
    ExpandText("%windir%\\system32\\url.dll", urlDll, sizeof urlDll);
    // The generic Internet icon is no custom icon. Restoring the original of a web
    // shortcut stores url.dll by its bare name, which the shell finds in system32.
    const bool bareUrlDll = std::strcmp(lower, "url.dll") == 0;
    if (bareUrlDll || std::strstr(lower, "system32\\url.dll")) {
        SetOriginal(ctx, location, 0);
        SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, bareUrlDll ? urlDll : location, 0));
        return true;
    }
    // "tp:" is found in both http: and ftp: targets, and "tps:" in their secure forms. Setting the
    // original here makes the next block skip its own search, but the location can still turn out
    // to be a custom icon.
    if (internet && fromFileUrl && (std::strstr(target, "tp:") || std::strstr(target, "tps:"))) {
        SetOriginal(ctx, urlDll, 0);
        SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, urlDll, 0));
    }

    // The original is looked for in the target's own icons first, then in url.dll for web
    // addresses, and last in the program that opens the target's class. For an installer shortcut
    // the caller has already set what could be found.
    if (!ctx.icons.originalPath[0] && !installer) {
        if (*target && HoldsIcons(target)) {
            SetOriginal(ctx, target, 0);
        } else if (internet && StartsWithNoCase(target, "http")) {
            SetOriginal(ctx, "url.dll", 0);
        } else {
            // For "C:\a\note.txt" the extension ".txt" leads to the class name in its default
            // value, and that class's open command leads to the program. If any link of this chain
            // is missing, the original stays empty.
            const char* classExt = internet ? ".htm" : FindLastChar(target, '.', LeadBytes());
            char className[kTypeNameCap];
            char exe[kPathCap];
            if (classExt &&
                (ReadRegString(HKEY_CLASSES_ROOT, classExt, nullptr, className, sizeof className) ==
                 ERROR_SUCCESS) &&
                *className &&
                ClassCommandExecutable("%s\\Shell\\Open\\Command", className, exe, sizeof exe) &&
                HoldsIcons(exe))
                SetOriginal(ctx, exe, 0);
        }
    }

    // An empty location is the shell's own icon of the target: no custom icon.
    if (!*location)
        return true;
    // If the expansion fails, the location stays as stored, because ExpandText clears only its own
    // output.
    char expanded[kPathCap];
    if (std::strchr(location, '%') && ExpandText(location, expanded, sizeof expanded))
        CopyText(location, sizeof location, expanded);
    // A location that is the target URL with more text behind it is cut back to the target, so
    // that the comparison below can recognise it as the target's own icon.
    const size_t targetLength = std::strlen(target);
    if (StartsWithNoCase(location, "http:") && targetLength &&
        !std::strncmp(location, target, targetLength)) {
        location[targetLength] = '\0';
        index = 0;
    }
    // Only index 0 is the target's own icon. With the target app.exe, "app.exe,0" is no custom
    // icon, but "app.exe,2" is one.
    if (index == 0 && *target && SameShellItem(location, target))
        return true;
    FormatText(custom, cap, "%s,%d", location, index);
    return true;
}

// A .url file read through its own [InternetShortcut] entries, where the shell's
// class gives no link interface for it. The target is the URL.
bool ReadUrlFileIcon(AppearanceContext& ctx, char* custom, size_t cap, ReaderLocations* where) {
    UrlFileEntries entries;
    if (!ReadUrlFileEntries(ctx.object.objectPath, &entries))
        return false;
    HICON icon = nullptr;
    ScopedItemList targetList;
    // The shell is asked by item list, since a URL is not a file it could look up by path.
    if (*entries.url && ParsedByDesktop(entries.url, targetList.Put())) {
        SHFILEINFOA info = {};
        if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(targetList.Get()), 0, &info, sizeof info,
                             SHGFI_PIDL | SHGFI_ICON | SHGFI_SHELLICONSIZE))
            icon = info.hIcon;
    }
    targetList.Reset();
    if (!icon) {
        // The generic Internet icon, which is also what the default choice stores.
        char urlDll[kPathCap];
        if (ExpandText("%windir%\\system32\\url.dll", urlDll, sizeof urlDll))
            icon = LoadIconAt(ctx, urlDll, 0);
    }
    // The slot takes ownership of the icon and releases the one it held before.
    SetIcon(ctx.icons.defaultIcon[1], icon);
    if (where) {
        CopyText(where->defaultPath[1], sizeof where->defaultPath[1], entries.url);
        where->defaultIndex[1] = 0;
    }
    // A .url file read this way is never treated as an installer shortcut. The icon file buffer
    // belongs to the local entries, so ShortcutLocation may rewrite it.
    return ShortcutLocation(ctx, entries.url, false, entries.iconFile, entries.iconIndex, custom,
                            cap);
}

} // namespace

bool ReadShortcutIcon(AppearanceContext& ctx, char* custom, size_t cap, ReaderLocations* where) {
    // Emptied before anything can fail. A true result means that the shortcut was read; whether it
    // has a custom icon shows in custom alone.
    custom[0] = '\0';
    const PlatformInfo& platform = Platform();
    const bool internet = (ctx.object.typeFlags & kTypeInternetShortcut) != 0;
    CLSID linkClass;
    // An object that carries both type flags is read as a shell link.
    if (ctx.object.typeFlags & kTypeShortcut)
        linkClass = CLSID_ShellLink;
    else if (internet)
        linkClass = kInternetShortcutClass;
    else
        return false;

    ComPtr<IShellLinkA> link;
    const HRESULT created = ::CoCreateInstance(linkClass, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IShellLinkA, link.PutVoid());
    // The pointer is tested along with the result, as both are needed to go on. Only an Internet
    // shortcut, and only for results that UseUrlFileEntries accepts, falls back to the file's own
    // entries.
    if (FAILED(created) || !link) {
        if (internet && UseUrlFileEntries(created))
            return ReadUrlFileIcon(ctx, custom, cap, where);
        return false;
    }
    // The file must be loaded before the link is asked for anything, since a newly created link
    // object is empty.
    ComPtr<IPersistFile> file;
    WCHAR widePath[kPathCap];
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) ||
        !::MultiByteToWideChar(CP_ACP, 0, ctx.object.objectPath, -1, widePath, kPathCap) ||
        FAILED(file->Load(widePath, STGM_READ)))
        return false;
    // The result is ignored on purpose: a link whose target is gone can still tell its icon
    // location. SLR_NO_UI keeps the shell from opening a search dialog while the icon is read.
    link->Resolve(ctx.dialog.owner, SLR_NO_UI | SLR_ANY_MATCH);

    bool installer = false;
    if (platform.shell471) {
        ComPtr<IShellLinkDataList> data;
        DWORD flags = 0;
        // The flag marks a link that holds an installer descriptor, whose target is looked up
        // through the installer database.
        if (SUCCEEDED(link->QueryInterface(IID_IShellLinkDataList, data.PutVoid())) &&
            SUCCEEDED(data->GetFlags(&flags)) && (flags & SLDF_HAS_DARWINID))
            installer = true;
    }

    // Stays empty for installer shortcuts, which turns off every comparison with the target in
    // ShortcutLocation.
    char target[kPathCap] = "";
    if (installer) {
        ctx.object.typeFlags |= kTypeInstallerShortcut;
        LoadText(kInstallerShortcutText, ctx.object.typeName, sizeof ctx.object.typeName);
        char location[kPathCap];
        int index = 0;
        if (ReadInstallerShortcutIcon(ctx, location, sizeof location, &index)) {
            SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, location, index));
            SetOriginal(ctx, location, index);
            if (where) {
                CopyText(where->defaultPath[1], sizeof where->defaultPath[1], location);
                where->defaultIndex[1] = index;
            }
        }
    } else {
        char raw[kPathCap] = "";
        WIN32_FIND_DATAA found;
        // GetPath also succeeds for targets that are not files and then gives an empty path; the
        // item list fetched next still identifies those.
        if (SUCCEEDED(link->GetPath(raw, sizeof raw, &found, SLGP_UNCPRIORITY)))
            ExpandText(raw, target, sizeof target);
        ScopedItemList targetList;
        if (FAILED(link->GetIDList(targetList.Put())))
            targetList.Reset();
        HICON icon = nullptr;
        char defaultPath[kPathCap] = "";
        int32_t defaultIndex = 0;
        const char* dot = FindLastChar(target, '.', LeadBytes());
        // The length includes the dot, so only extensions of three characters pass: ".exe" does,
        // ".html" does not.
        if (platform.isVista && *target && dot && std::strlen(dot) == 4) {
            char location[kPathCap];
            if (FindHandlerRecord(dot + 1, target, location, sizeof location) && *location) {
                icon = LoadIconAt(ctx, location, 0);
                CopyText(defaultPath, sizeof defaultPath, location);
            }
            if (!icon && targetList) {
                SHFILEINFOA info = {};
                // This asks only for an index into the system image list, so info holds no icon to
                // destroy.
                if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(targetList.Get()), 0, &info,
                                     sizeof info, SHGFI_PIDL | SHGFI_SYSICONINDEX))
                    icon = ExtraLargeSystemIcon(info.iIcon);
            }
        }
        // Serves older systems, and Vista when neither the handler record nor the extra large list
        // gave an icon.
        if (!icon && targetList) {
            SHFILEINFOA info = {};
            if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(targetList.Get()), 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_ICON | SHGFI_SHELLICONSIZE))
                icon = info.hIcon;
        }
        SetIcon(ctx.icons.defaultIcon[1], icon);
        // Without a handler record the target itself is named as the source of the default icon.
        if (!*defaultPath && *target)
            CopyText(defaultPath, sizeof defaultPath, target);
        if (where) {
            CopyText(where->defaultPath[1], sizeof where->defaultPath[1], defaultPath);
            where->defaultIndex[1] = defaultIndex;
        }
    }

    char location[kPathCap] = "";
    int index = 0;
    if (FAILED(link->GetIconLocation(location, sizeof location, &index)))
        location[0] = '\0';
    return ShortcutLocation(ctx, target, installer, location, index, custom, cap);
}

// ---------------------------------------------------------------------------
// Windows Installer shortcuts.

bool ReadInstallerShortcutIcon(AppearanceContext& ctx, char* location, size_t cap, int* index) {
    // The location is written only by the last step, so it is empty whenever this returns false.
    // The path runs from shortcut to product and component codes, from the product to its cached
    // package, and from the package's tables to the icon name.
    location[0] = '\0';
    *index = 0;
    // Declared before the installer handles, so that they are closed before msi.dll is released.
    ScopedModule msi(::LoadLibraryA("msi.dll"));
    MsiApi api = {};
    if (!msi || !BindMsi(msi.Get(), &api))
        return false;
    // Product and component codes are GUIDs in braces: 38 characters, 39 with the terminator.
    char product[40] = "", feature[80] = "", component[40] = "";
    if (api.GetShortcutTarget(ctx.object.objectPath, product, feature, component) !=
            ERROR_SUCCESS ||
        !*product || !*component)
        return false;
    char package[kPathCap];
    DWORD size = sizeof package;
    if (api.GetProductInfo(product, "LocalPackage", package, &size) != ERROR_SUCCESS ||
        size >= sizeof package)
        return false;
    // The flag stays set even when a later step fails and no icon is found.
    if (api.GetComponentPath(product, component, nullptr, nullptr) == 3 /* local */)
        ctx.object.typeFlags |= kTypeInstallerLocal;
    MsiHandle db(api);
    if (api.OpenDatabase(package, reinterpret_cast<LPCSTR>(0) /* read only */, db.Put()) !=
        ERROR_SUCCESS)
        return false;
    // Shortcut rows refer to a component by its table key and not by its GUID, so the key has to
    // be fetched first.
    MsiHandle componentRow(api);
    if (!QueryFirstRow(api, db.Get(), "Select Component from Component where ComponentId = ?",
                       component, componentRow))
        return false;
    char componentKey[128];
    // Each call overwrites size with the length it returned, so it is set to the full capacity
    // again before every read.
    size = sizeof componentKey;
    if (api.RecordGetString(componentRow.Get(), 1, componentKey, &size) != ERROR_SUCCESS)
        return false;
    MsiHandle shortcutRow(api);
    if (!QueryFirstRow(api, db.Get(), "Select Icon_,IconIndex from Shortcut where Component_ = ?",
                       componentKey, shortcutRow))
        return false;
    char icon[128];
    size = sizeof icon;
    // The name becomes the last part of the path built below. A separator, a colon or ".." would
    // lead out of the product's folder, so such a name is refused.
    if (api.RecordGetString(shortcutRow.Get(), 1, icon, &size) != ERROR_SUCCESS || !*icon ||
        std::strpbrk(icon, "\\/:") || std::strstr(icon, ".."))
        return false;
    const int iconIndex = api.RecordGetInteger(shortcutRow.Get(), 2);
    // A null column reads as 0x80000000, which is negative as an int, so the index keeps its 0.
    if (iconIndex >= 0 && iconIndex != static_cast<int>(0x80000000))
        *index = iconIndex;
    char windows[kPathCap];
    UINT n = ::GetWindowsDirectoryA(windows, sizeof windows);
    // A return value of at least the buffer size is the length needed, and the buffer then holds
    // no usable path.
    if (n == 0 || n >= sizeof windows)
        return false;
    if (!FormatText(location, cap, "%s\\Installer\\%s\\%s", windows, product, icon)) {
        location[0] = '\0';
        return false;
    }
    return true;
}

} // namespace pdl
