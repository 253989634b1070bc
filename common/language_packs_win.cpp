// Language packs: list, download, check, install, uninstall. A downloaded pack
// installer runs only after its digest (announced in the list) or its signature
// has been checked, and the installed packs are replaced only once the new ones
// have been extracted and accepted, so that a failed download or installer leaves
// the user's language as it was.
#include "common/language_packs_win.h"

#include "common/app_module_win.h"
#include "common/base/language_message_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/language_list.h"
#include "common/net_win.h"
#include "common/pack_download_win.h"
#include "common/sha256.h"
#include "resources/PDLApp/pdlapp_res.h"

#include <softpub.h>
#include <wintrust.h>

#include <string>
#include <vector>

namespace pdl::app {

namespace {

constexpr char kCaption[] = "Pictora";
constexpr DWORD kSmallestPack = 10000;
// A pack installer holds four small resource libraries; anything far larger is not one.
constexpr DWORD kLargestPack = 64u * 1024 * 1024;
constexpr DWORD kWininetLimit = 1024 * 1024;
// Seconds the pack installer gets to extract its four files. On a busy machine that
// takes far longer than on an idle one (ten seconds were too few while nothing had
// hung); a minute still tells a hung installer from a slow one.
constexpr int kInstallerWaitSteps = 60;

// Installed names, and the names the pack installer extracts, in the same order.
constexpr const char* kInstalledPacks[] = {"PDLmgr.lpk", "PDLpanel.lpk", "PDLsys.lpk",
                                           "PDLapp.lpk"};
// InstallPack pairs the two arrays by index, so an entry added, removed or moved in one needs the
// same change in the other.
constexpr const char* kExtractedPacks[] = {"PDLMGR.LPK", "PDLPANEL.LPK", "PDLSYS.LPK",
                                           "PDLAPP.LPK"};
// Index of the pack whose acceptance decides for the whole set; it must follow any reordering of
// the arrays.
constexpr int kAppPackIndex = 3;

// Set once a move or deletion has been put off to the next restart, and not reset afterwards.
// While it is set, InstallPack does not load packs again, because old and new files may still be
// mixed.
bool g_restartPending = false;

// The top bit of GetVersion is clear on the NT family and set on Windows 9x. It selects between
// MoveFileExA and wininit.ini.
bool IsNtFamily() {
    return (::GetVersion() & 0x80000000u) == 0;
}

std::string InHostFolder(const char* name) {
    return std::string(HostFolder()) + "\\" + name;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // A folder of that name counts as no file, so it is neither deleted nor moved as a pack.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The short form of a path; of a file that does not exist yet, its folder's short
// form with the name appended.
std::string ShortPath(const std::string& path) {
    char out[MAX_PATH];
    // The call gives 0 for a path that does not exist and the needed size when the buffer is too
    // small; both cases go on to the folder.
    DWORD n = ::GetShortPathNameA(path.c_str(), out, sizeof out);
    if (n > 0 && n < sizeof out)
        return out;
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos)
        return path;
    n = ::GetShortPathNameA(path.substr(0, slash).c_str(), out, sizeof out);
    if (n == 0 || n >= sizeof out)
        return path;
    // substr keeps the backslash: a missing "C:\Program Files\PDLsys.lpk" can become
    // "C:\PROGRA~1\PDLsys.lpk".
    return std::string(out) + path.substr(slash);
}

// "[rename]" in wininit.ini, which Windows 9x carries out at the next start.
bool AddWininitLine(const std::string& line) {
    char folder[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder)
        return false;
    const std::string path = std::string(folder) + "\\wininit.ini";
    std::string text;
    bool exists = false;
    {
        // The block closes this handle before the file is opened for writing below. It shares
        // reading only, so with it still open the second CreateFileA would fail.
        ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            exists = true;
            const DWORD size = ::GetFileSize(file.Get(), nullptr);
            if (size == INVALID_FILE_SIZE || size > kWininetLimit)
                return false;
            text.resize(size);
            DWORD got = 0;
            if (size && (!::ReadFile(file.Get(), &text[0], size, &got, nullptr) || got != size))
                return false;
        }
    }
    const std::string updated = InsertRenameLine(text, exists, line);
    ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    // A short write counts as failure too, so the caller does not report a restart as pending.
    return ::WriteFile(file.Get(), updated.data(), static_cast<DWORD>(updated.size()), &written,
                       nullptr) &&
           written == updated.size();
}

// Moves `from` onto `to` (or deletes `from` when `to` is empty) at the next restart.
void ScheduleForRestart(const std::string& from, const std::string& to) {
    bool scheduled;
    if (IsNtFamily()) {
        // With the delay flag, a null target means that the file is deleted at the restart.
        scheduled = ::MoveFileExA(from.c_str(), to.empty() ? nullptr : to.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    } else {
        // A line reads target=source, with NUL as the target of a deletion. Short names are needed
        // because Windows 9x carries the lines out before long names are available.
        const std::string target = to.empty() ? std::string("NUL") : ShortPath(to);
        scheduled = AddWininitLine(target + "=" + ShortPath(from));
    }
    if (scheduled)
        g_restartPending = true;
}

void DeleteOrSchedule(const std::string& path) {
    // A file that is absent needs nothing more; one that cannot be deleted now, such as a pack a
    // running program has loaded, waits for the restart.
    if (!FileExists(path) || ::DeleteFileA(path.c_str()))
        return;
    ScheduleForRestart(path, "");
}

void ReplaceOrSchedule(const std::string& from, const std::string& to) {
    // NT replaces the target in one call. Windows 9x does not support MoveFileExA, so there the
    // old file is deleted first and the new one moved into its place; if either step fails, the
    // move is scheduled.
    if (IsNtFamily()) {
        if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
            return;
    } else if ((!FileExists(to) || ::DeleteFileA(to.c_str())) &&
               ::MoveFileA(from.c_str(), to.c_str())) {
        return;
    }
    ScheduleForRestart(from, to);
}

void ShowError(HWND owner, UINT textId) {
    ShowWarning(owner, textId, kCaption);
}

bool Ask(HWND owner, const char* text) {
    return ::MessageBoxA(owner, text, DialogCaption(), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

bool AskText(HWND owner, UINT textId) {
    char text[1024];
    LoadAppText(textId, text, sizeof text);
    return Ask(owner, text);
}

// --- checking what was downloaded -------------------------------------------------

bool DigestMatches(const std::string& path, const std::string& expected) {
    ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    Sha256 hash;
    std::vector<char> piece(64 * 1024);
    // ReadFile reports the end of the file as success with zero bytes. A read error refuses the
    // file instead of judging the part that was read.
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr))
            return false;
        if (got == 0)
            break;
        hash.Update(piece.data(), got);
    }
    uint8_t digest[32];
    hash.Finish(digest);
    // Room for 64 digits and the terminator. ParseLanguageList has put the expected digest in
    // lower case, so this exact comparison relies on Sha256Hex writing lower-case digits.
    char hex[65];
    Sha256Hex(digest, hex);
    return expected == hex;
}

// Authenticode, where the system has it (wintrust.dll came with Internet Explorer 4).
bool SignatureTrusted(const std::string& path) {
    HMODULE wintrust = ::LoadLibraryA("wintrust.dll");
    if (!wintrust)
        return false;
    using VerifyFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
    auto verify = ProcOf<VerifyFn>(wintrust, "WinVerifyTrust");
    // Starts as a failure, so a missing WinVerifyTrust or a path that cannot be converted refuses
    // the file.
    LONG result = -1;
    if (verify) {
        wchar_t wide[MAX_PATH];
        if (::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) > 0) {
            WINTRUST_FILE_INFO fileInfo{};
            fileInfo.cbStruct = sizeof fileInfo;
            fileInfo.pcwszFilePath = wide;
            WINTRUST_DATA data{};
            data.cbStruct = sizeof data;
            data.dwUIChoice = WTD_UI_NONE;
            data.fdwRevocationChecks = WTD_REVOKE_NONE;
            data.dwUnionChoice = WTD_CHOICE_FILE;
            data.pFile = &fileInfo;
            data.dwStateAction = WTD_STATEACTION_VERIFY;
            GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
            // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that no user is there to
            // ask, in line with WTD_UI_NONE above.
            result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
            // The first call keeps state data that only a second call with the close action
            // releases. That call's return value is dropped, so result still holds the verdict.
            data.dwStateAction = WTD_STATEACTION_CLOSE;
            verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        }
    }
    ::FreeLibrary(wintrust);
    return result == 0;
}

