// The current icon readers over the registry, ini files and shell links. They run
// inside the shell: every value is read into a bounded buffer, an oversized or
// mistyped value counts as absent, and nothing is ever written.
#include "shellext/readers.h"
#include "shellext/readers_win.h"

#include "common/base/resource_module.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/handler_record.h"
#include "config/settings.h"
#include "imaging/group_icon.h"
#include "imaging/icon_engine.h"
#include "imaging/icon_file_source_win.h"
#include "common/record/platform.h"
#include "shellext/readers_rules.h"
#include "common/record/special_items.h"
#include "config/url_shortcut_win.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstring>

namespace pdl {

namespace {

constexpr char kUserClassesPrefix[] = "Software\\Classes\\";
constexpr char kExplorerClsid[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s";
constexpr UINT kInstallerShortcutText = 2154;

// A row index below zero or past the table gives null, so callers test the result before they read
// a row's fields.
const SpecialItemRow* RowOf(const AppearanceContext& ctx) {
    if (ctx.object.specialRow < 0 || ctx.object.specialRow >= kSpecialItemCount)
        return nullptr;
    return &SpecialItems().rows[ctx.object.specialRow];
}

} // namespace

// ---------------------------------------------------------------------------
// Shared helpers (readers_win.h).

void SetIcon(HICON& slot, HICON icon) {
    // The slot owns its icon. Storing the handle it already holds must not destroy that handle,
    // hence the comparison; a null icon destroys the old one and leaves the slot empty.
    if (slot && slot != icon)
        ::DestroyIcon(slot);
    slot = icon;
}

// Ownership of the handle moves from the tab's slot to default icon 1, whose former icon is
// destroyed. The location is copied before it is cleared, so the tab ends with no icon, an empty
// path and index 0.
void CurrentBecomesOriginal(AppearanceContext& ctx, int tab) {
    SetIcon(ctx.icons.defaultIcon[1], ctx.icons.customIcon[tab]);
    // Cleared directly and not through SetIcon, which would destroy the handle that default icon 1
    // has just taken over.
    ctx.icons.customIcon[tab] = nullptr;
    CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, ctx.icons.currentPath[tab]);
    ctx.icons.currentPath[tab][0] = '\0';
    ctx.icons.originalIndex = ctx.icons.currentIndex[tab];
    ctx.icons.currentIndex[tab] = 0;
}

// Gives the path scanners a test for lead bytes, or null when both the ANSI and the OEM code page
// are single-byte. In a double-byte page such as 932 the second byte of a character can equal a
// backslash, so a plain byte search would split a path inside a character.
LeadBytePredicate ScanLeadBytes() {
    static int multibyte = -1;
    // The code pages are asked on the first call; -1 means not asked yet, and later calls reuse
    // the 0 or 1 found then.
    if (multibyte < 0) {
        CPINFO info = {};
        multibyte = (::GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1) ||
                    (::GetCPInfo(CP_OEMCP, &info) && info.MaxCharSize > 1);
    }
    if (!multibyte)
        return nullptr;
    return [](unsigned char c) -> bool { return ::IsDBCSLeadByte(c) != FALSE; };
}

// Returns true for a value that is present, even when its text is empty, so callers that need text
// test the first character too. On failure out is an empty string, except when out is null or cap
// is below 2. Environment references come back unexpanded.
bool QueryRegString(HKEY root, const char* path, const char* name, char* out, size_t cap) {
    if (!out || cap < 2)
        return false;
    out[0] = '\0';
    ScopedKey key;
    if (::RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    // One byte is held back for the terminator written below, since a registry string may be
    // stored without one. With cap 8 at most 7 bytes are read, so a stored text of 6 characters
    // and its null fits and one of 7 counts as absent.
    DWORD size = static_cast<DWORD>(cap - 1);
    LONG rc =
        ::RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
    // A value too large for the buffer fails in rc, and numbers, binary data and string lists fail
    // the type test. The buffer may have been written by then, so it is emptied again.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > cap - 1) {
        out[0] = '\0';
        return false;
    }
    // The size counts the stored null when there is one: "abc" with its null gives size 4 and a
    // second, harmless null at out[4]; without it, size 3 puts the needed null at out[3].
    out[size] = '\0';
    return true;
}

// The key is opened with the right to query values, so a key that denies this right to the user
// counts as missing.
bool RegKeyExists(HKEY root, const char* path) {
    ScopedKey key;
    return ::RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS;
}

bool QueryClassesString(const char* path, const char* name, char* out, size_t cap) {
    // The per-user classes win over the machine's, as in the merged view that the
    // shell reads on NT; reading them first keeps older shells consistent too.
    char userPath[520];
    // A user value that is present but empty still wins, because QueryRegString reports it as
    // found. A path that does not fit behind the prefix skips the user's hive and goes straight to
    // the classes root.
    if (FormatText(userPath, sizeof userPath, "%s%s", kUserClassesPrefix, path) &&
        QueryRegString(HKEY_CURRENT_USER, userPath, name, out, cap))
        return true;
    return QueryRegString(HKEY_CLASSES_ROOT, path, name, out, cap);
}

bool ExpandText(const char* text, char* out, size_t cap) {
    // With no buffer there is nothing to clear; past this point out is a valid string on each
    // return.
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!text)
        return false;
    // Text without a percent sign has nothing to expand and is copied, with CopyText's answer as
    // the result.
    if (!std::strchr(text, '%'))
        return CopyText(out, cap, text);
    DWORD n = ::ExpandEnvironmentStringsA(text, out, static_cast<DWORD>(cap));
    // The count includes the terminator, so n equal to cap still fits. A larger n is the size that
    // would have been needed, and the partial text is dropped so that no cut path is used.
    if (n == 0 || n > cap) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// The caller owns the icon returned and must destroy it or hand it to SetIcon. An empty path and a
// lone "%" name no file and give null at once.
HICON LoadIconAt(const AppearanceContext& ctx, const char* path, int index) {
    if (!path || !*path || !std::strcmp(path, "%"))
        return nullptr;
    char expanded[kPathCap];
    if (!ExpandText(path, expanded, sizeof expanded))
        return nullptr;
    // A module named without its folder ("explorer.exe") is found as the loader would.
    if (!FindLastChar(expanded, '\\', ScanLeadBytes())) {
        // A name that is not found on the search path stays as it is, and the extraction below
        // gets to try it.
        char found[kPathCap];
        char* namePart = nullptr;
        DWORD n = ::SearchPathA(nullptr, expanded, nullptr, sizeof found, found, &namePart);
        // A result at or above the buffer size is the length needed, not a filled buffer, so only
        // a shorter one is copied.
        if (n > 0 && n < sizeof found)
            CopyText(expanded, sizeof expanded, found);
    }
    HICON icon = nullptr;
    // With an extractor at hand the icon is taken at the dialog's display size, or at 32 when that
    // size is not set. Without one the shell extracts its large icon.
    if (ctx.object.desktopIconExtractor) {
        icon = imaging::ExtractIconHandle(ctx.object.desktopIconExtractor, expanded, index,
                                          ctx.dialog.displayIconSize > 0 ? ctx.dialog.displayIconSize : 32);
    } else if (::ExtractIconExA(expanded, index, &icon, nullptr, 1) == 0) {
        icon = nullptr;
    }
    // The loader's 1 means "not an icon file".
    if (icon == reinterpret_cast<HICON>(1))
        icon = nullptr;
    return icon;
}

// SHGFI_PIDL makes the shell read the first argument as an item ID list, hence the cast to a
// string pointer. The caller owns the icon; without an item list there is none.
HICON ItemShellIcon(const AppearanceContext& ctx, UINT extraFlags) {
    if (!ctx.object.itemIdList)
        return nullptr;
    SHFILEINFOA info = {};
    if (!::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.object.itemIdList), 0, &info, sizeof info,
                          SHGFI_PIDL | SHGFI_ICON | SHGFI_SHELLICONSIZE | extraFlags))
        return nullptr;
    return info.hIcon;
}

