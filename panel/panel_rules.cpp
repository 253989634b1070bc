/*
 * Turns raw version numbers into the Windows and shell flags the panel branches on, maps tab
 * positions to pages and back, picks dialog templates and computes dialog placement and frame
 * size. The functions keep no state and call no Windows API, so a result depends on the arguments
 * alone. DetectWindows has to run before DetectShell, which reads its NT and 9x flags. PageForTab
 * and TabForPage undo each other for pages that have a tab.
 */
#include "panel/panel_rules.h"

#include "common/base/text.h"

namespace pdl::panel {

WindowsInfo DetectWindows(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build) {
    WindowsInfo w;
    const char* name = "";
    if (platformId == kPlatformWin32Windows) {
        w.build = build & 0xFFFF;
        if (major == 4) {
            w.win9x = true;
            if (minor == 0) {
                name = "Windows 95";
            } else if (minor <= 88) {
                name = "Windows 98";
                w.multiMonitor = true;
            } else {
                name = "Windows Millenium";
                w.me = true;
                w.multiMonitor = true;
            }
        } else {
            w.multiMonitor = true;
        }
        CopyText(w.osName, sizeof w.osName, name);
    } else {
        w.build = build;
        w.nt = true;
        if (major == 6) {
            w.vista = true;
            w.multiMonitor = true;
            w.restartApi = true;
            name = "Windows Vista";
        } else if (major == 5 && minor >= 1) {
            w.xp = true;
            w.multiMonitor = true;
            name = "Windows XP";
        } else if (major == 5) {
            w.multiMonitor = true;
            name = "Windows 2000";
        }
        // The name is still empty here when the major version is neither 5 nor 6; version 4.0 then
        // reads "Windows NT 4.00".
        if (*name)
            CopyText(w.osName, sizeof w.osName, name);
        else
            FormatText(w.osName, sizeof w.osName, "Windows NT %u.%02u", major, minor);
    }
    FormatText(w.systemLevel, sizeof w.systemLevel, "%u.%02u", major, minor);
    return w;
}

ShellInfo DetectShell(const ShellVersion& v, const WindowsInfo& windows) {
    ShellInfo s;
    if (!v.found) {
        CopyText(s.versionText, sizeof s.versionText, "4.00");
        return s;
    }
    FormatText(s.versionText, sizeof s.versionText, "%u.%02u.%4u.%u", v.major, v.minor, v.build,
               v.revision);
    // Version 4.72 sets this, and with it the NT or 9x flag below; 5.0 sets desktopUpdate alone.
    const bool shell471 = v.major == 4 && v.minor >= 71;
    s.desktopUpdate = shell471 || v.major >= 5;
    s.nt4DesktopUpdate = windows.nt && shell471;
    s.win9xEarlyDesktopUpdate = windows.win9x && shell471 && v.build >= 1 && v.build <= 3109;
    return s;
}

int TabCount(bool xpOrVista) {
    return xpOrVista ? kPageCount - 1 : kPageCount;
}

int PageForTab(int position, bool xpOrVista) {
    if (position < 0 || position >= TabCount(xpOrVista))
        return -1;
    // Without the Start Menu tab, positions from 3 on skip page 3: position 3 is page 4 and
    // position 5 is page 6.
    return xpOrVista && position >= kPageStartMenu ? position + 1 : position;
}

int TabForPage(int page, bool xpOrVista) {
    if (page < 0 || page >= kPageCount)
        return -1;
    if (!xpOrVista || page < kPageStartMenu)
        return page;
    return page == kPageStartMenu ? -1 : page - 1;
}

int PageTemplate(int page, bool vista) {
    switch (page) {
    case kPageView:
        return vista ? 60 : 51;
    case kPageFont:
        return 52;
    case kPageDesktop:
        return vista ? 59 : 53;
    case kPageStartMenu:
    case kPageSystemIcons:
    case kPageCursor:
        return 54;
    case kPageAdvanced:
        return 55;
    }
    return 0;
}

bool IsListPage(int page) {
    return page >= kPageStartMenu && page <= kPageCursor;
}

// Division that rounds toward minus infinity, so a dialog wider than the screen
// still lands on a multiple of 8 to its left.
static int FloorDiv(int a, int b) {
    int q = a / b;
    // C++ division truncates toward zero, so an inexact negative quotient is one too high: -5 / 2
    // gives -2 and becomes -3.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

Point CentredOrigin(int screenWidth, int screenHeight, int width, int height) {
    // The 4 added makes the floor below pick the nearest multiple of 8: width 406 on a 1024 screen
    // gives 309, then 313, then 312.
    const int x = FloorDiv(screenWidth - width, 2) + 4;
    return Point{FloorDiv(x, 8) * 8, (screenHeight - height) / 2};
}

Size FrameSize(int dialogWidth, int dialogHeight, int fixedFrameX, int fixedFrameY, int caption) {
    return Size{dialogWidth + 2 * fixedFrameX, dialogHeight + 2 * fixedFrameY + caption + 2};
}

} // namespace pdl::panel
