// The About box and the color-depth advice.
#include "common/app_module_win.h"
#include "common/app_text.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "resources/PDLApp/pdlapp_res.h"

#include <shellapi.h>

namespace {

constexpr int kAboutWidth = 420;
constexpr int kAboutHeight = 304;

// The About picture lives as long as the box.
pdl::ScopedBitmap background;

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // Twice the frame width covers both sides; the height also needs the caption bar once, so
        // that the client area comes out at the picture's size.
        const int width = kAboutWidth + 2 * ::GetSystemMetrics(SM_CXDLGFRAME);
        const int height =
            kAboutHeight + 2 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION);
        ::SetWindowPos(dialog, nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        // Must follow the resize, because centring works from the window's current rectangle.
        pdl::app::PrepareDialog(dialog);
        // Taken from the library itself, so a language pack cannot change the picture. If loading
        // fails, the holder stays empty and WM_ERASEBKGND leaves the erasing to the system.
        background.Reset(static_cast<HBITMAP>(
            ::LoadImageA(pdl::app::OwnModule(), MAKEINTRESOURCEA(IDB_PDLAPP_ABOUT), IMAGE_BITMAP, 0,
                         0, LR_CREATEDIBSECTION)));
        char title[128];
        const auto& v = pdl::app::kThisVersion;
        pdl::FormatText(title, sizeof title, "Pictora Deskline %d.%02d.%04d%s", v.major, v.minor,
                        v.build, "");
        ::SetWindowTextA(dialog, title);
        HWND button = ::GetDlgItem(dialog, IDOK);
        char label[64];
        pdl::app::LoadAppText(14, label, sizeof label);
        ::SetWindowTextA(button, label[0] ? label : "Next >");
        ::MoveWindow(button, 168, 238, 84, 24, FALSE);
        return TRUE;
    }
    case WM_ERASEBKGND: {
        if (!background)
            return FALSE;
        HDC dc = reinterpret_cast<HDC>(wParam);
        pdl::ScopedMemDc memory(::CreateCompatibleDC(dc));
        if (!memory)
            return FALSE;
        pdl::ScopedSelectObject select(memory.Get(), background.Get());
        ::BitBlt(dc, 0, 0, kAboutWidth, kAboutHeight, memory.Get(), 0, 0, SRCCOPY);
        ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
        // The sender gets the value stored in DWLP_MSGRESULT, where nonzero means erased; TRUE
        // only tells the dialog manager that the message was handled.
        return TRUE;
    }
    // Each command closes the box with its control id as the result: IDOK gives 1, IDCANCEL gives
    // 2.
    case WM_COMMAND:
        ::EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_DESTROY:
        // The holder is a namespace-level object, so without this the bitmap would outlive the
        // box.
        background.Reset();
        return FALSE;
    }
    return FALSE;
}

// Starts control.exe by its full path rather than through a path search. A failure at any step
// ends quietly.
void StartDisplaySettings() {
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = sizeof os;
    ::GetVersionExA(&os);
    char folder[MAX_PATH];
    // NT systems keep control.exe in the system folder, Windows 9x in the Windows folder.
    const UINT n = os.dwPlatformId == VER_PLATFORM_WIN32_NT
                       ? ::GetSystemDirectoryA(folder, sizeof folder)
                       : ::GetWindowsDirectoryA(folder, sizeof folder);
    // A result of the buffer size or more is the length needed, not a path.
    if (n == 0 || n >= sizeof folder)
        return;
    char program[MAX_PATH];
    if (!pdl::FormatText(program, sizeof program, "%s\\control.exe", folder))
        return;
    char commandLine[] = "control.exe desk.cpl,,3";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                         nullptr, nullptr, &startup, &process)) {
        // The caller owns both handles; closing them does not end the started program.
        pdl::ScopedHandle thread(process.hThread);
        pdl::ScopedHandle owner(process.hProcess);
    }
}

INT_PTR CALLBACK ColorDepthProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        pdl::app::PrepareDialog(dialog);
        const int needed = static_cast<int>(lParam);
        // 256 colors pick text 25, 1024 pick 26 and any other number picks 27.
        const UINT depthText = needed == 256 ? 25 : needed == 1024 ? 26 : 27;
        char format[512], depth[128], text[768];
        pdl::app::LoadAppText(24, format, sizeof format);
        pdl::app::LoadAppText(depthText, depth, sizeof depth);
        // The format comes from a resource module that a pack may replace: only
        // its one %s is filled.
        const char* mark = nullptr;
        for (const char* p = format; *p; ++p) {
            if (p[0] == '%' && p[1] == 's') {
                mark = p;
                break;
            }
        }
        if (mark) {
            // The cap is the prefix length plus a terminator, which makes CopyText stop before the
            // mark: with %s at offset 4 the cap is 5 and four characters are kept.
            pdl::CopyText(text, static_cast<size_t>(mark - format) + 1, format);
            pdl::AppendText(text, sizeof text, depth);
            // Skips the two characters of the mark; a second %s further on stays in the text as
            // written.
            pdl::AppendText(text, sizeof text, mark + 2);
        } else {
            pdl::CopyText(text, sizeof text, format);
        }
        ::SetDlgItemTextA(dialog, IDC_PDLAPP_COLOR_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ::EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_PDLAPP_COLOR_DISPLAY:
            StartDisplaySettings();
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

extern "C" {

// The caption is kept for later message boxes and does not title this box, whose title AboutProc
// builds from the version.
INT_PTR WINAPI DisplayAboutBox(HWND owner, const char* caption) {
    pdl::app::SetDialogCaption(caption);
    return pdl::app::AppDialogBox(IDD_PDLAPP_ABOUT, owner, AboutProc, 0);
}

// The number travels as the dialog parameter and reaches ColorDepthProc as the lParam of
// WM_INITDIALOG. OK ends the dialog with 1, Cancel with 2.
INT_PTR WINAPI HelpUserCheckColorDepth(HWND owner, int neededColors) {
    return pdl::app::AppDialogBox(IDD_PDLAPP_COLORDEPTH, owner, ColorDepthProc,
                                  static_cast<LPARAM>(neededColors));
}

} // extern "C"
