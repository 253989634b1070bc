#include "tests/common/dialog_robot_win.h"

#include "tests/support/own_dialog_win.h"
#include "tests/support/window_shot_win.h"

namespace pdl::test {

namespace {

std::string WindowText(HWND window) {
    char text[4096] = "";
    // The dialog's thread may be busy (a loaded machine), not hung: wait as long.
    ::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                          SMTO_NORMAL, kHungMs, nullptr);
    text[sizeof text - 1] = '\0';
    return text;
}

void Press(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button && ::IsWindowEnabled(button))
        ::SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, kHungMs, nullptr);
    else
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
}

} // namespace

DialogRobot::DialogRobot(const std::string& caption, std::vector<int> ids, int press,
                         DWORD timeoutMs, std::vector<int> clickFirst, std::vector<POINT> probes,
                         std::string screenshot)
    : caption_(caption), ids_(std::move(ids)), clickFirst_(std::move(clickFirst)),
      probes_(std::move(probes)), screenshot_(std::move(screenshot)), press_(press),
      timeout_(timeoutMs) {
    // Started last, when the members that Run reads are already set.
    thread_ = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

// The thread works on this object, so it must end before the members go.
DialogRobot::~DialogRobot() {
    Result();
}

// Later calls return at once because the handle is cleared.
const DialogSeen& DialogRobot::Result() {
    if (thread_) {
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        thread_ = nullptr;
    }
    return seen_;
}

DWORD WINAPI DialogRobot::Run(void* param) {
    auto* self = static_cast<DialogRobot*>(param);
    const DWORD start = ::GetTickCount();
    HWND dialog = nullptr;
    while (!(dialog = FindDialog(self->caption_))) {
        if (::GetTickCount() - start > self->timeout_)
            return 0;
        ::Sleep(20);
    }
    // Answered once the dialog's thread is back in its message loop, after
    // WM_INITDIALOG has filled the controls.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kHungMs, &ignored);
    self->seen_.found = true;
    ::GetWindowRect(dialog, &self->seen_.window);
    ::GetClientRect(dialog, &self->seen_.client);
    for (int id : self->ids_) {
        if (HWND control = ::GetDlgItem(dialog, id)) {
            self->seen_.texts[id] = WindowText(control);
            self->seen_.enabled[id] = ::IsWindowEnabled(control) != FALSE;
        }
    }
    if (!self->probes_.empty()) {
        ::RedrawWindow(dialog, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = ::GetDC(dialog);
        for (const POINT& p : self->probes_)
            self->seen_.pixels.push_back(::GetPixel(dc, p.x, p.y));
        ::ReleaseDC(dialog, dc);
    }
    if (!self->screenshot_.empty())
        SaveWindowShot(dialog, self->screenshot_);
    for (int id : self->clickFirst_)
        Press(dialog, id);
    if (self->press_)
        Press(dialog, self->press_);
    return 0;
}

// Returns early only on failure; success takes the full time.
bool NoDialogWithin(const std::string& caption, DWORD ms) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < ms) {
        if (FindDialog(caption))
            return false;
        ::Sleep(20);
    }
    return true;
}

} // namespace pdl::test
