// Language packs end to end against local servers (with_language_servers.sh): the
// list for the system language, the download over FTP, the check of the download,
// the pack installer, every component window told, German texts from the real
// dialogs, and the uninstall; then the ways it can go wrong.
#include "common/sha256.h"
#include "tests/common/pdlapp_harness_win.h"
#include "tests/support/test_support.h"
#include "tests/support/window_shot_win.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pdl::test::PdlApp;

constexpr char kProductKey[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr int kMessageText = 0xFFFF; // the text control of a message box
// The index matters where saved contents are compared: entry i of a saved list belongs to entry i
// here.
constexpr const char* kPacks[] = {"PDLmgr.lpk", "PDLpanel.lpk", "PDLsys.lpk", "PDLapp.lpk"};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string HostFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.rfind('\\'));
}

std::string InHost(const char* name) {
    return HostFolder() + "\\" + name;
}

// 32 digest bytes give 64 hex digits, and the 65th character is the terminator.
std::string Digest(const std::string& data) {
    pdl::Sha256 hash;
    hash.Update(data.data(), data.size());
    uint8_t digest[32];
    hash.Finish(digest);
    char hex[65];
    pdl::Sha256Hex(digest, hex);
    return hex;
}

void SetText(const char* name, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &h, nullptr),
              0);
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

std::string Text(HWND window) {
    char text[2048] = "";
    // The dialog's thread may be busy (a loaded machine), not hung: wait as long.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_NORMAL, pdl::test::kHungMs, nullptr);
    return text;
}

// A visible dialog of this process with the caption that has the control `id`
// (message boxes have their buttons; the progress window, also "Pictora", has none),
// other than the ones already answered.
HWND FindDialog(const char* caption, int id, const std::vector<HWND>& answered = {}) {
    HWND window = nullptr;
    // Passing the previous window continues the search behind it, so several dialogs with the same
    // caption are all looked at. #32770 is the system's class for dialogs and message boxes.
    while ((window = FindWindowExA(nullptr, window, "#32770", caption)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        bool seen = false;
        for (HWND a : answered)
            seen = seen || a == window;
        // The process check keeps out dialogs of other programs, and the visibility check those
        // still being filled.
        if (!seen && pid == GetCurrentProcessId() && IsWindowVisible(window) &&
            GetDlgItem(window, id))
            return window;
    }
    return nullptr;
}

// One step of what a user does: wait for a dialog, note some of its texts, press.
struct Step {
    const char* caption;
    int needs;                  // a control the dialog must have
    std::vector<int> read;      // controls whose texts are kept
    int press;                  // the button pressed
    int selectIndex = -1;       // a list box item selected first (control 1080)
    const char* shot = nullptr; // kept as this artifact
    const char* until = nullptr; // pressed once the first read control shows this
};

struct Seen {
    std::string caption;
    std::vector<std::string> texts; // in the order of Step::read
    std::vector<std::string> listItems;
};

// Runs the steps one after another on a thread of its own while the code under
// test shows its modal dialogs.
class User {
public:
    explicit User(std::vector<Step> steps) : steps_(std::move(steps)) {
        // Started in the body, when all members are initialised, because Run uses them at once.
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~User() { Finish(); }
    // Waits for the thread to end before handing out seen_, which has no lock of its own and must
    // not be read while Run still adds to it. The handle is cleared, so calling Finish again, or
    // the destructor after it, does nothing more.
    const std::vector<Seen>& Finish() {
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return seen_;
    }

private:
    static DWORD WINAPI Run(void* param) {
        auto* self = static_cast<User*>(param);
        for (const Step& step : self->steps_) {
            HWND dialog = nullptr;
            const DWORD start = GetTickCount();
            while (!(dialog = FindDialog(step.caption, step.needs, self->answered_))) {
                if (GetTickCount() - start > pdl::test::kHungMs)
                    return 0;
                Sleep(20);
            }
            // A dialog whose text changes while it is up (the download's progress).
            while (step.until && Text(GetDlgItem(dialog, step.read[0])).find(step.until) ==
                                     std::string::npos) {
                if (GetTickCount() - start > pdl::test::kHungMs)
                    return 0;
                Sleep(20);
            }
            Seen seen;
            seen.caption = Text(dialog);
            // The dialog is filled in WM_INITDIALOG, before it is shown.
            for (int id : step.read)
                seen.texts.push_back(Text(GetDlgItem(dialog, id)));
            if (HWND list = GetDlgItem(dialog, 1080)) {
                const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < n; ++i) {
                    char item[256] = "";
                    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
                    seen.listItems.push_back(item);
                }
                if (step.selectIndex >= 0) {
                    SendMessageA(list, LB_SETCURSEL, step.selectIndex, 0);
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1080, LBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(list));
                    seen.texts.push_back(Text(GetDlgItem(dialog, 1081)));
                    seen.texts.push_back(Text(GetDlgItem(dialog, 1082)));
                }
            }
            if (step.shot)
                pdl::test::SaveWindowShot(dialog, step.shot);
            self->seen_.push_back(seen);
            // A dialog that stays open (the options dialog) is not answered twice.
            self->answered_.push_back(dialog);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.press, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, step.press)));
        }
        return 0;
    }
    std::vector<Step> steps_;
    std::vector<Seen> seen_;
    std::vector<HWND> answered_;
    HANDLE thread_ = nullptr;
};

