/*
 * Finds where a program's icon is and makes icon images from such a place. FindCustomIcon reads a
 * record of the current user from the registry, StockIconLocation names a system DLL and a
 * position in it, and ExtractIcons turns a file and a position into icon handles, with the stock
 * icon for files that don't load as a module. The manifest and icon lookups share one enumeration
 * helper, which finds a resource by position and keeps its name in a ResourceSearch for the load
 * that follows. Modules are loaded as data files, so none of their code runs.
 */
#include "iconhandler/icon_sources_win.h"

#include <cstring>

#include "common/base/scoped_win.h"
#include "config/handler_record.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "iconhandler/handler_rules.h"

namespace pdl::iconhandler {

namespace {

// A resource name as found by enumeration: an id, or a text copied into the search.
struct ResourceSearch {
    // Zero-based position to take; the field below counts the resources seen so far.
    int wanted = 0;
    int position = 0;
    bool found = false;
    bool isText = false;
    WORD id = 0;
    char name[kPathChars] = {};

    // For a text name this points into the struct itself, so the search must live as long as the
    // result is used.
    LPCSTR Name() const { return isText ? name : MAKEINTRESOURCEA(id); }
};

// Called once per resource; returning FALSE ends the enumeration.
BOOL CALLBACK TakeResourceAtPosition(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    auto* search = reinterpret_cast<ResourceSearch*>(param);
    // The count moves on after the comparison: with wanted at 2, the calls compare 0, 1 and 2, and
    // the third resource is taken.
    if (search->position++ != search->wanted)
        return TRUE;
    if (IS_INTRESOURCE(name)) {
        // An id travels in the low word of the pointer value and must not be read as an address. A
        // text name is valid only during the callback, hence the copy below.
        search->id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    } else {
        // A name too long for the buffer cannot be looked up again.
        if (!CopyText(search->name, sizeof search->name, name))
            return FALSE;
        search->isText = true;
    }
    search->found = true;
    return FALSE;
}

// Needs a fresh ResourceSearch: position and found are not reset here.
bool FindResourceAt(HMODULE module, LPCSTR type, int position, ResourceSearch* search) {
    search->wanted = position;
    if (position < 0)
        return false;
    ::EnumResourceNamesA(module, type, TakeResourceAtPosition, reinterpret_cast<LONG_PTR>(search));
    // The return value of EnumResourceNames is no guide, as it also reports FALSE when the
    // callback stops it, which is what happens on a hit.
    return search->found;
}

bool SystemFile(const char* name, char* out, size_t cap) {
    char folder[kPathChars];
    const UINT n = ::GetSystemDirectoryA(folder, sizeof folder);
    // When the buffer is too small, GetSystemDirectory returns the size it needs, so a result of
    // sizeof folder or more means the folder was not written.
    if (n == 0 || n >= sizeof folder)
        return false;
    return FormatText(out, cap, "%s\\%s", folder, name);
}

// The token is one of a split pair (UAC): full (2) or limited (3).
bool SplitToken() {
    ScopedHandle token;
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
        return false;
    token.Reset(raw);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    // Windows before Vista does not know this token class; the query fails there and counts as no
    // split pair.
    if (!::GetTokenInformation(token.Get(), TokenElevationType, &type, sizeof type, &size))
        return false;
    return type == TokenElevationTypeFull || type == TokenElevationTypeLimited;
}

HICON LoadIconImage(HMODULE module, LPCSTR name, unsigned size, UINT flags) {
    return static_cast<HICON>(::LoadImageA(module, name, IMAGE_ICON, static_cast<int>(size),
                                           static_cast<int>(size), flags));
}

// Makes the asked icons; both or neither.
bool LoadPair(HMODULE module, LPCSTR name, UINT flags, HICON* large, HICON* small,
              unsigned largeSize, unsigned smallSize) {
    // Both icons stay with their owners until the last one is made, so a failed small icon also
    // destroys the large one and the caller's outputs stay untouched.
    ScopedIcon big, little;
    if (large) {
        big.Reset(LoadIconImage(module, name, largeSize, flags));
        if (!big)
            return false;
    }
    if (small) {
        little.Reset(LoadIconImage(module, name, smallSize, flags));
        if (!little)
            return false;
    }
    // From here the caller owns the icons and has to destroy them.
    if (large)
        *large = big.Release();
    if (small)
        *small = little.Release();
    return true;
}

} // namespace

bool FindCustomIcon(const char* path, char* out, size_t cap, LeadBytePredicate isLead) {
    if (!out || cap == 0)
        return false;
    // Emptied first, so the early returns below leave no old text in the buffer.
    out[0] = '\0';
    char extension[kExtensionChars];
    char valueName[config::kHandlerValueNameChars + 1];
    if (!CustomRecordName(path, extension, sizeof extension, valueName, sizeof valueName, isLead))
        return false;
    char subkey[32];
    char key[kPathChars];
    if (!FormatText(subkey, sizeof subkey, settings::kHandlerExtensionKeyFormat, extension) ||
        !settings::ProductPath(subkey, key, sizeof key))
        return false;
    // A longer value does not fit and is not a record.
    unsigned char data[config::kHandlerRecordSize];
    DWORD size = 0;
    if (settings::ReadBinary(HKEY_CURRENT_USER, key, valueName, data, sizeof data, &size) !=
        ERROR_SUCCESS)
        return false;
    config::HandlerRecord record;
    if (!config::DecodeHandlerRecord(data, size, &record))
        return false;
    const char* icon = CustomIconOf(record, path);
    return icon && CopyText(out, cap, icon);
}

bool ImageresPresent() {
    char path[kPathChars];
    return SystemFile("imageres.dll", path, sizeof path) &&
           ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool StockIconLocation(bool imageres, char* out, size_t cap, int* index) {
    // The system folder, not "%windir%\system32": the Windows 9x family keeps
    // shell32.dll in "system".
    if (!SystemFile(imageres ? "imageres.dll" : "shell32.dll", out, cap))
        return false;
    // Zero-based positions among the icon groups, not resource ids; FindResourceAt counts the same
    // way.
    if (index)
        *index = imageres ? 10 : 2;
    return true;
}

bool ShieldsDown() {
    // Only the first character decides, and a failed read counts as shields not being down.
    char text[16];
    return settings::ReadProductString(settings::kHandlerDataKey, settings::kShieldsDownValue, text,
                                       sizeof text) == ERROR_SUCCESS &&
           text[0] == '1';
}

UINT ManifestShieldFlags(const char* path) {
    ScopedModule module(::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module)
        return 0;
    const bool split = SplitToken();
    ResourceSearch search;
    // Position 0 takes the first manifest whatever its id is.
    if (!FindResourceAt(module.Get(), RT_MANIFEST, 0, &search))
        return 0;
    HRSRC resource = ::FindResourceA(module.Get(), search.Name(), RT_MANIFEST);
    if (!resource)
        return 0;
    const DWORD size = ::SizeofResource(module.Get(), resource);
    if (size < kManifestMinBytes || size > kManifestMaxBytes)
        return 0;
    HGLOBAL loaded = ::LoadResource(module.Get(), resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return 0;
    // The size check above keeps the copy inside the array. The extra byte stays zero, so even a
    // manifest of 8192 bytes is followed by a terminator.
    unsigned char text[kManifestMaxBytes + 1] = {};
    std::memcpy(text, bytes, size);
    return ShieldFlagsFromManifest(text, size, split);
}

bool ExtractIcons(const char* file, int index, bool imageres, HICON* large, HICON* small,
                  unsigned largeSize, unsigned smallSize) {
    if (large)
        *large = nullptr;
    if (small)
        *small = nullptr;
    unsigned char head[22];
    {
        // The block closes this handle before the file is opened again below as an icon file or a
        // module.
        ScopedHandle handle(::CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only files on disk: a pipe or a device could keep the shell waiting.
        if (!handle || ::GetFileType(handle.Get()) != FILE_TYPE_DISK)
            return false;
        DWORD got = 0;
        // A file shorter than the head buffer is refused, even if it begins like an icon file.
        if (!::ReadFile(handle.Get(), head, sizeof head, &got, nullptr) || got < sizeof head)
            return false;
    }
    // With a null module and LR_LOADFROMFILE, LoadImage takes the name as a file path and picks
    // the image by size, so index plays no part.
    if (IsIconFileHeader(head, sizeof head))
        return LoadPair(nullptr, file, LR_LOADFROMFILE, large, small, largeSize, smallSize);

    ScopedModule module(::LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) {
        char stock[kPathChars];
        // Replaces the caller's index along with the file: index 5 of a text file becomes 10 in
        // imageres.dll or 2 in shell32.dll.
        if (!StockIconLocation(imageres, stock, sizeof stock, &index))
            return false;
        module.Reset(::LoadLibraryExA(stock, nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!module)
            return false;
    }
    ResourceSearch search;
    if (!FindResourceAt(module.Get(), RT_GROUP_ICON, index, &search))
        return false;
    // The images are loaded without LR_SHARED, so they are separate copies and stay valid after
    // the module is released on return.
    return LoadPair(module.Get(), search.Name(), LR_DEFAULTCOLOR, large, small, largeSize,
                    smallSize);
}

} // namespace pdl::iconhandler
