// The DLL's entry points: the load and unload sequences, and the two COM exports
// (nothing else is exported; see PDLSys.def).
#include "common/base/class_ids.h"
#include "shellext/server/class_factory_win.h"
#include "shellext/server/context_menu_win.h"
#include "shellext/server/module_win.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(module);
        pdl::sys::LoadModule(module);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // At process end (reserved set) the system takes everything back itself.
        pdl::sys::UnloadModule();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, pdl::kClsidPdlSys))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) pdl::sys::ClassFactory<pdl::sys::ContextMenu>();
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return pdl::sys::LiveObjects() == 0 ? S_OK : S_FALSE;
}