// A record's digest, when it has one, must match; otherwise the file must carry a
// trusted signature. Nothing unchecked is ever started.
bool DownloadTrusted(const std::string& path, const LanguageRecord& record) {
    // A digest in the record decides alone: after a mismatch the signature is not tried.
    if (!record.digest.empty())
        return DigestMatches(path, record.digest);
    return SignatureTrusted(path);
}

// --- downloading ------------------------------------------------------------------

struct Session {
    HWND options = nullptr;
    // Set once the user has confirmed and a record is selected, whether or not the download then
    // succeeds.
    bool attempted = false;
    std::vector<LanguageRecord> records;
    std::string downloaded; // path of the checked installer
    // Points into records, so that vector must not change while this is in use.
    const LanguageRecord* chosen = nullptr;
};

// Steps of the download; true when the checked installer is in the temporary
// folder. The transfer runs off this thread with its own progress dialog, time
// limit and Cancel; a download given up on or cut short leaves nothing behind,
// and the installed packs stay as they are.
bool DownloadPack(HWND owner, const LanguageRecord& record, std::string* path) {
    char host[260];
    ReadHostSetting(kLanguageFtpHostValue, kDefaultFtpHost, host, sizeof host);
    const std::string url = std::string("ftp://") + host + "/langpack/" + record.file;
    char folder[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) {
        ShowError(owner, 73);
        return false;
    }
    *path = std::string(folder) + (folder[n - 1] == '\\' ? "" : "\\") + "pdllpk.exe";
    const DWORD timeout = NetworkTimeout();
    const DownloadResult got = DownloadFile(owner, url, *path, timeout, kLargestPack);
    const UINT error = DownloadErrorText(got.end, got.bytes, kSmallestPack);
    if (got.end != DownloadEnd::Done || error) {
        if (got.end == DownloadEnd::Done)
            ::DeleteFileA(path->c_str());
        if (error == 77) {
            char format[512];
            LoadAppText(error, format, sizeof format);
            ::MessageBeep(MB_ICONEXCLAMATION);
            ::MessageBoxA(owner, FillCount(format, timeout / 1000).c_str(), kCaption,
                          MB_OK | MB_ICONWARNING);
        } else if (error) {
            ShowError(owner, error);
        }
        return false;
    }
    if (!DownloadTrusted(*path, record)) {
        ::DeleteFileA(path->c_str());
        ShowError(owner, 74);
        return false;
    }
    return true;
}

