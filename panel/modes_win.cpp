// The command line's modes: hosting the Appearance dialog for one object ("-cm"),
// the Desktop animation start ("-ani") and the quiet cache rebuild ("-rc").
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "common/base/class_ids.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Every failure ends host mode the same way: without a message.
void HostAppearanceDialog(const char* objectPath) {
    PanelState& p = Panel();
    char dllPath[MAX_PATH];
    if (!FormatText(dllPath, sizeof dllPath, "%s\\PDLSys.dll", p.installFolder))
        return;
    ScopedModule extension(::LoadLibraryA(dllPath));
    if (!extension)
        return;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(extension.Get(), "DllGetClassObject")));
    if (!getClassObject)
        return;
    {
        ComPtr<IClassFactory> factory;
        if (FAILED(getClassObject(kClsidPdlSys, IID_IClassFactory, factory.PutVoid())) || !factory)
            return;
        ComPtr<IContextMenu> menu;
        if (FAILED(factory->CreateInstance(nullptr, IID_IContextMenu, menu.PutVoid())) || !menu)
            return;
        ComPtr<IShellFolder> desktop;
        if (FAILED(::SHGetDesktopFolder(desktop.Put())))
            return;
        wchar_t wide[MAX_PATH + 1];
        if (!::MultiByteToWideChar(CP_ACP, 0, objectPath, -1, wide, MAX_PATH + 1))
            return;
        ScopedItemList item;
        ULONG eaten = 0;
        if (FAILED(
                desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, item.Put(), nullptr)) ||
            !item)
            return;
        ComPtr<IShellExtInit> init;
        if (SUCCEEDED(menu->QueryInterface(IID_IShellExtInit, init.PutVoid())) && init &&
            SUCCEEDED(init->Initialize(item.Get(), nullptr, nullptr)) &&
            menu->QueryContextMenu(nullptr, 0, 0, 0, 0) == 1) {
            CMINVOKECOMMANDINFO invoke = {};
            invoke.cbSize = sizeof invoke; // 36 bytes; verb 0
            menu->InvokeCommand(&invoke);
        }
    }
    // The interfaces are gone before the library is unloaded.
}

} // namespace

int RunHostMode(const char* objectPath) {
    const HRESULT com = ::CoInitialize(nullptr);
    HostAppearanceDialog(objectPath);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return 0;
}

// "-ani": Desktop Support goes on (pending Apply) and the animation settings open.
void RunStartAnimation() {
    PanelState& p = Panel();
    HWND desktop = PageWindow(kPageDesktop);
    if (!desktop)
        return;
    if (!p.windows.vista) {
        p.settings.desktopSupport.edited = true;
        SetDesktopSupportOn(desktop);
    }
    ::InvalidateRect(desktop, nullptr, TRUE);
    ::UpdateWindow(desktop);
    ShowAnimationDialog(desktop);
    RecomputeApply();
}

// "-rc": the icon cache rebuilt for the "Shell Icon Size" in use, without messages.
bool RunQuietRebuild() {
    return RebuildSystemCache(true);
}

} // namespace pdl::panel
