// PDLDisp inside the shell: brought in by SHLoadInProc, it attaches to the
// desktop list view from its class factory entry, subclasses it (and, with
// animation, its parent) and stays until pdl_UNLOADSUPPORT lets it go.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "common/base/text.h"
#include "config/settings_win.h"
#include "desktop/disp_state_win.h"
#include "desktop/disp_trace_win.h"
#include "desktop/messages_win.h"

namespace pdl::desktop {

namespace {

DispState g_state;
constexpr UINT kThrowawayId = 7;

using messages::Message;

void DetectPlatform(DispPlatform& p) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    p.win9x = version.dwPlatformId != VER_PLATFORM_WIN32_NT;
    p.xpFamily = !p.win9x && version.dwMajorVersion == 5 && version.dwMinorVersion >= 1;
    p.mmTimers = false;
    if (p.win9x) {
        TIMECAPS caps = {};
        if (::timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR &&
            ::timeBeginPeriod(16) == TIMERR_NOERROR) {
            ::timeEndPeriod(16);
            p.mmTimers = true;
        }
    }
    char path[MAX_PATH];
    UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
    bool versionAnswered = false;
    if (n > 0 && n < MAX_PATH && AppendText(path, sizeof path, "\\shell32.dll")) {
        if (HMODULE shell = ::LoadLibraryA(path)) {
            auto get = reinterpret_cast<DLLGETVERSIONPROC>(
                reinterpret_cast<void*>(::GetProcAddress(shell, "DllGetVersion")));
            DLLVERSIONINFO info = {};
            info.cbSize = sizeof info;
            if (get && SUCCEEDED(get(&info))) {
                versionAnswered = true;
                p.shell5 = info.dwMajorVersion > 4;
                p.shell471 = p.shell5 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 70);
            }
            ::FreeLibrary(shell);
        }
    }
    if (versionAnswered)
        p.alphaBlend = imaging::GetAlphaBlend();
}

} // namespace

int ReadDesktopIconSize() {
    char text[32];
    if (settings::ReadString(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics",
                             "Shell Icon Size", text, sizeof text) != ERROR_SUCCESS ||
        !text[0])
        return 32;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 32;
        value = value * 10 + (*c - '0');
        if (value > 256)
            return 32;
    }
    return value > 0 ? value : 32;
}

namespace {

void GetDesktopExtractor(DispState& s) {
    IShellFolder* desktop = nullptr;
    if (FAILED(::SHGetDesktopFolder(&desktop)) || !desktop)
        return;
    ITEMIDLIST empty = {};
    LPCITEMIDLIST list = &empty;
    void* out = nullptr;
    if (SUCCEEDED(desktop->GetUIObjectOf(nullptr, 1, &list, IID_IExtractIconA, nullptr, &out)))
        s.desktopExtractor = static_cast<IExtractIconA*>(out);
    desktop->Release();
}

void ProcessAttach(HINSTANCE module) {
    DispState& s = g_state;
    s.module = module;
    s.animation = settings::ReadAnimationSettings(&s.animationConfigured);
    DetectPlatform(s.platform);
    s.iconSize = ReadDesktopIconSize();
    s.msgPing = messages::Register(Message::Ping);
    s.msgReload = messages::Register(Message::Reload);
    s.msgAniChange = messages::Register(Message::AniChange);
    s.msgGetFocus = messages::Register(Message::GetFocusItem);
    s.msgAniSupport = messages::Register(Message::AniSupport);
    s.msgUnload = messages::Register(Message::UnloadSupport);
    s.heap = ::HeapCreate(0, 102400, 1048576);
    CPINFO ansi = {}, oem = {};
    s.multibyte = (::GetCPInfo(CP_ACP, &ansi) && ansi.MaxCharSize > 1) ||
                  (::GetCPInfo(CP_OEMCP, &oem) && oem.MaxCharSize > 1);
    s.desktopBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BACKGROUND));
}

void ProcessDetach() {
    DispState& s = g_state;
    EngineStopAll(0);
    // Hooks still marked go out only when they are on top; a hook under another
    // module's stays, and the process is ending anyway.
    if (s.listView && s.listHooked &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(s.listView, GWLP_WNDPROC)) == ListViewHook)
        ::SetWindowLongPtrA(s.listView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.prevList));
    RemoveParentHook();
    EngineProcessDetach();
    EndTrace();
    if (s.desktopBrush)
        ::DeleteObject(s.desktopBrush);
    s.desktopBrush = nullptr;
    // The shell's objects are not released here: at process end COM may be gone.
    s.desktopExtractor = nullptr;
    if (s.heap)
        ::HeapDestroy(s.heap);
    s.heap = nullptr;
}

