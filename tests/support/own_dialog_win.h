// Finding the dialogs a test program shows itself, from a robot thread.
#pragma once

#include <windows.h>

#include <string>

namespace pdl::test {

// A visible top-level dialog of this process with this caption, or null. Only
// this process's windows: another test's dialog on a shared display must not be
// answered.
HWND FindDialog(const std::string& caption);

} // namespace pdl::test