// SHGFI_USEFILEATTRIBUTES makes the shell go by the directory attribute alone, so the name
// "folder" need not exist on disk. The caller destroys the icon.
HICON DirectoryIcon(bool open) {
    SHFILEINFOA info = {};
    UINT flags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE;
    if (open)
        flags |= SHGFI_OPENICON;
    if (!::SHGetFileInfoA("folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags))
        return nullptr;
    return info.hIcon;
}

HICON ExtraLargeSystemIcon(int imageIndex) {
    if (imageIndex < 0)
        return nullptr;
    // Takes the shell library only if the process already has it loaded, so there is no reference
    // to release.
    HMODULE shell = ::GetModuleHandleA("shell32.dll");
    if (!shell)
        return nullptr;
    using GetImageListFn = HRESULT(WINAPI*)(int, REFIID, void**);
    // The function is looked up by ordinal at run time; where the shell does not have it the
    // result is null and the caller falls back to another icon.
    auto getImageList = reinterpret_cast<GetImageListFn>(
        reinterpret_cast<void*>(::GetProcAddress(shell, MAKEINTRESOURCEA(727))));
    if (!getImageList)
        return nullptr;
    static const IID kImageList = {
        0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
    // The image list interface: IUnknown, then Add, ReplaceIcon, SetOverlayImage,
    // Replace, AddMasked, Draw, Remove, GetIcon.
    struct ImageList {
        // The layout must match the interface slot by slot: 3 entries of IUnknown and 7 methods
        // come first, which puts GetIcon at slot 10. Adding or removing an entry here would call a
        // different method.
        struct Vtbl {
            void* unknown[3];
            void* before[7];
            HRESULT(STDMETHODCALLTYPE* GetIcon)(ImageList*, int, UINT, HICON*);
        } * vtbl;
    };
    void* raw = nullptr;
    if (FAILED(getImageList(2 /* extra large */, kImageList, &raw)) || !raw)
        return nullptr;
    // Releases the image list reference on each way out. The list pointer below borrows the same
    // object, so it must not be used after this owner is gone.
    ComPtr<IUnknown> owner(static_cast<IUnknown*>(raw));
    HICON icon = nullptr;
    auto* list = static_cast<ImageList*>(raw);
    if (FAILED(list->vtbl->GetIcon(list, imageIndex, ILD_TRANSPARENT, &icon)))
        return nullptr;
    return icon;
}

// Tells by its first four bytes whether a file is a RIFF container, whatever its extension. A path
// that does not expand, a file that does not open and one shorter than four bytes all give false.
bool FileStartsWithRiff(const char* path) {
    char expanded[kPathCap];
    if (!ExpandText(path, expanded, sizeof expanded) || !*expanded)
        return false;
    // Sharing both reading and writing lets the file open even while another program has it open
    // for writing.
    ScopedHandle file(::CreateFileA(expanded, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    char head[4] = {};
    DWORD read = 0;
    return ::ReadFile(file.Get(), head, sizeof head, &read, nullptr) && read == 4 &&
           !std::memcmp(head, "RIFF", 4);
}

// Goes through a local int because SplitIconLocation writes an int and the records hold int32_t.
// On failure the index is set to 0, so no earlier index survives next to a rejected path.
bool SplitLocation(const char* text, char* path, size_t cap, int32_t* index) {
    int value = 0;
    bool ok = SplitIconLocation(text, path, cap, &value, ScanLeadBytes());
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
    char moduleText[kPathCap];
    int resource = 0;
    // Module and id are cleared first, so plain text leaves them empty and a later reader can tell
    // it from a module reference.
    if (module && moduleCap)
        module[0] = '\0';
    if (id)
        *id = 0;
    if (!ParseInfoTipReference(text, moduleText, sizeof moduleText, &resource, ScanLeadBytes())) {
        CopyText(tip, tipCap, text);
        return;
    }
    // The module is handed back as written, before expansion, and together with the id even if the
    // load below fails. The reference is thus kept although its text could not be read.
    if (module)
        CopyText(module, moduleCap, moduleText);
    if (id)
        *id = resource;
    // From here on an early return means an empty tip: the module did not expand, did not load, or
    // holds no such string.
    tip[0] = '\0';
    char expanded[kPathCap];
    if (!ExpandText(moduleText, expanded, sizeof expanded))
        return;
    ScopedModule library(::LoadLibraryExA(expanded, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!library)
        return;
    char loaded[kInfoTipCap];
    if (::LoadStringA(library.Get(), static_cast<UINT>(resource), loaded, sizeof loaded) > 0)
        CopyText(tip, tipCap, loaded);
}

// The current tip, then the original one: present, it is parsed and counts as
// saved; absent, the original is the current tip.
void ReadTips(AppearanceContext& ctx, bool hasTip, const char* tipText, bool hasOriginal,
              const char* originalText) {
    // These stay empty when there is no current tip, or when it is plain text. They are kept aside
    // because the original takes them over when none was saved.
    char currentModule[kPathCap] = "";
    int32_t currentId = 0;
    if (hasTip) {
        ParseInfoTip(tipText, ctx.tip.infoTip, sizeof ctx.tip.infoTip, currentModule, sizeof currentModule,
                     &currentId);
        // Keeps the parsed text, not the raw value: for a module reference this is the loaded
        // string.
        CopyText(ctx.tip.storedTip, sizeof ctx.tip.storedTip, ctx.tip.infoTip);
    }
    if (hasOriginal) {
        ParseInfoTip(originalText, ctx.tip.originalInfoTip, sizeof ctx.tip.originalInfoTip,
                     ctx.tip.originalTipModule, sizeof ctx.tip.originalTipModule, &ctx.tip.originalTipId);
        ctx.tip.originalTipSaved = 1;
        // A saved original that is empty records that the object had no tip. A module reference
        // counts as a tip even when its string could not be loaded.
        ctx.tip.originalTipExists = ctx.tip.originalInfoTip[0] != '\0' || ctx.tip.originalTipModule[0];
    } else {
        ctx.tip.originalTipExists = 1;
        // Text, module and id are copied together, so a current tip that came from a module is
        // remembered as that reference as well as by its text.
        CopyText(ctx.tip.originalInfoTip, sizeof ctx.tip.originalInfoTip, ctx.tip.infoTip);
        CopyText(ctx.tip.originalTipModule, sizeof ctx.tip.originalTipModule, currentModule);
        ctx.tip.originalTipId = currentId;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// LastSelection.

bool ReadLastSelection(AppearanceContext& ctx, const char* subkey, const char* valueName) {
    char path[520];
    // The 16 extra bytes leave room for a comma and an index behind a path of full length.
    char value[kPathCap + 16];
    // A missing or empty value returns false before the split, so the previous path and index keep
    // what they held. A null value name reads the key's default value.
    if (!settings::ProductPath(subkey, path, sizeof path) ||
        !QueryRegString(HKEY_CURRENT_USER, path, valueName, value, sizeof value) || !*value)
        return false;
    return SplitLocation(value, ctx.icons.previousPath, sizeof ctx.icons.previousPath, &ctx.icons.previousIndex);
}

// ---------------------------------------------------------------------------
// Class icons.

namespace {

// Where a class value is read: one hive, or the classes as the shell sees them
// (the user's first, then the machine's).
struct ClassSource {
    // A set root reads that hive alone; null goes through QueryClassesString.
    HKEY root; // null: the merged classes view, path relative to HKEY_CLASSES_ROOT
    const char* key;
    // Reads one value below the class key, or of the class key itself when subkey is null. The
    // one-%s format then takes the key alone, and the null argument is not formatted. A path that
    // does not fit counts as an absent value.
    bool Query(const char* subkey, const char* name, char* out, size_t cap) const {
        char path[520];
        if (!FormatText(path, sizeof path, subkey ? "%s\\%s" : "%s", key, subkey))
            return false;
        return root ? QueryRegString(root, path, name, out, cap)
                    : QueryClassesString(path, name, out, cap);
    }
    // Needs its own lookup beside Query, because a key may exist without the value asked for, and
    // ReadDefaultIconKey treats the two cases differently.
    bool HasKey(const char* subkey) const {
        char path[520];
        if (!FormatText(path, sizeof path, subkey ? "%s\\%s" : "%s", key, subkey))
            return false;
        if (root)
            return RegKeyExists(root, path);
        // The prefix has 17 characters, so even a path that fills its buffer fits: 519 + 17 and
        // the terminator make 537 of 560 bytes.
        char user[560];
        return RegKeyExists(HKEY_CLASSES_ROOT, path) ||
               (FormatText(user, sizeof user, "%s%s", kUserClassesPrefix, path) &&
                RegKeyExists(HKEY_CURRENT_USER, user));
    }
};

// DefaultIcon of one class key: the location, and for the Recycle Bin the empty and
// full icons. Returns whether the key was there.
bool ReadDefaultIconKey(AppearanceContext& ctx, const ClassSource& source, char* location,
                        size_t cap) {
    // ReadClassIcons calls this for several keys in turn with the same output. A key without
    // DefaultIcon changes nothing, so what an earlier key gave stays in force.
    if (!source.HasKey("DefaultIcon"))
        return false;
    char value[kPathCap + 16];
    const bool hasDefault = source.Query("DefaultIcon", nullptr, value, sizeof value);
    if (!ctx.object.isRecycleBin) {
        // The key may exist without a default value; the location found earlier is then left
        // alone, and the key still counts as there.
        if (hasDefault)
            CopyText(location, cap, value);
        return true;
    }
    // A later key overrides only the values it holds: a writer that changed one of
    // the bin's icons wrote that value alone.
    char empty[kPathCap + 16];
    if (source.Query("DefaultIcon", settings::kEmptyValue, empty, sizeof empty)) {
        // The bin's default value holds the icon in use, so the bin counts as full when it differs
        // from the empty icon. With "a.dll,1" as the empty value and "a.dll,2" as the default,
        // binIsFull is set; equal texts clear it.
        ctx.object.binIsFull = hasDefault && !EqualsNoCase(empty, value);
        // For the bin the location returned is that of the empty icon, whatever the default value
        // says; a key without an empty value leaves location and state as they were.
        CopyText(location, cap, empty);
    }
    char full[kPathCap + 16];
    // The full icon goes straight to tab 1, while the empty one travels back through location.
    // SetIcon destroys the full icon of an earlier key when a later key has its own.
    if (source.Query("DefaultIcon", settings::kFullValue, full, sizeof full) &&
        SplitLocation(full, ctx.icons.currentPath[1], sizeof ctx.icons.currentPath[1], &ctx.icons.currentIndex[1]))
        SetIcon(ctx.icons.customIcon[1], LoadIconAt(ctx, ctx.icons.currentPath[1], ctx.icons.currentIndex[1]));
    return true;
}

// Called once per class source, so an original found in a later source replaces that of an earlier
// one; a source without the value changes nothing.
void ReadOriginalIconValue(AppearanceContext& ctx, const ClassSource& source) {
    char value[kPathCap + 16];
    if (source.Query(nullptr, settings::kOriginalIconValue, value, sizeof value))
        SplitLocation(value, ctx.icons.originalPath, sizeof ctx.icons.originalPath, &ctx.icons.originalIndex);
}

} // namespace

// Returns whether the class key exists, not whether an icon was found: defaultIcon may still be
// empty on true. The sources are read from general to specific, each overriding what it holds, so
// their order decides the result.
bool ReadClassIcons(AppearanceContext& ctx, char* defaultIcon, size_t cap) {
    defaultIcon[0] = '\0';
    ClassId parsed;
    // The text becomes part of registry key names below, so anything that does not parse as a
    // class identifier is turned away first.
    if (!ParseClassId(ctx.object.classIdText, &parsed))
        return false;
    const PlatformInfo& platform = Platform();
    const SpecialItemRow* row = RowOf(ctx);
    char classKey[64];
    // A class identifier in braces has 38 characters, so with the 6 of the prefix and the
    // terminator 45 of the 64 bytes are used.
    FormatText(classKey, sizeof classKey, "CLSID\\%s", ctx.object.classIdText);
    const ClassSource classes = {nullptr, classKey};
    if (!classes.HasKey(nullptr))
        return false;

    if (ctx.object.kind == ObjectKind::SpecialItem || ctx.object.kind == ObjectKind::Folder) {
        char typeName[kTypeNameCap];
        // A class without a name of its own, or with an empty one, keeps the type name already in
        // the record.
        if (classes.Query(nullptr, nullptr, typeName, sizeof typeName) && *typeName)
            CopyText(ctx.object.typeName, sizeof ctx.object.typeName, typeName);
        char tip[kPathCap + 16];
        char original[kOriginalInfoTipCap];
        const bool hasTip = classes.Query(nullptr, settings::kInfoTipValue, tip, sizeof tip);
        const bool hasOriginal =
            classes.Query(nullptr, settings::kOriginalInfoTipValue, original, sizeof original);
        // When a value is missing its text is not looked at: ReadTips goes by the two flags.
        ReadTips(ctx, hasTip, tip, hasOriginal, original);
    }

    // The classes view already holds the user's classes where the shell merges them;
    // the shells that do not merge read them on top.
    ReadDefaultIconKey(ctx, classes, defaultIcon, cap);
    ReadOriginalIconValue(ctx, classes);
    // The Briefcase ends here: neither the user's key, nor the Explorer key, nor the previous
    // choice is read for it.
    if (ctx.object.specialRow == kRowBriefcase)
        return true;

    // False only with NT and shell 5 set and Vista not set; elsewhere, Vista included, the user's
    // key is read once more on its own. Where the classes view already held the same values, the
    // second reading just sets them again.
    if (!(!platform.isVista && platform.isNT && platform.shell5)) {
        char userKey[96];
        FormatText(userKey, sizeof userKey, "%s%s", kUserClassesPrefix, classKey);
        const ClassSource user = {HKEY_CURRENT_USER, userKey};
        ReadDefaultIconKey(ctx, user, defaultIcon, cap);
        ReadOriginalIconValue(ctx, user);
    }
    // Read last, so for items marked as per user the icon under Explorer's own key wins over both
    // class keys. Only the icon is taken from there, not an original.
    if (platform.isNT && platform.shell5 && row && row->perUser == 1) {
        char explorerKey[128];
        FormatText(explorerKey, sizeof explorerKey, kExplorerClsid, ctx.object.classIdText);
        ReadDefaultIconKey(ctx, ClassSource{HKEY_CURRENT_USER, explorerKey}, defaultIcon, cap);
    }

    char previousKey[64];
    FormatText(previousKey, sizeof previousKey, settings::kLastSelectionClassKeyFormat,
               ctx.object.classIdText);
    // For the Recycle Bin the previous path is kept, but the index read with it is replaced by -1.
    // With no saved selection the index is left alone.
    if (ReadLastSelection(ctx, previousKey, nullptr) && ctx.object.isRecycleBin)
        ctx.icons.previousIndex = -1;
    return true;
}

// ---------------------------------------------------------------------------
// "Shell Icons".

namespace {

// Relies on the shell turning a path on the system drive into one that starts with the variable:
// where C: is that drive, "C:\" becomes "%SystemDrive%\". If nothing can be replaced the call
// fails and the answer is false. Lower case makes the search independent of how the variable is
// spelled.
bool OnSystemDrive(const char* path) {
    char unexpanded[kPathCap];
    if (!::PathUnExpandEnvStringsA(path, unexpanded, sizeof unexpanded))
        return false;
    LowerInPlace(unexpanded, ScanLeadBytes());
    return std::strstr(unexpanded, "%systemdrive%") != nullptr;
}

// A DVD drive reports device type 51 among its media types.
bool IsDvdDrive(char letter) {
    // Without a trailing backslash the name opens the drive itself and not its root folder.
    char device[16];
    FormatText(device, sizeof device, "\\\\.\\%c:", letter);
    // No access rights are requested: a device query needs none, so the open does not depend on
    // the user's right to read the drive.
    ScopedHandle drive(::CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    if (!drive)
        return false;
    DWORD buffer[512] = {};
    DWORD returned = 0;
    // The first DWORD is looked at only if the drive returned at least that much; a failed query
    // means the drive is not taken for a DVD drive.
    if (!::DeviceIoControl(drive.Get(), 0x2D0C04, nullptr, 0, buffer, sizeof buffer, &returned,
                           nullptr) ||
        returned < sizeof(DWORD))
        return false;
    return buffer[0] == 51;
}

// Lower case is 32 above upper case in ASCII: 'c' is 99 and becomes 67, 'C'. An empty path or one
// that starts with anything but a letter, such as a network path, gives 0.
char DriveLetter(const AppearanceContext& ctx) {
    char c = ctx.object.objectPath[0];
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 32);
    return (c >= 'A' && c <= 'Z') ? c : '\0';
}

} // namespace

// Drives get their number from the rules by description id, other objects from their special item
// row. On false no number has been set here for an object without a row.
bool ShellIconsNumber(const AppearanceContext& ctx, int* number) {
    const PlatformInfo& platform = Platform();
    if (ctx.object.kind == ObjectKind::Drive) {
        const int id = static_cast<int>(ctx.object.descriptionId);
        const bool vista = platform.isVista;
        const bool systemDrive = vista && id == 8 && OnSystemDrive(ctx.object.objectPath);
        // The tests run from cheap to costly, so a device is opened only on Vista, for id 10 and
        // with a valid letter.
        const bool dvd = vista && id == 10 && DriveLetter(ctx) && IsDvdDrive(DriveLetter(ctx));
        return ShellIconsNumberForDrive(id, vista, systemDrive, dvd, number);
    }
    const SpecialItemRow* row = RowOf(ctx);
    if (!row)
        return false;
    *number = platform.isVista ? row->vistaStockId : row->classicShellIconsIndex;
    return true;
}

// Works on one numbered value: its entry if the machine has one, else the same number as an index
// into the stock library. The caller owns the icon returned. What is recorded beside it depends on
// the kind of object.
HICON ReadShellIconsEntry(AppearanceContext& ctx, ReaderLocations* where) {
    int number = 0;
    if (!ShellIconsNumber(ctx, &number))
        return nullptr;
    char name[16];
    FormatText(name, sizeof name, "%d", number);
    char value[kPathCap + 16];
    const bool configured =
        QueryRegString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name, value, sizeof value) &&
        *value;
    char path[kPathCap];
    // Stands when nothing is configured: number 8 without an entry means icon 8 of the stock
    // library. A configured entry overwrites it with its own index.
    int32_t index = number;
    if (configured) {
        // An entry that is there but cannot be split ends the reading; the stock icon is not put
        // in its place.
        if (!SplitLocation(value, path, sizeof path, &index))
            return nullptr;
    } else {
        CopyText(path, sizeof path, StockLibraryPath(Platform()));
    }
    if (ctx.object.kind == ObjectKind::ObjectClass) {
        // Only an object class keeps its previous choice here; a drive's lives under
        // LastSelection\Drive and must survive this reading.
        ReadLastSelection(ctx, settings::kLastSelectionShellIconsKey, name);
        // Without an entry an object class has no current icon here, but its previous choice has
        // been read by then, which is why this test comes second.
        if (!configured)
            return nullptr;
        // What the writer stored is what it must find again to drop its old copy.
        CopyText(ctx.icons.storedPath, sizeof ctx.icons.storedPath, path);
        ctx.icons.storedIndex = index;
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], path);
        ctx.icons.currentIndex[0] = index;
    } else if (where) {
        CopyText(where->defaultPath[0], sizeof where->defaultPath[0], path);
        where->defaultIndex[0] = index;
    }
    return LoadIconAt(ctx, path, index);
}

// ---------------------------------------------------------------------------
// Folders.

namespace {

void ResolveIniEntry(const char* entry, const char* iniPath, char* out, size_t cap) {
    char unexpanded[kPathCap];
    // An entry that already holds a reference is kept as written. Otherwise the shell tries to put
    // a variable in, and null tells ResolveEntryPath that there is no such form.
    const bool canUnexpand = entry[0] && !std::strchr(entry, '%') &&
                             ::PathUnExpandEnvStringsA(entry, unexpanded, sizeof unexpanded);
    ResolveEntryPath(entry, canUnexpand ? unexpanded : nullptr, iniPath, out, cap, ScanLeadBytes());
}

} // namespace

// Fills the record from a folder's ini file in an order that matters: class, icon entry, original,
// then tips. The original's step depends on the class and on what the entry step loaded. False
// comes only from a channel icon that is not a file URL, and then the original and the tips are
// left unread.
bool ReadFolderIni(AppearanceContext& ctx, const char* iniPath) {
    static const char kSection[] = ".ShellClassInfo";
    const PlatformInfo& platform = Platform();
    char value[kPathCap + 16];

    ReadIniText(iniPath, kSection, "CLSID", "", value, sizeof value);
    ClassId classId;
    // The class text names registry keys the writers open: only a real class
    // identifier is taken.
    if (*value && ParseClassId(value, &classId)) {
        ctx.object.hasFolderClass = 1;
        // Written back from the parsed value, so the record holds the identifier in the program's
        // own form and not as typed in the ini file.
        FormatClassId(classId, ctx.object.classIdText, sizeof ctx.object.classIdText);
    }

    bool hasEntry = false;
    // Vista's single IconResource holds path and index in one text. Elsewhere IconFile and
    // IconIndex are separate entries, and only when IconFile is missing or empty is the Channel
    // section tried.
    if (platform.isVista) {
        if (ReadIniText(iniPath, kSection, "IconResource", "", value, sizeof value) && *value) {
            char path[kPathCap];
            if (SplitLocation(value, path, sizeof path, &ctx.icons.entryIndex)) {
                ResolveIniEntry(path, iniPath, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
                hasEntry = ctx.icons.entryPath[0] != '\0';
            }
        }
    } else if (ReadIniText(iniPath, kSection, "IconFile", "", value, sizeof value) && *value) {
        ResolveIniEntry(value, iniPath, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
        char index[32];
        // A missing index reads as "0", the first icon of the file.
        ReadIniText(iniPath, kSection, "IconIndex", "0", index, sizeof index);
        ctx.icons.entryIndex = ParseIconIndex(index);
        hasEntry = ctx.icons.entryPath[0] != '\0';
    } else {
        ReadIniText(iniPath, "Channel", "Icon", "", value, sizeof value);
        if (*value) {
            if (!StartsWithNoCase(value, "file://"))
                return false;
            ctx.object.channelFolder = 1;
            CopyText(ctx.icons.entryPath, sizeof ctx.icons.entryPath, value + 7);
            ctx.icons.entryIndex = 0;
        }
    }
    if (hasEntry)
        ctx.object.iniHasIcon = 1;

    // An icon found earlier, or one that belongs to the folder's class, is not replaced. As the
    // slot is known to be empty, the handle can be stored without SetIcon.
    if (!ctx.icons.customIcon[0] && !ctx.object.iconIsClassLevel && ctx.icons.entryPath[0]) {
        HICON icon = LoadIconAt(ctx, ctx.icons.entryPath, ctx.icons.entryIndex);
        // When the named file yields no icon, the one the shell shows for the folder stands in,
        // while the path still records what the ini file says.
        ctx.icons.customIcon[0] = icon ? icon : ItemShellIcon(ctx, 0);
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.entryPath);
        ctx.icons.currentIndex[0] = ctx.icons.entryIndex;
    }

    ReadIniText(iniPath, kSection, "OriginalIcon", "#", value, sizeof value);
    // The "#" is the default asked for above, so it marks a missing entry. An entry that is
    // present but empty differs from it and counts as a saved original with no icon.
    if (std::strcmp(value, "#") != 0) {
        ctx.object.iniHasOriginal = 1;
        const char* text = value;
        if (ctx.object.channelFolder && StartsWithNoCase(text, "file://"))
            text += 7;
        SplitLocation(text, ctx.icons.originalPath, sizeof ctx.icons.originalPath, &ctx.icons.originalIndex);
        // The original stays as written ("MyIcon.ico" relative to the folder), so that
        // restoring it writes that text again; only its icon is loaded from the folder.
        char originalFile[kPathCap];
        // A channel's original is used as it stands; resolving against the ini file's folder is
        // for ordinary entries.
        if (ctx.icons.originalPath[0] && !ctx.object.channelFolder)
            ResolveIniEntry(ctx.icons.originalPath, iniPath, originalFile, sizeof originalFile);
        else
            CopyText(originalFile, sizeof originalFile, ctx.icons.originalPath);
        if (originalFile[0])
            SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, originalFile, ctx.icons.originalIndex));
    } else if (!ctx.object.hasFolderClass && !ctx.icons.originalPath[0]) {
        // With no saved original, no folder class and no original found before, the icon in use
        // has not been changed yet and is itself the original. Tab 0 is left empty by the move.
        CurrentBecomesOriginal(ctx, 0);
    }

    char tip[kPathCap + 16];
    char original[kOriginalInfoTipCap];
    // As with the icon, the "^" default separates a missing tip from an empty one: an empty
    // original tip means that the folder had none.
    ReadIniText(iniPath, kSection, "InfoTip", "^", tip, sizeof tip);
    ReadIniText(iniPath, kSection, "OriginalInfoTip", "^", original, sizeof original);
    const bool hasTip = std::strcmp(tip, "^") != 0;
    const bool hasOriginal = std::strcmp(original, "^") != 0;
    ReadTips(ctx, hasTip, tip, hasOriginal, original);
    return true;
}

// ---------------------------------------------------------------------------
// Drives.

void ReadAutorunIcon(AppearanceContext& ctx, const char* iniPath) {
    char icon[80];
    char value[80];
    ReadIniText(iniPath, "autorun", "Icon", "", icon, sizeof icon);
    // The Icon entry serves as the default text of the DefaultIcon query, so DefaultIcon wins when
    // present and Icon is used otherwise.
    ReadIniText(iniPath, "autorun", "DefaultIcon", icon, value, sizeof value);
    if (!*value)
        return;
    // Set before the split, so an entry that cannot be parsed still counts as an icon in the file.
    ctx.object.iniHasIcon = 1;
    char path[kPathCap];
    int32_t index = 0;
    if (!SplitLocation(value, path, sizeof path, &index))
        return;
    ResolveIniEntry(path, iniPath, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
    ctx.icons.entryIndex = index;
    SetIcon(ctx.icons.customIcon[0], LoadIconAt(ctx, ctx.icons.entryPath, index));
    // The current location is recorded only for an icon that loaded. The entry path and index stay
    // set either way and show what the file names.
    if (ctx.icons.customIcon[0]) {
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.entryPath);
        ctx.icons.currentIndex[0] = index;
    }
}

// The result tells whether a location was found. The previous choice is read in either case, so it
// can be set in the record although the result is false.
bool ReadDriveIcons(AppearanceContext& ctx, char* location, size_t cap) {
    location[0] = '\0';
    const char letter = DriveLetter(ctx);
    if (!letter)
        return false;
    char path[128];
    FormatText(path, sizeof path, settings::kDriveIcons.path, letter);
    QueryRegString(HKEY_LOCAL_MACHINE, path, nullptr, location, cap);
    // Read second, so a location in the classes replaces the machine's drive icon; an empty or
    // missing one leaves it.
    if (Platform().shell5) {
        char value[kPathCap + 16];
        FormatText(path, sizeof path, "Applications\\Explorer.exe\\Drives\\%c\\DefaultIcon",
                   letter);
        if (QueryClassesString(path, nullptr, value, sizeof value) && *value)
            CopyText(location, cap, value);
    }
    char name[2] = {letter, '\0'};
    ReadLastSelection(ctx, settings::kLastSelectionDriveKey, name);
    return location[0] != '\0';
}

// ---------------------------------------------------------------------------
// File types, programs and Explorer command files.

namespace {

// Used to decide whether a program can serve as the source of an original icon. The shell's count
// is tried first, the engine's own reading second.
bool HoldsIcons(const char* path) {
    char expanded[kPathCap];
    if (!ExpandText(path, expanded, sizeof expanded) || !*expanded)
        return false;
    // Index -1 with null outputs asks for the number of icons without creating handles. UINT_MAX
    // reports a failure and must not pass for a count.
    UINT count = ::ExtractIconExA(expanded, -1, nullptr, nullptr, 0);
    if (count > 0 && count != UINT_MAX)
        return true;
    // Shells that cannot count a 16-bit file's icons: the engine reads its groups.
    ScopedHandle file(imaging::OpenForSharedRead(expanded));
    if (!file)
        return false;
    // Reads through the handle that file owns; declared after it, the source is gone before the
    // handle is closed.
    imaging::HandleSource source(file.Get());
    return imaging::CountGroupIcons(source) > 0;
}

// The executable of a class's command ("%s\Shell\Open\Command" and the like).
bool ClassCommandExecutable(const char* keyFormat, const char* className, char* out, size_t cap) {
    char path[260];
    // Twice the path length leaves room for the arguments that follow the program in a command.
    char command[kPathCap * 2];
    out[0] = '\0';
    // Each step needs the one before it. The key format must take the class name as its one string
    // argument; a missing command leaves out empty.
    return FormatText(path, sizeof path, keyFormat, className) &&
           QueryRegString(HKEY_CLASSES_ROOT, path, nullptr, command, sizeof command) &&
           CommandExecutable(command, out, cap, ScanLeadBytes());
}

} // namespace

// Goes from the extension to its class name and from there to the class's values, as with ".txt"
// and the class its default value names. The result speaks only of the DefaultIcon value: on false
// the type name and the original may still have been set.
bool ReadFileClassIcon(AppearanceContext& ctx, char* defaultIcon, size_t cap) {
    defaultIcon[0] = '\0';
    char className[kTypeNameCap];
    if (!ctx.object.extension[0] ||
        !QueryRegString(HKEY_CLASSES_ROOT, ctx.object.extension, nullptr, className, sizeof className) ||
        !*className)
        return false;
    char typeName[kTypeNameCap];
    if (QueryRegString(HKEY_CLASSES_ROOT, className, nullptr, typeName, sizeof typeName) &&
        *typeName)
        CopyText(ctx.object.typeName, sizeof ctx.object.typeName, typeName);
    char path[160];
    FormatText(path, sizeof path, settings::kFileClassDefaultIcon.path, className);
    const bool found = QueryRegString(HKEY_CLASSES_ROOT, path, nullptr, defaultIcon, cap);
    char exe[kPathCap];
    // The program that opens the type supplies the original icon, at index 0, if it holds icons at
    // all. The previous index is set to -1 in the same step.
    if (ClassCommandExecutable("%s\\Shell\\Open\\Command", className, exe, sizeof exe) &&
        HoldsIcons(exe)) {
        CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, exe);
        ctx.icons.originalIndex = 0;
        ctx.icons.previousIndex = -1;
    }
    return found;
}

bool ReadCommandFileIcon(AppearanceContext& ctx) {
    const char* file = ctx.object.objectPath;
    // Probed before any entry is read, so a file beyond the accepted size is refused as a whole
    // and not read in part.
    switch (ProbeIniFile(file)) {
    case IniFile::Missing:
        return true; // nothing to read; the writer starts an empty section
    case IniFile::Oversized:
        return false;
    case IniFile::Readable:
        break;
    }
    char value[kPathCap + 16];
    if (ReadIniText(file, "Shell", "IconFile", "", value, sizeof value) && *value) {
        char path[kPathCap];
        int32_t index = 0;
        if (SplitLocation(value, path, sizeof path, &index) && *path) {
            char found[kPathCap];
            char* namePart = nullptr;
            DWORD n = ::SearchPathA(nullptr, path, nullptr, sizeof found, found, &namePart);
            // A bare module name is replaced by the full path the search found; otherwise the
            // entry's own text is kept and resolved against the command file's folder.
            const char* entry = (n > 0 && n < sizeof found) ? found : path;
            ResolveIniEntry(entry, file, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
            ctx.icons.entryIndex = index;
            ctx.object.iniHasIcon = 1;
            HICON icon = LoadIconAt(ctx, ctx.icons.entryPath, index);
            // If the entry yields no icon, the shell's icon of the item takes its place, while
            // path and index still record the entry.
            SetIcon(ctx.icons.customIcon[0], icon ? icon : ItemShellIcon(ctx, 0));
            CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.entryPath);
            ctx.icons.currentIndex[0] = index;
        }
    }
    ReadIniText(file, "Shell", "OriginalIcon", "#", value, sizeof value);
    if (std::strcmp(value, "#") != 0) {
        ctx.object.iniHasOriginal = 1;
        SplitLocation(value, ctx.icons.originalPath, sizeof ctx.icons.originalPath, &ctx.icons.originalIndex);
        // An original that starts with an environment reference is recorded as text, and no icon
        // is loaded for it.
        if (ctx.icons.originalPath[0] != '%')
            SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, ctx.icons.originalPath, ctx.icons.originalIndex));
    } else if (!ctx.object.hasClass && !ctx.icons.originalPath[0]) {
        // No original was saved and none came from a class, so the icon in use is the original and
        // moves out of tab 0.
        CurrentBecomesOriginal(ctx, 0);
    }
    return true;
}

namespace {

// The HandlerRecord kept for `program` under HandlerData\<extension>; the record
// counts only when it was written for this very path (two programs may share a name).
bool FindHandlerRecord(const char* extensionNoDot, const char* program, char* location,
                       size_t cap) {
    location[0] = '\0';
    char valueName[config::kHandlerValueNameChars + 1];
    // The value name is derived from the program's path. It is only a key for the lookup; the full
    // path stored in the record decides below.
    if (!config::HandlerValueName(program, valueName, sizeof valueName, ScanLeadBytes()))
        return false;
    char subkey[64];
    char path[260];
    if (!FormatText(subkey, sizeof subkey, settings::kHandlerExtensionKeyFormat, extensionNoDot) ||
        !settings::ProductPath(subkey, path, sizeof path))
        return false;
    ScopedKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return false;
    // The buffer has exactly the size of a record, so a larger value makes the query fail. A
    // smaller one gets through, and its real size goes to the decoder.
    unsigned char data[config::kHandlerRecordSize];
    DWORD type = 0;
    DWORD size = sizeof data;
    if (::RegQueryValueExA(key.Get(), valueName, nullptr, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return false;
    config::HandlerRecord record;
    if (!config::DecodeHandlerRecord(data, size, &record) ||
        !EqualsNoCase(record.programPath, program))
        return false;
    return CopyText(location, cap, record.iconLocation);
}

} // namespace

// The object itself is the program here, so its own path is looked up under "exe". The record
// holds a location without a separate index, hence the stored index 0.
bool ReadHandlerRecord(AppearanceContext& ctx) {
    if (!EqualsNoCase(ctx.object.extension, ".exe"))
        return false;
    char location[kPathCap];
    if (!FindHandlerRecord("exe", ctx.object.objectPath, location, sizeof location))
        return false;
    CopyText(ctx.icons.storedPath, sizeof ctx.icons.storedPath, location);
    ctx.icons.storedIndex = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Shortcuts.

namespace {

// Gives an item ID list for a path or URL, to be freed by the caller with CoTaskMemFree. The
// output is nulled first, so a caller can free it after a failure too.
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
    LPITEMIDLIST listA = nullptr, listB = nullptr;
    bool same = false;
    // If either path cannot be parsed, the two are compared as text without regard to case. The
    // first list may exist even then, so both are freed after the branches; freeing null does
    // nothing.
    if (ParsedByDesktop(a, &listA) && ParsedByDesktop(b, &listB)) {
        ComPtr<IShellFolder> desktop;
        // The desktop folder reports the order of the two items in the code part of the result,
        // where 0 means equal.
        if (SUCCEEDED(::SHGetDesktopFolder(desktop.Put())))
            same = HRESULT_CODE(desktop->CompareIDs(0, listA, listB)) == 0;
    } else {
        same = EqualsNoCase(a, b);
    }
    ::CoTaskMemFree(listA);
    ::CoTaskMemFree(listB);
    return same;
}

// Sets only the location; callers that want the icon shown as well load it into default icon 1
// themselves.
void SetOriginal(AppearanceContext& ctx, const char* path, int32_t index) {
    CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, path);
    ctx.icons.originalIndex = index;
}

// Steps shared by links and .url files read on their own: what the shortcut's icon
// location says about its original and custom icons.
bool ShortcutLocation(AppearanceContext& ctx, const char* target, bool installer,
                      char (&location)[kPathCap], int index, char* custom, size_t cap) {
    // Sorts a shortcut's location into three cases: the generic Internet icon, the target's own
    // icon, or a real custom icon. Only the last one writes custom, so the caller must have
    // emptied it; true alone does not mean that there is a custom icon.
    const bool internet = (ctx.object.typeFlags & kTypeInternetShortcut) != 0;
    bool fromFileUrl = false;
    if (StartsWithNoCase(location, "file:")) {
        char path[kPathCap];
        if (FileUrlToPath(location, path, sizeof path)) {
            CopyText(location, sizeof location, path);
            fromFileUrl = true;
        } else {
            // A file URL that cannot be turned into a path is dropped and from here on treated
            // like a shortcut without a location.
            location[0] = '\0';
        }
    }
    char lower[kPathCap];
    CopyText(lower, sizeof lower, location);
    // The lower-case copy is for the searches below; location keeps its spelling because it may be
    // stored as the original.
    LowerInPlace(lower, ScanLeadBytes());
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
    // The short patterns cover several schemes at once: "tp:" is found in "http:" and "ftp:",
    // "tps:" in "https:". For such a target the generic Internet icon becomes the original, while
    // the file location goes on to be judged as a custom icon.
    if (internet && fromFileUrl && (std::strstr(target, "tp:") || std::strstr(target, "tps:"))) {
        SetOriginal(ctx, urlDll, 0);
        SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, urlDll, 0));
    }

    // Picks an original when none is known yet, in order of preference: the target if it holds
    // icons, the generic icon for web targets, then the program that opens the target's type. An
    // installer shortcut is left out, as its original comes from the installer database.
    if (!ctx.icons.originalPath[0] && !installer) {
        if (*target && HoldsIcons(target)) {
            SetOriginal(ctx, target, 0);
        } else if (internet && StartsWithNoCase(target, "http")) {
            SetOriginal(ctx, "url.dll", 0);
        } else {
            // An Internet shortcut has no file extension to go by, so the program registered for
            // web pages is used.
            const char* classExt = internet ? ".htm" : FindLastChar(target, '.', ScanLeadBytes());
            char className[kTypeNameCap];
            char exe[kPathCap];
            if (classExt &&
                QueryRegString(HKEY_CLASSES_ROOT, classExt, nullptr, className, sizeof className) &&
                *className &&
                ClassCommandExecutable("%s\\Shell\\Open\\Command", className, exe, sizeof exe) &&
                HoldsIcons(exe))
                SetOriginal(ctx, exe, 0);
        }
    }

    // An empty location is the shell's own icon of the target: no custom icon.
    if (!*location)
        return true;
    char expanded[kPathCap];
    if (std::strchr(location, '%') && ExpandText(location, expanded, sizeof expanded))
        CopyText(location, sizeof location, expanded);
    const size_t targetLength = std::strlen(target);
    // A location that merely continues the target's URL is cut back to the target and given index
    // 0. The comparison below then finds both equal, and no custom icon is reported.
    if (StartsWithNoCase(location, "http:") && targetLength &&
        !std::strncmp(location, target, targetLength)) {
        location[targetLength] = '\0';
        index = 0;
    }
    // Icon 0 of the target itself is what the shell would show anyway, so it is no custom icon.
    // Any other index into the same file is one.
    if (index == 0 && *target && SameShellItem(location, target))
        return true;
    // Path and index are joined in the form that SplitLocation takes apart again: "C:\a.dll" and 3
    // give "C:\a.dll,3".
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
    LPITEMIDLIST targetList = nullptr;
    // The shell is asked for the icon of the URL as an item of its own. The list stays null when
    // the URL is empty or cannot be parsed.
    if (*entries.url && ParsedByDesktop(entries.url, &targetList)) {
        SHFILEINFOA info = {};
        if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(targetList), 0, &info, sizeof info,
                             SHGFI_PIDL | SHGFI_ICON | SHGFI_SHELLICONSIZE))
            icon = info.hIcon;
    }
    ::CoTaskMemFree(targetList);
    if (!icon) {
        // The generic Internet icon, which is also what the default choice stores.
        char urlDll[kPathCap];
        if (ExpandText("%windir%\\system32\\url.dll", urlDll, sizeof urlDll))
            icon = LoadIconAt(ctx, urlDll, 0);
    }
    SetIcon(ctx.icons.defaultIcon[1], icon);
    if (where) {
        CopyText(where->defaultPath[1], sizeof where->defaultPath[1], entries.url);
        where->defaultIndex[1] = 0;
    }
    return ShortcutLocation(ctx, entries.url, false, entries.iconFile, entries.iconIndex, custom,
                            cap);
}

} // namespace