// Windows of the three component classes, as the tray program, the panel and
// PDLSys have them; each notes the pct_LOADLANGUAGE it gets.
class Components {
public:
    Components() {
        // The system gives the same number for the same string in every program, so a message
        // registered under this name elsewhere matches the one in Proc.
        message_ = RegisterWindowMessageA("pct_LOADLANGUAGE");
        for (const char* cls : {"PDLTrayClass", "VivUroroFrame", "PctComClass"}) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = cls;
            // A second Components in the same process finds the class already registered. The call
            // then fails without effect, and the windows are created from the first registration.
            RegisterClassA(&wc);
            // Created without WS_VISIBLE and never shown; the windows exist only to be found and
            // to receive messages.
            HWND w = CreateWindowA(cls, cls, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
            windows_.push_back(w);
        }
        // Each new set of windows starts with an empty record, whatever an earlier test left.
        Log().clear();
    }
    ~Components() {
        for (HWND w : windows_)
            DestroyWindow(w);
    }
    // Static because the window procedure has no object to write to. It outlives the windows, so
    // it can still be read after they are destroyed.
    static std::string& Log() {
        static std::string log;
        return log;
    }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        static UINT message = RegisterWindowMessageA("pct_LOADLANGUAGE");
        if (m == message) {
            char cls[64];
            GetClassNameA(w, cls, sizeof cls);
            // The tray window getting wParam 0 and lParam 1 adds "PDLTrayClass(0,1) ", so the log
            // also keeps the order in which the windows were told.
            Log() += std::string(cls) + "(" + std::to_string(wp) + "," + std::to_string(lp) + ") ";
            return 1;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    UINT message_;
    std::vector<HWND> windows_;
};

std::string PackText(const char* pack, UINT id) {
    // Mapped as data, so the pack's strings can be read without running any of its code. It is
    // released again below; a pack held open could not be replaced or deleted.
    HMODULE module = LoadLibraryExA(InHost(pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return "<no pack>";
    char text[512] = "";
    LoadStringA(module, id, text, sizeof text);
    FreeLibrary(module);
    return text;
}

// Asks PDLApp, so the language depends on the pack loaded at the moment of the call; PackText
// reads one file whatever is loaded.
std::string AppText(UINT id) {
    char buf[512] = "";
    PdlApp().GetPDLString(id, buf, sizeof buf);
    return buf;
}

class Packs : public ::testing::Test {
protected:
    void SetUp() override {
        const char* http = std::getenv("PDL_ANSWER_PORT");
        const char* ftp = std::getenv("PDL_FTP_PORT");
        if (!http || !ftp)
            GTEST_SKIP() << "needs the servers of with_language_servers.sh";
        answerDir_ = pdl::test::HostPath(std::getenv("PDL_ANSWER_DIR"));
        ftpDir_ = pdl::test::HostPath(std::getenv("PDL_FTP_DIR"));
        SetText("LanguageHost", std::string("127.0.0.1:") + http);
        SetText("LanguageFtpHost", std::string("127.0.0.1:") + ftp);
        CreateDirectoryA((ftpDir_ + "\\langpack").c_str(), nullptr);
        RemovePacks();
        DeleteFileA((answerDir_ + "\\requests.log").c_str());
        installer_ = ReadAll(pdl::test::BinaryPath("lang/de/pdllpk-de.exe"));
        ASSERT_GT(installer_.size(), 10000u);
    }
    void TearDown() override {
        PdlApp().FreePDLAppResources(1);
        RemovePacks();
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_SET_VALUE, &key) == 0) {
            RegDeleteValueA(key, "NetworkTimeout");
            RegCloseKey(key);
        }
    }
    static void RemovePacks() {
        for (const char* p : kPacks)
            DeleteFileA(InHost(p).c_str());
    }
    // The list the server answers and the file the FTP server holds.
    void Offer(const std::string& file, const std::string& data, const std::string& digestField) {
        WriteAll(ftpDir_ + "\\langpack\\" + file, data);
        WriteAll(answerDir_ + "\\answer", "<html><LPACK>Deutsch^18. Dezember 2026^Quillory^" +
                                              file + "^" + digestField +
                                              "Nederlands^1 mei 2008^Iemand^pdlnl.exe^</LPACK>");
    }
    void OfferGerman() { Offer("pdlde.exe", installer_, "sha256:" + Digest(installer_) + "^"); }
    // Installs the German packs directly, as an earlier installation left them.
    void PlaceGermanPacks() {
        const char* built[] = {"PDLmgr.lpk", "PDLpanel.lpk", "PDLsys.lpk", "PDLapp.lpk"};
        for (const char* p : built)
            ASSERT_TRUE(CopyFileA(pdl::test::BinaryPath(std::string("lang/de/") + p).c_str(),
                                  InHost(p).c_str(), FALSE));
    }
    static std::vector<Step> InstallSteps(int answer = IDOK) {
        return {
            {"Language Options", 1075, {}, 1075},
            {"Language Packs", 1083, {1081, 1082}, 1083, 0, "language_pack_list.png"},
            {"Pictora", IDOK, {kMessageText}, answer},
        };
    }
    std::string Requests() const { return ReadAll(answerDir_ + "\\requests.log"); }
    std::string answerDir_, ftpDir_, installer_;
};

// Follows one pack through its whole life: chosen from the list, downloaded, installed, used by
// the library and the components, and removed again.
TEST_F(Packs, ListDownloadInstallNotifyAndUninstall) {
    OfferGerman();
    Components components;
    std::string tempPath(MAX_PATH, '\0');
    // GetTempPathA returns the length without the terminator, so the resize cuts the string to the
    // path. That path ends in a backslash, so a file name can be added directly.
    tempPath.resize(GetTempPathA(MAX_PATH, &tempPath[0]));
    {
        User user(InstallSteps());
        EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 1) << "installed";
        const auto& seen = user.Finish();
        // ASSERT, because the lines below index into the list and a missing dialog would leave it
        // short.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1].listItems, (std::vector<std::string>{"Deutsch", "Nederlands"}));
        EXPECT_EQ(seen[1].texts[0], "Quillory") << "the first record's author";
        EXPECT_EQ(seen[1].texts[1], "18. Dezember 2026");
        EXPECT_EQ(seen[2].texts[0], pdl::test::PdlAppText(90));
    }
    char expected[64];
    const LANGID lang = GetSystemDefaultLangID();
    // The low 10 bits are the primary language and the rest the sublanguage, each written as two
    // hex digits: German (Germany), 0x0407, gives x07x01, and US English, 0x0409, gives x09x01.
    snprintf(expected, sizeof expected, "/langpack/pdl/pdl60.asp?x%.2x%.2x\n", lang & 0x3FF,
             lang >> 10);
    // The whole log is compared, so a second request would fail the test too.
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(ReadAll(ftpDir_ + "\\..\\ftp.log"), "/langpack/pdlde.exe\n");

