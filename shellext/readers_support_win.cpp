// What the current icon readers share (readers_support_win.h): bounded registry reads,
// icon loading, the shell's own icons, info tips, LastSelection and the "Shell
// Icons" entries. The readers of each kind are in readers_<kind>_win.cpp; they
// run inside the shell: every value is read into a bounded buffer, an oversized
// or mistyped value counts as absent, and nothing is ever written.
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "imaging/group_icon.h"
#include "imaging/icon_engine_win.h"
#include "imaging/icon_file_source_win.h"
#include "common/record/platform.h"
#include "shellext/readers_rules.h"
#include "common/record/special_items.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstring>

namespace pdl {

// ---------------------------------------------------------------------------
// Shared helpers (readers_support_win.h).

const SpecialItemRow* RowOf(const AppearanceContext& ctx) {
    // A row number outside 0 to kSpecialItemCount - 1 means that the object is no special item;
    // callers must expect null.
    if (ctx.object.specialRow < 0 || ctx.object.specialRow >= kSpecialItemCount)
        return nullptr;
    return &SpecialItems().rows[ctx.object.specialRow];
}

void SetIcon(HICON& slot, HICON icon) {
    // The slot owns its icon. Storing the same handle again must not destroy it, or the slot would
    // keep a dead handle.
    if (slot && slot != icon)
        ::DestroyIcon(slot);
    slot = icon;
}

void CurrentBecomesOriginal(AppearanceContext& ctx, int tab) {
    // The handle moves to the default slot and is cleared in the old one, so that it has a single
    // owner. The path and index are likewise copied before their sources are reset.
    SetIcon(ctx.icons.defaultIcon[1], ctx.icons.customIcon[tab]);
    ctx.icons.customIcon[tab] = nullptr;
    CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, ctx.icons.currentPath[tab]);
    ctx.icons.currentPath[tab][0] = '\0';
    ctx.icons.originalIndex = ctx.icons.currentIndex[tab];
    ctx.icons.currentIndex[tab] = 0;
}

bool RegKeyExists(HKEY root, const char* path) {
    ScopedKey key;
    // A key that exists but cannot be opened for reading values counts as absent.
    return ::RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS;
}

bool QueryClassesString(const char* path, const char* name, char* out, size_t cap) {
    // The per-user classes win over the machine's, as in the merged view that the
    // shell reads on NT; reading them first keeps older shells consistent too.
    char userPath[520];
    // A path too long for the buffer, or a value missing under the user's classes, falls through
    // to the merged view below.
    if (FormatText(userPath, sizeof userPath, "%s%s", kUserClassesPrefix, path) &&
        (ReadRegString(HKEY_CURRENT_USER, userPath, name, out, cap) == ERROR_SUCCESS))
        return true;
    return (ReadRegString(HKEY_CLASSES_ROOT, path, name, out, cap) == ERROR_SUCCESS);
}

bool ExpandText(const char* text, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!text)
        return false;
    // Text without a percent sign needs no expansion, so it is only copied.
    if (!std::strchr(text, '%'))
        return CopyText(out, cap, text);
    DWORD n = ::ExpandEnvironmentStringsA(text, out, static_cast<DWORD>(cap));
    // The returned count includes the terminator: n equal to cap is an exact fit, while a larger n
    // is the size needed and the output is unusable.
    if (n == 0 || n > cap) {
        out[0] = '\0';
        return false;
    }
    return true;
}

HICON LoadIconAt(const AppearanceContext& ctx, const char* path, int index) {
    // The returned icon belongs to the caller, which usually hands it to SetIcon.
    if (!path || !*path || !std::strcmp(path, "%"))
        return nullptr;
    char expanded[kPathCap];
    if (!ExpandText(path, expanded, sizeof expanded))
        return nullptr;
    // A module named without its folder ("explorer.exe") is found as the loader would.
    if (!FindLastChar(expanded, '\\', LeadBytes())) {
        // When the search finds nothing, the bare name goes on unchanged to the extraction below.
        char found[kPathCap];
        char* namePart = nullptr;
        DWORD n = ::SearchPathA(nullptr, expanded, nullptr, sizeof found, found, &namePart);
        if (n > 0 && n < sizeof found)
            CopyText(expanded, sizeof expanded, found);
    }
    HICON icon = nullptr;
    // The object's own extractor takes a size, with 32 standing in when the dialog has none.
    // ExtractIconExA has no size argument and gives the system's large icon.
    if (ctx.object.desktopIconExtractor) {
        icon = imaging::ExtractIconHandle(
            ctx.object.desktopIconExtractor, expanded, index,
            ctx.dialog.displayIconSize > 0 ? ctx.dialog.displayIconSize : 32);
    } else if (::ExtractIconExA(expanded, index, &icon, nullptr, 1) == 0) {
        icon = nullptr;
    }
    // The loader's 1 means "not an icon file".
    if (icon == reinterpret_cast<HICON>(1))
        icon = nullptr;
    return icon;
}