// Loads the shortcut through the shell's link object, works out the default icon of its target,
// then leaves the stored icon location to ShortcutLocation. The default icon goes to slot 1 and,
// if where is given, its location to entry 1 there.
bool ReadShortcutIcon(AppearanceContext& ctx, char* custom, size_t cap, ReaderLocations* where) {
    custom[0] = '\0';
    const PlatformInfo& platform = Platform();
    const bool internet = (ctx.object.typeFlags & kTypeInternetShortcut) != 0;
    CLSID linkClass;
    if (ctx.object.typeFlags & kTypeShortcut)
        linkClass = CLSID_ShellLink;
    else if (internet)
        linkClass = kInternetShortcutClass;
    else
        return false;

    ComPtr<IShellLinkA> link;
    const HRESULT created = ::CoCreateInstance(linkClass, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IShellLinkA, link.PutVoid());
    if (FAILED(created) || !link) {
        // The error code decides whether the file's own entries are read instead. This way out
        // exists for Internet shortcuts only.
        if (internet && UseUrlFileEntries(created))
            return ReadUrlFileIcon(ctx, custom, cap, where);
        return false;
    }
    ComPtr<IPersistFile> file;
    WCHAR widePath[kPathCap];
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) ||
        !::MultiByteToWideChar(CP_ACP, 0, ctx.object.objectPath, -1, widePath, kPathCap) ||
        FAILED(file->Load(widePath, STGM_READ)))
        return false;
    // No dialog may appear while the shell waits for an icon. The result is not checked, so a
    // shortcut whose target is gone is still read with what it stores.
    link->Resolve(ctx.dialog.owner, SLR_NO_UI | SLR_ANY_MATCH);

    bool installer = false;
    // The mark of an installer shortcut is a flag in the link's data block. Where the interface or
    // the flag is missing, the shortcut is handled as an ordinary one.
    if (platform.shell471) {
        ComPtr<IShellLinkDataList> data;
        DWORD flags = 0;
        if (SUCCEEDED(link->QueryInterface(IID_IShellLinkDataList, data.PutVoid())) &&
            SUCCEEDED(data->GetFlags(&flags)) && (flags & SLDF_HAS_DARWINID))
            installer = true;
    }

    // Stays empty for an installer shortcut, so ShortcutLocation makes no comparison with a target
    // for it.
    char target[kPathCap] = "";
    if (installer) {
        ctx.object.typeFlags |= kTypeInstallerShortcut;
        LoadText(kInstallerShortcutText, ctx.object.typeName, sizeof ctx.object.typeName);
        char location[kPathCap];
        int index = 0;
        // If the database lookup fails, default icon 1 and the original remain as they were, and
        // the shortcut's own location is still read below.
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
        if (SUCCEEDED(link->GetPath(raw, sizeof raw, &found, SLGP_UNCPRIORITY)))
            ExpandText(raw, target, sizeof target);
        LPITEMIDLIST targetList = nullptr;
        link->GetIDList(&targetList);
        HICON icon = nullptr;
        char defaultPath[kPathCap] = "";
        int32_t defaultIndex = 0;
        const char* dot = FindLastChar(target, '.', ScanLeadBytes());
        // Only three-letter extensions qualify: ".exe" has length 4 with its dot, and dot + 1
        // passes "exe" to the lookup.
        if (platform.isVista && *target && dot && std::strlen(dot) == 4) {
            char location[kPathCap];
            // An icon recorded for this very program comes before the system's. Its location
            // becomes the default path even if the icon then fails to load.
            if (FindHandlerRecord(dot + 1, target, location, sizeof location) && *location) {
                icon = LoadIconAt(ctx, location, 0);
                CopyText(defaultPath, sizeof defaultPath, location);
            }
            if (!icon && targetList) {
                SHFILEINFOA info = {};
                if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(targetList), 0, &info, sizeof info,
                                     SHGFI_PIDL | SHGFI_SYSICONINDEX))
                    icon = ExtraLargeSystemIcon(info.iIcon);
            }
        }
        // The common way outside Vista, and the last resort on it when neither a record nor the
        // extra-large list gave an icon.
        if (!icon && targetList) {
            SHFILEINFOA info = {};
            if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(targetList), 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_ICON | SHGFI_SHELLICONSIZE))
                icon = info.hIcon;
        }
        ::CoTaskMemFree(targetList);
        SetIcon(ctx.icons.defaultIcon[1], icon);
        // Without a recorded location the default icon is described by the target itself, at index
        // 0.
        if (!*defaultPath && *target)
            CopyText(defaultPath, sizeof defaultPath, target);
        if (where) {
            CopyText(where->defaultPath[1], sizeof where->defaultPath[1], defaultPath);
            where->defaultIndex[1] = defaultIndex;
        }
    }

    char location[kPathCap] = "";
    int index = 0;
    // No readable location is the same as an empty one: the shortcut shows its target's icon.
    if (FAILED(link->GetIconLocation(location, sizeof location, &index)))
        location[0] = '\0';
    return ShortcutLocation(ctx, target, installer, location, index, custom, cap);
}

