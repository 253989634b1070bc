/*
 * Lets the icon writers run as they are while their changes are printed instead of made.
 * StartDryRun finds the real system functions, keeps them in the Real pointers and points the
 * program's import table at the Dry functions. A writer's call then lands in a Dry function, which
 * passes it on (reads, files in the temp folder) or prints a line through Change and reports
 * success. Shared state keeps the story consistent: g_seen answers later file checks, and fake
 * handles stand for keys that were not created. The redirection is not taken back; it lasts until
 * the program ends.
 */
#include "tools/pdltool/dry_run_win.h"

#include "config/change_journal_win.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace pdltool {

namespace {

// The real functions, taken before the import table points at the stand-ins
// below (which reach the system only through these).
decltype(&::RegOpenKeyExA) RealRegOpenKeyExA = nullptr;
// These pointers are null until StartDryRun fills them. The Dry functions are reached through the
// patched import table only, and it is patched after the last pointer is set.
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

// One for each line printed by Change, over the whole run.
int g_changes = 0;
std::map<HKEY, std::string> g_keyNames;
// Keys the writers would create: handles of our own, never given to the system.
uintptr_t g_nextFakeKey = 0x7FFE0000u;
// True for the handles given out so far, open or closed. After two of them, 0x7FFE0000 and
// 0x7FFE0001 are fake and 0x7FFE0002 is not. Numbers are not used twice.
bool IsFake(HKEY key) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(key);
    return v >= 0x7FFE0000u && v < g_nextFakeKey;
}
// Filled by StartDryRun. While it is empty, no path counts as temporary.
char g_temp[MAX_PATH] = "";
// What the run would have made or removed, so that the writers' later checks
// see it as they would: folder and file attributes by lower-cased path.
std::map<std::string, DWORD> g_seen;
// Makes the keys of g_seen, so storing and looking up must both use it. Only A to Z are folded,
// and a null path becomes the empty string. Two spellings of one file, such as a relative and a
// full path, stay two keys.
std::string Lower(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Both texts are handed to printf every time, so a format for one text ends in a second %s, which
// prints nothing.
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
// HKCU and "Software" give "HKCU\Software". A null or empty subkey means the root itself, so no
// backslash is added.
std::string SubName(HKEY root, const char* sub) {
    std::string s = KeyName(root);
    if (sub && *sub)
        s += std::string("\\") + sub;
    return s;
}

// The length test matters: with an empty g_temp the comparison of 0 characters would match each
// path, and real files would be changed. GetTempPathA ends its result with a backslash, so a
// folder whose name merely begins like the temp folder's doesn't match.
bool InTemp(const char* path) {
    const size_t n = std::strlen(g_temp);
    return path && n && _strnicmp(path, g_temp, n) == 0;
}

std::string ValueText(DWORD type, const BYTE* data, DWORD size) {
    char buf[64];
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data) {
        // The size of a string value normally counts its closing null, which is cut off again
        // here: "ab" with size 3 prints as REG_SZ "ab".
        std::string s(reinterpret_cast<const char*>(data), size);
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        return std::string(type == REG_SZ ? "REG_SZ \"" : "REG_EXPAND_SZ \"") + s + "\"";
    }
    if (type == REG_DWORD && data && size == 4) {
        DWORD v;
        // Copied byte by byte, as data need not be aligned for a DWORD.
        std::memcpy(&v, data, 4);
        std::snprintf(buf, sizeof buf, "REG_DWORD %lu", static_cast<unsigned long>(v));
        return buf;
    }
    // Takes what is left: other types, and a REG_DWORD whose size is not 4. The bytes 1 and 255
    // print as "REG_BINARY 01 ff"; without data only the word is printed.
    std::string s = "REG_BINARY";
    for (DWORD i = 0; data && i < size; ++i) {
        std::snprintf(buf, sizeof buf, " %02x", data[i]);
        s += buf;
    }
    return s;
}

