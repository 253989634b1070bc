// One class factory for the product's COM servers, parameterised by the class it
// creates and by the module whose live-object count it keeps (Module provides
// static AddLiveObject and ReleaseLiveObject). Reference counts are interlocked:
// the shell may call from several threads.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>

namespace pdl {

// A new Object answered through iid; the object is gone again when that fails.
template <typename Object> HRESULT CreateComObject(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* object = new (std::nothrow) Object();
    if (!object)
        return E_OUTOFMEMORY;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

template <typename Object, typename Module> class ClassFactory final : public IClassFactory {
public:
    ClassFactory() { Module::AddLiveObject(); }
    ~ClassFactory() { Module::ReleaseLiveObject(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(::InterlockedIncrement(&refs_));
    }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CreateComObject<Object>(iid, out);
    }
    // Locking changes nothing: the live-object count alone keeps the module.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    volatile LONG refs_ = 0;
};

} // namespace pdl
