#include "iconhandler/crash_guard_win.h"

#include <shlobj.h>

#include "common/base/scoped_win.h"
#include "common/base/shell_folder_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "resources/PDLIcon/pdlicon_ids.h"

namespace pdl::iconhandler {

namespace {

// The marks of the processes that have the handler loaded, in the user's own
// local folder of the product.
constexpr char kMarksFolder[] = "Pictora Deskline\\Icon Handler Calls";
constexpr char kMarkPattern[] = "*.mark";

CallMark* volatile g_mark = nullptr;
// How deep the current thread is in guarded calls (thread-local slot). A process
// whose exit comes from inside a call ended there: Windows, and many hosts' own
// crash handlers, end a process from the thread whose call raised an exception
// nobody handled, with ExitProcess, which lets the module go like a normal exit.
DWORD g_callDepth = TLS_OUT_OF_INDEXES;
HANDLE g_markFile = INVALID_HANDLE_VALUE;
HANDLE g_markMapping = nullptr;
char g_markPath[MAX_PATH];

void AddCallDepth(int by) {
    if (g_callDepth == TLS_OUT_OF_INDEXES)
        return;
    const auto depth = reinterpret_cast<INT_PTR>(::TlsGetValue(g_callDepth)) + by;
    ::TlsSetValue(g_callDepth, reinterpret_cast<void*>(depth));
}

const char* OkValueOf(GuardedCall call) {
    return call == GuardedCall::Location ? settings::kLastGilObjectOkValue
                                         : settings::kLastExtObjectOkValue;
}

// A missing value is not a zero, so a key without markers does not trip the guard.
bool ReadsZero(HKEY key, const char* value) {
    char text[16];
    return settings::QueryString(key, value, text, sizeof text) == ERROR_SUCCESS && text[0] == '0';
}

bool Readable(HKEY key, const char* value) {
    char text[16];
    return settings::QueryString(key, value, text, sizeof text) == ERROR_SUCCESS;
}

void ShowDisabledMessage(HMODULE resources) {
    char caption[64];
    char text[512];
    if (!::LoadStringA(resources, IDS_PDLICON_CAPTION, caption, sizeof caption) ||
        !::LoadStringA(resources, IDS_PDLICON_DISABLED, text, sizeof text))
        return;
    ::MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

// The folder of the marks, made when `create` and missing.
bool MarksFolder(char* out, size_t cap, bool create) {
    char local[MAX_PATH];
    if (!ShellFolderPath(CSIDL_LOCAL_APPDATA, local, sizeof local) ||
        !FormatText(out, cap, "%s\\%s", local, kMarksFolder))
        return false;
    if (create && ::GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES) {
        char product[MAX_PATH];
        if (FormatText(product, sizeof product, "%s\\Pictora Deskline", local))
            ::CreateDirectoryA(product, nullptr);
        ::CreateDirectoryA(out, nullptr);
    }
    return ::GetFileAttributesA(out) != INVALID_FILE_ATTRIBUTES;
}

// The call a process now gone left unfinished, as the record the check reads.
void RecordUnfinishedCall(const UnfinishedCall& found) {
    ScopedKey key;
    if (settings::CreateProductKey(settings::kIntegrityKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    const bool location = found.call == GuardedCall::Location;
    settings::SetStringBestEffort(key.Get(), settings::kLastCallValue,
                                  location ? settings::kLastCallGil : settings::kLastCallExt);
    settings::SetStringBestEffort(
        key.Get(), location ? settings::kLastGilObjectValue : settings::kLastExtObjectValue,
        found.object);
    settings::SetStringBestEffort(key.Get(), OkValueOf(found.call), "0");
}

// Opens a mark no process holds: its owner is gone. Exclusive, so that a live
// owner's open handle refuses it and no two loads take the same one; with delete
// sharing where the system has it, so that it can be deleted while held.
HANDLE OpenLeftMark(const char* path) {
    HANDLE file = ::CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER)
        file = ::CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr); // Windows 9x: no delete sharing
    return file;
}

// Every mark left by a process that is gone: read, recorded when it shows a call
// in progress, and deleted.
void RecordCallsThatNeverReturned() {
    char folder[MAX_PATH], pattern[MAX_PATH];
    if (!MarksFolder(folder, sizeof folder, false) ||
        !FormatText(pattern, sizeof pattern, "%s\\%s", folder, kMarkPattern))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        char path[MAX_PATH];
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !FormatText(path, sizeof path, "%s\\%s", folder, found.cFileName))
            continue;
        ScopedHandle mark(OpenLeftMark(path));
        if (!mark)
            continue; // its process lives (or another load has it)
        uint8_t bytes[sizeof(CallMark)];
        DWORD got = 0;
        UnfinishedCall unfinished;
        if (::ReadFile(mark.Get(), bytes, sizeof bytes, &got, nullptr) &&
            UnfinishedCallOf(bytes, got, &unfinished))
            RecordUnfinishedCall(unfinished);
        const bool deleted = ::DeleteFileA(path) != FALSE; // pending while held
        mark.Reset();
        if (!deleted)
            ::DeleteFileA(path);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

} // namespace

bool GuardTrips(HMODULE resources) {
    RecordCallsThatNeverReturned();
    ScopedKey key;
    if (settings::OpenProductKey(settings::kIntegrityKey, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    if (!ReadsZero(key.Get(), settings::kLastGilObjectOkValue) &&
        !ReadsZero(key.Get(), settings::kLastExtObjectOkValue))
        return false;
    if (!Readable(key.Get(), settings::kHandlerDisabledValue)) {
        // Recorded before the message, which may stay open for long: the message
        // is shown once even if this process ends meanwhile.
        settings::SetStringBestEffort(key.Get(), settings::kHandlerDisabledValue, "1");
        ShowDisabledMessage(resources);
    }
    return true;
}

void OpenCallMark() {
    if (g_mark)
        return;
    char folder[MAX_PATH];
    if (!MarksFolder(folder, sizeof folder, true))
        return;
    // Named after the process; a number more when an old mark of a reused id is
    // still there (it is evidence until a load reads it).
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; n < 16 && file == INVALID_HANDLE_VALUE; ++n) {
        if (!FormatText(g_markPath, sizeof g_markPath, "%s\\%lu-%u.mark", folder,
                        static_cast<unsigned long>(::GetCurrentProcessId()), n))
            return;
        file = ::CreateFileA(g_markPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    HANDLE mapping =
        ::CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, sizeof(CallMark), nullptr);
    void* view =
        mapping ? ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(CallMark)) : nullptr;
    if (!view) {
        if (mapping)
            ::CloseHandle(mapping);
        ::CloseHandle(file);
        ::DeleteFileA(g_markPath);
        return;
    }
    auto* mark = static_cast<CallMark*>(view);
    StartCallMark(mark);
    g_callDepth = ::TlsAlloc();
    g_markFile = file;
    g_markMapping = mapping;
    g_mark = mark;
}

void CloseCallMark() {
    CallMark* mark = g_mark;
    if (!mark)
        return;
    g_mark = nullptr;
    // Ended from inside a call: that call never returned, and its count stays
    // for the next load to find. Calls of other threads that a normal exit cut
    // off were not the handler's doing.
    const bool endedInsideACall =
        g_callDepth != TLS_OUT_OF_INDEXES && ::TlsGetValue(g_callDepth) != nullptr;
    if (g_callDepth != TLS_OUT_OF_INDEXES)
        ::TlsFree(g_callDepth);
    g_callDepth = TLS_OUT_OF_INDEXES;
    if (!endedInsideACall)
        mark->ended = 1;
    ::UnmapViewOfFile(mark);
    ::CloseHandle(g_markMapping);
    ::CloseHandle(g_markFile);
    g_markMapping = nullptr;
    g_markFile = INVALID_HANDLE_VALUE;
    if (!endedInsideACall)
        ::DeleteFileA(g_markPath);
}

GuardScope::GuardScope(GuardedCall call, const char* object) : mark_(g_mark) {
    if (!mark_)
        return;
    NameCall(mark_, call, object);
    ::InterlockedIncrement(reinterpret_cast<volatile LONG*>(&mark_->calls));
    AddCallDepth(1);
}

GuardScope::~GuardScope() {
    if (!mark_)
        return;
    AddCallDepth(-1);
    ::InterlockedDecrement(reinterpret_cast<volatile LONG*>(&mark_->calls));
}

} // namespace pdl::iconhandler