    for (const char* p : kPacks)
        EXPECT_TRUE(pdl::test::FileExists(InHost(p))) << p;
    EXPECT_FALSE(pdl::test::FileExists(InHost("lpinst"))) << "the extraction folder is gone";
    // The attributes call also finds directories, so this result means that neither a file nor a
    // folder of that name is left.
    EXPECT_EQ(GetFileAttributesA(InHost("lpinst").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(pdl::test::FileExists(tempPath + "pdllpk.exe")) << "the download is deleted";
    // Two rounds: each component is first told to drop its pack, so that the file can be replaced,
    // and then, with (1,1), to load the new one.
    EXPECT_EQ(Components::Log(), "PDLTrayClass(0,0) VivUroroFrame(0,0) PctComClass(0,0) "
                                 "PDLTrayClass(1,1) VivUroroFrame(1,1) PctComClass(1,1) ");

    // German from now on: the library's own texts and dialogs, and each pack.
    EXPECT_EQ(AppText(129), "Versionspr\xfc"
                            "fung");
    {
        User user(
            {{"Sprachoptionen", IDOK, {1070, 1071}, IDOK, -1, "language_options_german.png"}});
        // 0 when the dialog is only closed; installing and uninstalling both give 1.
        EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
        const auto& seen = user.Finish();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].texts[0], "Deutsch (Deutschland)");
        // The literal is split because a hex escape takes every hex digit that follows, and the b
        // would be read as part of it.
        EXPECT_EQ(seen[0].texts[1], "Pictora-\xdc"
                                    "bersetzung");
    }
    EXPECT_EQ(PackText("PDLsys.lpk", 2214), "6.10.8");
    EXPECT_EQ(PackText("PDLsys.lpk", 2151), "Verkn\xfc"
                                            "pfung");

