/*
 * Lets the writers run while their changes to the registry, the shell and files outside the temp
 * folder are printed instead of made. StartDryRun fetches the real functions, then points the
 * program's import table at the Dry functions, so callers need no change. Keys that would be
 * created become made-up handles, and files that would be written get copies in a temporary
 * folder, recorded in g_seen. The Dry file functions ask g_seen before the disk, so later steps
 * see what earlier ones did. Reported changes pass through Change, which keeps the count that
 * DryRunChanges returns.
 */
#include "tools/pdltool/dry_run_win.h"
#include "common/base/text.h"

#include "config/change_journal_win.h"
#include "config/writer_support_win.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace pdltool {

namespace {

// The real functions, taken before the import table points at the stand-ins
// below (which reach the system only through these).
decltype(&::RegOpenKeyExA) RealRegOpenKeyExA = nullptr;
decltype(&::RegCreateKeyExA) RealRegCreateKeyExA = nullptr;
decltype(&::RegSetValueExA) RealRegSetValueExA = nullptr;
decltype(&::RegDeleteValueA) RealRegDeleteValueA = nullptr;
decltype(&::RegDeleteKeyA) RealRegDeleteKeyA = nullptr;
decltype(&::RegQueryValueExA) RealRegQueryValueExA = nullptr;
decltype(&::RegCloseKey) RealRegCloseKey = nullptr;
decltype(&::CreateFileA) RealCreateFileA = nullptr;
decltype(&::DeleteFileA) RealDeleteFileA = nullptr;
decltype(&::MoveFileA) RealMoveFileA = nullptr;
decltype(&::CopyFileA) RealCopyFileA = nullptr;
decltype(&::CreateDirectoryA) RealCreateDirectoryA = nullptr;
decltype(&::SetFileAttributesA) RealSetFileAttributesA = nullptr;
decltype(&::WritePrivateProfileStringA) RealWritePrivateProfileStringA = nullptr;
decltype(&::SHChangeNotify) RealSHChangeNotify = nullptr;
decltype(&::PostMessageA) RealPostMessageA = nullptr;
decltype(&::SendMessageTimeoutA) RealSendMessageTimeoutA = nullptr;
decltype(&::SystemParametersInfoA) RealSystemParametersInfoA = nullptr;
decltype(&::CoCreateInstance) RealCoCreateInstance = nullptr;
decltype(&::GetFileAttributesA) RealGetFileAttributesA = nullptr;
decltype(&::GetPrivateProfileStringA) RealGetPrivateProfileStringA = nullptr;
decltype(&::GetPrivateProfileIntA) RealGetPrivateProfileIntA = nullptr;
decltype(&::CreateProcessA) RealCreateProcessA = nullptr;
decltype(&::GetProcAddress) RealGetProcAddress = nullptr;

int g_changes = 0;
std::map<HKEY, std::string> g_keyNames;
// Keys the writers would create: handles of our own, never given to the system.
uintptr_t g_nextFakeKey = 0x7FFE0000u;
// The range ends at the next unused number, so it is empty until the first key is made up. The
// predefined roots start at 0x80000000 and lie above it.
bool IsFake(HKEY key) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(key);
    return v >= 0x7FFE0000u && v < g_nextFakeKey;
}
// Filled by StartDryRun and ending in a backslash. While it is empty, InTemp matches nothing.
char g_temp[MAX_PATH] = "";
// Where the run's files are kept meanwhile: a folder of our own under g_temp.
std::string g_shadowFolder;
// Raised before each use and never reset, so copies are named \1.tmp, \2.tmp and so on, and no
// name comes twice in a run.
int g_shadowCount = 0;

