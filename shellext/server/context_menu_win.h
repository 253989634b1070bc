// CPDLSys, the context-menu handler: IContextMenu first, IShellExtInit second,
// one plain reference count, one AppearanceContext.
#pragma once

#include "common/record/appearance_context_win.h"

#include <windows.h>
#include <shlobj.h>

namespace pdl::sys {

class ContextMenu final : public IContextMenu, public IShellExtInit {
public:
    ContextMenu();
    ~ContextMenu();
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    // IUnknown (both bases).
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IContextMenu.
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId,
                                  UINT flags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* invoke) override;
    STDMETHODIMP GetCommandString(UINT_PTR command, UINT type, UINT* reserved, LPSTR buffer,
                                  UINT size) override;

    // IShellExtInit.
    STDMETHODIMP Initialize(LPCITEMIDLIST folder, IDataObject* data, HKEY classKey) override;

private:
    LONG refs_ = 0;
    AppearanceContext record_;
    IDataObject* data_ = nullptr;
    LPITEMIDLIST folder_ = nullptr; // hosted mode: the object's own copy
};

} // namespace pdl::sys
