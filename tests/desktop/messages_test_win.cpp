#include "desktop/messages_win.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/class_ids.h"
#include "tests/fixtures/desktop_host/desktop_host_protocol.h"
#include "tests/support/desktop_host_win.h"
#include "tests/support/test_support.h"

using namespace pdl::messages;
using pdl::test::DesktopHost;
using pdl::test::DesktopHostOptions;
using pdl::test::kHungMs;

namespace {

// The load step of the bring-up sequence, seen instead of done.
struct LoadSpy {
    // Static because the load step is passed as a plain function with no context. The values carry
    // over between tests, so Reset() has to run before each bring-up whose calls are counted.
    static int calls;
    static CLSID clsid;
    static HRESULT Load(REFCLSID id) {
        ++calls;
        clsid = id;
        // A failure code on purpose: bring-up must still report LoadRequested and hand this code
        // back in loadResult.
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    static void Reset() {
        calls = 0;
        clsid = CLSID{};
    }
};
int LoadSpy::calls = 0;
CLSID LoadSpy::clsid = CLSID{};

// A top-level window of a receiver class in this process, recording the
// registered messages it gets; stands in for the tray program, the panel or
// the extension's hidden window.
class ReceiverWindow {
public:
    // All instances share Proc, so a second window of an already registered class works the same
    // way. The object pointer is stored only after creation, so messages sent during
    // CreateWindowExA find no object and take the default path.
    ReceiverWindow(const char* cls, const char* title) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = cls;
        RegisterClassA(&wc); // fails harmlessly when already registered
        hwnd_ = CreateWindowExA(0, cls, title, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The window normally still exists here, even after a WM_CLOSE, because Proc doesn't let that
    // message destroy it. Messages sent during destruction may still use the object, whose members
    // are alive until this body ends.
    ~ReceiverWindow() {
        if (IsWindow(hwnd_))
            DestroyWindow(hwnd_);
    }
    HWND Get() const { return hwnd_; }
    struct Got {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Got> got;
    bool closed = false;

private:
    // No message loop runs in these tests, so only sent messages get here, not posted ones. The
    // sender runs on the same thread, which means the records are complete as soon as the call
    // under test returns.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ReceiverWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // RegisterWindowMessage hands out ids from 0xC000 to 0xFFFF, so this catches the
        // registered messages and leaves ordinary window messages alone. The nonzero answer
        // differs from the 0 that default handling usually gives.
        if (self && msg >= 0xC000) {
            self->got.push_back({msg, wParam, lParam});
            return 1;
        }
        // Recorded but not passed on, as default handling would destroy the window. The take-down
        // test still sends a tray message to it afterwards.
        if (self && msg == WM_CLOSE) {
            self->closed = true;
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    HWND hwnd_ = nullptr;
};

// Posted messages arrive later: wait for the host to have counted them, as
// long as a busy host takes.
long WaitReceived(const DesktopHost& host, const char* name, long want) {
    long n = -1;
    const DWORD start = GetTickCount();
    while ((n = host.Received(name)) < want && GetTickCount() - start < kHungMs)
        Sleep(10);
    return n;
}

TEST(MessagesTest, RegisteredNamesAreSharedAcrossProcesses) {
    const Message all[] = {Message::Ping,         Message::Reload,        Message::UnloadSupport,
                           Message::AniSupport,   Message::AniChange,     Message::GetFocusItem,
                           Message::Heartbeat,    Message::TrayIcon,      Message::StartButton,
                           Message::LoadLanguage, Message::TaskbarCreated};
    std::vector<UINT> ids;
    for (Message m : all) {
        UINT id = Register(m);
        // Also catches a failed registration, which would give 0.
        EXPECT_GE(id, 0xC000u) << NameOf(m);
        EXPECT_EQ(id, RegisterWindowMessageA(NameOf(m)));
        // Compares each id with all earlier ones, so two messages that share a name by mistake are
        // noticed.
        for (UINT other : ids)
            EXPECT_NE(id, other) << NameOf(m);
        ids.push_back(id);
    }
    // Spelled out because other processes meet these messages by their text alone. The comparison
    // above would still pass if NameOf() changed, since both sides would change together.
    EXPECT_STREQ(NameOf(Message::Ping), "pdl_PING");
    EXPECT_STREQ(NameOf(Message::LoadLanguage), "pct_LOADLANGUAGE");
    EXPECT_STREQ(NameOf(Message::TaskbarCreated), "TaskbarCreated");
}

TEST(MessagesTest, WithoutADesktopNothingIsSentAndTheComponentIsLoaded) {
    // Everything below assumes an empty session; a desktop window chain from elsewhere would
    // receive the messages and falsify the results.
    ASSERT_EQ(FindDesktopListView(), nullptr) << "a desktop chain exists outside the host";
    // Without a desktop each call reports its "nothing there" value: -1 for the item, since 0 is a
    // valid index, 0 for the ping and false for the rest.
    EXPECT_EQ(GetDesktopFocusItem(), -1);
    EXPECT_EQ(PingDesktop(), 0);
    EXPECT_FALSE(DesktopComponentAnswers());
    EXPECT_FALSE(PostAniChange(3));
    EXPECT_FALSE(SendAniSupport(true, 1));

    LoadSpy::Reset();
    // With no list view there is nobody to ping, so bring-up goes straight to the load step and
    // sends no reload.
    BringUpOutcome up = BringUpDesktopComponent(LoadSpy::Load);
    EXPECT_FALSE(up.listViewFound);
    EXPECT_EQ(up.result, BringUpResult::LoadRequested);
    EXPECT_FALSE(up.reloadSent);
    EXPECT_EQ(LoadSpy::calls, 1);
    EXPECT_TRUE(IsEqualCLSID(LoadSpy::clsid, pdl::kClsidPdlDisp));
    EXPECT_EQ(up.loadResult, CLASS_E_CLASSNOTAVAILABLE);

    TakeDownOutcome down = TakeDownDesktopComponent();
    EXPECT_FALSE(down.listViewFound);
    EXPECT_FALSE(down.unloadAnswered);
    EXPECT_FALSE(down.trayFound);
}

TEST(MessagesTest, FindsTheHostsDesktopChainAndItsMessagesArrive) {
    DesktopHost host;
    DesktopHostOptions options;
    options.record = true;
    ASSERT_TRUE(host.Start(options));

    DesktopWindows windows;
    // The search must return this host's own windows, not merely some windows of the right
    // classes, hence the comparison with the handles the host reports.
    ASSERT_TRUE(FindDesktopWindows(&windows));
    EXPECT_EQ(windows.progman, host.Progman());
    EXPECT_EQ(windows.listView, host.ListView());
    EXPECT_EQ(GetParent(windows.listView), windows.defView);
    char cls[64];
    GetClassNameA(windows.defView, cls, sizeof cls);
    EXPECT_STREQ(cls, "SHELLDLL_DefView");
    // A real list view with the host's items.
    EXPECT_EQ(SendMessageA(windows.listView, LVM_GETITEMCOUNT, 0, 0), 5);

    // No component hooks the list view: the ping arrives and the list view
    // itself answers, which is neither 7777 nor 3333, so the component is loaded.
    LoadSpy::Reset();
    BringUpOutcome up = BringUpDesktopComponent(LoadSpy::Load);
    EXPECT_TRUE(up.listViewFound);
    // Exactly one ping: bring-up must decide from a single answer and not ask again.
    EXPECT_EQ(host.Received("pdl_PING"), 1);
    EXPECT_NE(up.pingAnswer, kReplyLoaded);
    EXPECT_NE(up.pingAnswer, kReplyReachable);
    EXPECT_FALSE(up.reloadSent);
    EXPECT_EQ(host.Received("pdl_RELOAD"), 0);
    EXPECT_EQ(up.result, BringUpResult::LoadRequested);
    EXPECT_EQ(LoadSpy::calls, 1);

    SendAniSupport(true, 0x27100003u);
    EXPECT_EQ(host.Received("pdl_ANISUPPORT"), 1);
    EXPECT_EQ(host.LastWParam("pdl_ANISUPPORT"), WPARAM{1});
    // Narrowed to 32 bits because the value is an unsigned 32-bit number, while LPARAM is signed
    // and may be wider.
    EXPECT_EQ(static_cast<uint32_t>(host.LastLParam("pdl_ANISUPPORT")), 0x27100003u);

    // Posted, so the sender never waits; -1 (no focused item) travels as is.
    EXPECT_TRUE(PostAniChange(-1));
    // The post returns before the host has handled the message, so reading the count at once could
    // still give 0.
    EXPECT_EQ(WaitReceived(host, "pdl_ANICHANGE", 1), 1);
    EXPECT_EQ(host.LastLParam("pdl_ANICHANGE"), LPARAM{-1});

    EXPECT_TRUE(host.Stop());
    EXPECT_EQ(host.ExitCode(), DWORD{0});
    // Once the host has ended its windows must be gone too, which the tests that expect no desktop
    // rely on.
    EXPECT_EQ(FindDesktopListView(), nullptr);
}

TEST(MessagesTest, BringUpFollowsTheComponentsAnswers) {
    // The ping and reload fields are the fixed answers the host is told to give; a null reload
    // sets up no answer. The rest is what bring-up must make of them.
    struct Case {
        const char* what;
        const char* ping;
        const char* reload;
        BringUpResult result;
        bool reloadSent;
        int loads;
    } cases[] = {
        {"hooked", "7777", nullptr, BringUpResult::AlreadyLoaded, false, 0},
        {"unhooked, reload works", "3333", "7777", BringUpResult::Reloaded, true, 0},
        {"unhooked, reload fails", "3333", "0", BringUpResult::LoadRequested, true, 1},
        {"other answer", "1", "7777", BringUpResult::LoadRequested, false, 1},
    };
    // For example, a ping answer of 3333 leads to a reload message; if that is answered with 0
    // instead of 7777, one load follows. An answer of 1 leads to a load without a reload, although
    // this host would have answered one with 7777.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopHost host;
        DesktopHostOptions options;
        options.replies.push_back({"pdl_PING", c.ping});
        if (c.reload)
            options.replies.push_back({"pdl_RELOAD", c.reload});
        ASSERT_TRUE(host.Start(options));
        LoadSpy::Reset();
        BringUpOutcome up = BringUpDesktopComponent(LoadSpy::Load);
        EXPECT_EQ(up.result, c.result);
        EXPECT_EQ(up.reloadSent, c.reloadSent);
        EXPECT_EQ(host.Received("pdl_RELOAD"), c.reloadSent ? 1 : 0);
        EXPECT_EQ(LoadSpy::calls, c.loads);
        // Asked last so that any message it sends can't disturb the reload count read above. The
        // ping answer stays 3333 even after a successful reload, so the two 3333 rows differ only
        // in their reload answer, and only the one answering 7777 counts as present.
        EXPECT_EQ(DesktopComponentAnswers(), c.result != BringUpResult::LoadRequested);
    }
}

// A desktop thread busy with one long piece of work looks hung to the system
// after 5 s; a sender still waits for its answer instead of taking a loaded
// component for a missing one (and loading it again).
TEST(MessagesTest, ASenderWaitsForABusyDesktopThread) {
    using IsHungProc = BOOL(WINAPI*)(HWND);
    const auto isHung = reinterpret_cast<IsHungProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "IsHungAppWindow")));
    ASSERT_NE(nullptr, isHung);
    DesktopHost host;
    DesktopHostOptions options;
    options.replies.push_back({"pdl_PING", "7777"});
    ASSERT_TRUE(host.Start(options));
    char name[64];
    wsprintfA(name, "PDLMessagesTestBusy-%lu", GetCurrentProcessId());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, name);
    ASSERT_NE(nullptr, release);
    struct Request {
        const DesktopHost* host;
        std::string text;
        static DWORD WINAPI Run(void* p) {
            auto* r = static_cast<Request*>(p);
            return static_cast<DWORD>(r->host->ListRequest(r->text));
        }
    } block{&host, std::string("block ") + name};
    HANDLE blocker = CreateThread(nullptr, 0, Request::Run, &block, 0, nullptr);
    ASSERT_NE(nullptr, blocker);
    const DWORD start = GetTickCount();
    while (!isHung(host.ListView()) && GetTickCount() - start < kHungMs)
        Sleep(20);
    ASSERT_TRUE(isHung(host.ListView())) << "the system never calls the busy host hung";

