// CPDLIcon: the icon handler object the shell makes for each program it draws.
// Load gives the path; GetIconLocation names the icon; Extract makes it.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "common/base/class_factory_win.h"
#include "common/base/class_ids.h"
#include "common/base/text.h"
#include "iconhandler/crash_guard_win.h"
#include "iconhandler/handler_module_win.h"
#include "iconhandler/handler_rules.h"
#include "iconhandler/icon_sources_win.h"

namespace pdl::iconhandler {

namespace {

// The count starts at 0, so whoever creates the object must take a reference before a Release can
// delete it. Load stores the path that GetIconLocation reads later; Extract works only from its
// own arguments and the module state.
class IconHandler : public IExtractIconA, public IPersistFile {
public:
    IconHandler() { HandlerModule::AddLiveObject(); }
    virtual ~IconHandler() { HandlerModule::ReleaseLiveObject(); }

    // IUnknown, shared by both views.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. IUnknown is
        // answered with the IPersistFile pointer each time, because COM callers compare IUnknown
        // pointers to tell whether two interfaces belong to one object.
        if (IsEqualIID(iid, IID_IExtractIconA)) {
            *out = static_cast<IExtractIconA*>(this);
        } else if (IsEqualIID(iid, IID_IPersistFile) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IPersistFile*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ::InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs_ no longer exists after delete this.
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }

    // IExtractIconA
    STDMETHODIMP GetIconLocation(UINT, PSTR iconFile, UINT cap, int* index, UINT* flags) override;
    STDMETHODIMP Extract(PCSTR iconFile, UINT index, HICON* large, HICON* small,
                         UINT sizes) override;

    // IPersistFile
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (!clsid)
            return E_POINTER;
        *clsid = kClsidPdlIcon;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return E_NOTIMPL; }
    STDMETHODIMP Load(LPCOLESTR name, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

private:
    volatile LONG refs_ = 0;
    char path_[kPathChars] = {};
    DWORD mode_ = 0;
};

// Copies a location into the shell's buffer; false when it does not fit.
bool Answer(const char* location, PSTR out, UINT cap) {
    const size_t len = std::strlen(location);
    // The terminator counts towards cap: a location of 10 characters needs a cap of 11.
    if (len + 1 > cap)
        return false;
    std::memcpy(out, location, len + 1);
    return true;
}

STDMETHODIMP IconHandler::Load(LPCOLESTR name, DWORD mode) {
    if (!name)
        return E_INVALIDARG;
    // The conversion goes into a local buffer first, so a refused name leaves the path of an
    // earlier Load in place. At most 259 bytes and the terminator fit.
    char path[kPathChars] = {};
    // A name longer than a path buffer is refused rather than cut: a cut path
    // would name another file.
    if (!::WideCharToMultiByte(CP_ACP, 0, name, -1, path, sizeof path, nullptr, nullptr))
        return E_INVALIDARG;
    path[kPathChars - 1] = '\0';
    std::memcpy(path_, path, sizeof path_);
    mode_ = mode;
    return S_OK;
}

// Tries the custom record, then the program's own icons, then the stock icon, and takes the first
// that answers. S_FALSE leaves the shell to use a default icon.
STDMETHODIMP IconHandler::GetIconLocation(UINT, PSTR iconFile, UINT cap, int* index, UINT* flags) {
    const ModuleState& module = Module();
    if (module.disabled || !iconFile || cap == 0)
        return S_FALSE;
    char path[kPathChars];
    std::memcpy(path, path_, sizeof path);
    path[kPathChars - 1] = '\0';
    GuardScope guard(GuardedCall::Location, path);

    // The flags are stored before a location is looked for, so a call that ends in S_FALSE may
    // still have written them.
    UINT shield = 0;
    if (module.vista && !ShieldsDown())
        shield = ManifestShieldFlags(path);
    if (flags)
        *flags = shield;
    int at = 0;
    char location[kPathChars];
    // With index -1, ExtractIconA returns the number of icons in the file instead of a handle, so
    // there is nothing to destroy and 0 means the program has none.
    if (FindCustomIcon(path, location, sizeof location, PathLeadBytes())) {
        // at = 0
    } else if (path[0] && reinterpret_cast<UINT_PTR>(
                              ::ExtractIconA(module.module, path, static_cast<UINT>(-1))) > 0) {
        // Both buffers hold kPathChars bytes, so the whole array is copied, terminator included.
        // The index stays 0, the program's first icon.
        std::memcpy(location, path, sizeof location);
    } else if (!StockIconLocation(module.imageres, location, sizeof location, &at)) {
        return S_FALSE;
    }
    if (!Answer(location, iconFile, cap))
        return S_FALSE;
    if (index)
        *index = at;
    return S_OK;
}

STDMETHODIMP IconHandler::Extract(PCSTR iconFile, UINT index, HICON* large, HICON* small,
                                  UINT sizes) {
    // Cleared before the first early return, so a caller never finds an old handle after S_FALSE.
    if (large)
        *large = nullptr;
    if (small)
        *small = nullptr;
    const ModuleState& module = Module();
    if (module.disabled || !iconFile || !iconFile[0])
        return S_FALSE;
    char file[kPathChars];
    if (!CopyText(file, sizeof file, iconFile))
        return S_FALSE;
    GuardScope guard(GuardedCall::Extract, file);
    // S_FALSE asks the shell to extract the icon itself. A sizes value of 0x00100020 asks for a
    // large icon of 32 pixels and a small one of 16. An index above 0x7FFFFFFF turns negative in
    // the cast, and FindResourceAt refuses negative positions.
    return ExtractIcons(file, static_cast<int>(index), module.imageres, large, small,
                        LargeIconSize(sizes), SmallIconSize(sizes))
               ? S_OK
               : S_FALSE;
}

} // namespace

HRESULT CreateClassFactory(REFIID iid, void** out) {
    return CreateComObject<ClassFactory<IconHandler, HandlerModule>>(iid, out);
}

} // namespace pdl::iconhandler