    // Uninstall: back to English, every component told to drop its pack.
    Components::Log().clear();
    {
        // The question is asked while the pack is still loaded, so its text is German, although
        // the answer brings English back.
        User user({{"Sprachoptionen", 1076, {}, 1076}, {"Pictora", IDOK, {kMessageText}, IDOK}});
        EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 1);
        const auto& seen = user.Finish();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].texts[0], "W\xe4"
                                    "hlen Sie OK, um das Sprachpaket zu deinstallieren "
                                    "und zu Englisch (USA) zur\xfc"
                                    "ckzukehren.");
    }
    for (const char* p : kPacks)
        EXPECT_FALSE(pdl::test::FileExists(InHost(p))) << p;
    EXPECT_EQ(AppText(129), "Version Check");
    // One round only: after the drop there is no pack to load.
    EXPECT_EQ(Components::Log(), "PDLTrayClass(0,1) VivUroroFrame(0,1) PctComClass(0,1) ");
}

// The installer as the product runs it ("-o FOLDER\", the folder's short
// name, which keeps dashes: "MY-APP"), into folders whose names have dashes and
// blanks: every pack lands in that folder.
TEST(PackInstaller, WritesIntoAFolderWithDashesOrBlanks) {
    const std::string installer = pdl::test::BinaryPath("lang/de/pdllpk-de.exe");
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    for (const char* name : {"pack-test-1", "pack test-2", "-o"}) {
        const std::string folder = std::string(temp) + name;
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        std::string command = "\"" + installer + "\" -o " + folder + "\\";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessA(installer.c_str(), &command[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process))
            << GetLastError();
        unsigned long code = 1;
        const bool ended = pdl::test::WaitForProcessEnd(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        ASSERT_TRUE(ended) << name;
        EXPECT_EQ(code, 0u) << name;
        for (const char* p : kPacks) {
            const std::string file = folder + "\\" + p;
            EXPECT_TRUE(pdl::test::FileExists(file)) << file;
            DeleteFileA(file.c_str());
        }
        RemoveDirectoryA(folder.c_str());
    }
}

// Downloads that must never run, and installers that fail: an error text, and
// the packs in place stay byte for byte.
TEST_F(Packs, BadDownloadsChangeNothing) {
    const std::string failing =
        ReadAll(pdl::test::BinaryPath("tests/common/pdlapp_failing_installer.exe"));
    // Larger than the 10000 byte case below, so that it is the exit code that stops this installer
    // and not its size.
    ASSERT_GT(failing.size(), 10000u);
    // Each row fails for a different reason: too small a file, the digest of other data, nothing
    // to check the data against, and, with a correct digest, an installer that exits with 3. The
    // last column is the id of the text shown.
    struct Case {
        const char* name;
        std::string data;
        std::string digestField;
        UINT error;
    } cases[] = {
        {"10000 bytes", std::string(10000, 'x'), "", 72},
        {"digest differs", installer_, "sha256:" + Digest(installer_ + "x") + "^", 74},
        {"no digest and no signature", installer_, "", 74},
        {"installer fails", failing, "sha256:" + Digest(failing) + "^", 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceGermanPacks();
        std::vector<std::string> before;
        // Read before the download, so that even a single changed byte shows up afterwards.
        for (const char* p : kPacks)
            before.push_back(ReadAll(InHost(p)));
        // With the German pack loaded the dialogs have German captions, which the steps below rely
        // on.
        ASSERT_EQ(PdlApp().LoadPDLAppResources(nullptr, 1), 1);
        Offer("pdlde.exe", c.data, c.digestField);
        {
            Components components;
            // The third step confirms the installation and the fourth closes the error. Both look
            // for the same caption and button, and the User takes the second box only because it
            // remembers the first.
            std::vector<Step> steps = {
                {"Sprachoptionen", 1075, {}, 1075},
                {"Sprachpakete", 1083, {}, 1083, 0},
                {"Pictora", IDOK, {kMessageText}, IDOK},
                {"Pictora", IDOK, {kMessageText}, IDOK},
            };
            User user(steps);
            EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
            const auto& seen = user.Finish();
            ASSERT_EQ(seen.size(), 4u);
            // The German pack must still be loaded here, so the expected error text is read in
            // German as well.
            EXPECT_EQ(seen[3].texts[0], AppText(c.error));
            EXPECT_EQ(Components::Log(), "") << "no component was told to drop its pack";
        }
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(ReadAll(InHost(kPacks[i])), before[i]) << kPacks[i];
        EXPECT_EQ(GetFileAttributesA(InHost("lpinst").c_str()), INVALID_FILE_ATTRIBUTES);
        // In this order for the same reason as in TearDown; the next case puts its own packs in
        // place.
        PdlApp().FreePDLAppResources(1);
        RemovePacks();
    }
}

std::vector<std::string> TempFiles(const char* pattern) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((std::string(temp) + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

// Servers that go quiet: one stalls after 20000 bytes, one never opens the data
// connection. The download's dialog shows the bytes as they come, its Cancel
// ends the download at once, and without it the time limit does (2 seconds here);
// either way no installer runs and the packs in place stay byte for byte.
TEST_F(Packs, QuietServersAreGivenUpOrCancelled) {
    // Given up after two quiet seconds; a case that cancels has the longest limit,
    // so that on a busy machine the give-up never comes before the Cancel.
    const DWORD seconds = 2, cancelSeconds = 600;
    const auto setTimeout = [](DWORD limit) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  0);
        RegSetValueExA(key, "NetworkTimeout", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&limit), sizeof limit);
        RegCloseKey(key);
    };
    char timedOut[512];
    snprintf(timedOut, sizeof timedOut,
             "Fehler: %lu Sekunden lang kam nichts von Quillory an. Der Download wurde "
             "abgebrochen; die bisherige Sprache bleibt erhalten.",
             static_cast<unsigned long>(seconds));
    struct Case {
        const char* name;
        const char* port;
        bool cancel;
        bool german; // the German packs in place, to be kept
        const char* shot;
    } cases[] = {
        {"stalled, cancelled", "PDL_FTP_STALL_PORT", true, false, "language_pack_download.png"},
        {"stalled, cancelled, German", "PDL_FTP_STALL_PORT", true, true, nullptr},
        {"stalled, given up", "PDL_FTP_STALL_PORT", false, true, nullptr},
        {"no data connection, given up", "PDL_FTP_SILENT_PORT", false, true, nullptr},
        {"no data connection, cancelled", "PDL_FTP_SILENT_PORT", true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTimeout(c.cancel ? cancelSeconds : seconds);
        SetText("LanguageFtpHost", std::string("127.0.0.1:") + std::getenv(c.port));
        if (c.german)
            PlaceGermanPacks();
        std::vector<std::string> before;
        for (const char* p : kPacks)
            before.push_back(ReadAll(InHost(p)));
        ASSERT_EQ(PdlApp().LoadPDLAppResources(nullptr, 1), c.german ? 1 : 0);
        OfferGerman();
        const bool stalls = std::string(c.port) == "PDL_FTP_STALL_PORT";
        std::vector<Step> steps = {
            {c.german ? "Sprachoptionen" : "Language Options", 1075, {}, 1075},
            {c.german ? "Sprachpakete" : "Language Packs", 1083, {}, 1083, 0},
            {"Pictora", IDOK, {kMessageText}, IDOK},
        };
        if (c.cancel) {
            // Pressed once the stalled transfer's bytes are shown, or while connecting.
            const char* until = !stalls ? "Quillory" : c.german ? "20000 Bytes" : "20000 bytes";
            // One picture (the XP run's): both runs share the display and the name.
            const bool nt = (GetVersion() & 0x80000000u) == 0;
            Step download = {"Pictora", 1060, {1060}, IDCANCEL, -1, nt ? c.shot : nullptr, until};
            steps.push_back(download);
        } else {
            steps.push_back({"Pictora", IDOK, {kMessageText}, IDOK});
        }
        {
            Components components;
            User user(steps);
            EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
            const auto& seen = user.Finish();
            ASSERT_EQ(seen.size(), steps.size());
            if (!c.cancel) {
                EXPECT_EQ(seen[3].texts[0], timedOut);
            }
            EXPECT_EQ(Components::Log(), "") << "no component was told to drop its pack";
        }
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ReadAll(InHost(kPacks[i])), before[i]) << kPacks[i];
            EXPECT_EQ(pdl::test::FileExists(InHost(kPacks[i])), c.german) << kPacks[i];
        }
        EXPECT_TRUE(TempFiles("pdllpk.exe").empty()) << "no installer in the temporary folder";
        EXPECT_EQ(GetFileAttributesA(InHost("lpinst").c_str()), INVALID_FILE_ATTRIBUTES);
        PdlApp().FreePDLAppResources(1);
        RemovePacks();
    }
}