    struct Ping {
        LRESULT answer = -1;
        static DWORD WINAPI Run(void* p) {
            static_cast<Ping*>(p)->answer = PingDesktop();
            return 0;
        }
    } ping;
    HANDLE pinger = CreateThread(nullptr, 0, Ping::Run, &ping, 0, nullptr);
    ASSERT_NE(nullptr, pinger);
    // While the host is blocked it cannot answer: a ping that ends now gave up.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(pinger, 2000)) << "the sender gave up at once";
    SetEvent(release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pinger, kHungMs));
    EXPECT_EQ(kReplyLoaded, ping.answer);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(blocker, kHungMs));
    CloseHandle(pinger);
    CloseHandle(blocker);
    CloseHandle(release);
}

TEST(MessagesTest, AnIncompleteChainIsNoDesktop) {
    // The host stops building its window chain at the named window, so there is a desktop window
    // but no list view under it.
    for (const char* stop : {"progman", "defview"}) {
        SCOPED_TRACE(stop);
        DesktopHost host;
        DesktopHostOptions options;
        options.stopAt = stop;
        ASSERT_TRUE(host.Start(options));
        DesktopWindows windows;
        // A failed search still reports what it found: the top window is filled in and the list
        // view stays null. Callers must therefore go by the return value, not by a single handle.
        EXPECT_FALSE(FindDesktopWindows(&windows));
        EXPECT_EQ(windows.progman, host.Progman());
        EXPECT_EQ(windows.listView, nullptr);
        EXPECT_EQ(GetDesktopFocusItem(), -1);
        LoadSpy::Reset();
        // A partial chain is treated like a missing desktop: the load is requested once instead of
        // bring-up giving up.
        EXPECT_EQ(BringUpDesktopComponent(LoadSpy::Load).result, BringUpResult::LoadRequested);
        EXPECT_EQ(LoadSpy::calls, 1);
    }
}

