// The components' message protocol: registered message names, reply codes,
// receiver windows and the sequences that bring the desktop component up and
// take it down. Every sender repeats the window lookup before each message.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/base/language_message_win.h"

namespace pdl::messages {

// Registered message names, exactly as passed to RegisterWindowMessageA.
inline constexpr char kPingName[] = "pdl_PING";
inline constexpr char kReloadName[] = "pdl_RELOAD";
inline constexpr char kUnloadSupportName[] = "pdl_UNLOADSUPPORT";
inline constexpr char kAniSupportName[] = "pdl_ANISUPPORT";
inline constexpr char kAniChangeName[] = "pdl_ANICHANGE";
inline constexpr char kGetFocusItemName[] = "pdl_GETFOCUSITEM";
inline constexpr char kHeartbeatName[] = "pdl_HEARTBEAT";
inline constexpr char kTrayIconName[] = "pdl_TRAYICON";
inline constexpr char kStartButtonName[] = "pdl_STARTBUTTON"; // registered by the panel
inline constexpr char kTaskbarCreatedName[] = "TaskbarCreated";

enum class Message {
    Ping,
    Reload,
    UnloadSupport,
    AniSupport,
    AniChange,
    GetFocusItem,
    Heartbeat,
    TrayIcon,
    StartButton,
    LoadLanguage,
    TaskbarCreated,
};

const char* NameOf(Message m);
// RegisterWindowMessageA of the name; 0 when the system refuses.
UINT Register(Message m);

// Answers of the desktop component's hook.
inline constexpr LRESULT kReplyLoaded = 7777;    // loaded and hooked
inline constexpr LRESULT kReplyReachable = 3333; // hook reachable, unhooked: send pdl_RELOAD
inline constexpr LRESULT kReplyDone = 1; // pdl_UNLOADSUPPORT, pdl_ANICHANGE, pct_LOADLANGUAGE

// Receiver windows (the language receivers' classes: language_message_win.h).
inline constexpr char kDesktopClass[] = "Progman";
inline constexpr char kDesktopTitle[] = "Program Manager";
inline constexpr char kDefViewClass[] = "SHELLDLL_DefView";
inline constexpr char kListViewClass[] = "SysListView32";
inline constexpr char kTrayTitle[] = "PDL Manager";
inline constexpr char kExtensionTitle[] = "PctCOM";

// The tray program's notification icon.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 100;
inline constexpr UINT kTrayIconId = 501;

// The desktop's window chain; any missing step leaves the later ones null.
struct DesktopWindows {
    HWND progman = nullptr;
    HWND defView = nullptr;
    HWND listView = nullptr;
};
// True when the whole chain was found.
bool FindDesktopWindows(DesktopWindows* out);
HWND FindDesktopListView();
HWND FindTrayWindow();
HWND FindExtensionWindow();
HWND FindPanelWindow();

// Sends m to the desktop list view, looked up anew. False when the list view
// is missing, the message cannot be registered or no answer came in time.
bool SendToDesktop(Message m, WPARAM wParam, LPARAM lParam, LRESULT* answer);
bool PostToDesktop(Message m, WPARAM wParam, LPARAM lParam);

// pdl_PING's answer; 0 when the list view is missing or gave none.
LRESULT PingDesktop();
// The probe used before loading: loaded, or reachable and brought back by pdl_RELOAD.
bool DesktopComponentAnswers();

// pdl_GETFOCUSITEM: the focused desktop item's index, -1 when there is none or
// the list view cannot be found.
int GetDesktopFocusItem();
// pdl_ANICHANGE with the index from GetDesktopFocusItem (posted, never waits).
bool PostAniChange(int itemIndex);
// pdl_ANISUPPORT: animation on or off with the AnimationSettings value.
bool SendAniSupport(bool animationOn, uint32_t animationSettings);
// pdl_TRAYICON to the tray program; false when it is not running.
bool SendTrayIcon(bool show);

// Bringing the desktop component up.
enum class BringUpResult {
    AlreadyLoaded, // pdl_PING answered 7777
    Reloaded,      // pdl_PING answered 3333 and pdl_RELOAD 7777
    LoadRequested, // SHLoadInProc was called; see loadResult
};
struct BringUpOutcome {
    BringUpResult result = BringUpResult::LoadRequested;
    bool listViewFound = false;
    LRESULT pingAnswer = 0;
    LRESULT reloadAnswer = 0; // only when pdl_RELOAD was sent
    bool reloadSent = false;
    HRESULT loadResult = S_OK; // SHLoadInProc's result; callers judge it
};
// The load step; replaceable so that callers and tests can see it happen.
using InProcLoader = HRESULT (*)(REFCLSID clsid);
HRESULT LoadWithShLoadInProc(REFCLSID clsid);
BringUpOutcome BringUpDesktopComponent(InProcLoader load = LoadWithShLoadInProc);

// Taking it down: pdl_UNLOADSUPPORT to the list view, then WM_CLOSE to the tray
// program (sent; the tray program posts WM_CLOSE to itself instead).
struct TakeDownOutcome {
    bool listViewFound = false;
    bool unloadAnswered = false;
    LRESULT unloadAnswer = 0;
    bool trayFound = false;
};
TakeDownOutcome TakeDownDesktopComponent();
// The first half alone, for the tray program's own "Unload".
bool SendUnloadSupport(LRESULT* answer);

} // namespace pdl::messages
