// One class factory, parameterised by the class it creates.
#pragma once

#include "shellext/server/module_win.h"

#include <windows.h>
#include <unknwn.h>

#include <new>

namespace pdl::sys {

template <typename Object> class ClassFactory final : public IClassFactory {
public:
    ClassFactory() { AddLiveObject(); }
    ~ClassFactory() { ReleaseLiveObject(); }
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
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = --refs_;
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
        auto* object = new (std::nothrow) Object();
        if (!object)
            return E_OUTOFMEMORY;
        object->AddRef();
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    // Locking changes nothing: the live-object count alone keeps the module.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    LONG refs_ = 0;
};

} // namespace pdl::sys