TEST(MessagesTest, FocusItemComesFromTheComponent) {
    // Item 0 is included because it must not be confused with "no item", which is -1.
    for (int focus : {2, 0, -1}) {
        SCOPED_TRACE(focus);
        DesktopHost host;
        DesktopHostOptions options;
        options.focusItem = focus;
        // The word "focus" in place of a number makes the host answer with its currently focused
        // item.
        options.replies.push_back({"pdl_GETFOCUSITEM", "focus"});
        ASSERT_TRUE(host.Start(options));
        EXPECT_EQ(GetDesktopFocusItem(), focus);
    }
}

TEST(MessagesTest, TakeDownUnloadsThenClosesTheTrayProgram) {
    DesktopHost host;
    DesktopHostOptions options;
    options.replies.push_back({"pdl_UNLOADSUPPORT", "1"});
    ASSERT_TRUE(host.Start(options));
    // Has to exist before the take-down, which looks for the tray window by itself and reports it
    // in trayFound.
    ReceiverWindow tray("PDLTrayClass", "PDL Manager");
    ASSERT_TRUE(tray.Get());
    TakeDownOutcome down = TakeDownDesktopComponent();
    EXPECT_TRUE(down.listViewFound);
    EXPECT_TRUE(down.unloadAnswered);
    EXPECT_EQ(down.unloadAnswer, kReplyDone);
    EXPECT_EQ(host.Received("pdl_UNLOADSUPPORT"), 1);
    EXPECT_TRUE(down.trayFound);
    EXPECT_TRUE(tray.closed);

    EXPECT_TRUE(SendTrayIcon(true));
    ASSERT_EQ(tray.got.size(), 1u);
    EXPECT_EQ(tray.got[0].msg, Register(Message::TrayIcon));
    EXPECT_EQ(tray.got[0].wParam, WPARAM{1});
}