// ---------------------------------------------------------------------------
// Windows Installer shortcuts.

namespace {

using MSIHANDLE = unsigned long;
// The installer functions are bound at run time, so this code has no fixed link to msi.dll, and a
// system without it merely lacks these lookups. The pointers are valid only while the module stays
// loaded.
struct MsiApi {
    UINT(WINAPI* GetShortcutTarget)(LPCSTR, LPSTR, LPSTR, LPSTR);
    UINT(WINAPI* GetProductInfo)(LPCSTR, LPCSTR, LPSTR, DWORD*);
    UINT(WINAPI* OpenDatabase)(LPCSTR, LPCSTR, MSIHANDLE*);
    UINT(WINAPI* DatabaseOpenView)(MSIHANDLE, LPCSTR, MSIHANDLE*);
    UINT(WINAPI* ViewExecute)(MSIHANDLE, MSIHANDLE);
    UINT(WINAPI* ViewFetch)(MSIHANDLE, MSIHANDLE*);
    UINT(WINAPI* RecordGetString)(MSIHANDLE, UINT, LPSTR, DWORD*);
    int(WINAPI* RecordGetInteger)(MSIHANDLE, UINT);
    UINT(WINAPI* ViewClose)(MSIHANDLE);
    int(WINAPI* GetComponentPath)(LPCSTR, LPCSTR, LPSTR, DWORD*);
    // Beyond the lookups: handles are closed, and query values are passed as
    // parameters, never pasted into the query text.
    UINT(WINAPI* CloseHandle)(MSIHANDLE);
    MSIHANDLE(WINAPI* CreateRecord)(UINT);
    UINT(WINAPI* RecordSetString)(MSIHANDLE, UINT, LPCSTR);
};

template <typename Fn> bool Bind(HMODULE module, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return *out != nullptr;
}

// All or nothing: the chain stops at the first name that is missing, and the table must not be
// used on false, since the later entries have not been set.
bool BindMsi(HMODULE msi, MsiApi* api) {
    return Bind(msi, "MsiGetShortcutTargetA", &api->GetShortcutTarget) &&
           Bind(msi, "MsiGetProductInfoA", &api->GetProductInfo) &&
           Bind(msi, "MsiOpenDatabaseA", &api->OpenDatabase) &&
           Bind(msi, "MsiDatabaseOpenViewA", &api->DatabaseOpenView) &&
           Bind(msi, "MsiViewExecute", &api->ViewExecute) &&
           Bind(msi, "MsiViewFetch", &api->ViewFetch) &&
           Bind(msi, "MsiRecordGetStringA", &api->RecordGetString) &&
           Bind(msi, "MsiRecordGetInteger", &api->RecordGetInteger) &&
           Bind(msi, "MsiViewClose", &api->ViewClose) &&
           Bind(msi, "MsiGetComponentPathA", &api->GetComponentPath) &&
           Bind(msi, "MsiCloseHandle", &api->CloseHandle) &&
           Bind(msi, "MsiCreateRecord", &api->CreateRecord) &&
           Bind(msi, "MsiRecordSetStringA", &api->RecordSetString);
}

// Owns one installer handle and closes it through the bound table. It keeps a reference to that
// table, so table and module must outlive it; ReadInstallerShortcutIcon declares them first for
// this reason.
class MsiHandle {
public:
    MsiHandle(const MsiApi& api) : api_(api) {}
    ~MsiHandle() {
        if (h_)
            api_.CloseHandle(h_);
    }
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    // Hands out the bare slot and does not close a handle already in it, so it is meant to be
    // filled once.
    MSIHANDLE* Put() { return &h_; }
    MSIHANDLE Get() const { return h_; }

private:
    const MsiApi& api_;
    MSIHANDLE h_ = 0;
};

// Runs a one-parameter query and fetches its first row into `row`.
bool QueryFirstRow(const MsiApi& api, MSIHANDLE db, const char* query, const char* parameter,
                   MsiHandle& row) {
    // View and parameter record are closed on each return by their owners; only the row outlives
    // the call, in the caller's object.
    MsiHandle view(api), params(api);
    if (api.DatabaseOpenView(db, query, view.Put()) != ERROR_SUCCESS)
        return false;
    *params.Put() = api.CreateRecord(1);
    // The parameter takes the place of the "?" in the query, so its text cannot change the query's
    // meaning whatever characters it holds.
    if (!params.Get() || api.RecordSetString(params.Get(), 1, parameter) != ERROR_SUCCESS ||
        api.ViewExecute(view.Get(), params.Get()) != ERROR_SUCCESS)
        return false;
    // A query without a match fails here too, since the fetch then reports that there are no more
    // items.
    const bool ok = api.ViewFetch(view.Get(), row.Put()) == ERROR_SUCCESS;
    api.ViewClose(view.Get());
    return ok;
}

} // namespace

