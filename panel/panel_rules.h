// Rules of the panel frame that need no window: which Windows and shell the panel
// runs on, which tabs exist, where a dialog goes. Pure: no windows.h.
#pragma once

#include <cstdint>

namespace pdl::panel {

// GetVersionEx platform ids.
constexpr uint32_t kPlatformWin32Windows = 1;
constexpr uint32_t kPlatformNt = 2;

struct WindowsInfo {
    bool win9x = false;
    bool me = false;
    bool nt = false;
    bool xp = false;    // NT 5.1 and later 5.x
    bool vista = false; // NT 6
    bool multiMonitor = false;
    bool restartApi = false; // RegisterApplicationRestart exists
    char osName[32] = {};    // empty for an unknown Win32 Windows major version
    char systemLevel[16] = {};
    uint32_t build = 0; // low 16 bits on the Win32 Windows platform
    bool XpOrVista() const { return xp || vista; }
};

WindowsInfo DetectWindows(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build);

struct ShellVersion {
    bool found = false; // SHELL32.DLL carries a fixed version
    uint32_t major = 0, minor = 0, build = 0, revision = 0;
};

struct ShellInfo {
    char versionText[40] = {};
    bool desktopUpdate = false;
    bool nt4DesktopUpdate = false;        // Apply warns with the notice dialog
    bool win9xEarlyDesktopUpdate = false; // builds 1 to 3109 of the 4.71+ shell on 9x
};

ShellInfo DetectShell(const ShellVersion& version, const WindowsInfo& windows);

// Pages, by index; the tab text of page i is string kFirstTabString + i.
enum Page : int {
    kPageView = 0,
    kPageFont = 1,
    kPageDesktop = 2,
    kPageStartMenu = 3,
    kPageSystemIcons = 4,
    kPageCursor = 5,
    kPageAdvanced = 6,
    kPageCount = 7,
};
constexpr unsigned kFirstTabString = 1316;

// XP and Vista have no Start Menu tab.
int TabCount(bool xpOrVista);
// Tab position to page index and back; -1 when out of range or the page has no tab.
int PageForTab(int position, bool xpOrVista);
int TabForPage(int page, bool xpOrVista);
// Dialog template of a page; pages 3 to 5 share one list page.
int PageTemplate(int page, bool vista);
bool IsListPage(int page);

// Dialog placement: centred, the left edge rounded down to a multiple of 8.
struct Point {
    int x, y;
};
Point CentredOrigin(int screenWidth, int screenHeight, int width, int height);

// The frame window's size around its dialog.
struct Size {
    int cx, cy;
};
Size FrameSize(int dialogWidth, int dialogHeight, int fixedFrameX, int fixedFrameY, int caption);

} // namespace pdl::panel