// --- installing -------------------------------------------------------------------

void ClearFolder(const std::string& folder) {
    // Only the known pack names are removed. Anything else an installer extracted stays and keeps
    // RemoveDirectoryA from removing the folder.
    for (const char* name : kExtractedPacks) {
        const std::string file = folder + "\\" + name;
        if (FileExists(file))
            ::DeleteFileA(file.c_str());
    }
}

// Runs the installer into a folder of its own; its exit code, or -1.
long RunInstaller(HWND owner, const std::string& program, const std::string& folder) {
    // The folder is put after -o without quotes, which is why its short form, normally free of
    // blanks, is used.
    const std::string shortFolder = ShortPath(folder);
    std::string command = "\"" + program + "\" -o " + shortFolder + "\\";
    // CreateProcessA takes a writable command line, so the text is copied into a buffer with its
    // own terminator.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                          NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
        // Read before anything else, since the calls that follow may change the last error.
        const DWORD failure = ::GetLastError();
        char format[128];
        LoadAppText(76, format, sizeof format);
        ::MessageBeep(MB_ICONEXCLAMATION);
        ::MessageBoxA(owner, FillCount(format, failure).c_str(), kCaption, MB_OK | MB_ICONWARNING);
        return -1;
    }
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    for (int step = 0; step < kInstallerWaitSteps; ++step) {
        if (::WaitForSingleObject(process.hProcess, 1000) == WAIT_OBJECT_0)
            break;
    }
    // An installer still running after the wait yields STILL_ACTIVE, which is turned into -1 just
    // like a failed start, so the caller treats both as a failed install.
    DWORD code = STILL_ACTIVE;
    if (!::GetExitCodeProcess(process.hProcess, &code) || code == STILL_ACTIVE)
        return -1;
    return static_cast<long>(code);
}

