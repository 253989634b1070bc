/*
 * Steps through the top-level windows of the standard dialog class with the given caption until
 * one is visible and belongs to this process.
 */
#include "tests/support/own_dialog_win.h"

namespace pdl::test {

HWND FindDialog(const std::string& caption) {
    HWND window = nullptr;
    while ((window = ::FindWindowExA(nullptr, window, "#32770", caption.c_str())) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

} // namespace pdl::test