// The changing calls as the writers import them.
LONG WINAPI DryRegOpenKeyExA(HKEY root, LPCSTR sub, DWORD options, REGSAM sam, PHKEY out) {
    // A fake handle means nothing to the system and must not be passed on. A key that was only
    // announced has nothing below it to open.
    if (IsFake(root))
        return ERROR_FILE_NOT_FOUND;
    // Read access only, whatever was asked: nothing below this key is changed.
    const REGSAM read = (sam & ~(KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) | KEY_READ;
    const LONG rc = RealRegOpenKeyExA(root, sub, options, read, out);
    if (rc == ERROR_SUCCESS)
        g_keyNames[*out] = SubName(root, sub);
    return rc;
}
LONG WINAPI DryRegCreateKeyExA(HKEY root, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM,
                               LPSECURITY_ATTRIBUTES, PHKEY out, LPDWORD disposition) {
    const std::string name = SubName(root, sub);
    // A key that exists is no change: it is opened for reading, reported as already there, and no
    // line is printed. The fake test comes first so that the system never gets a fake root.
    if (!IsFake(root) && RealRegOpenKeyExA(root, sub, 0, KEY_READ, out) == ERROR_SUCCESS) {
        g_keyNames[*out] = name;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    // From here the key is only pretended. The writer gets a fake handle with a name, so that the
    // values it sets next print with their full path.
    Change("would create key %s%s", name);
    *out = reinterpret_cast<HKEY>(g_nextFakeKey++);
    g_keyNames[*out] = name;
    if (disposition)
        *disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegSetValueExA(HKEY key, LPCSTR value, DWORD, DWORD type, const BYTE* data,
                              DWORD size) {
    // A null or empty value name is the key's default value. The new data is not kept: a query
    // after this still gets what the registry holds.
    Change("would set %s = %s", KeyName(key) + "\\" + (value && *value ? value : "(default)"),
           ValueText(type, data, size));
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegDeleteValueA(HKEY key, LPCSTR value) {
    // With all the output pointers null, the query only asks whether the value exists. A fake key
    // can't be asked, so there the deletion is simply printed.
    if (!IsFake(key) &&
        RealRegQueryValueExA(key, value, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND; // nothing to delete: no change either
    Change("would delete value %s%s",
           KeyName(key) + "\\" + (value && *value ? value : "(default)"));
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegDeleteKeyA(HKEY root, LPCSTR sub) {
    HKEY probe;
    if (IsFake(root) || RealRegOpenKeyExA(root, sub, 0, KEY_READ, &probe) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    // The probe was opened with the real function and has no entry in g_keyNames, so it is closed
    // with the real one too.
    RealRegCloseKey(probe);
    Change("would delete key %s%s", SubName(root, sub));
    return ERROR_SUCCESS;
}
LONG WINAPI DryRegQueryValueExA(HKEY key, LPCSTR value, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
    // A fake key answers as an empty one, also for values this run has announced for it.
    if (IsFake(key))
        return ERROR_FILE_NOT_FOUND;
    return RealRegQueryValueExA(key, value, reserved, type, data, size);
}
LONG WINAPI DryRegCloseKey(HKEY key) {
    // The system may give the same handle value to another key later, which would then print under
    // the old name. A fake handle never reaches the real close.
    g_keyNames.erase(key);
    return IsFake(key) ? ERROR_SUCCESS : RealRegCloseKey(key);
}

HANDLE WINAPI DryCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                             DWORD disposition, DWORD flags, HANDLE tmpl) {
    // The three dispositions create or empty a file even when only read access is asked for, so
    // the access flags alone would not do.
    const bool writes = (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0 ||
                        disposition == CREATE_ALWAYS || disposition == CREATE_NEW ||
                        disposition == TRUNCATE_EXISTING;
    // Files in the temp folder are really written, because what is put there has to be readable
    // again later in the run.
    if (!writes || InTemp(path))
        return RealCreateFileA(path, access, share, sa, disposition, flags, tmpl);
    Change("would write file %s%s", path ? path : "");
    // From now on the attribute check finds the file, as it would after a real write.
    g_seen[Lower(path)] = FILE_ATTRIBUTE_NORMAL;
    // The data goes nowhere.
    return RealCreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
}
BOOL WINAPI DryDeleteFileA(LPCSTR path) {
    if (InTemp(path))
        return RealDeleteFileA(path);
    // This call is itself redirected to DryGetFileAttributesA. A file that the run has announced
    // can thus be deleted, and one already deleted fails the second time without another line.
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    Change("would delete file %s%s", path);
    g_seen[Lower(path)] = INVALID_FILE_ATTRIBUTES;
    return TRUE;
}
DWORD WINAPI DryGetFileAttributesA(LPCSTR path) {
    // What the run has announced goes before what is on the disk. An entry of
    // INVALID_FILE_ATTRIBUTES makes a file look gone though it is still there.
    auto it = g_seen.find(Lower(path));
    return it != g_seen.end() ? it->second : RealGetFileAttributesA(path);
}
BOOL WINAPI DryMoveFileA(LPCSTR from, LPCSTR to) {
    Change("would rename %s to %s", from ? from : "", to ? to : "");
    // The new name takes over the attributes that the old one has on the disk, and the old name
    // reads as gone from here on.
    g_seen[Lower(to)] = RealGetFileAttributesA(from);
    g_seen[Lower(from)] = INVALID_FILE_ATTRIBUTES;
    return TRUE;
}
BOOL WINAPI DryCopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    // Only the target decides: the source is just read, wherever it lies.
    if (InTemp(to))
        return RealCopyFileA(from, to, failIfExists);
    Change("would copy %s to %s", from ? from : "", to ? to : "");
    return TRUE;
}
BOOL WINAPI DryCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa) {
    if (InTemp(path) || ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return RealCreateDirectoryA(path, sa);
    Change("would create folder %s%s", path ? path : "");
    // Later checks for the folder then succeed, and the writer goes on as if it had been made.
    g_seen[Lower(path)] = FILE_ATTRIBUTE_DIRECTORY;
    return TRUE;
}
BOOL WINAPI DrySetFileAttributesA(LPCSTR path, DWORD attributes) {
    const DWORD now = ::GetFileAttributesA(path);
    // Setting the attributes that are there already is no change, so no line is printed for it.
    if (InTemp(path) || now == attributes)
        return RealSetFileAttributesA(path, attributes);
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(attributes));
    Change("would set the attributes of %s to %s", path ? path : "", text);
    return TRUE;
}
BOOL WINAPI DryWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section && !key && !value)
        return TRUE; // a flush of the cache: no change of its own
    const std::string where = std::string(file ? file : "") + " [" + (section ? section : "") + "]";
    // In this call a null key means the whole section, whatever the value is, and a null value
    // means the one key. The key must therefore be tested first.
    if (!key)
        Change("would remove section %s%s", where);
    else if (!value)
        Change("would remove %s%s", where + " " + key);
    else
        Change("would write %s = %s", where + " " + key, value);
    return TRUE;
}
void WINAPI DrySHChangeNotify(LONG event, UINT, LPCVOID, LPCVOID) {
    char text[32];
    // Only the event is printed. What the two items point to depends on the flags, so they are not
    // looked at.
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(event));
    Change("would tell the shell of a change (event %s)%s", text);
}
BOOL WINAPI DryPostMessageA(HWND window, UINT message, WPARAM, LPARAM) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%x to window %p", message, static_cast<void*>(window));
    Change("would post message %s%s", text);
    return TRUE;
}
LRESULT WINAPI DrySendMessageTimeoutA(HWND window, UINT message, WPARAM w, LPARAM l, UINT flags,
                                      UINT timeout, PDWORD_PTR result) {
    // A message to a single window is really sent, and the caller gets the true answer. Only a
    // broadcast is held back.
    if (window != HWND_BROADCAST)
        return RealSendMessageTimeoutA(window, message, w, l, flags, timeout, result);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", message);
    Change("would broadcast message %s%s", text);
    // The return value 1 reports success, where 0 would mean a failure or a timeout. The caller
    // may then read result, so it must hold something.
    if (result)
        *result = 0;
    return 1;
}
BOOL WINAPI DrySystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni) {
    // A value other than 0 asks for the setting to be stored or announced, and that is what gets
    // printed. Without it the call is passed on, as a query needs.
    if (!winIni)
        return RealSystemParametersInfoA(action, param, data, winIni);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", action);
    Change("would change system parameter %s%s", text);
    return TRUE;
}

// Shortcuts are saved through the shell's link object: its Save is the change.
using SaveFn = HRESULT(STDMETHODCALLTYPE*)(IPersistFile*, LPCOLESTR, BOOL);
HRESULT STDMETHODCALLTYPE DrySave(IPersistFile*, LPCOLESTR path, BOOL) {
    char text[MAX_PATH] = "";
    // The buffer starts out empty, so a save without a path, which means the object's current
    // file, prints no name.
    if (path)
        ::WideCharToMultiByte(CP_ACP, 0, path, -1, text, sizeof text, nullptr, nullptr);
    Change("would save shortcut %s%s", text);
    return S_OK;
}
HRESULT WINAPI DryCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                   LPVOID* out) {
    // The object is a real one, so the writer can load and fill it as usual. Only its Save is
    // replaced, and only if it has IPersistFile.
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
        // Counted from 0, Save is slot 6: IUnknown takes 0 to 2, GetClassID 3, IsDirty 4 and Load
        // 5. Objects of one class share the table, so a slot that was replaced once is left alone
        // the next time. The table may lie in read-only memory, hence the change of protection
        // around the write.
        if (vtable[6] != reinterpret_cast<void*>(&DrySave) &&
            ::VirtualProtect(&vtable[6], sizeof(void*), PAGE_READWRITE, &old)) {
            vtable[6] = reinterpret_cast<void*>(&DrySave);
            ::VirtualProtect(&vtable[6], sizeof(void*), old, &old);
        }
        // Gives back only the reference that QueryInterface added. The caller's own, in out, is
        // untouched.
        file->Release();
    }
    return hr;
}

