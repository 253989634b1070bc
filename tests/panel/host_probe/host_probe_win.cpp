// Stands in for the context-menu extension in the panel's host mode: the class
// factory of the extension's class id hands out an object that writes every call
// it gets under HKCU\Software\PDLTest\HostProbe, where the test reads them.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "common/base/class_ids.h"

namespace {

constexpr char kKey[] = "Software\\PDLTest\\HostProbe";

// Each name is one registry value, so a repeated call overwrites the earlier text. A key that
// cannot be opened leaves no record and no error.
void Record(const char* name, const char* text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(lstrlenA(text) + 1));
        RegCloseKey(key);
    }
}

// What QueryContextMenu answers: the test's "QueryResult" value, 1 when missing.
HRESULT QueryAnswer() {
    char text[16] = "1";
    DWORD size = sizeof text - 1;
    RegGetValueA(HKEY_CURRENT_USER, kKey, "QueryResult", RRF_RT_REG_SZ, nullptr, text, &size);
    // The number is the HRESULT itself: "3" is a success code that reports three menu items, a
    // negative number is a failure.
    return static_cast<HRESULT>(atoi(text));
}

class Probe : public IContextMenu, public IShellExtInit {
public:
    virtual ~Probe() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Both bases derive from IUnknown, so the cast must name one. IUnknown goes through
        // IContextMenu every time, because COM compares that pointer to tell whether two
        // interfaces belong to one object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IContextMenu))
            *out = static_cast<IContextMenu*>(this);
        else if (IsEqualIID(iid, IID_IShellExtInit))
            *out = static_cast<IShellExtInit*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            // Written before the delete, so the test can see that the last reference was dropped.
            // The count returned below is a local copy, as the object is gone by then.
            Record("Released", "1");
            delete this;
        }
        return static_cast<ULONG>(n);
    }
    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY key) override {
        char path[MAX_PATH] = {};
        if (folder)
            SHGetPathFromIDListA(folder, path);
        char text[MAX_PATH + 64];
        // Without a folder the path part stays empty: a data object alone gives "|data=1|key=0".
        std::snprintf(text, sizeof text, "%s|data=%d|key=%d", path, data != nullptr,
                      key != nullptr);
        Record("Initialize", text);
        return S_OK;
    }
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last,
                                  UINT flags) override {
        char text[96];
        std::snprintf(text, sizeof text, "menu=%d|%u|%u|%u|%u", menu != nullptr, index, first, last,
                      flags);
        Record("QueryContextMenu", text);
        return QueryAnswer();
    }
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override {
        char text[64];
        // A verb given as a menu offset is recorded as that number. A null info gives
        // "cb=0|verb=-1".
        std::snprintf(text, sizeof text, "cb=%lu|verb=%d", info ? info->cbSize : 0UL,
                      info ? static_cast<int>(reinterpret_cast<INT_PTR>(info->lpVerb)) : -1);
        Record("InvokeCommand", text);
        return S_OK;
    }
    STDMETHODIMP GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT) override { return E_NOTIMPL; }

private:
    // Starts with the creator's reference, which CreateInstance gives up.
    LONG refs_ = 1;
};

// Lives as a static object, so its reference counts are fixed numbers and Release deletes nothing.
class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Probe* probe = new Probe;
        const HRESULT hr = probe->QueryInterface(iid, out);
        // After a successful query the count goes from 2 to 1 and the caller owns the object.
        // After a refused interface it goes from 1 to 0, which deletes the probe and records
        // "Released".
        probe->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, pdl::kClsidPdlSys))
        return CLASS_E_CLASSNOTAVAILABLE;
    // Recorded once the class id matches, even if the factory then refuses the interface.
    Record("DllGetClassObject", "1");
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // S_FALSE asks COM to keep the DLL loaded, since no count of living objects is kept here.
    return S_FALSE;
}
