// Registered under the desktop component's class id for the panel tests. Wine's
// SHLoadInProc makes the object in the caller (the panel), where the shell would
// load the component into itself: this stand-in asks the desktop host to load the
// real component the way the shell does, so that it ends up where it belongs.
// The component's path is the "Component" value beside the registration.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>

#include "tests/fixtures/desktop_host/desktop_host_protocol.h"

namespace {

// Enough of a class object for CoCreateInstance to succeed: under Wine any failure
// comes back from SHLoadInProc as DISP_E_MEMBERNOTFOUND, which Windows never gives.
class RelayObject : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return QueryInterface(riid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};
RelayObject g_object;

bool ComponentPath(REFCLSID clsid, char* path, DWORD cap) {
    wchar_t wide[64];
    char text[64], key[128];
    if (!StringFromGUID2(clsid, wide, 64) ||
        !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr))
        return false;
    std::snprintf(key, sizeof key, "CLSID\\%s\\InprocServer32", text);
    DWORD size = cap;
    return RegGetValueA(HKEY_CLASSES_ROOT, key, "Component", RRF_RT_REG_SZ, nullptr, path,
                        &size) == ERROR_SUCCESS;
}

// WM_COPYDATA "PATH|{CLSID}" to the host: LoadLibrary + DllGetClassObject there.
bool LoadInHost(REFCLSID clsid) {
    char path[MAX_PATH], request[MAX_PATH + 64];
    wchar_t wide[64];
    char text[64];
    if (!ComponentPath(clsid, path, sizeof path) || !StringFromGUID2(clsid, wide, 64) ||
        !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr))
        return false;
    std::snprintf(request, sizeof request, "%s|%s", path, text);
    HWND progman = FindWindowA("Progman", "Program Manager");
    if (!progman)
        return false;
    COPYDATASTRUCT data = {pdl::test::desktop_host::kCopyLoadLibrary,
                           static_cast<DWORD>(std::strlen(request) + 1), request};
    DWORD_PTR answer = 0;
    // The host may be busy on a loaded machine, not hung: no SMTO_ABORTIFHUNG, and
    // a bound that means hung.
    return SendMessageTimeoutA(progman, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_NORMAL, 120000, &answer) != 0;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!LoadInHost(clsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_object.QueryInterface(riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}