// One function to redirect: where it comes from, what takes its place, and where its true address
// is kept.
struct Hook {
    const char* dll;
    const char* name;
    void* replacement;
    void** real;
};

// Replaces the hooked functions in the program's import table, the list of addresses through which
// it calls into DLLs. Entries are found by address, not by name, since the loader has already
// filled them in.
bool PatchImports(const Hook* hooks, size_t count) {
    // The null name means the program itself. Only calls from its own code are redirected; those
    // made inside the system's DLLs go their usual way.
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return false;
    size_t patched = 0;
    // The list has no count; it ends at an entry whose Name is 0. Names and tables are stored as
    // offsets from base.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
         ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        HMODULE module = ::GetModuleHandleA(dll);
        if (!module)
            continue;
        // One entry for each function taken from this DLL, up to a 0 that closes the list.
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
             thunk->u1.Function; ++thunk) {
            for (size_t h = 0; h < count; ++h) {
                // The case of a DLL's name in the import table is up to the linker, so it is
                // ignored.
                if (_stricmp(dll, hooks[h].dll) != 0)
                    continue;
                FARPROC real = ::GetProcAddress(module, hooks[h].name);
                if (!real ||
                    reinterpret_cast<void*>(thunk->u1.Function) != reinterpret_cast<void*>(real))
                    continue;
                DWORD old;
                // The table may be write-protected, so the entry is made writable for the one
                // store and then gets its old protection back. If that is refused, entries
                // replaced before it stay replaced; both callers then give up without running a
                // writer.
                if (!::VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function,
                                      PAGE_READWRITE, &old))
                    return false;
                thunk->u1.Function = reinterpret_cast<uintptr_t>(hooks[h].replacement);
                ::VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
                ++patched;
            }
        }
    }
    // A function that the program doesn't import has no entry to find, so a hook without a match
    // is no error. Only a run without one match is.
    return patched > 0;
}

} // namespace

bool StartDryRun() {
    ::GetTempPathA(sizeof g_temp, g_temp);
    // Nothing really changes, so there is nothing to record or give back.
    pdl::config::PauseChangeJournal(true);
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
    };
    const size_t count = sizeof hooks / sizeof hooks[0];
    for (size_t i = 0; i < count; ++i) {
        // Finds a DLL only if it is loaded already. One missing DLL or function ends the attempt
        // before a single import is redirected.
        HMODULE module = ::GetModuleHandleA(hooks[i].dll);
        *hooks[i].real =
            module ? reinterpret_cast<void*>(::GetProcAddress(module, hooks[i].name)) : nullptr;
        if (!*hooks[i].real)
            return false;
    }
    return PatchImports(hooks, count);
}

// The total since the program started. For set that covers all its objects together.
int DryRunChanges() {
    return g_changes;
}

} // namespace pdltool