bool FindWindows(DispState& s) {
    messages::DesktopWindows w;
    if (!messages::FindDesktopWindows(&w))
        return false;
    // Only the desktop of this process can be subclassed.
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w.listView, &pid);
    if (pid != ::GetCurrentProcessId())
        return false;
    s.progman = w.progman;
    s.defView = w.defView;
    s.listView = w.listView;
    return true;
}

WNDPROC CurrentProc(HWND hwnd) {
    return reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
}

void InstallListHook(DispState& s) {
    if (s.listInChain) {
        // Still reachable under another module's hook: mark it again, never
        // subclass a second time (the chain would call itself forever).
        s.listHooked = true;
        return;
    }
    if (CurrentProc(s.listView) == ListViewHook)
        return;
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(s.listView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListViewHook)));
    if (previous) {
        s.prevList = previous;
        s.listHooked = true;
        s.listInChain = true;
    }
}

void ReadClassProc(DispState& s) {
    HWND throwaway = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_BORDER | LVS_LIST | LVS_SHAREIMAGELISTS,
        0, 0, 0, 0, s.listView, reinterpret_cast<HMENU>(kThrowawayId), s.module, nullptr);
    if (!throwaway)
        return;
    s.classProc = CurrentProc(throwaway);
    ::DestroyWindow(throwaway);
    if (s.classProc && s.prevList && s.classProc != s.prevList && !s.heartbeat) {
        s.heartbeat = true;
        s.msgHeartbeat = messages::Register(Message::Heartbeat);
    }
}

bool Attach() {
    DispState& s = g_state;
    if (!FindWindows(s))
        return false;
    ApplyCaptionColors(false);
    InstallListHook(s);
    ReadClassProc(s);
    if (s.animationConfigured)
        InstallParentHook();
    return s.listHooked;
}

// Takes a hook out when it is on top; otherwise it stays in the chain, passing
// every message on, and only the mark goes.
bool RemoveHook(HWND hwnd, WNDPROC hook, WNDPROC previous) {
    if (!hwnd || !::IsWindow(hwnd) || CurrentProc(hwnd) != hook)
        return false;
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return true;
}

void UnloadSupport() {
    DispState& s = g_state;
    EngineStopAll(0);
    EngineFreeTable();
    if (s.listHooked) {
        if (RemoveHook(s.listView, ListViewHook, s.prevList))
            s.listInChain = false;
        s.listHooked = false;
    }
    RemoveParentHook();
    // Its timer's procedure is in this module, which the shell may now unload.
    EndWallpaperSnapshot();
    ApplyUnloadColors();
    s.loaded = false;
}

// The heartbeat check: another module may have put its own procedure back over
// the component's without chaining to it.
void CheckHeartbeat() {
    DispState& s = g_state;
    if (!s.heartbeat || !s.listHooked || !s.msgHeartbeat)
        return;
    // The list view is the desktop thread's own, so this is a call, not a wait.
    // Were it another thread's, a send that got no answer is no answer: hooking
    // again over a hook still in the chain would make the chain call itself.
    DWORD_PTR answer = 0;
    if (::GetWindowThreadProcessId(s.listView, nullptr) == ::GetCurrentThreadId()) {
        answer = static_cast<DWORD_PTR>(::SendMessageA(s.listView, s.msgHeartbeat, 0, 0));
    } else if (!::SendMessageTimeoutA(s.listView, s.msgHeartbeat, 0, 0, SMTO_NORMAL,
                                      messages::kSendTimeoutMs, &answer)) {
        return;
    }
    if (static_cast<LRESULT>(answer) == messages::kReplyLoaded)
        return;
    // Hooked again first, so that the colors go to the procedure found now.
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(s.listView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListViewHook)));
    if (previous && previous != ListViewHook)
        s.prevList = previous;
    s.listInChain = true;
    s.heartbeat = false;
    ApplyCaptionColors(true);
}

} // namespace

DispState& Disp() {
    return g_state;
}

LRESULT CallList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = g_state.prevList;
    if (!previous)
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    return ::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}

LRESULT CallParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = g_state.prevParent;
    if (!previous)
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    return ::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}

bool InstallParentHook() {
    DispState& s = g_state;
    if (!s.defView)
        return false;
    if (s.parentInChain) {
        s.parentHooked = true;
        return true;
    }
    if (CurrentProc(s.defView) == ParentHook)
        return true;
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(s.defView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentHook)));
    if (previous) {
        s.prevParent = previous;
        s.parentHooked = true;
        s.parentInChain = true;
    }
    return s.parentHooked;
}

void RemoveParentHook() {
    DispState& s = g_state;
    if (!s.parentHooked)
        return;
    EngineKillAllTimers();
    if (RemoveHook(s.defView, ParentHook, s.prevParent))
        s.parentInChain = false;
    s.parentHooked = false;
}

