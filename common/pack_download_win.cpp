// A pack installer's download on a thread of its own, and the dialog that shows it.
#include "common/pack_download_win.h"

#include "common/app_module_win.h"
#include "common/base/scoped_win.h"
#include "common/net_win.h"
#include "resources/PDLApp/pdlapp_res.h"

#include <vector>

namespace pdl::app {

namespace {

constexpr UINT kNewsMessage = WM_APP + 1; // the worker has more bytes, or has connected
constexpr UINT kEndMessage = WM_APP + 2;  // the worker is done
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchPeriod = 250;
constexpr DWORD kPiece = 4096;

// Shared by the dialog and the worker; the last of the two to let go frees it.
// The dialog may give up on the worker at any time: from then on the worker
// tells it nothing and deletes what it wrote, and the handles it was using are
// closed under the worker, which ends its blocking call where the system can.
class Transfer {
public:
    Transfer(const std::string& url, const std::string& part, DWORD timeoutMs, DWORD largest)
        : url_(url), part_(part), timeout_(timeoutMs), largest_(largest) {
        ::InitializeCriticalSection(&lock_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void AddRef() { ::InterlockedIncrement(&refs_); }
    void Release() {
        if (::InterlockedDecrement(&refs_) == 0)
            delete this;
    }

    // The dialog side.
    void Attach(HWND dialog) {
        Locked hold(this);
        dialog_ = dialog;
        if (finished_) // done before the dialog was there to be told
            ::PostMessageA(dialog_, kEndMessage, 0, 0);
    }
    unsigned long TakeNews() {
        Locked hold(this);
        newsPending_ = false;
        return bytes_;
    }
    DownloadResult Outcome() {
        Locked hold(this);
        return {end_, bytes_};
    }
    // Nothing more is waited for; the handles in use are closed under the worker.
    void GiveUp() {
        HINTERNET request = nullptr, session = nullptr;
        WinInet::CloseFn close = nullptr;
        {
            Locked hold(this);
            gaveUp_ = true;
            dialog_ = nullptr;
            request = request_;
            session = session_;
            close = close_;
            request_ = session_ = nullptr;
        }
        if (close && request)
            close(request);
        if (close && session)
            close(session);
    }

    // The worker's side.
    static DWORD WINAPI Work(void* param) {
        auto* t = static_cast<Transfer*>(param);
        HMODULE self = t->self_;
        t->Run();
        t->Release();
        // The library's own reference for this thread goes last, with the thread.
        ::FreeLibraryAndExitThread(self, 0);
        return 0;
    }
    HMODULE self_ = nullptr;

private:
    class Locked {
    public:
        explicit Locked(Transfer* t) : t_(t) { ::EnterCriticalSection(&t_->lock_); }
        ~Locked() { ::LeaveCriticalSection(&t_->lock_); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        Transfer* t_;
    };

    ~Transfer() { ::DeleteCriticalSection(&lock_); }

    bool GaveUp() {
        Locked hold(this);
        return gaveUp_;
    }
    // Keeps a handle where GiveUp finds it; false (and closed here) once given up.
    bool Hold(HINTERNET* slot, HINTERNET handle, const WinInet& net) {
        {
            Locked hold(this);
            if (!gaveUp_) {
                close_ = net.close;
                *slot = handle;
                return true;
            }
        }
        net.close(handle);
        return false;
    }
    void News(unsigned long bytes) {
        Locked hold(this);
        bytes_ = bytes;
        if (dialog_ && !newsPending_ && ::PostMessageA(dialog_, kNewsMessage, 0, 0))
            newsPending_ = true;
    }
    void Finish(DownloadEnd end, unsigned long bytes, const WinInet& net) {
        HINTERNET request = nullptr, session = nullptr;
        {
            Locked hold(this);
            end_ = end;
            bytes_ = bytes;
            request = request_;
            session = session_;
            request_ = session_ = nullptr;
        }
        if (request)
            net.close(request);
        if (session)
            net.close(session);
        Locked hold(this);
        finished_ = true;
        if (dialog_)
            ::PostMessageA(dialog_, kEndMessage, 0, 0);
    }

    void Run() {
        // The library stays loaded for this thread whatever the dialog's side does.
        ScopedModule wininet(::LoadLibraryA("WININET.DLL"));
        const WinInet net(wininet.Get());
        if (!net.open || !net.openUrl || !net.read || !net.close) {
            Finish(DownloadEnd::OpenFailed, 0, net);
            return;
        }
        HINTERNET session = net.open(kInternetAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                     nullptr, 0);
        if (!session || !Hold(&session_, session, net)) {
            Finish(DownloadEnd::OpenFailed, 0, net);
            return;
        }
        net.LimitTimes(session, timeout_);
        HINTERNET request =
            net.openUrl(session, url_.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        if (!request || !Hold(&request_, request, net)) {
            Finish(DownloadEnd::OpenFailed, 0, net);
            return;
        }
        News(0);
        DownloadEnd end = DownloadEnd::Done;
        unsigned long total = 0;
        {
            ScopedHandle out(::CreateFileA(part_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            std::vector<char> piece(kPiece);
            if (!out)
                end = DownloadEnd::CreateFailed;
            while (out) {
                DWORD got = 0;
                if (GaveUp()) {
                    end = DownloadEnd::Cancelled;
                    break;
                }
                if (!net.read(request, piece.data(), kPiece, &got)) {
                    end = GaveUp() ? DownloadEnd::Cancelled : DownloadEnd::ReadFailed;
                    break;
                }
                if (got == 0)
                    break;
                DWORD written = 0;
                if (!::WriteFile(out.Get(), piece.data(), got, &written, nullptr) ||
                    written != got) {
                    end = DownloadEnd::WriteFailed;
                    break;
                }
                total += got;
                if (total > largest_) {
                    end = DownloadEnd::TooLarge;
                    break;
                }
                News(total);
            }
        }
        // What was given up on, or broke off, is never used.
        if (end != DownloadEnd::Done || GaveUp())
            ::DeleteFileA(part_.c_str());
        Finish(end, total, net);
    }

    CRITICAL_SECTION lock_;
    LONG refs_ = 2; // the dialog's and the worker's
    const std::string url_, part_;
    const DWORD timeout_, largest_;
    HWND dialog_ = nullptr;
    bool gaveUp_ = false;
    bool finished_ = false;
    bool newsPending_ = false;
    HINTERNET session_ = nullptr, request_ = nullptr;
    WinInet::CloseFn close_ = nullptr;
    DownloadEnd end_ = DownloadEnd::OpenFailed;
    unsigned long bytes_ = 0;
};

struct DialogState {
    Transfer* transfer = nullptr;
    DWORD timeout = 0;
    DWORD lastNews = 0;
    bool connected = false;
    DownloadResult result;
};

void ShowBytes(HWND dialog, unsigned long bytes) {
    char format[256];
    LoadAppText(70, format, sizeof format);
    ::SetDlgItemTextA(dialog, IDC_PDLAPP_PROGRESS_TEXT, FillCount(format, bytes).c_str());
}

void GiveUp(HWND dialog, DialogState* s, DownloadEnd why) {
    s->result = s->transfer->Outcome();
    s->result.end = why;
    s->transfer->GiveUp();
    ::KillTimer(dialog, kWatchTimer);
    ::EndDialog(dialog, 0);
}

INT_PTR CALLBACK DownloadProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<DialogState*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<DialogState*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        PrepareDialog(dialog);
        char text[256];
        LoadAppText(68, text, sizeof text);
        ::SetDlgItemTextA(dialog, IDC_PDLAPP_PROGRESS_TEXT, text);
        s->lastNews = ::GetTickCount();
        s->transfer->Attach(dialog);
        ::SetTimer(dialog, kWatchTimer, kWatchPeriod, nullptr);
        return TRUE;
    }
    case kNewsMessage:
        s->lastNews = ::GetTickCount();
        ShowBytes(dialog, s->transfer->TakeNews());
        return TRUE;
    case kEndMessage:
        s->result = s->transfer->Outcome();
        ::KillTimer(dialog, kWatchTimer);
        ::EndDialog(dialog, 1);
        return TRUE;
    case WM_TIMER:
        // Nothing for the time limit: given up, whether or not the network
        // library's own limits end the call it is stuck in.
        if (wParam == kWatchTimer && ::GetTickCount() - s->lastNews > s->timeout)
            GiveUp(dialog, s, DownloadEnd::TimedOut);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            GiveUp(dialog, s, DownloadEnd::Cancelled);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// A file name of its own beside `target`, so that a transfer given up on, still
// stuck in its thread, never shares a file with the next one.
bool PartName(const std::string& target, std::string* out) {
    const size_t slash = target.rfind('\\');
    if (slash == std::string::npos)
        return false;
    char name[MAX_PATH];
    if (!::GetTempFileNameA(target.substr(0, slash).c_str(), "pdl", 0, name))
        return false;
    *out = name;
    return true;
}

bool ReplaceWith(const std::string& part, const std::string& target) {
    if (!::DeleteFileA(target.c_str()) && ::GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    return ::MoveFileA(part.c_str(), target.c_str()) != 0;
}

} // namespace

DownloadResult DownloadFile(HWND owner, const std::string& url, const std::string& target,
                            DWORD timeoutMs, DWORD largest) {
    DownloadResult result;
    std::string part;
    if (!PartName(target, &part)) {
        result.end = DownloadEnd::CreateFailed;
        return result;
    }
    char self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(OwnModule(), self, sizeof self);
    // The worker keeps the library (and the network library) loaded while it runs.
    HMODULE selfRef = n > 0 && n < sizeof self ? ::LoadLibraryA(self) : nullptr;
    ScopedModule wininet(::LoadLibraryA("WININET.DLL"));
    if (!selfRef || !wininet) {
        if (selfRef)
            ::FreeLibrary(selfRef);
        ::DeleteFileA(part.c_str());
        return result;
    }
    auto* transfer = new Transfer(url, part, timeoutMs, largest);
    transfer->self_ = selfRef;
    DWORD id = 0;
    ScopedHandle thread(::CreateThread(nullptr, 0, Transfer::Work, transfer, 0, &id));
    if (!thread) {
        ::FreeLibrary(selfRef);
        transfer->Release();
        transfer->Release();
        ::DeleteFileA(part.c_str());
        return result;
    }
    DialogState state;
    state.transfer = transfer;
    state.timeout = timeoutMs;
    if (AppDialogBox(IDD_PDLAPP_DOWNLOAD, owner, DownloadProc, reinterpret_cast<LPARAM>(&state)) ==
        -1) {
        transfer->GiveUp();
        state.result.end = DownloadEnd::Cancelled;
    }
    result = state.result;
    transfer->Release();
    if (result.end == DownloadEnd::Done && !ReplaceWith(part, target))
        result.end = DownloadEnd::CreateFailed;
    if (result.end != DownloadEnd::Done)
        ::DeleteFileA(part.c_str()); // the worker's, when it ended: nothing when it did not
    return result;
}

} // namespace pdl::app