bool InstallPack(HWND owner, const std::string& installer) {
    const std::string folder = InHostFolder("lpinst");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // Packs left by an earlier attempt must go first; otherwise an installer that extracts nothing
    // could have an old application pack accepted as its own.
    ClearFolder(folder);
    const long code = RunInstaller(owner, installer, folder);
    ::DeleteFileA(installer.c_str());

    // The new packs replace the old ones only when they arrived and PDLApp's own
    // pack accepts this version; otherwise everything stays as it was.
    const std::string newAppPack = folder + "\\" + kExtractedPacks[kAppPackIndex];
    if (code != 0 || !IsAcceptedAppPack(newAppPack.c_str())) {
        ClearFolder(folder);
        ::RemoveDirectoryA(folder.c_str());
        ShowError(owner, 75);
        return false;
    }

    // The packs are to be let go before their files are touched, because Windows does not replace
    // or delete a library that is loaded. Files still held then fall to ReplaceOrSchedule and
    // DeleteOrSchedule, which put them off to the restart.
    FreeOwnPack();
    messages::BroadcastLoadLanguage(false, 0);
    for (size_t i = 0; i < sizeof kInstalledPacks / sizeof *kInstalledPacks; ++i) {
        const std::string from = folder + "\\" + kExtractedPacks[i];
        const std::string to = InHostFolder(kInstalledPacks[i]);
        // A component without a new pack must not keep one of another language.
        if (FileExists(from))
            ReplaceOrSchedule(from, to);
        else
            DeleteOrSchedule(to);
    }
    // The folder cannot be removed while a delayed move still has its source there. Its own
    // removal is scheduled after those moves, and NT works through such entries in the order they
    // were added.
    if (!::RemoveDirectoryA(folder.c_str()) && g_restartPending)
        ScheduleForRestart(folder, "");
    // With anything pending, the packs stay unloaded until the restart, so a new pack is not used
    // next to an old one.
    if (!g_restartPending) {
        LoadOwnPack();
        messages::BroadcastLoadLanguage(true, 1);
    }
    // True also covers an install that finishes only at the restart; RestartPending tells the two
    // apart.
    return true;
}

// --- the pack list dialog ------------------------------------------------------

void ShowRecord(HWND dialog, const Session* s, LRESULT item) {
    // item is a record index from the list box's item data. LB_ERR is negative and is ignored
    // here, as is any index past the last record.
    if (item < 0 || static_cast<size_t>(item) >= s->records.size())
        return;
    const LanguageRecord& r = s->records[static_cast<size_t>(item)];
    ::SetDlgItemTextA(dialog, IDC_PDLAPP_PACKS_DATE, r.date.c_str());
    ::SetDlgItemTextA(dialog, IDC_PDLAPP_PACKS_AUTHOR, r.author.c_str());
}