LRESULT CALLBACK ListViewHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DispState& s = g_state;
    if (!s.listHooked) {
        // Unhooked but still called: leave the chain as soon as the hook is on top.
        if (s.listInChain && CurrentProc(hwnd) == ListViewHook) {
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.prevList));
            s.listInChain = false;
        }
        if (msg != 0 && msg == s.msgPing)
            return messages::kReplyReachable;
        if (msg != 0 && msg == s.msgReload) {
            if (!s.loaded)
                Attach();
            return messages::kReplyLoaded;
        }
        return CallList(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_DESTROY) {
        WNDPROC previous = s.prevList;
        if (CurrentProc(hwnd) == ListViewHook) {
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            s.listInChain = false;
        }
        s.listHooked = false;
        return ::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    }
    if (msg >= 0xC000) {
        if (msg == s.msgPing)
            return messages::kReplyLoaded;
        if (msg == s.msgReload) {
            if (!s.loaded)
                Attach();
            return messages::kReplyLoaded;
        }
        if (msg == s.msgUnload) {
            UnloadSupport();
            return messages::kReplyDone;
        }
        if (s.heartbeat && msg == s.msgHeartbeat)
            return messages::kReplyLoaded;
        if (msg == s.msgGetFocus)
            return FocusItemIndex();
        if (msg == s.msgAniChange) {
            EngineAniChange(lParam);
            return messages::kReplyDone;
        }
        if (msg == s.msgAniSupport) {
            EngineAniSupport(wParam, lParam);
            return CallList(hwnd, msg, wParam, lParam);
        }
    }
    if (msg == LVM_SETTEXTCOLOR || msg == LVM_SETTEXTBKCOLOR)
        return CallList(hwnd, msg, wParam, RewriteColorRequest(msg, lParam));
    LRESULT result = 0;
    if (EngineListMessage(hwnd, msg, wParam, lParam, &result))
        return result;
    return CallList(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ParentHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DispState& s = g_state;
    if (!s.parentHooked) {
        if (s.parentInChain && CurrentProc(hwnd) == ParentHook) {
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.prevParent));
            s.parentInChain = false;
        }
        return CallParent(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_DESTROY: {
        EngineKillAllTimers();
        WNDPROC previous = s.prevParent;
        if (CurrentProc(hwnd) == ParentHook) {
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            s.parentInChain = false;
        }
        s.parentHooked = false;
        if (s.desktopBrush)
            ::DeleteObject(s.desktopBrush);
        s.desktopBrush = nullptr;
        return ::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    }
    case WM_THEMECHANGED:
        if (s.desktopBrush)
            ::DeleteObject(s.desktopBrush);
        s.desktopBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BACKGROUND));
        break;
    case WM_SETFOCUS:
        CheckHeartbeat();
        break;
    default: {
        LRESULT result = 0;
        if (EngineParentMessage(hwnd, msg, wParam, lParam, &result))
            return result;
        break;
    }
    }
    return CallParent(hwnd, msg, wParam, lParam);
}

} // namespace pdl::desktop

using namespace pdl::desktop;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(module);
        ProcessAttach(module);
        EngineProcessAttach();
    } else if (reason == DLL_PROCESS_DETACH) {
        ProcessDetach();
    }
    return TRUE;
}

// The load entry SHLoadInProc reaches: it only brings the component into the
// shell; no object is ever made.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, void** out) {
    if (out)
        *out = nullptr;
    DispState& s = Disp();
    if (s.loaded)
        return CLASS_E_CLASSNOTAVAILABLE;
    // COM is not used while the loader runs DllMain: the shell's objects are
    // made here, on the first load.
    if (s.desktopExtractor == nullptr)
        GetDesktopExtractor(s);
    EngineMakeOverlay();
    if (!Attach())
        return CLASS_E_CLASSNOTAVAILABLE;
    s.loaded = true;
    TakeWallpaperSnapshot();
    EngineBuildTable();
    EngineStartAllIfActive();
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Never while any hook of the component can still be called.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    const DispState& s = Disp();
    return (s.loaded || s.listInChain || s.parentInChain) ? S_FALSE : S_OK;
}

// Where the shell cannot say whether the desktop shows web content (Wine's
// SHGetSettings fills nothing), a host states it: 0 or 1, -1 asks the shell again.
extern "C" void WINAPI PdlDispSetWebContent(int state) {
    Disp().webContentOverride = state < 0 ? -1 : (state ? 1 : 0);
}

// A host changes the icon size the engine draws at without the list view
// hearing of it, as when the shell's metric changes under a playing item.
extern "C" void WINAPI PdlDispSetIconSize(int size) {
    if (size > 0 && size <= 256)
        Disp().iconSize = size;
}
