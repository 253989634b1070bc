/*
 * Hands out numbered file names for private icon copies, has the imaging code write them, and
 * later recognises and deletes them. Installing reads the source icon, reserves a name, writes the
 * file and then reports its path. The counters live in an ini file in the store folder, even for
 * copies placed in a customised folder. Deletion passes through the ownership test, which needs
 * both a matching name and a matching folder.
 */
#include "config/icon_store_win.h"

#include <shlobj.h>

#include <cstring>

#include "common/base/text.h"
#include "config/copy_numbering.h"
#include "config/icon_location.h"
#include "config/writer_support_win.h"
#include "imaging/icon_engine_win.h"
#include "common/record/platform.h"

namespace pdl::config {

namespace {

constexpr char kStoreSubfolder[] = "\\Pictora Deskline\\Installed System Icons";
constexpr char kIniName[] = "pctdline.ini";

// Ties a file name prefix to the ini entry that holds its counter. Despite the key names, the
// stored value is the next number to try, not the last one used.
struct Counter {
    const char* prefix;
    const char* section;
    const char* key;
};
constexpr Counter kSystemCounter = {kSystemCopyPrefix, "sysicon", "LastSystemSuffix"};
constexpr Counter kFolderCounter = {kFolderCopyPrefix, "desktop", "LastFolderSuffix"};
constexpr Counter kMachineCounter = {kMachineCopyPrefix, "machicon", "LastMachineSuffix"};

bool StoreFolderFor(int csidl, char* out, size_t cap) {
    char base[MAX_PATH];
    if (!ShellFolderPath(csidl, base, sizeof base))
        return false;
    return FormatText(out, cap, "%s%s", base, kStoreSubfolder);
}

struct NumberProbe {
    const char* directory;
    const char* prefix;
};

// Taken when any "<prefix><n>.*" exists, whatever its extension.
bool NumberTaken(int n, void* context) {
    auto* probe = static_cast<NumberProbe*>(context);
    // The wildcard extension makes "sysicon7.ani" block number 7 just as "sysicon7.ico" does.
    char pattern[MAX_PATH + 32];
    if (!FormatText(pattern, sizeof pattern, "%s\\%s%d.*", probe->directory, probe->prefix, n))
        return true; // a name that does not fit is as good as taken
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(h);
    return true;
}

// Makes sure the store folder exists; `created` tells whether it had to be made.
bool EnsureFolder(const char* folder, bool* created) {
    *created = false;
    const DWORD attrs = ::GetFileAttributesA(folder);
    // Something already at this path is acceptable only if it is a directory; a plain file of that
    // name makes the reservation fail.
    if (attrs != INVALID_FILE_ATTRIBUTES)
        return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!CreateFolderTree(folder))
        return false;
    *created = true;
    return true;
}

// Finds a free number for the counter's prefix in directory, while the counter itself is read from
// and written to the ini in storeFolder. The two folders differ in folder mode. No file is created
// under the reserved name; the caller has to write it.
bool Reserve(const char* storeFolder, const char* directory, const Counter& counter, char* out,
             size_t cap) {
    out[0] = '\0';
    bool storeIsNew = false;
    if (!EnsureFolder(storeFolder, &storeIsNew))
        return false;
    char ini[MAX_PATH];
    if (!StoreIniPath(storeFolder, ini, sizeof ini))
        return false;
    const int start =
        static_cast<int>(::GetPrivateProfileIntA(counter.section, counter.key, 0, ini));
    NumberProbe probe{directory, counter.prefix};
    const int n = FindFreeCopyNumber(start, storeIsNew, NumberTaken, &probe);
    if (n < 0)
        return false;
    // The name is built before the counter is written, so a path that does not fit uses up no
    // number.
    if (!FormatText(out, cap, "%s\\%s%d.ico", directory, counter.prefix, n)) {
        out[0] = '\0';
        return false;
    }
    char next[16];
    // If number 7 was free, out ends in "7.ico" and 8 is stored as the next starting point.
    FormatText(next, sizeof next, "%d", n + 1);
    // A counter that cannot be written only costs a search from the old value next time.
    ::WritePrivateProfileStringA(counter.section, counter.key, next, ini);
    return true;
}

} // namespace

bool UserStoreFolder(char* out, size_t cap) {
    return StoreFolderFor(CSIDL_LOCAL_APPDATA, out, cap);
}

bool MachineStoreFolder(char* out, size_t cap) {
    return StoreFolderFor(CSIDL_COMMON_APPDATA, out, cap);
}

bool StoreIniPath(const char* storeFolder, char* out, size_t cap) {
    return FormatText(out, cap, "%s\\%s", storeFolder, kIniName);
}

bool ReserveCopyName(CopyMode mode, const char* folder, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    char store[MAX_PATH];
    if (!UserStoreFolder(store, sizeof store))
        return false;
    if (mode == CopyMode::Folder) {
        if (!folder || !*folder)
            return false;
        // The search for a free number runs in the customised folder, but its counter stays in the
        // per-user store, so no ini of ours is left in the folder.
        return Reserve(store, folder, kFolderCounter, out, cap);
    }
    return Reserve(store, store, kSystemCounter, out, cap);
}