HICON ItemShellIcon(const AppearanceContext& ctx, UINT extraFlags) {
    if (!ctx.object.itemIdList)
        return nullptr;
    // The item list pointer goes in the place of the path, which SHGFI_PIDL tells the shell to
    // expect. The caller must destroy the returned icon.
    SHFILEINFOA info = {};
    if (!::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.object.itemIdList), 0, &info, sizeof info,
                          SHGFI_PIDL | SHGFI_ICON | SHGFI_SHELLICONSIZE | extraFlags))
        return nullptr;
    return info.hIcon;
}

HICON ItemDisplayIcon(const AppearanceContext& ctx) {
    if (!ctx.object.itemIdList)
        return nullptr;
    SHFILEINFOA info = {};
    // The location is tried first because LoadIconAt can then load the icon at the dialog's size.
    // An item without a usable location gets the icon that the shell itself draws.
    if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.object.itemIdList), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_ICONLOCATION) &&
        info.szDisplayName[0]) {
        // Makes sure the text ends inside the array before it is read as a string.
        info.szDisplayName[sizeof info.szDisplayName - 1] = '\0';
        if (HICON icon = LoadIconAt(ctx, info.szDisplayName, info.iIcon))
            return icon;
    }
    return ItemShellIcon(ctx, 0);
}

