// The class factory of CPDLIcon.
#include <windows.h>
#include <objbase.h>
#include <new>

#include "iconhandler/handler_module_win.h"

namespace pdl::iconhandler {

namespace {

class ClassFactory : public IClassFactory {
public:
    ClassFactory() { ObjectCreated(); }
    virtual ~ClassFactory() { ObjectDestroyed(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ::InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The handler cannot become part of an outer object; the caller's pointer is already null
        // here.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CreateIconHandler(iid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    // Starts at zero: the creator must call AddRef before anything that may call Release.
    volatile LONG refs_ = 0;
};

} // namespace

HRESULT CreateClassFactory(REFIID iid, void** out) {
    auto* factory = new (std::nothrow) ClassFactory;
    if (!factory)
        return E_OUTOFMEMORY;
    // This reference holds the factory across QueryInterface. When the interface is supported the
    // count goes 1, 2, 1 and the caller owns what remains; otherwise it goes 1, 0 and Release
    // deletes the factory.
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

} // namespace pdl::iconhandler
