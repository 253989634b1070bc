// Screenshots of the product's windows, kept as build artifacts
// (build/win32/artifacts/NAME.png), so that what a window shows can be looked at.
#pragma once

#include <windows.h>

#include <string>

namespace pdl::test {

// The window as it stands on the screen, frame and caption included, written
// as artifacts/NAME; false when it can't be captured or written.
bool SaveWindowShot(HWND window, const std::string& name);

} // namespace pdl::test