TEST(MessagesTest, LoadLanguageReachesEveryReceiverThatExists) {
    // With no receivers the broadcast reaches nobody and counts 0. This also fails if a tray
    // window from an earlier test is still around.
    LanguageBroadcast none = BroadcastLoadLanguage(true, 0);
    EXPECT_EQ(none.Total(), 0);
    EXPECT_FALSE(SendTrayIcon(false));

    ReceiverWindow extension("PctComClass", "PctCOM");
    ReceiverWindow panel("VivUroroFrame", "Pictora Deskline");
    // No tray program running.
    LanguageBroadcast sent = BroadcastLoadLanguage(true, 5);
    EXPECT_EQ(sent.extension, 1);
    EXPECT_EQ(sent.panel, 1);
    EXPECT_EQ(sent.tray, 0);
    const UINT msg = Register(Message::LoadLanguage);
    // Each window must get the message exactly once, with the flag true as wParam 1 and the number
    // 5 unchanged in lParam.
    for (const ReceiverWindow* w : {&extension, &panel}) {
        ASSERT_EQ(w->got.size(), 1u);
        EXPECT_EQ(w->got[0].msg, msg);
        EXPECT_EQ(w->got[0].wParam, WPARAM{1});
        EXPECT_EQ(w->got[0].lParam, LPARAM{5});
    }

    // Two shell processes: each extension window hears it; the tray once it runs.
    ReceiverWindow secondExtension("PctComClass", "PctCOM");
    ReceiverWindow tray("PDLTrayClass", "PDL Manager");
    // The counts belong to this broadcast alone and are not running totals: two extension windows
    // give 2, although the first of them has now been reached twice.
    sent = BroadcastLoadLanguage(false, 0);
    EXPECT_EQ(sent.extension, 2);
    EXPECT_EQ(sent.panel, 1);
    EXPECT_EQ(sent.tray, 1);
    // The tray window was created after the first broadcast, so it holds only the second one,
    // whose false flag arrives as wParam 0.
    ASSERT_EQ(tray.got.size(), 1u);
    EXPECT_EQ(tray.got[0].wParam, WPARAM{0});
}

