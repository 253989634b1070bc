// The language message and its receivers: what the common services library
// sends when a language pack comes or goes. It lies below every component, so
// that the library and the desktop component's message list share it without
// the library reaching up into a component.
#pragma once

#include <windows.h>

namespace pdl::messages {

inline constexpr char kLoadLanguageName[] = "pct_LOADLANGUAGE";

// The windows that take it, one class per component.
inline constexpr char kTrayClass[] = "PDLTrayClass";
inline constexpr char kExtensionClass[] = "PctComClass";
inline constexpr char kPanelClass[] = "VivUroroFrame";

// A sent message waits at most this long; a receiver that gives no answer in
// that time is hung and counts as no answer, so that no sender (some live in
// the shell) can hang on another window. A receiver that is merely busy (the
// desktop thread building its item table on a loaded machine) is waited for.
inline constexpr UINT kSendTimeoutMs = 30000;

// SendMessageTimeout within kSendTimeoutMs; false when no answer came.
bool SendBounded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* answer);

// pct_LOADLANGUAGE to every window of each receiver class that exists; returns
// how many windows of each class it reached.
struct LanguageBroadcast {
    int extension = 0;
    int panel = 0;
    int tray = 0;
    int Total() const { return extension + panel + tray; }
};
LanguageBroadcast BroadcastLoadLanguage(bool load, LPARAM lParam);

} // namespace pdl::messages
