#include "common/base/language_message_win.h"

namespace pdl::messages {

namespace {

// More windows of one receiver class than this means something is looping.
constexpr int kMaxReceiversPerClass = 32;

int SendToEachOfClass(const char* windowClass, UINT msg, WPARAM wParam, LPARAM lParam) {
    int reached = 0;
    HWND after = nullptr;
    for (int i = 0; i < kMaxReceiversPerClass; ++i) {
        HWND hwnd = ::FindWindowExA(nullptr, after, windowClass, nullptr);
        if (!hwnd)
            break;
        if (SendBounded(hwnd, msg, wParam, lParam, nullptr))
            ++reached;
        after = hwnd;
    }
    return reached;
}

} // namespace

// Not SMTO_ABORTIFHUNG: it gives up at once on a thread that has not looked at
// its messages for 5 s, which a busy desktop thread may not have, and the
// sender would then take a loaded component for a missing one.
bool SendBounded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(hwnd, msg, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result))
        return false;
    if (answer)
        *answer = static_cast<LRESULT>(result);
    return true;
}

LanguageBroadcast BroadcastLoadLanguage(bool load, LPARAM lParam) {
    LanguageBroadcast out;
    const UINT msg = ::RegisterWindowMessageA(kLoadLanguageName);
    if (!msg)
        return out;
    const WPARAM wParam = load ? 1 : 0;
    // The order the packs are installed in: tray program, panel, extension.
    out.tray = SendToEachOfClass(kTrayClass, msg, wParam, lParam);
    out.panel = SendToEachOfClass(kPanelClass, msg, wParam, lParam);
    out.extension = SendToEachOfClass(kExtensionClass, msg, wParam, lParam);
    return out;
}

} // namespace pdl::messages