bool ReserveMachineCopyName(char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    char store[MAX_PATH];
    if (!MachineStoreFolder(store, sizeof store))
        return false;
    return Reserve(store, store, kMachineCounter, out, cap);
}

bool InstallIconCopy(AppearanceContext& ctx, CopyMode mode, const char* source, int index,
                     char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!source || !*source)
        return false;
    // The icon is read before a copy number is taken: a refused container leaves
    // the counters as they were.
    ctx.icons.animated[0] = 0;
    imaging::IconFile block;
    bool animated = false;
    if (!imaging::ReadIconForCopy(ctx, source, index, block, &animated))
        return false;
    char name[MAX_PATH];
    if (!ReserveCopyName(mode, ctx.object.objectPath, name, sizeof name))
        return false;
    if (!imaging::WriteIconCopy(ctx, block, animated, name, mode == CopyMode::Folder))
        return false;
    // The path is reported only after the write succeeded, so out is still empty when reading,
    // reserving or writing fails.
    if (!CopyText(out, cap, name)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

namespace {

// The full form of a path (environment references expanded, "." and ".." gone).
bool FullPath(const char* path, char* out, size_t cap) {
    char expanded[MAX_PATH];
    const DWORD n = ::ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
    // The count returned here includes the terminator, so a result equal to the buffer size still
    // fits; a larger one means the text was too long.
    if (n == 0 || n > sizeof expanded)
        return false;
    char* name = nullptr;
    const DWORD m = ::GetFullPathNameA(expanded, static_cast<DWORD>(cap), out, &name);
    // On success this call returns the length without the terminator, and for a short buffer the
    // size it needs, so m has to be strictly below cap.
    return m != 0 && m < cap;
}

// Whether `folder` (any form) names the folder `directory` (full form, no trailing "\").
bool SameFolder(const char* folder, const char* directory) {
    char full[MAX_PATH];
    // A null or empty folder matches nothing, which lets callers pass a null ownFolder.
    if (!folder || !*folder || !FullPath(folder, full, sizeof full))
        return false;
    size_t n = std::strlen(full);
    while (n > 3 && full[n - 1] == '\\')
        full[--n] = '\0';
    return EqualsNoCase(full, directory);
}

constexpr const char* kCopyPrefixes[] = {kSystemCopyPrefix, kMachineCopyPrefix, kFolderCopyPrefix,
                                         kOldFolderCopyPrefix, kOldDriveCopyPrefix};

} // namespace

bool IsOwnCopy(const char* path, const char* ownFolder) {
    if (!path || !*path)
        return false;
    char full[MAX_PATH];
    if (!FullPath(path, full, sizeof full))
        return false;
    const LeadBytePredicate lead = LeadBytes();
    bool named = false;
    // The name is tested on the full path, after environment references and ".." are resolved, so
    // the folder compared below is the one the file really lies in.
    for (const char* prefix : kCopyPrefixes)
        named = named || IsPrivateCopy(full, prefix, lead);
    if (!named)
        return false;
    char* name = const_cast<char*>(FileNamePart(full, lead));
    // Without a separator FileNamePart returns full itself, and name[-1] would then lie before the
    // buffer; the first test has to come first.
    if (name == full || name[-1] != '\\')
        return false;
    name[-1] = '\0'; // full is now the copy's folder
    char store[MAX_PATH];
    // The folder must match exactly: a copy in a subfolder of a store is not ours. The buffer
    // store is refilled for the machine folder once the per-user comparison has failed.
    return (UserStoreFolder(store, sizeof store) && SameFolder(store, full)) ||
           (MachineStoreFolder(store, sizeof store) && SameFolder(store, full)) ||
           SameFolder(ownFolder, full);
}

bool NamesOwnCopy(const char* location) {
    char path[MAX_PATH + 16];
    if (!CopyText(path, sizeof path, location))
        return false;
    // The whole text is tried as a path first, so a comma in a folder name does no harm:
    // "C:\a,b\sysicon7.ico" is not cut. With an index, as in "sysicon7.ico,0", the comma in the
    // extension fails this test, and the part before the last comma is tried next.
    if (IsOwnCopy(path, nullptr))
        return true;
    char* comma = const_cast<char*>(FindLastChar(path, ',', LeadBytes()));
    if (!comma)
        return false;
    *comma = '\0';
    return IsOwnCopy(path, nullptr);
}

void DiscardIconCopy(const char* path, const char* ownFolder) {
    static_cast<void>(DeleteIconCopy(path, ownFolder)); // a stray file in the store at worst
}

bool DeleteIconCopy(const char* path, const char* ownFolder) {
    if (!path || !*path)
        return true;
    // Ownership is settled before any attribute is changed or file removed.
    if (!IsOwnCopy(path, ownFolder))
        return false;
    // IsOwnCopy expands into a buffer of its own, and the file functions below do not expand
    // environment references, so it is done again here.
    char expanded[MAX_PATH];
    const DWORD n = ::ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
    if (n == 0 || n > sizeof expanded)
        return false;
    if (::GetFileAttributesA(expanded) == INVALID_FILE_ATTRIBUTES)
        return true;
    ::SetFileAttributesA(expanded, FILE_ATTRIBUTE_NORMAL);
    // DeleteFileA refuses read-only files, which is why the attributes are reset first.
    return ::DeleteFileA(expanded) != 0;
}

} // namespace pdl::config