// What the run would have made, changed or removed, so that the writers' later
// reads and checks see it as they would (one road for the run and the dry run):
// a file's attributes, and its content as the run would leave it in a shadow
// copy of our own. By lower-cased path.
struct Shadow {
    DWORD attributes = INVALID_FILE_ATTRIBUTES; // INVALID: removed
    std::string copy;                           // empty: the real file's content
};
// An entry here outranks the disk; a path without one is looked up in the real file system. An
// entry owns its copy, so two entries must never name the same one.
std::map<std::string, Shadow> g_seen;
std::string Lower(const char* path) {
    return pdl::AsciiLower(path ? path : "");
}
// The pointer leads into the map. Adding other entries does not move it, but it shows later
// changes to the same entry and dies when g_seen is cleared.
const Shadow* Seen(const char* path) {
    auto it = g_seen.find(Lower(path));
    return it == g_seen.end() ? nullptr : &it->second;
}
DWORD AttributesNow(const char* path) {
    const Shadow* s = Seen(path);
    return s ? s->attributes : RealGetFileAttributesA(path);
}
// The file to read for `path`: its shadow copy, the real file, or null when the
// run would have removed it.
const char* ContentOf(const char* path) {
    const Shadow* s = Seen(path);
    if (!s)
        return path;
    if (s->attributes == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // An entry without a copy comes from a change of attributes alone, for example, so the bytes
    // are still those of the real file.
    return s->copy.empty() ? path : s->copy.c_str();
}
// Gives `path` a shadow copy holding its present content (none when `keep` is
// false or it does not exist); false when the copy can't be made.
bool MakeShadow(const char* path, bool keep) {
    const DWORD now = AttributesNow(path);
    const Shadow* seen = Seen(path);
    // Taken by value, because the entry's copy name is overwritten below while the old name is
    // still needed for the delete.
    const std::string old = seen ? seen->copy : std::string();
    // The present content is already in a copy of ours, which can be written again as it is.
    if (!old.empty() && keep)
        return true;
    char name[32];
    std::snprintf(name, sizeof name, "\\%d.tmp", ++g_shadowCount);
    const std::string copy = g_shadowFolder + name;
    // A folder has no bytes to copy, and a missing or removed file starts as an empty one.
    const bool hasContent = now != INVALID_FILE_ATTRIBUTES && !(now & FILE_ATTRIBUTE_DIRECTORY);
    bool made;
    if (keep && hasContent) {
        made = RealCopyFileA(old.empty() ? path : old.c_str(), copy.c_str(), FALSE) != FALSE;
        // CopyFile carries the attributes over. A read-only source would give a copy that can be
        // neither written nor deleted; the attributes the run should see are kept in the Shadow
        // instead.
        if (made)
            RealSetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
        HANDLE h = RealCreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        made = h != INVALID_HANDLE_VALUE;
        if (made)
            ::CloseHandle(h);
    }
    // Nothing has been recorded yet, so a failure leaves the entry and its former copy as they
    // were.
    if (!made)
        return false;
    // Reached with an old copy only when the content is not kept: a CREATE_ALWAYS on a file held
    // in \1.tmp makes an empty \2.tmp, then drops \1.tmp.
    if (!old.empty())
        RealDeleteFileA(old.c_str());
    Shadow& s = g_seen[Lower(path)];
    s.copy = copy;
    // A missing or removed file counts as existing from here on. A caller that has not really
    // created it yet must set the attributes back, as DryWritePrivateProfileStringA does.
    s.attributes = now == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_ARCHIVE : now;
    return true;
}
// Reads exactly the path it is given, with no look at g_seen, so callers pass the result of
// ContentOf or a copy's name. Null, a failed open and an empty file all give an empty string.
std::string FileBytes(const char* path) {
    std::string bytes;
    if (!path)
        return bytes;
    HANDLE h = RealCreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    ::CloseHandle(h);
    return bytes;
}
// Runs at exit. The copies go first, because RemoveDirectoryA takes away only an empty folder.
void RemoveShadows() {
    for (auto& entry : g_seen)
        if (!entry.second.copy.empty())
            RealDeleteFileA(entry.second.copy.c_str());
    g_seen.clear();
    if (!g_shadowFolder.empty())
        ::RemoveDirectoryA(g_shadowFolder.c_str());
}

// Formats are written for two strings. A message with one ends in %s%s, so that the empty second
// string prints as nothing: "would delete file %s%s" shows just the path.
void Change(const char* format, const std::string& a, const std::string& b = std::string()) {
    ++g_changes;
    std::printf(format, a.c_str(), b.c_str());
    std::printf("\n");
}

std::string KeyName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT)
        return "HKCR";
    if (key == HKEY_CURRENT_USER)
        return "HKCU";
    if (key == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (key == HKEY_USERS)
        return "HKU";
    auto it = g_keyNames.find(key);
    return it == g_keyNames.end() ? std::string("(key)") : it->second;
}
// A null or empty subkey means the root itself; otherwise HKCU and "Software" give
// "HKCU\Software".
std::string SubName(HKEY root, const char* sub) {
    std::string s = KeyName(root);
    if (sub && *sub)
        s += std::string("\\") + sub;
    return s;
}

bool InTemp(const char* path) {
    const size_t n = std::strlen(g_temp);
    return path && n && _strnicmp(path, g_temp, n) == 0;
}

std::string ValueText(DWORD type, const BYTE* data, DWORD size) {
    char buf[64];
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data) {
        // The size usually counts the closing zero, and std::string would keep it: four bytes
        // holding "abc" and a zero print as REG_SZ "abc".
        std::string s(reinterpret_cast<const char*>(data), size);
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        return std::string(type == REG_SZ ? "REG_SZ \"" : "REG_EXPAND_SZ \"") + s + "\"";
    }
    // The size is checked before four bytes are read, and memcpy does not care how the data is
    // aligned.
    if (type == REG_DWORD && data && size == 4) {
        DWORD v;
        std::memcpy(&v, data, 4);
        std::snprintf(buf, sizeof buf, "REG_DWORD %lu", static_cast<unsigned long>(v));
        return buf;
    }
    // Other types, and a DWORD of the wrong size, are shown as hex bytes: 01 and ff give
    // "REG_BINARY 01 ff". Null data leaves the bare word.
    std::string s = "REG_BINARY";
    for (DWORD i = 0; data && i < size; ++i) {
        std::snprintf(buf, sizeof buf, " %02x", data[i]);
        s += buf;
    }
    return s;
}