TEST_F(Packs, ListWithoutClosingMarkerShowsNothing) {
    WriteAll(answerDir_ + "\\answer", "<LPACK>Deutsch^d^a^pdlde.exe^");
    // Nothing is shown, so the options dialog stays; Cancel closes it once the
    // request has been made and the progress window is gone.
    struct Watch {
        std::string log;
        static DWORD WINAPI Run(void* p) {
            auto* w = static_cast<Watch*>(p);
            HWND options = nullptr;
            const DWORD start = GetTickCount();
            while (!(options = FindDialog("Language Options", 1075)) &&
                   GetTickCount() - start < pdl::test::kHungMs)
                Sleep(20);
            PostMessageA(options, WM_COMMAND, MAKEWPARAM(1075, BN_CLICKED), 0);
            while (ReadAll(w->log).empty() && GetTickCount() - start < pdl::test::kHungMs)
                Sleep(20);
            // The progress window (a "Pictora" dialog without buttons) closes.
            for (;;) {
                HWND progress = FindWindowExA(nullptr, nullptr, "#32770", "Pictora");
                if (!progress || GetTickCount() - start > pdl::test::kHungMs)
                    break;
                if (GetDlgItem(progress, IDOK))
                    return 1; // a message box: the test fails below
                Sleep(20);
            }
            bool listShown = FindDialog("Language Packs", 1083) != nullptr;
            PostMessageA(options, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return listShown ? 2 : 0;
        }
    } watch{answerDir_ + "\\requests.log"};
    HANDLE thread = CreateThread(nullptr, 0, Watch::Run, &watch, 0, nullptr);
    EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 9;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u) << "1: an error was shown, 2: a list was shown";
}