TEST(MessagesTest, HostLoadsAComponentIntoItsOwnProcess) {
    const std::string probe =
        pdl::test::BinaryPath("tests/fixtures/desktop_host/pdl_probe_component.dll");
    const char* clsid = pdl::test::probe_component::kClsidText;

    // As the shell does with the class factory entry.
    DesktopHost host;
    DesktopHostOptions options;
    options.loadDll = probe;
    options.loadClsid = clsid;
    ASSERT_TRUE(host.Start(options));
    // This error is the expected result: the probe hooks the list view while its class factory
    // entry runs, then offers no class. Success therefore shows in the ping, not in the load
    // result.
    EXPECT_EQ(host.LoadResult(), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(PingDesktop(), kReplyLoaded);
    LoadSpy::Reset();
    // A hooked component answers the ping with 7777, so bring-up must leave it alone and request
    // no load.
    EXPECT_EQ(BringUpDesktopComponent(LoadSpy::Load).result, BringUpResult::AlreadyLoaded);
    EXPECT_EQ(LoadSpy::calls, 0);

    // Unloaded, the list view answers for itself again.
    TakeDownOutcome down = TakeDownDesktopComponent();
    EXPECT_EQ(down.unloadAnswer, kReplyDone);
    // The unload removed the hook, so the ping falls through to the list view, whose own answer is
    // not 7777.
    EXPECT_NE(PingDesktop(), kReplyLoaded);
    // A load request sent to the running host hooks it again.
    EXPECT_EQ(host.LoadLibraryInHost(probe, clsid), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(PingDesktop(), kReplyLoaded);
}

TEST(MessagesTest, HostLoadsARegisteredComponentWithShLoadInProc) {
    const std::string probe =
        pdl::test::BinaryPath("tests/fixtures/desktop_host/pdl_probe_component.dll");
    const std::string key = std::string("Software\\Classes\\CLSID\\") +
                            pdl::test::probe_component::kClsidText + "\\InprocServer32";
    HKEY hkey = nullptr;
    // Classes registered under HKEY_LOCAL_MACHINE\Software\Classes appear in HKEY_CLASSES_ROOT,
    // where COM looks up the DLL for a class id.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &hkey));
    RegSetValueExA(hkey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(probe.c_str()),
                   static_cast<DWORD>(probe.size() + 1));
    // The size of 10 is the nine letters of "Apartment" plus the terminating zero, which REG_SZ
    // data has to include.
    RegSetValueExA(hkey, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"),
                   10);
    RegCloseKey(hkey);

    DesktopHost host;
    ASSERT_TRUE(host.Start());
    // Checked before the load so that the 7777 further down can only come from the component
    // loaded in between.
    EXPECT_NE(PingDesktop(), kReplyLoaded);
    // Wine's SHLoadInProc creates the object in the calling process, so the host
    // makes the call itself; the component then hooks the host's list view.
    host.ShLoadInProcInHost(pdl::test::probe_component::kClsidText);
    EXPECT_EQ(PingDesktop(), kReplyLoaded);

    // The registration is machine-wide and would outlast the test process, so the whole class key
    // is removed, not just its InprocServer32 subkey.
    pdl::test::DeleteKeyTree(HKEY_LOCAL_MACHINE, (std::string("Software\\Classes\\CLSID\\") +
                                                  pdl::test::probe_component::kClsidText)
                                                     .c_str());
}

} // namespace