// The changing calls as the writers import them.
LONG WINAPI DryRegOpenKeyExA(HKEY root, LPCSTR sub, DWORD options, REGSAM sam, PHKEY out) {
    // A made-up key has nothing beneath it in the registry, and its number must not reach the
    // system.
    if (IsFake(root))
        return ERROR_FILE_NOT_FOUND;
    // Read access only, whatever was asked: nothing below this key is changed.
    const REGSAM read = (sam & ~(KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) | KEY_READ;
    const LONG rc = RealRegOpenKeyExA(root, sub, options, read, out);
    // Remembered so that a later set or delete through this handle can print the full path.
    if (rc == ERROR_SUCCESS)
        g_keyNames[*out] = SubName(root, sub);
    return rc;
}
LONG WINAPI DryRegCreateKeyExA(HKEY root, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM,
                               LPSECURITY_ATTRIBUTES, PHKEY out, LPDWORD disposition) {
    const std::string name = SubName(root, sub);
    // An existing key is opened for reading and is no change. Below a made-up key nothing can
    // exist, so that case goes straight on to the report.
    if (!IsFake(root) && RealRegOpenKeyExA(root, sub, 0, KEY_READ, out) == ERROR_SUCCESS) {
        g_keyNames[*out] = name;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    Change("would create key %s%s", name);
    *out = reinterpret_cast<HKEY>(g_nextFakeKey++);
    g_keyNames[*out] = name;
    if (disposition)
        *disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegSetValueExA(HKEY key, LPCSTR value, DWORD, DWORD type, const BYTE* data,
                              DWORD size) {
    // A null or empty value name is the key's default value. Made-up and real keys are reported
    // alike, since the key's name is all that is needed.
    Change("would set %s = %s", KeyName(key) + "\\" + (value && *value ? value : "(default)"),
           ValueText(type, data, size));
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegDeleteValueA(HKEY key, LPCSTR value) {
    // A query with null pointers asks only whether the value exists.
    if (!IsFake(key) &&
        RealRegQueryValueExA(key, value, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND; // nothing to delete: no change either
    Change("would delete value %s%s",
           KeyName(key) + "\\" + (value && *value ? value : "(default)"));
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegDeleteKeyA(HKEY root, LPCSTR sub) {
    // Opening the key shows whether there is anything to delete.
    HKEY probe;
    if (IsFake(root) || RealRegOpenKeyExA(root, sub, 0, KEY_READ, &probe) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    // The probe was opened by the real function and never entered in g_keyNames, so it is closed
    // the same way.
    RealRegCloseKey(probe);
    Change("would delete key %s%s", SubName(root, sub));
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegQueryValueExA(HKEY key, LPCSTR value, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
    // A key that is only announced holds no values, so the writer sees what a newly created key
    // would show.
    if (IsFake(key))
        return ERROR_FILE_NOT_FOUND;
    return RealRegQueryValueExA(key, value, reserved, type, data, size);
}
LONG WINAPI DryRegCloseKey(HKEY key) {
    // The system may give the same handle value to another key later, which must not inherit this
    // name.
    g_keyNames.erase(key);
    return IsFake(key) ? ERROR_SUCCESS : RealRegCloseKey(key);
}

// The writers edit ini files in their own bytes: the entry is said as it is made
// (SayIniEdit), and the file write that follows is not said again.
std::string g_iniWrite;

// A file the run would write gets its shadow copy, which the handle opens.
HANDLE WINAPI DryCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                             DWORD disposition, DWORD flags, HANDLE tmpl) {
    // The shadow folder lies under g_temp too, so the copies themselves are never shadowed.
    if (!path || InTemp(path))
        return RealCreateFileA(path, access, share, sa, disposition, flags, tmpl);
    // The disposition counts as well as the access: CREATE_ALWAYS with GENERIC_READ would still
    // empty the file.
    const bool writes = (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0 ||
                        disposition == CREATE_ALWAYS || disposition == CREATE_NEW ||
                        disposition == TRUNCATE_EXISTING;
    // Taken before MakeShadow, which makes a missing file look present; the choice of attributes
    // below needs the earlier state.
    const DWORD now = AttributesNow(path);
    const bool exists = now != INVALID_FILE_ATTRIBUTES;
    if (!writes) {
        // A reader gets the copy if there is one, else the real file, and is told "not found" for
        // a file the run has removed.
        const char* content = ContentOf(path);
        if (!content) {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return RealCreateFileA(content, access, share, sa, disposition, flags, tmpl);
    }
    // What the system would refuse, the dry run refuses the same way.
    if ((disposition == CREATE_NEW && exists) ||
        ((disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) && !exists)) {
        ::SetLastError(exists ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The copy itself is always writable, so the recorded attributes have to be checked here.
    if (exists && (now & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // These two dispositions keep the bytes that are there. The others that reach this point start
    // from an empty file.
    const bool keep = disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
    if (!MakeShadow(path, keep)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // SayIniEdit leaves the path here when it has already reported the edit that this write
    // carries out.
    if (g_iniWrite != Lower(path))
        Change("would write file %s%s", path);
    // The mark is good for one write only; the next write to the same file is reported again.
    g_iniWrite.clear();
    Shadow& shadow = g_seen[Lower(path)];
    // A file made or replaced takes its attributes from the flags, an opened or truncated one
    // keeps its own. Hidden stays hidden, while FILE_ATTRIBUTE_NORMAL is masked out and ends as
    // archive.
    if (!exists || disposition == CREATE_ALWAYS) {
        const DWORD asked = flags & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        shadow.attributes = asked ? asked : FILE_ATTRIBUTE_ARCHIVE;
    }
    // MakeShadow has already made the copy, empty where it should be, so it is simply opened.
    // CREATE_NEW would fail on it. The asked attributes stay in the Shadow and do not go on the
    // copy.
    return RealCreateFileA(shadow.copy.c_str(), access, share, sa, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL WINAPI DryDeleteFileA(LPCSTR path) {
    if (InTemp(path))
        return RealDeleteFileA(path);
    const DWORD now = AttributesNow(path);
    // A folder or a read-only file is refused as DeleteFileA refuses it, and a file already
    // removed in this run is not found.
    if (now == INVALID_FILE_ATTRIBUTES || (now & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(now == INVALID_FILE_ATTRIBUTES ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (now & FILE_ATTRIBUTE_READONLY) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Change("would delete file %s%s", path);
    // The entry stays, marked as removed. Erasing it would bring the real file back into view.
    Shadow& shadow = g_seen[Lower(path)];
    if (!shadow.copy.empty())
        RealDeleteFileA(shadow.copy.c_str());
    shadow.copy.clear();
    shadow.attributes = INVALID_FILE_ATTRIBUTES;
    return TRUE;
}
DWORD WINAPI DryGetFileAttributesA(LPCSTR path) {
    const Shadow* s = Seen(path);
    if (!s)
        return RealGetFileAttributesA(path);
    // The callers may ask GetLastError why the attributes are missing, and no system call has set
    // it here.
    if (s->attributes == INVALID_FILE_ATTRIBUTES)
        ::SetLastError(ERROR_FILE_NOT_FOUND);
    return s->attributes;
}
BOOL WINAPI DryMoveFileA(LPCSTR from, LPCSTR to) {
    const DWORD now = AttributesNow(from);
    // MoveFileA does not replace an existing target, so the new name has to be free.
    if (now == INVALID_FILE_ATTRIBUTES || AttributesNow(to) != INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(now == INVALID_FILE_ATTRIBUTES ? ERROR_FILE_NOT_FOUND
                                                      : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    Change("would rename %s to %s", from ? from : "", to ? to : "");
    // Only the records change hands. After A is renamed to B, B's entry holds A's attributes and
    // copy, and A's entry reads as removed.
    Shadow moved;
    moved.attributes = now;
    if (const Shadow* s = Seen(from))
        moved.copy = s->copy;
    else if (!(now & FILE_ATTRIBUTE_DIRECTORY) && MakeShadow(from, true))
        moved.copy = g_seen[Lower(from)].copy;
    g_seen[Lower(to)] = moved;
    // The old name must let go of the copy; otherwise a later write or delete under that name
    // would destroy the content of the new one.
    Shadow& gone = g_seen[Lower(from)];
    gone.copy.clear(); // now the new name's
    gone.attributes = INVALID_FILE_ATTRIBUTES;
    return TRUE;
}
BOOL WINAPI DryCopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    // A target in the temp folder is really written, with the source's shadow content where it has
    // some.
    if (InTemp(to))
        return RealCopyFileA(ContentOf(from) ? ContentOf(from) : from, to, failIfExists);
    // May point into the source's entry; adding the target's entry below leaves that string in
    // place.
    const char* content = ContentOf(from);
    const DWORD target = AttributesNow(to);
    // Refused are a source that is gone, an existing target when the caller forbids replacing it,
    // and a read-only target.
    if (!content || AttributesNow(from) == INVALID_FILE_ATTRIBUTES ||
        (failIfExists && target != INVALID_FILE_ATTRIBUTES) ||
        (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY))) {
        ::SetLastError(!content ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Change("would copy %s to %s", from ? from : "", to ? to : "");
    Shadow& shadow = g_seen[Lower(to)];
    char name[32];
    std::snprintf(name, sizeof name, "\\%d.tmp", ++g_shadowCount);
    const std::string copy = g_shadowFolder + name;
    // The new copy is made before the target's former one is deleted, and becomes the target's
    // content only once it exists.
    if (RealCopyFileA(content, copy.c_str(), FALSE)) {
        // CopyFile brings the source's attributes along, and a read-only copy could not be
        // rewritten or deleted.
        RealSetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!shadow.copy.empty())
            RealDeleteFileA(shadow.copy.c_str());
        shadow.copy = copy;
    }
    // The target takes the source's attributes, as CopyFileA would give them.
    shadow.attributes = AttributesNow(from);
    return TRUE;
}
BOOL WINAPI DryCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa) {
    if (InTemp(path))
        return RealCreateDirectoryA(path, sa);
    if (AttributesNow(path) != INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    Change("would create folder %s%s", path ? path : "");
    // A folder needs no copy. The entry alone makes later checks find it and a second create fail
    // with "already exists".
    g_seen[Lower(path)].attributes = FILE_ATTRIBUTE_DIRECTORY;
    return TRUE;
}
BOOL WINAPI DrySetFileAttributesA(LPCSTR path, DWORD attributes) {
    if (InTemp(path))
        return RealSetFileAttributesA(path, attributes);
    const DWORD now = AttributesNow(path);
    if (now == INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // As the system keeps them: a folder stays a folder, "normal" stands alone.
    const DWORD kinds = now & FILE_ATTRIBUTE_DIRECTORY;
    // Folder and normal bits are taken out of the request, then the folder bit is put back if the
    // path has it. Hidden on a folder gives hidden plus directory; normal on a read-only file
    // leaves 0, which becomes normal.
    DWORD kept = attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
    kept |= kinds;
    if (!kept)
        kept = FILE_ATTRIBUTE_NORMAL;
    // Setting what is already set is no change and is not reported.
    if (kept == now)
        return TRUE;
    // The message shows the value as it was asked for, before the adjustment above.
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(attributes));
    Change("would set the attributes of %s to %s", path ? path : "", text);
    g_seen[Lower(path)].attributes = kept; // the content stays where it is
    return TRUE;
}
// Called for each ini edit through the observer that StartDryRun sets. A null value means the
// entry is removed. The path is left in g_iniWrite so that DryCreateFileA does not report the
// write as well.
void SayIniEdit(const char* path, const char* section, const char* key, const char* value) {
    const std::string where = std::string(path) + " [" + (section ? section : "") + "]";
    if (value)
        Change("would write %s = %s", where + " " + key, value);
    else
        Change("would remove %s%s", where + " " + key);
    g_iniWrite = Lower(path);
}
// An ini entry is written into the file's shadow copy by the system's own
// function, so that what the run reads back (or measures) is what it would be.
BOOL WINAPI DryWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section && !key && !value)
        return TRUE; // a flush of the cache: no change of its own
    if (!file || InTemp(file))
        return RealWritePrivateProfileStringA(section, key, value, file);
    const DWORD now = AttributesNow(file);
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_READONLY)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const bool existed = now != INVALID_FILE_ATTRIBUTES;
    // The bytes as the run has them so far, kept to tell afterwards whether the call changed
    // anything.
    const std::string before = existed ? FileBytes(ContentOf(file)) : std::string();
    if (!MakeShadow(file, true))
        return FALSE;
    Shadow& shadow = g_seen[Lower(file)];
    // MakeShadow has just marked the file as present. That is taken back until it is known that an
    // entry is added, since removing something from a missing file must not create it.
    if (!existed)
        shadow.attributes = INVALID_FILE_ATTRIBUTES; // made only by a write that adds
    const BOOL done = RealWritePrivateProfileStringA(section, key, value, shadow.copy.c_str());
    // With three nulls this call flushes the ini cache; without it the bytes read next could be
    // the old ones.
    RealWritePrivateProfileStringA(nullptr, nullptr, nullptr, shadow.copy.c_str());
    const std::string after = FileBytes(shadow.copy.c_str());
    if (!existed && value)
        shadow.attributes = FILE_ATTRIBUTE_ARCHIVE;
    // Nothing is said when the call failed, when the bytes came out the same, or when something
    // was to be removed from a file that does not exist.
    if (!done || (existed && after == before) || (!existed && !value))
        return done;
    const std::string where = std::string(file) + " [" + (section ? section : "") + "]";
    // The key is tested first: a null key removes the whole section, whatever the value, and a
    // null value removes one entry.
    if (!key)
        Change("would remove section %s%s", where);
    else if (!value)
        Change("would remove %s%s", where + " " + key);
    else
        Change("would write %s = %s", where + " " + key, value);
    return done;
}
DWORD WINAPI DryGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out,
                                         DWORD cap, LPCSTR file) {
    const char* content = file ? ContentOf(file) : file;
    return RealGetPrivateProfileStringA(section, key, fallback, out, cap,
                                        content ? content : "pdltool-dry-run-removed.ini");
}
UINT WINAPI DryGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
    // The same choice of file as for strings.
    const char* content = file ? ContentOf(file) : file;
    return RealGetPrivateProfileIntA(section, key, fallback,
                                     content ? content : "pdltool-dry-run-removed.ini");
}
// A program the run would start (the panel's cache rebuild) is named instead.
BOOL WINAPI DryCreateProcessA(LPCSTR program, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                              LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA,
                              LPPROCESS_INFORMATION process) {
    // A missing program fails as it would in the run. With a null program the name is in the
    // command line, and no check is made.
    if (program && RealGetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    Change("would start %s%s", program ? program : "",
           commandLine ? std::string(" (") + commandLine + ")" : std::string());
    // Handles that are done at once: a wait on them returns.
    process->hProcess = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // Both events are manual-reset and created signaled, so repeated waits return too. They are
    // real handles, which the caller closes like those of a process.
    process->hThread = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    process->dwProcessId = process->dwThreadId = 0;
    return TRUE;
}
void WINAPI DrySHChangeNotify(LONG event, UINT, LPCVOID, LPCVOID) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(event));
    Change("would tell the shell of a change (event %s)%s", text);
}
// Nothing is posted. TRUE tells the caller that the message was queued.
BOOL WINAPI DryPostMessageA(HWND window, UINT message, WPARAM, LPARAM) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%x to window %p", message, static_cast<void*>(window));
    Change("would post message %s%s", text);
    return TRUE;
}
LRESULT WINAPI DrySendMessageTimeoutA(HWND window, UINT message, WPARAM w, LPARAM l, UINT flags,
                                      UINT timeout, PDWORD_PTR result) {
    // A message to a single window is delivered and brings back its real answer; only the
    // broadcast is held back.
    if (window != HWND_BROADCAST)
        return RealSendMessageTimeoutA(window, message, w, l, flags, timeout, result);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", message);
    Change("would broadcast message %s%s", text);
    // No window has answered, so the result is zero, while the nonzero return value says that the
    // broadcast went through.
    if (result)
        *result = 0;
    return 1;
}
BOOL WINAPI DrySystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni) {
    // Without the flags that save or announce a setting, the call is passed on, so queries still
    // get real values. With them it is taken for a change.
    if (!winIni)
        return RealSystemParametersInfoA(action, param, data, winIni);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", action);
    Change("would change system parameter %s%s", text);
    return TRUE;
}

// The shell's unnamed entries the writers bind: the folder settings call writes
// desktop.ini itself, the icon cache call rebuilds the shell's cache.
HRESULT WINAPI DryFolderSettings(LPSHFOLDERCUSTOMSETTINGS settings, LPCWSTR folder, DWORD) {
    char path[MAX_PATH] = "";
    char icon[MAX_PATH] = "";
    if (folder)
        ::WideCharToMultiByte(CP_ACP, 0, folder, -1, path, sizeof path, nullptr, nullptr);
    if (settings && settings->pszIconFile)
        ::WideCharToMultiByte(CP_ACP, 0, settings->pszIconFile, -1, icon, sizeof icon, nullptr,
                              nullptr);
    char index[16];
    std::snprintf(index, sizeof index, "%d", settings ? settings->iIconIndex : 0);
    // The icon is shown with its index, so "a.ico" and 2 print as "a.ico,2".
    Change("would write the folder settings of %s (icon %s)", path,
           icon[0] ? std::string(icon) + "," + index : std::string("none"));
    return S_OK;
}
BOOL WINAPI DryFileIconInit(BOOL) {
    Change("would rebuild the shell's icon cache%s%s", std::string());
    return TRUE;
}
FARPROC WINAPI DryGetProcAddress(HMODULE module, LPCSTR name) {
    // The name argument may carry an ordinal in place of a pointer. It is compared as a number
    // first, because reading such a value as text would crash.
    const uintptr_t ordinal = reinterpret_cast<uintptr_t>(name);
    if (ordinal == 709 || ordinal == 660) {
        char file[MAX_PATH] = "";
        ::GetModuleFileNameA(module, file, sizeof file);
        // The ordinals mean these functions only in shell32.dll, so the module's file name is
        // checked without its folder.
        const char* base = std::strrchr(file, '\\');
        if (!_stricmp(base ? base + 1 : file, "shell32.dll"))
            return ordinal == 709 ? reinterpret_cast<FARPROC>(&DryFolderSettings)
                                  : reinterpret_cast<FARPROC>(&DryFileIconInit);
    }
    // Other lookups get the system's own function. PatchImports depends on this once the slot of
    // GetProcAddress itself has been replaced.
    return RealGetProcAddress(module, name);
}

// Shortcuts are saved through the shell's link object: its Save is the change.
using SaveFn = HRESULT(STDMETHODCALLTYPE*)(IPersistFile*, LPCOLESTR, BOOL);
// Takes the place of IPersistFile::Save, so its parameters and calling convention must match that
// method exactly.
HRESULT STDMETHODCALLTYPE DrySave(IPersistFile*, LPCOLESTR path, BOOL) {
    char text[MAX_PATH] = "";
    if (path)
        ::WideCharToMultiByte(CP_ACP, 0, path, -1, text, sizeof text, nullptr, nullptr);
    Change("would save shortcut %s%s", text);
    return S_OK;
}
HRESULT WINAPI DryCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                   LPVOID* out) {
    // The object is a real one, and the writer can fill it in as usual. Only its Save is
    // exchanged.
    const HRESULT hr = RealCoCreateInstance(clsid, outer, context, iid, out);
    if (FAILED(hr) || !*out)
        return hr;
    IUnknown* unknown = static_cast<IUnknown*>(*out);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(unknown->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        file) {
        // IUnknown (3), GetClassID, IsDirty, Load, then Save.
        void** vtable = *reinterpret_cast<void***>(file);
        DWORD old;
        // Slots count from 0, which puts Save at 6. The table is shared by the objects of a class,
        // so a second shortcut finds it exchanged already. Its memory is normally read-only and is
        // opened just for this write.
        if (vtable[6] != reinterpret_cast<void*>(&DrySave) &&
            ::VirtualProtect(&vtable[6], sizeof(void*), PAGE_READWRITE, &old)) {
            vtable[6] = reinterpret_cast<void*>(&DrySave);
            ::VirtualProtect(&vtable[6], sizeof(void*), old, &old);
        }
        // Gives back the reference that QueryInterface added. The exchanged slot stays, since it
        // belongs to the table and not to this pointer.
        file->Release();
    }
    return hr;
}

// One function to redirect: where it is imported from, what is called instead, and the Real
// variable that receives its true address.
struct Hook {
    const char* dll;
    const char* name;
    void* replacement;
    void** real;
};

// Walks the import table of the program file and overwrites the slots that hold a hooked
// function's address. Other modules have tables of their own and keep calling the system, so only
// calls made from the program itself are redirected.
bool PatchImports(const Hook* hooks, size_t count) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return false;
    size_t patched = 0;
    // The list of imported DLLs ends with an entry whose Name is zero, and each DLL's list of
    // slots ends with a zero slot.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
         ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        HMODULE module = ::GetModuleHandleA(dll);
        if (!module)
            continue;
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
             thunk->u1.Function; ++thunk) {
            for (size_t h = 0; h < count; ++h) {
                if (_stricmp(dll, hooks[h].dll) != 0)
                    continue;
                // Slots are matched by address and not by name, so the table's name entries are
                // not needed. After GetProcAddress has been redirected this very call goes through
                // DryGetProcAddress, which needs RealGetProcAddress to be set.
                FARPROC real = ::GetProcAddress(module, hooks[h].name);
                if (!real ||
                    reinterpret_cast<void*>(thunk->u1.Function) != reinterpret_cast<void*>(real))
                    continue;
                DWORD old;
                // The import table may lie in read-only memory, so the slot is made writable for
                // the one store and then gets its former protection back.
                if (!::VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function,
                                      PAGE_READWRITE, &old))
                    return false;
                thunk->u1.Function = reinterpret_cast<uintptr_t>(hooks[h].replacement);
                ::VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
                ++patched;
            }
        }
    }
    // A function the program does not import has no slot to patch. That is no failure as long as
    // some hook found one.
    return patched > 0;
}

} // namespace

// Must succeed before the first writer runs. On false the caller must not go on, since writers
// could then reach the real system.
bool StartDryRun() {
    ::GetTempPathA(sizeof g_temp, g_temp);
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%spdltool-dry-run-%lu", g_temp,
                  static_cast<unsigned long>(::GetCurrentProcessId()));
    // The process id keeps runs apart. A folder left by an earlier process with the same id is
    // used again, and copies in it are overwritten.
    if (!::CreateDirectoryA(folder, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    g_shadowFolder = folder;
    std::atexit(RemoveShadows);
    // Nothing really changes, so there is nothing to record or give back.
    pdl::config::PauseChangeJournal(true);
    // Ini edits made in the file's own bytes pass no ini function of Windows, so they are reported
    // through this observer.
    pdl::config::SetIniEditObserver(SayIniEdit);
    static const Hook hooks[] = {
        {"advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&DryRegOpenKeyExA),
         reinterpret_cast<void**>(&RealRegOpenKeyExA)},
        {"advapi32.dll", "RegCreateKeyExA", reinterpret_cast<void*>(&DryRegCreateKeyExA),
         reinterpret_cast<void**>(&RealRegCreateKeyExA)},
        {"advapi32.dll", "RegSetValueExA", reinterpret_cast<void*>(&DryRegSetValueExA),
         reinterpret_cast<void**>(&RealRegSetValueExA)},
        {"advapi32.dll", "RegDeleteValueA", reinterpret_cast<void*>(&DryRegDeleteValueA),
         reinterpret_cast<void**>(&RealRegDeleteValueA)},
        {"advapi32.dll", "RegDeleteKeyA", reinterpret_cast<void*>(&DryRegDeleteKeyA),
         reinterpret_cast<void**>(&RealRegDeleteKeyA)},
        {"advapi32.dll", "RegQueryValueExA", reinterpret_cast<void*>(&DryRegQueryValueExA),
         reinterpret_cast<void**>(&RealRegQueryValueExA)},
        {"advapi32.dll", "RegCloseKey", reinterpret_cast<void*>(&DryRegCloseKey),
         reinterpret_cast<void**>(&RealRegCloseKey)},
        {"kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&DryCreateFileA),
         reinterpret_cast<void**>(&RealCreateFileA)},
        {"kernel32.dll", "GetFileAttributesA", reinterpret_cast<void*>(&DryGetFileAttributesA),
         reinterpret_cast<void**>(&RealGetFileAttributesA)},
        {"kernel32.dll", "DeleteFileA", reinterpret_cast<void*>(&DryDeleteFileA),
         reinterpret_cast<void**>(&RealDeleteFileA)},
        {"kernel32.dll", "MoveFileA", reinterpret_cast<void*>(&DryMoveFileA),
         reinterpret_cast<void**>(&RealMoveFileA)},
        {"kernel32.dll", "CopyFileA", reinterpret_cast<void*>(&DryCopyFileA),
         reinterpret_cast<void**>(&RealCopyFileA)},
        {"kernel32.dll", "CreateDirectoryA", reinterpret_cast<void*>(&DryCreateDirectoryA),
         reinterpret_cast<void**>(&RealCreateDirectoryA)},
        {"kernel32.dll", "SetFileAttributesA", reinterpret_cast<void*>(&DrySetFileAttributesA),
         reinterpret_cast<void**>(&RealSetFileAttributesA)},
        {"kernel32.dll", "WritePrivateProfileStringA",
         reinterpret_cast<void*>(&DryWritePrivateProfileStringA),
         reinterpret_cast<void**>(&RealWritePrivateProfileStringA)},
        {"shell32.dll", "SHChangeNotify", reinterpret_cast<void*>(&DrySHChangeNotify),
         reinterpret_cast<void**>(&RealSHChangeNotify)},
        {"user32.dll", "PostMessageA", reinterpret_cast<void*>(&DryPostMessageA),
         reinterpret_cast<void**>(&RealPostMessageA)},
        {"user32.dll", "SendMessageTimeoutA", reinterpret_cast<void*>(&DrySendMessageTimeoutA),
         reinterpret_cast<void**>(&RealSendMessageTimeoutA)},
        {"user32.dll", "SystemParametersInfoA", reinterpret_cast<void*>(&DrySystemParametersInfoA),
         reinterpret_cast<void**>(&RealSystemParametersInfoA)},
        {"ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(&DryCoCreateInstance),
         reinterpret_cast<void**>(&RealCoCreateInstance)},
        {"kernel32.dll", "GetPrivateProfileStringA",
         reinterpret_cast<void*>(&DryGetPrivateProfileStringA),
         reinterpret_cast<void**>(&RealGetPrivateProfileStringA)},
        {"kernel32.dll", "GetPrivateProfileIntA",
         reinterpret_cast<void*>(&DryGetPrivateProfileIntA),
         reinterpret_cast<void**>(&RealGetPrivateProfileIntA)},
        {"kernel32.dll", "CreateProcessA", reinterpret_cast<void*>(&DryCreateProcessA),
         reinterpret_cast<void**>(&RealCreateProcessA)},
        {"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&DryGetProcAddress),
         reinterpret_cast<void**>(&RealGetProcAddress)},
    };
    const size_t count = sizeof hooks / sizeof hooks[0];
    for (size_t i = 0; i < count; ++i) {
        // The DLL is looked up, not loaded. One that is not in the process, or lacks the function,
        // stops the start before anything has been redirected.
        HMODULE module = ::GetModuleHandleA(hooks[i].dll);
        *hooks[i].real =
            module ? reinterpret_cast<void*>(::GetProcAddress(module, hooks[i].name)) : nullptr;
        if (!*hooks[i].real)
            return false;
    }
    return PatchImports(hooks, count);
}

// The number of changes printed so far; zero means that the run would have changed nothing it
// reports.
int DryRunChanges() {
    return g_changes;
}

} // namespace pdltool
