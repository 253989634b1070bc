// Helper process of the guard test: loads PDLIcon.dll, makes one of its system
// calls stop for good inside GetIconLocation or Extract, tells the test through a
// named event, and waits there until the test kills it.
//   pdl_icon_guard_helper DLL gil|ext FILE EVENT
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "common/base/class_ids.h"

namespace {

// Makes a handler call that never ends, so that a parent process can kill it in the middle. main
// loads the DLL, redirects one entry of its import table to a stub, creates the handler object
// through the class factory and makes the matching call. The stub then runs inside that call,
// signals the event and sleeps. g_event has to be set and the import patched before the call is
// made. Exit codes 2 to 6 name the setup step that failed, and 7 means that the call came back.
const char* g_event = nullptr;

void StopHere() {
    // The event is opened, not created, so the parent must have created it under this name before
    // it starts the helper.
    if (HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, g_event))
        ::SetEvent(event);
    ::Sleep(INFINITE);
}

HICON WINAPI StuckExtractIcon(HINSTANCE, LPCSTR, UINT) {
    StopHere();
    return nullptr;
}

HANDLE WINAPI StuckCreateFile(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    StopHere();
    return INVALID_HANDLE_VALUE;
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    g_event = argv[4];
    const bool location = std::strcmp(argv[2], "gil") == 0;
    HMODULE dll = ::LoadLibraryA(argv[1]);
    if (!dll)
        return 3;
    const bool patched = location ? PatchImport(dll, "shell32.dll", "ExtractIconA",
                                                reinterpret_cast<void*>(StuckExtractIcon))
                                  : PatchImport(dll, "kernel32.dll", "CreateFileA",
                                                reinterpret_cast<void*>(StuckCreateFile));
    if (!patched)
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
    if (location)
        extract->GetIconLocation(0, where, sizeof where, &index, &flags);
    else
        extract->Extract(argv[3], 0, &large, &small, 32 | (16 << 16));
    return 7; // never reached: the call does not return
}