HICON DirectoryIcon(bool open) {
    SHFILEINFOA info = {};
    UINT flags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE;
    if (open)
        flags |= SHGFI_OPENICON;
    // No such folder has to exist: with SHGFI_USEFILEATTRIBUTES the shell goes by the directory
    // attribute alone.
    if (!::SHGetFileInfoA("folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags))
        return nullptr;
    return info.hIcon;
}

HICON ExtraLargeSystemIcon(int imageIndex) {
    if (imageIndex < 0)
        return nullptr;
    // Takes no reference on the module, so there is nothing to free; a process without shell32
    // simply gets no icon.
    HMODULE shell = ::GetModuleHandleA("shell32.dll");
    if (!shell)
        return nullptr;
    using GetImageListFn = HRESULT(WINAPI*)(int, REFIID, void**);
    // The function is fetched by ordinal at run time, so a shell that lacks it leads to a null
    // result instead of a failed load of this module.
    auto getImageList = reinterpret_cast<GetImageListFn>(
        reinterpret_cast<void*>(::GetProcAddress(shell, MAKEINTRESOURCEA(727))));
    if (!getImageList)
        return nullptr;
    static const IID kImageList = {
        0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
    // The image list interface: IUnknown, then Add, ReplaceIcon, SetOverlayImage,
    // Replace, AddMasked, Draw, Remove, GetIcon.
    struct ImageList {
        // The slots must keep their order and number: 3 for IUnknown and 7 before GetIcon put it
        // at slot 10. A slot too many or too few would call a different method.
        struct Vtbl {
            void* unknown[3];
            void* before[7];
            HRESULT(STDMETHODCALLTYPE* GetIcon)(ImageList*, int, UINT, HICON*);
        } * vtbl;
    };
    void* raw = nullptr;
    if (FAILED(getImageList(2 /* extra large */, kImageList, &raw)) || !raw)
        return nullptr;
    // Releases the image list on every way out. The icon from GetIcon is a separate object and
    // outlives it.
    ComPtr<IUnknown> owner(static_cast<IUnknown*>(raw));
    HICON icon = nullptr;
    auto* list = static_cast<ImageList*>(raw);
    if (FAILED(list->vtbl->GetIcon(list, imageIndex, ILD_TRANSPARENT, &icon)))
        return nullptr;
    return icon;
}

bool FileStartsWithRiff(const char* path) {
    char expanded[kPathCap];
    if (!ExpandText(path, expanded, sizeof expanded) || !*expanded)
        return false;
    // Sharing for writing lets the file be opened even while another program has it open to write.
    ScopedHandle file(::CreateFileA(expanded, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    char head[4] = {};
    DWORD read = 0;
    // A file shorter than four bytes is read successfully but gives a smaller count, so the count
    // is checked too.
    return ::ReadFile(file.Get(), head, sizeof head, &read, nullptr) && read == 4 &&
           !std::memcmp(head, "RIFF", 4);
}

bool SplitLocation(const char* text, char* path, size_t cap, int32_t* index) {
    // SplitIconLocation writes a plain int, while the callers keep an int32_t, so the value passes
    // through a local. On failure the index is 0.
    int value = 0;
    bool ok = SplitIconLocation(text, path, cap, &value, LeadBytes());
    *index = ok ? value : 0;
    return ok;
}

// ---------------------------------------------------------------------------
// Info tips.

namespace {

// "@module,-id" is loaded from the module; any other text is the tip itself.
// The module is mapped as data only: a tip names it, so its code never runs.
void ParseInfoTip(const char* text, char* tip, size_t tipCap, char* module, size_t moduleCap,
                  int32_t* id) {
    // For a reference, the module and id are handed out before the text is loaded. If loading
    // fails, the tip is empty but the reference is still known, which ReadTips uses to tell
    // whether an original tip exists.
    char moduleText[kPathCap];
    int resource = 0;
    if (module && moduleCap)
        module[0] = '\0';
    if (id)
        *id = 0;
    if (!ParseInfoTipReference(text, moduleText, sizeof moduleText, &resource, LeadBytes())) {
        CopyText(tip, tipCap, text);
        return;
    }
    if (module)
        CopyText(module, moduleCap, moduleText);
    if (id)
        *id = resource;
    tip[0] = '\0';
    char expanded[kPathCap];
    if (!ExpandText(moduleText, expanded, sizeof expanded))
        return;
    ScopedModule library(::LoadLibraryExA(expanded, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!library)
        return;
    char loaded[kInfoTipCap];
    // LoadStringA returns 0 for an id that the module lacks, and the tip then stays empty.
    if (::LoadStringA(library.Get(), static_cast<UINT>(resource), loaded, sizeof loaded) > 0)
        CopyText(tip, tipCap, loaded);
}

} // namespace

// The current tip, then the original one: present, it is parsed and counts as
// saved; absent, the original is the current tip.
void ReadTips(AppearanceContext& ctx, bool hasTip, const char* tipText, bool hasOriginal,
              const char* originalText) {
    // Kept in locals because the current tip's module and id are stored only when they also serve
    // as the original's.
    char currentModule[kPathCap] = "";
    int32_t currentId = 0;
    if (hasTip) {
        ParseInfoTip(tipText, ctx.tip.infoTip, sizeof ctx.tip.infoTip, currentModule,
                     sizeof currentModule, &currentId);
        CopyText(ctx.tip.storedTip, sizeof ctx.tip.storedTip, ctx.tip.infoTip);
    }
    if (hasOriginal) {
        ParseInfoTip(originalText, ctx.tip.originalInfoTip, sizeof ctx.tip.originalInfoTip,
                     ctx.tip.originalTipModule, sizeof ctx.tip.originalTipModule,
                     &ctx.tip.originalTipId);
        ctx.tip.originalTipSaved = 1;
        // A saved original that is empty and names no module records that there was no tip before.
        // A reference whose text could not be loaded still counts as one.
        ctx.tip.originalTipExists =
            ctx.tip.originalInfoTip[0] != '\0' || ctx.tip.originalTipModule[0];
    } else {
        ctx.tip.originalTipExists = 1;
        CopyText(ctx.tip.originalInfoTip, sizeof ctx.tip.originalInfoTip, ctx.tip.infoTip);
        CopyText(ctx.tip.originalTipModule, sizeof ctx.tip.originalTipModule, currentModule);
        ctx.tip.originalTipId = currentId;
    }
}

// ---------------------------------------------------------------------------
// LastSelection.

bool ReadLastSelection(AppearanceContext& ctx, const char* subkey, const char* valueName) {
    char path[520];
    // The extra 16 bytes leave room for the comma and index behind a full path: ",-2147483648"
    // takes 12 characters.
    char value[kPathCap + 16];
    if (!settings::ProductPath(subkey, path, sizeof path) ||
        (ReadRegString(HKEY_CURRENT_USER, path, valueName, value, sizeof value) != ERROR_SUCCESS) ||
        !*value)
        return false;
    return SplitLocation(value, ctx.icons.previousPath, sizeof ctx.icons.previousPath,
                         &ctx.icons.previousIndex);
}

// ---------------------------------------------------------------------------
// "Shell Icons".

namespace {

bool OnSystemDrive(const char* path) {
    char unexpanded[kPathCap];
    // The call fails when no part of the path matches a variable, which here means that the path
    // is not on the system drive.
    if (!::PathUnExpandEnvStringsA(path, unexpanded, sizeof unexpanded))
        return false;
    LowerInPlace(unexpanded, LeadBytes());
    return std::strstr(unexpanded, "%systemdrive%") != nullptr;
}

// A DVD drive reports device type 51 among its media types.
bool IsDvdDrive(char letter) {
    char device[16];
    FormatText(device, sizeof device, "\\\\.\\%c:", letter);
    // Asking for no access rights is enough for a device query and also works for users who may
    // not read the volume directly.
    ScopedHandle drive(::CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    if (!drive)
        return false;
    DWORD buffer[512] = {};
    DWORD returned = 0;
    // The first value is looked at only when the drive returned at least the four bytes that hold
    // it.
    if (!::DeviceIoControl(drive.Get(), 0x2D0C04, nullptr, 0, buffer, sizeof buffer, &returned,
                           nullptr) ||
        returned < sizeof(DWORD))
        return false;
    return buffer[0] == 51;
}

} // namespace

char DriveLetter(const AppearanceContext& ctx) {
    const char c = AsciiUpper(ctx.object.objectPath[0]);
    return (c >= 'A' && c <= 'Z') ? c : '\0';
}

bool ShellIconsNumber(const AppearanceContext& ctx, int* number) {
    const PlatformInfo& platform = Platform();
    if (ctx.object.kind == ObjectKind::Drive) {
        const int id = static_cast<int>(ctx.object.descriptionId);
        const bool vista = platform.isVista;
        // The tests run from cheap to costly, so the path is examined only for code 8 on Vista,
        // and a drive is opened only for code 10 there.
        const bool systemDrive = vista && id == 8 && OnSystemDrive(ctx.object.objectPath);
        const bool dvd = vista && id == 10 && DriveLetter(ctx) && IsDvdDrive(DriveLetter(ctx));
        return ShellIconsNumberForDrive(id, vista, systemDrive, dvd, number);
    }
    // Objects other than drives take their number from their row in the special item table;
    // without a row there is none.
    const SpecialItemRow* row = RowOf(ctx);
    if (!row)
        return false;
    *number = platform.isVista ? row->vistaStockId : row->classicShellIconsIndex;
    return true;
}

HICON ReadShellIconsEntry(AppearanceContext& ctx, ReaderLocations* where) {
    int number = 0;
    if (!ShellIconsNumber(ctx, &number))
        return nullptr;
    char name[16];
    // The number itself is the value's name: -28 is looked up as "-28".
    FormatText(name, sizeof name, "%d", number);
    char value[kPathCap + 16];
    const bool configured = (ReadRegString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name,
                                           value, sizeof value) == ERROR_SUCCESS) &&
                            *value;
    char path[kPathCap];
    // Without a configured entry the same number also serves as the index into the stock library,
    // where a negative one such as -28 is a resource id.
    int32_t index = number;
    if (configured) {
        // An entry that cannot be split gives no icon at all; the stock icon does not take its
        // place.
        if (!SplitLocation(value, path, sizeof path, &index))
            return nullptr;
    } else {
        CopyText(path, sizeof path, StockLibraryPath(Platform()));
    }
    if (ctx.object.kind == ObjectKind::ObjectClass) {
        // Only an object class keeps its previous choice here; a drive's lives under
        // LastSelection\Drive and must survive this reading.
        ReadLastSelection(ctx, settings::kLastSelectionShellIconsKey, name);
        // The previous choice has been read by now and stays in the context even though no entry
        // is set.
        if (!configured)
            return nullptr;
        // What the writer stored is what it must find again to drop its old copy.
        CopyText(ctx.icons.storedPath, sizeof ctx.icons.storedPath, path);
        ctx.icons.storedIndex = index;
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], path);
        ctx.icons.currentIndex[0] = index;
    } else if (where) {
        // For drives and special items the location is reported as a default one, and the
        // context's current path is left alone.
        CopyText(where->defaultPath[0], sizeof where->defaultPath[0], path);
        where->defaultIndex[0] = index;
    }
    return LoadIconAt(ctx, path, index);
}

void ResolveIniEntry(const char* entry, const char* iniPath, char* out, size_t cap) {
    char unexpanded[kPathCap];
    // An entry that already holds a percent sign is left as written. The entry must not be null,
    // as its first character is read here; when it is empty, ResolveEntryPath leaves the output
    // empty.
    const bool canUnexpand = entry[0] && !std::strchr(entry, '%') &&
                             ::PathUnExpandEnvStringsA(entry, unexpanded, sizeof unexpanded);
    ResolveEntryPath(entry, canUnexpand ? unexpanded : nullptr, iniPath, out, cap, LeadBytes());
}

bool HoldsIcons(const char* path) {
    char expanded[kPathCap];
    if (!ExpandText(path, expanded, sizeof expanded) || !*expanded)
        return false;
    // Index -1 with no icon arrays asks for the number of icons and loads none, so nothing has to
    // be destroyed.
    UINT count = ::ExtractIconExA(expanded, -1, nullptr, nullptr, 0);
    if (count > 0 && count != UINT_MAX)
        return true;
    // Shells that cannot count a 16-bit file's icons: the engine reads its groups.
    ScopedHandle file(imaging::OpenForSharedRead(expanded));
    if (!file)
        return false;
    // The source reads through the handle, which file keeps open until the count is done.
    imaging::HandleSource source(file.Get());
    return imaging::CountGroupIcons(source) > 0;
}

} // namespace pdl
