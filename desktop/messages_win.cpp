#include "desktop/messages_win.h"

#include <shlobj.h>

#include "common/base/class_ids.h"

namespace pdl::messages {

const char* NameOf(Message m) {
    switch (m) {
    case Message::Ping:
        return kPingName;
    case Message::Reload:
        return kReloadName;
    case Message::UnloadSupport:
        return kUnloadSupportName;
    case Message::AniSupport:
        return kAniSupportName;
    case Message::AniChange:
        return kAniChangeName;
    case Message::GetFocusItem:
        return kGetFocusItemName;
    case Message::Heartbeat:
        return kHeartbeatName;
    case Message::TrayIcon:
        return kTrayIconName;
    case Message::StartButton:
        return kStartButtonName;
    case Message::LoadLanguage:
        return kLoadLanguageName;
    case Message::TaskbarCreated:
        return kTaskbarCreatedName;
    }
    // A new enumerator needs its own case above, or it would go out as a ping.
    return kPingName;
}

// Windows gives the same number for the same name in every process of the session, which is how
// the sender and the hook inside the shell agree. 0 means failure, and callers must not send it.
UINT Register(Message m) {
    return RegisterWindowMessageA(NameOf(m));
}

// On false, out still holds the windows found before the chain broke.
bool FindDesktopWindows(DesktopWindows* out) {
    if (!out)
        return false;
    *out = DesktopWindows{};
    out->progman = FindWindowA(kDesktopClass, kDesktopTitle);
    // Each level is searched only once its parent is known: with a null parent, FindWindowExA
    // would search the top-level windows instead.
    if (out->progman)
        out->defView = FindWindowExA(out->progman, nullptr, kDefViewClass, nullptr);
    if (out->defView)
        out->listView = FindWindowExA(out->defView, nullptr, kListViewClass, nullptr);
    return out->listView != nullptr;
}

HWND FindDesktopListView() {
    DesktopWindows windows;
    // The result can be ignored, as listView stays null when any level is missing.
    FindDesktopWindows(&windows);
    return windows.listView;
}

HWND FindTrayWindow() {
    return FindWindowA(kTrayClass, nullptr);
}
HWND FindExtensionWindow() {
    return FindWindowA(kExtensionClass, nullptr);
}
HWND FindPanelWindow() {
    return FindWindowA(kPanelClass, nullptr);
}

bool SendToDesktop(Message m, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    if (answer)
        *answer = 0;
    UINT msg = Register(m);
    HWND listView = FindDesktopListView();
    if (!msg || !listView)
        return false;
    return SendBounded(listView, msg, wParam, lParam, answer);
}

bool PostToDesktop(Message m, WPARAM wParam, LPARAM lParam) {
    UINT msg = Register(m);
    HWND listView = FindDesktopListView();
    // True means the message was queued, not that it was handled.
    return msg && listView && PostMessageA(listView, msg, wParam, lParam);
}

// 0 stands both for no reply and for a list view that answered 0.
LRESULT PingDesktop() {
    LRESULT answer = 0;
    SendToDesktop(Message::Ping, 0, 0, &answer);
    return answer;
}

bool DesktopComponentAnswers() {
    LRESULT ping = PingDesktop();
    if (ping == kReplyLoaded)
        return true;
    if (ping != kReplyReachable)
        return false;
    LRESULT reload = 0;
    // A reachable component is still in the window's procedure chain but inactive; the reload
    // makes it attach again, so this query can change its state.
    return SendToDesktop(Message::Reload, 0, 0, &reload) && reload == kReplyLoaded;
}

int GetDesktopFocusItem() {
    LRESULT answer = 0;
    if (!SendToDesktop(Message::GetFocusItem, 0, 0, &answer))
        return -1;
    // Anything outside the index range is no item.
    if (answer < -1 || answer > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(answer);
}

bool PostAniChange(int itemIndex) {
    return PostToDesktop(Message::AniChange, 0, static_cast<LPARAM>(itemIndex));
}

bool SendAniSupport(bool animationOn, uint32_t animationSettings) {
    // The value travels as a 32-bit quantity, sign-extended on a 64-bit LPARAM.
    LPARAM lParam = static_cast<LPARAM>(static_cast<int32_t>(animationSettings));
    return SendToDesktop(Message::AniSupport, animationOn ? 1 : 0, lParam, nullptr);
}

bool SendTrayIcon(bool show) {
    UINT msg = Register(Message::TrayIcon);
    HWND tray = FindTrayWindow();
    return msg && tray && SendBounded(tray, msg, show ? 1 : 0, 0, nullptr);
}

HRESULT LoadWithShLoadInProc(REFCLSID clsid) {
    return SHLoadInProc(clsid);
}

BringUpOutcome BringUpDesktopComponent(InProcLoader load) {
    BringUpOutcome out;
    out.listViewFound = SendToDesktop(Message::Ping, 0, 0, &out.pingAnswer);
    if (out.listViewFound && out.pingAnswer == kReplyLoaded) {
        out.result = BringUpResult::AlreadyLoaded;
        return out;
    }
    // An unconfirmed reload falls through to the load request, and the outcome keeps both the
    // reload answer and the load result.
    if (out.listViewFound && out.pingAnswer == kReplyReachable) {
        out.reloadSent = SendToDesktop(Message::Reload, 0, 0, &out.reloadAnswer);
        if (out.reloadSent && out.reloadAnswer == kReplyLoaded) {
            out.result = BringUpResult::Reloaded;
            return out;
        }
    }
    // This says only that a load was asked for. The component's DllGetClassObject returns
    // CLASS_E_CLASSNOTAVAILABLE whether it attached or not, so a later ping is what shows that it
    // runs.
    out.result = BringUpResult::LoadRequested;
    out.loadResult = load ? load(kClsidPdlDisp) : E_POINTER;
    return out;
}

bool SendUnloadSupport(LRESULT* answer) {
    return SendToDesktop(Message::UnloadSupport, 0, 0, answer);
}

TakeDownOutcome TakeDownDesktopComponent() {
    TakeDownOutcome out;
    // Looked up separately so that the caller can tell a missing list view from one that did not
    // answer.
    out.listViewFound = FindDesktopListView() != nullptr;
    if (out.listViewFound)
        out.unloadAnswered = SendUnloadSupport(&out.unloadAnswer);
    HWND tray = FindTrayWindow();
    out.trayFound = tray != nullptr;
    // The outcome records that the tray window was found, not that it closed.
    if (tray)
        SendBounded(tray, WM_CLOSE, 0, 0, nullptr);
    return out;
}

} // namespace pdl::messages