INT_PTR CALLBACK PackListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<Session*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Session*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        PrepareDialog(dialog);
        HWND list = ::GetDlgItem(dialog, IDC_PDLAPP_PACKS_LIST);
        for (size_t i = 0; i < s->records.size(); ++i) {
            const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(s->records[i].name.c_str()));
            if (at >= 0)
                ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at),
                               static_cast<LPARAM>(i));
        }
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        ShowRecord(dialog, s, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PDLAPP_PACKS_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                HWND list = ::GetDlgItem(dialog, IDC_PDLAPP_PACKS_LIST);
                const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
                if (at >= 0)
                    ShowRecord(dialog, s, ::SendMessageA(list, LB_GETITEMDATA, at, 0));
            }
            return TRUE;
        case IDC_PDLAPP_PACKS_INSTALL: {
            if (!AskText(dialog, 90))
                return TRUE;
            HWND list = ::GetDlgItem(dialog, IDC_PDLAPP_PACKS_LIST);
            const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (at < 0)
                return TRUE;
            const LRESULT index = ::SendMessageA(list, LB_GETITEMDATA, at, 0);
            if (index < 0 || static_cast<size_t>(index) >= s->records.size())
                return TRUE;
            if (s->options)
                ::ShowWindow(s->options, SW_HIDE);
            s->attempted = true;
            s->chosen = &s->records[static_cast<size_t>(index)];
            std::string path;
            const bool downloaded = DownloadPack(dialog, *s->chosen, &path);
            if (downloaded)
                s->downloaded = path;
            ::EndDialog(dialog, downloaded ? 1 : 0);
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            ::EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool RunLanguageList(HWND owner, HWND optionsDialog, bool* attempted) {
    if (attempted)
        *attempted = false;
    HMODULE wininet = ::LoadLibraryA("WININET.DLL");
    if (!wininet)
        return false;
    const WinInet net(wininet);
    bool installed = false;
    if (net.open && net.close && net.openUrl && net.read) {
        Session session;
        session.options = optionsDialog;
        std::string installer;
        {
            ProgressWindow progress(owner);
            progress.Show(64);
            NetHandle internet(net.close, net.open(kInternetAgent, INTERNET_OPEN_TYPE_PRECONFIG,
                                                   nullptr, nullptr, 0));
            bool failed = !internet.Get();
            if (!failed) {
                net.LimitTimes(internet.Get(), NetworkTimeout());
                progress.Show(69);
                char host[260];
                ReadHostSetting(kLanguageHostValue, host, sizeof host);
                const std::string url =
                    std::string("http://") + host + LanguageListPath(::GetSystemDefaultLangID());
                std::vector<char> answer(kLanguageListLimit + 1, 0);
                DWORD length = 0;
                {
                    NetHandle request(net.close, net.openUrl(internet.Get(), url.c_str(), nullptr,
                                                             0, INTERNET_FLAG_RELOAD, 0));
                    failed = !request.Get();
                    if (!failed && !net.read(request.Get(), answer.data(),
                                             static_cast<DWORD>(kLanguageListLimit), &length))
                        length = 0;
                }
                if (!failed && ParseLanguageList(answer.data(), length, &session.records)) {
                    progress.Close();
                    if (AppDialogBox(IDD_PDLAPP_LANGUAGE_PACKS, owner, PackListProc,
                                     reinterpret_cast<LPARAM>(&session)) == 1)
                        installer = session.downloaded;
                }
            }
            progress.Close();
            if (failed)
                ShowError(owner, 66);
        }
        if (attempted)
            *attempted = session.attempted;
        if (!installer.empty())
            installed = InstallPack(owner, installer);
    }
    ::FreeLibrary(wininet);
    return installed;
}

void UninstallPacks() {
    // As in InstallPack, the packs are let go before their files are deleted; those still in use
    // are removed at the next restart.
    FreeOwnPack();
    messages::BroadcastLoadLanguage(false, 1);
    for (const char* name : kInstalledPacks)
        DeleteOrSchedule(InHostFolder(name));
}

int OfferUpdatedPack(HWND owner, HINSTANCE pack) {
    // The question is read from the old pack while it is still loaded, so it can appear in the
    // user's language. The empty initial text makes a missing string fall back to LoadAppText.
    char text[1024] = "";
    ::LoadStringA(pack, 86, text, sizeof text);
    if (!text[0])
        LoadAppText(86, text, sizeof text);
    // The pack is freed right after the answer, so the caller must not use or free it again. This
    // has to come before UninstallPacks, which could not delete the file of a loaded pack.
    const bool fetch = Ask(owner, text);
    ::FreeLibrary(pack);
    UninstallPacks();
    // The old packs are gone by now whatever the answer; declining only skips the search for new
    // ones.
    if (!fetch)
        return 0;
    if (!RunLanguageList(owner, nullptr, nullptr))
        return 0;
    // An install alone is not enough for 1: LoadOwnPack must succeed as well, which may not be
    // possible until a restart has put the files in place.
    return LoadOwnPack() ? 1 : 0;
}

bool RestartPending() {
    return g_restartPending;
}

} // namespace pdl::app