// Follows a chain: shortcut to product and component codes, product to its cached package,
// component code to the package's own key, key to the Shortcut row with icon name and index. A
// broken link in the chain returns false with an empty location.
bool ReadInstallerShortcutIcon(AppearanceContext& ctx, char* location, size_t cap, int* index) {
    location[0] = '\0';
    *index = 0;
    ScopedModule msi(::LoadLibraryA("msi.dll"));
    MsiApi api = {};
    if (!msi || !BindMsi(msi.Get(), &api))
        return false;
    // The shortcut call takes no buffer sizes, so these must be large enough beforehand: a product
    // or component code has 38 characters and needs 39 bytes.
    char product[40] = "", feature[80] = "", component[40] = "";
    if (api.GetShortcutTarget(ctx.object.objectPath, product, feature, component) != ERROR_SUCCESS ||
        !*product || !*component)
        return false;
    char package[kPathCap];
    // Goes in as the buffer's size and comes back as the text's length, which is why it is set
    // anew before each later call.
    DWORD size = sizeof package;
    if (api.GetProductInfo(product, "LocalPackage", package, &size) != ERROR_SUCCESS ||
        size >= sizeof package)
        return false;
    // Only marks the shortcut as installed locally; the icon lookup goes on in either case.
    if (api.GetComponentPath(product, component, nullptr, nullptr) == 3 /* local */)
        ctx.object.typeFlags |= kTypeInstallerLocal;
    MsiHandle db(api);
    if (api.OpenDatabase(package, reinterpret_cast<LPCSTR>(0) /* read only */, db.Put()) !=
        ERROR_SUCCESS)
        return false;
    MsiHandle componentRow(api);
    if (!QueryFirstRow(api, db.Get(), "Select Component from Component where ComponentId = ?",
                       component, componentRow))
        return false;
    char componentKey[128];
    size = sizeof componentKey;
    if (api.RecordGetString(componentRow.Get(), 1, componentKey, &size) != ERROR_SUCCESS)
        return false;
    MsiHandle shortcutRow(api);
    // Takes the first row of the component, so if several shortcuts belong to it they share that
    // row's icon here.
    if (!QueryFirstRow(api, db.Get(), "Select Icon_,IconIndex from Shortcut where Component_ = ?",
                       componentKey, shortcutRow))
        return false;
    char icon[128];
    size = sizeof icon;
    // The icon name becomes the last part of a file path, so a name with a separator, a colon or
    // ".." is refused; it could otherwise lead out of the product's folder.
    if (api.RecordGetString(shortcutRow.Get(), 1, icon, &size) != ERROR_SUCCESS || !*icon ||
        std::strpbrk(icon, "\\/:") || std::strstr(icon, ".."))
        return false;
    const int iconIndex = api.RecordGetInteger(shortcutRow.Get(), 2);
    // A column without a value comes back as 0x80000000, which is negative as an int. Such an
    // index is passed over and stays 0, the first icon.
    if (iconIndex >= 0 && iconIndex != static_cast<int>(0x80000000))
        *index = iconIndex;
    char windows[kPathCap];
    UINT n = ::GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows)
        return false;
    // Builds, for example, "C:\Windows\Installer\{product code}\icon name". Whether the file
    // exists is not tested here; the caller finds out when it loads the icon.
    if (!FormatText(location, cap, "%s\\Installer\\%s\\%s", windows, product, icon)) {
        location[0] = '\0';
        return false;
    }
    return true;
}

} // namespace pdl