TEST_F(Packs, OutdatedPackOffersAnUpdate) {
    const std::string outdated =
        pdl::test::BinaryPath("tests/common/packs/pdlapp_pack_outdated.dll");
    {
        SCOPED_TRACE("Cancel: the outdated packs are removed, English stays");
        ASSERT_TRUE(CopyFileA(outdated.c_str(), InHost("PDLapp.lpk").c_str(), FALSE));
        // The same file also takes the place of a component's pack, to show that declining removes
        // the other packs and not just the library's own.
        ASSERT_TRUE(CopyFileA(outdated.c_str(), InHost("PDLsys.lpk").c_str(), FALSE));
        User user({{"Pictora", IDCANCEL, {kMessageText}, IDCANCEL}});
        EXPECT_EQ(PdlApp().LoadPDLAppResources(nullptr, 1), 0);
        const auto& seen = user.Finish();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].texts[0], AppText(86));
        EXPECT_FALSE(pdl::test::FileExists(InHost("PDLapp.lpk")));
        EXPECT_FALSE(pdl::test::FileExists(InHost("PDLsys.lpk")));
        // Declining must not contact the server at all.
        EXPECT_EQ(Requests(), "");
    }
    {
        SCOPED_TRACE("OK: the list, and the updated pack is in use");
        ASSERT_TRUE(CopyFileA(outdated.c_str(), InHost("PDLapp.lpk").c_str(), FALSE));
        OfferGerman();
        // Accepting leads straight to the list, without the options dialog. The captions are
        // English because the outdated pack was not taken into use.
        User user({{"Pictora", IDOK, {kMessageText}, IDOK},
                   {"Language Packs", 1083, {}, 1083, 0},
                   {"Pictora", IDOK, {kMessageText}, IDOK}});
        // The result is 1 although the pack first found was refused: the call reports the updated
        // one it installed and loaded.
        EXPECT_EQ(PdlApp().LoadPDLAppResources(nullptr, 1), 1);
        user.Finish();
        EXPECT_EQ(AppText(129), "Versionspr\xfc"
                                "fung");
    }
}

