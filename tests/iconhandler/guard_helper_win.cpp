// Helper process of the guard tests: loads PDLIcon.dll and calls it as a process
// of the shell would.
//   pdl_icon_guard_helper DLL gil|ext FILE EVENT
//     one of its system calls stops for good inside GetIconLocation or Extract;
//     EVENT is set once it is inside, and the test kills it there.
//   pdl_icon_guard_helper DLL end-gil|end-ext FILE EVENT
//     as gil|ext, but the stopped call ends the process itself (ExitProcess on
//     the call's own thread), as Windows or a host's crash handler ends a
//     process whose call raised an exception nobody handled.
//   pdl_icon_guard_helper DLL quit FILE EVENT
//     GetIconLocation stops for good on a thread of its own, and the main thread
//     ends the process normally once that call is inside (exit 0).
//   pdl_icon_guard_helper DLL hold FILE EVENT RELEASE
//     GetIconLocation stays inside until RELEASE is set (EVENT once inside), then
//     returns; exit 0 when it answered S_OK.
//   pdl_icon_guard_helper DLL loop FILE EVENT STOP
//     GetIconLocation and Extract in a loop until STOP is set (EVENT after the
//     first round); exit 0 when every call answered S_OK.
//   pdl_icon_guard_helper DLL once FILE
//     one load, one GetIconLocation; exit 0 when it answered S_OK.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "common/base/class_ids.h"

namespace {

const char* g_event = nullptr;
const char* g_release = nullptr; // null: stuck for good
bool g_endInside = false;         // the stopped call ends the process

void Signal(const char* name) {
    if (HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, name)) {
        ::SetEvent(event);
        ::CloseHandle(event);
    }
}

// Waits for the named event; false when it cannot be opened.
bool WaitFor(const char* name) {
    HANDLE event = ::OpenEventA(SYNCHRONIZE, FALSE, name);
    if (!event)
        return false;
    ::WaitForSingleObject(event, INFINITE);
    ::CloseHandle(event);
    return true;
}

void StopHere() {
    Signal(g_event);
    if (g_endInside)
        ::ExitProcess(7);
    if (!g_release || !WaitFor(g_release))
        ::Sleep(INFINITE);
}

HICON WINAPI StuckExtractIcon(HINSTANCE, LPCSTR, UINT) {
    StopHere();
    return nullptr;
}

const char* g_file = nullptr; // what Extract opens

// Only Extract's own opening of the icon file stops: the handler opens other
// files too (its call mark, when it starts).
HANDLE WINAPI StuckCreateFile(LPCSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile) {
    if (name && g_file && lstrcmpiA(name, g_file) == 0)
        StopHere();
    return ::CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

// Points the module's import of dll!function at replacement.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    // A module handle is the address where the image is mapped, so each relative address in the
    // headers becomes a pointer by adding base.
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name; ++imp) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0)
            continue;
        // The two arrays run in parallel: names still holds the imported names after loading,
        // thunks the resolved addresses. The search reads one and the patch writes the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* thunks = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++thunks) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0)
                continue;
            // The page with the addresses may be read-only once the module is loaded, so it is
            // opened for the write and then given its old protection back.
            DWORD old = 0;
            ::VirtualProtect(&thunks->u1.Function, sizeof thunks->u1.Function, PAGE_READWRITE,
                             &old);
            thunks->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&thunks->u1.Function, sizeof thunks->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

struct Call {
    IExtractIconA* extract;
    const char* file;
    bool location;
    HRESULT hr;
};

DWORD WINAPI MakeCall(void* param) {
    auto* c = static_cast<Call*>(param);
    char where[MAX_PATH];
    int index = 0;
    UINT flags = 0;
    HICON large = nullptr, small = nullptr;
    c->hr = c->location ? c->extract->GetIconLocation(0, where, sizeof where, &index, &flags)
                        : c->extract->Extract(c->file, 0, &large, &small, 32 | (16 << 16));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    std::string mode = argv[2];
    g_endInside = mode.compare(0, 4, "end-") == 0;
    if (g_endInside)
        mode = mode.substr(4);
    const bool quit = mode == "quit";
    if (quit)
        mode = "gil";
    const bool stuck = mode == "gil" || mode == "ext" || mode == "hold";
    const bool loop = mode == "loop";
    if ((stuck || loop) && argc < 5)
        return 2;
    g_event = argc > 4 ? argv[4] : nullptr;
    g_file = argv[3];
    if (mode == "hold") {
        if (argc < 6)
            return 2;
        g_release = argv[5];
    }
    const bool location = mode != "ext";
    HMODULE dll = ::LoadLibraryA(argv[1]);
    if (!dll)
        return 3;
    if (stuck && !(location ? PatchImport(dll, "shell32.dll", "ExtractIconA",
                                          reinterpret_cast<void*>(StuckExtractIcon))
                            : PatchImport(dll, "kernel32.dll", "CreateFileA",
                                          reinterpret_cast<void*>(StuckCreateFile))))
        return 4;
    using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(::GetProcAddress(dll, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!get ||
        FAILED(get(pdl::kClsidPdlIcon, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return 5;
    IPersistFile* file = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file))))
        return 6;
    wchar_t wide[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, argv[3], -1, wide, MAX_PATH);
    file->Load(wide, 0);
    IExtractIconA* extract = nullptr;
    file->QueryInterface(IID_IExtractIconA, reinterpret_cast<void**>(&extract));
    char where[MAX_PATH];
    int index = 0;
    UINT flags = 0;
    HICON large = nullptr, small = nullptr;
    if (loop) {
        HANDLE stop = ::OpenEventA(SYNCHRONIZE, FALSE, argv[5]);
        if (!stop)
            return 8;
        bool allOk = true;
        for (int round = 0; ::WaitForSingleObject(stop, 0) == WAIT_TIMEOUT; ++round) {
            allOk =
                extract->GetIconLocation(0, where, sizeof where, &index, &flags) == S_OK && allOk;
            allOk = extract->Extract(where, static_cast<UINT>(index), &large, &small,
                                     32 | (16 << 16)) == S_OK &&
                    allOk;
            if (large)
                ::DestroyIcon(large);
            if (small)
                ::DestroyIcon(small);
            large = small = nullptr;
            if (round == 0)
                Signal(g_event);
        }
        return allOk ? 0 : 1;
    }
    if (quit) {
        // The call stays inside on its own thread; this thread ends the process.
        static Call call = {extract, argv[3], true, E_FAIL};
        HANDLE thread = ::CreateThread(nullptr, 0, MakeCall, &call, 0, nullptr);
        if (!thread || !WaitFor(g_event))
            return 9;
        return 0;
    }
    HRESULT hr = E_FAIL;
    if (location)
        hr = extract->GetIconLocation(0, where, sizeof where, &index, &flags);
    else
        hr = extract->Extract(argv[3], 0, &large, &small, 32 | (16 << 16));
    // Only "hold" and "once" come back here.
    return hr == S_OK ? 0 : 1;
}