// A pack file that is in use is replaced at the next restart: MoveFileExA on NT,
// a line in wininit.ini's [rename] section on 9x, and the notice after the dialog.
TEST_F(Packs, PackInUseIsReplacedAtTheNextRestart) {
    PlaceGermanPacks();
    // The top bit of GetVersion is clear on NT and set on 9x.
    const bool nt = (GetVersion() & 0x80000000u) == 0;
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string wininit = std::string(windows) + "\\wininit.ini";
    // An entry already in the section and another section after it show that new lines go to the
    // end of [Rename] and that the rest stays as it was.
    const std::string fixture = "[Rename]\r\nNUL=C:\\OLD.TMP\r\n\r\n[Other]\r\nx=1\r\n";
    if (!nt)
        WriteAll(wininit, fixture);
    OfferGerman();
    // Held open without sharing, as a running component holds its pack.
    HANDLE held = CreateFileA(InHost("PDLsys.lpk").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // Without the open handle the pack would simply be replaced and nothing would wait for a
    // restart.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    char shortTarget[MAX_PATH] = "";
    // wininit.ini is worked through before long file names are available, so its lines need short
    // paths. The call works only for a file that exists, so it is made while the pack is in place.
    GetShortPathNameA(InHost("PDLsys.lpk").c_str(), shortTarget, sizeof shortTarget);
    {
        Components components;
        auto steps = InstallSteps();
        // The restart notice comes as one more message box after the usual three dialogs.
        steps.push_back({"Pictora", IDOK, {kMessageText}, IDOK});
        User user(steps);
        EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), IDOK) << "the notice's result";
        const auto& seen = user.Finish();
        ASSERT_EQ(seen.size(), 4u);
        // The library's pack stays dropped until the restart, so the notice is English.
        EXPECT_EQ(seen[3].texts[0], pdl::test::PdlAppText(92)) << "the restart notice";
        // Only the drop round: the (1,1) round of a finished installation must not follow while
        // one of the files is still the old one.
        EXPECT_EQ(Components::Log(), "PDLTrayClass(0,0) VivUroroFrame(0,0) PctComClass(0,0) ")
            << "no pack is loaded again before the restart";
    }
    // Released so that TearDown can delete the pack.
    CloseHandle(held);
    char shortSource[MAX_PATH] = "", shortFolder[MAX_PATH] = "";
    // Possible only now, because the installation created the folder; it has to be still there, as
    // the restart takes the file from it.
    GetShortPathNameA(InHost("lpinst\\PDLSYS.LPK").c_str(), shortSource, sizeof shortSource);
    GetShortPathNameA(InHost("lpinst").c_str(), shortFolder, sizeof shortFolder);
    if (nt) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                "System\\CurrentControlSet\\Control\\Session Manager", 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
                  0);
        std::vector<char> pending(65536);
        DWORD size = static_cast<DWORD>(pending.size());
        ASSERT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(pending.data()), &size),
                  0);
        // Removed so that the next restart does not carry out the renames this test asked for.
        RegDeleteValueA(key, "PendingFileRenameOperations");
        RegCloseKey(key);
        // The value is a row of strings separated by zeros. Building the string with an explicit
        // size keeps those zeros, so find can look past the first entry.
        const std::string text(pending.data(), size);
        EXPECT_NE(text.find("lpinst\\PDLSYS.LPK"), std::string::npos) << "source";
        EXPECT_NE(text.find("PDLsys.lpk"), std::string::npos) << "target";
    } else {
        const std::string now = ReadAll(wininit);
        // Deleted at once, so that a restart does not act on the test's entries.
        DeleteFileA(wininit.c_str());
        // The pack in use, then the extraction folder that still holds it.
        const std::string lines =
            std::string(shortTarget) + "=" + shortSource + "\r\nNUL=" + shortFolder;
        // Cut at the blank line before [Other], so the comparison covers exactly the [Rename]
        // section: the old entry first, then the two new lines.
        EXPECT_EQ(now.substr(0, now.find("\r\n\r\n[Other]")),
                  "[Rename]\r\nNUL=C:\\OLD.TMP\r\n" + lines)
            << now;
        EXPECT_NE(now.find("\r\n\r\n[Other]\r\nx=1\r\n"), std::string::npos) << now;
    }
    // The packs that were free are the new ones already.
    EXPECT_EQ(ReadAll(InHost("PDLapp.lpk")), ReadAll(pdl::test::BinaryPath("lang/de/PDLapp.lpk")));
}

} // namespace
