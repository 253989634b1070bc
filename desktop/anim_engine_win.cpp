// The desktop animation engine: which desktop items play, their frame timers,
// and the reactions to everything that moves, adds, removes or redraws items.
// Runs on the shell's desktop thread; with multimedia timers (Windows 9x) the
// timer thread only posts the tick to that thread.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings_win.h"
#include "desktop/desktop_frames_win.h"
#include "desktop/desktop_items.h"
#include "desktop/disp_state_win.h"

namespace pdl::desktop {

namespace {

// These timers live on the shell's own view window, so other ids seen there are passed on. The
// frame id also travels as the wParam of a posted tick, which lets both kinds of clock end in the
// same branch of EngineParentMessage.
constexpr UINT_PTR kFrameTimerBase = 0x770000;
constexpr UINT_PTR kPlayLengthTimer = 0x880000;
constexpr UINT_PTR kRebuildTimer = 0x990000;
// Each insertion or deletion starts this delay again, so a burst of them leads to one rebuild,
// half a second after the last.
constexpr UINT kRebuildDelayMs = 500;
constexpr int kMaxSnapshotWindows = 256;
constexpr size_t kPathCap = 260;
// Upper limit for an item id's stated size; ItemIdOf refuses anything larger before the bytes are
// classified.
constexpr size_t kMaxItemIdBytes = 4096;
// Items due this close together are drawn in one wake-up of the frame clock.
constexpr int32_t kClockSlackMs = 2;
// A step waits up to this long (and a quarter of its delay) for another item's
// step, so that items started apart come to share wake-ups.
constexpr int32_t kClockAlignMs = 8;
// Frames composed ahead of time, per item and for all items together; past
// that an item composes each frame when it shows.
constexpr size_t kReadyItemBytes = 512 * 1024;
// At S = 32 a frame takes 4096 bytes, so one item may have 128 frames composed, and eight such
// items use up the total.
constexpr size_t kReadyTotalBytes = 4 * 1024 * 1024;
// Limit for the width of the side-by-side bitmap. It is reached before the byte limit only for
// icons smaller than 16 pixels.
constexpr int kReadyMaxWidth = 8192;

// One desktop item that may play. ClassifyInto fills in what it is and which icon file it has,
// StartItem adds buffers and timing, StopItem frees the buffers but keeps the identity, and
// ReleaseRecord also frees the frames. The record owns its GDI handles, so stop it before
// overwriting it.
struct AnimatedItem {
    int type;
    ClassId classId;
    // Points into the data behind the list view item and is not a copy, so it is good only while
    // that item exists.
    const unsigned char* itemId;
    // Row of kSpecialDesktopItems; a negative value sends ResolveIcon to the item's file path
    // instead of the registry.
    int specialRow;
    // Selects the frame storage in FramesOf, so it has to match the record's place in the table
    // before frames are loaded.
    int tableIndex;
    int busy; // 0 idle, 1 a tick runs, 2 being stopped
    bool animated;
    // Asks StartAll to start this item. Set for a new table and for a pause such as a lost focus,
    // cleared by a final stop.
    bool pendingStart;
    // Set when a drag stopped the item; only then does a following LVM_SETITEMPOSITION start it
    // again.
    bool moved;
    bool isRecycleBin;
    int listIndex;
    RECT square;
    // Survives a stop and restart of the same record, so that a wrong frame size is answered with
    // one reload and not with an endless series.
    bool sizeMismatchSeen;
    // From ShortcutKind: 1 is read through the shell link class, 2 through the Internet shortcut
    // class, 0 by file type. The overlay is drawn for 1 only.
    int shortcutKind;
    // The back buffer: S x S, or every frame composed side by side (readyCount
    // of them, each over the background it is shown on).
    HBITMAP backBuffer;
    HDC bufferDc; // holds the back buffer while the item plays
    HGDIOBJ bufferOld;
    uint32_t readyCount;
    size_t readyBytes;
    // Whether the side-by-side frames have been drawn. The fields below note the background they
    // were drawn over, for ReadyIsCurrent to compare.
    bool composed;
    unsigned composedSnapshot;
    POINT composedAt;
    HBRUSH composedBrush;
    COLORREF composedColor;
    HRGN itemRegion;
    // Counted from 1 while playing, so the timing of the current step is steps[step - 1].
    uint32_t step;
    bool armed; // waits on the frame clock
    // A 32-bit millisecond time that wraps around; compare it by signed difference and not with a
    // plain less-than.
    DWORD due;  // clock time of its next step
    // Set when the performance counter is fine enough to measure how late a step came.
    bool drift;
    LONGLONG lastCounter;
    int32_t lastDelay;
    bool playing;
    // Progress of a move while web content shows: 1 once the position was set, 2 when the list
    // view window changed its own position, 3 after a repaint stopped the item, and back to 0 at
    // the next repaint that finds it playing.
    int webState;
    char parsePath[kPathCap];
    char iconPath[kPathCap];
    // The file whose frames were loaded last. Emptying it forces StartItem to load again.
    char loadedPath[kPathCap];
    // Recycle Bin: which DefaultIcon supplied the icon, and its value then.
    bool binKnown;
    HKEY binRoot;
    char binKey[kPathCap];
    char binValue[kPathCap];
};

// The state of the whole engine, in one instance that belongs to the desktop thread. The
// multimedia timer's callback reads only tickMessage from it and changes nothing.
struct Engine {
    // 0 plays nothing, 1 the single selected item, 2 every animated item in the table, 3 one item
    // at a time in rotation.
    int mode = 0;
    bool playUntilEnd = false;
    bool doNotStop = false;
    uint32_t playLength = 0;
    // The play length in mode 3 ran out, and the change to the next item waits until the current
    // animation has finished its round.
    bool advancePending = false;
    // Records live in fixed storage: a posted tick may name any slot.
    AnimatedItem items[kMaxAnimatedItems];
    // Held apart from the records, so that mode 1 can replace its record and still keep the frames
    // when the same file is picked again.
    DesktopFrames frames[kMaxAnimatedItems]; // of the record with that table index
    int count = 0;
    int rotation = 0;
    // Starts at -1, which no item count equals, so the first focus in a mode other than 1 builds
    // the table.
    int listCountAtBuild = -1;
    int selectedAtChange = -1;
    // Set only when web content shows and the list view has a complex region. Its presence turns
    // on all the per-item region work.
    HRGN savedRegion = nullptr;
    RGNDATA* savedRegionData = nullptr;
    bool rebuildRunning = false;
    HDC snapshotDc = nullptr;
    HBITMAP snapshotBitmap = nullptr;
    HGDIOBJ snapshotOld = nullptr;
    POINT snapshotOrigin = {};
    HICON overlay = nullptr;
    bool drawOverlay = false;
    HDC sourceDc = nullptr; // frames are selected into it one at a time
    // Raised whenever the snapshot is dropped, which makes every composed strip out of date
    // without visiting the records.
    unsigned snapshotGeneration = 0;
    // One clock for every item: armed for the earliest due step, so items that
    // step together wake the desktop thread once.
    LONGLONG clockTicksPerMs = 0; // 0: timeGetTime
    bool clockArmed = false;
    DWORD clockDue = 0;
    bool windowTimerSet = false;
    DWORD windowPeriod = 0;  // the window timer repeats at this period
    DWORD windowFiredAt = 0; // when it fired last; 0 after it was set
    UINT mmClock = 0;
    // Number of the current multimedia timer. A posted tick carries the number it was started
    // with, so a late one from a replaced timer can be told apart.
    UINT clockGeneration = 0;
    // Above 0 while ClockTick steps the items; arming and stopping then leave the shared clock
    // alone until the end of the tick.
    int clockDepth = 0;
    UINT tickMessage = 0;
    bool skippedItems = false; // more animated items than the table holds
};

Engine g_engine;

DesktopFrames& FramesOf(const AnimatedItem& r) {
    // An index out of range falls back to slot 0. A record being classified still has index 0, so
    // frames must not be touched before tableIndex is set.
    const int i = r.tableIndex >= 0 && r.tableIndex < kMaxAnimatedItems ? r.tableIndex : 0;
    return g_engine.frames[i];
}

bool TimersPossible() {
    // Ticks arrive at the view window and are picked up by the hook on it, so without both of them
    // no item could ever step.
    const DispState& s = Disp();
    return s.parentHooked && s.defView;
}

bool Active() {
    // Items may start while the list view has the focus, or at any time when the settings say not
    // to stop.
    const DispState& s = Disp();
    return g_engine.doNotStop || (s.listView && ::GetFocus() == s.listView);
}

void TakeSettings(uint32_t value, int mode) {
    // The mode comes separately from the value because EngineAniSupport switches playing off with
    // mode 0 while passing the same settings value.
    settings::AnimationSettings a;
    a.value = value;
    g_engine.mode = mode;
    g_engine.playUntilEnd = a.PlayUntilEnd();
    g_engine.doNotStop = a.DoNotStop();
    g_engine.playLength = a.PlayLengthMs();
}

// ---------------------------------------------------------------------------
// Icon files of desktop items.

LONG ReadDefaultExpanded(HKEY root, const char* path, char* out, size_t cap) {
    // BinChanged compares this text without looking at the result, so a key that cannot be read
    // has to come out empty.
    out[0] = '\0';
    ScopedKey key;
    LONG rc = settings::OpenKey(root, path, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    char raw[kPathCap];
    DWORD type = 0;
    rc = settings::QueryString(key.Get(), "", raw, sizeof raw, &type);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type == REG_EXPAND_SZ) {
        DWORD n = ::ExpandEnvironmentStringsA(raw, out, static_cast<DWORD>(cap));
        // The returned length includes the terminating zero, so n equal to cap still fits.
        if (n == 0 || n > cap) {
            out[0] = '\0';
            return ERROR_MORE_DATA;
        }
        return ERROR_SUCCESS;
    }
    return CopyText(out, cap, raw) ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

// The DefaultIcon keys of a special row, later ones winning; out gets the last
// found location and which key gave it.
bool SpecialIconLocation(int row, char* location, size_t cap, HKEY* whichRoot, char* whichKey,
                         size_t keyCap) {
    const DispState& s = Disp();
    const char* clsid = kSpecialDesktopItems[row].classIdText;
    // On NT with the version 5 shell the user's choice is read from Explorer's own key and
    // Software\Classes is passed over; on other systems it is the other way round.
    const bool ntShell5 = !s.platform.win9x && s.platform.shell5;
    struct Source {
        HKEY root;
        const char* format;
        bool use;
    } sources[] = {
        {HKEY_CLASSES_ROOT, "CLSID\\%s\\DefaultIcon", true},
        {HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\%s\\DefaultIcon", !ntShell5},
        {HKEY_CURRENT_USER,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s\\DefaultIcon",
         ntShell5 && kSpecialDesktopItems[row].perUser},
    };
    bool found = false;
    for (const Source& src : sources) {
        if (!src.use)
            continue;
        char key[kPathCap];
        char value[kPathCap];
        if (!FormatText(key, sizeof key, src.format, clsid))
            continue;
        // An empty value does not win over an earlier one: when the class names an icon and the
        // user key is blank, the class's icon stays.
        if (ReadDefaultExpanded(src.root, key, value, sizeof value) == ERROR_SUCCESS && value[0]) {
            CopyText(location, cap, value);
            if (whichRoot)
                *whichRoot = src.root;
            if (whichKey)
                CopyText(whichKey, keyCap, key);
            found = true;
        }
    }
    return found;
}

bool ParsingPath(const unsigned char* itemId, char* out, size_t cap) {
    out[0] = '\0';
    IShellFolder* desktop = nullptr;
    if (FAILED(::SHGetDesktopFolder(&desktop)) || !desktop)
        return false;
    STRRET name = {};
    bool ok = false;
    if (SUCCEEDED(desktop->GetDisplayNameOf(reinterpret_cast<LPCITEMIDLIST>(itemId),
                                            SHGDN_FORPARSING, &name))) {
        // The shell may answer in three forms: a wide string that the caller has to free, text
        // inside the structure, or an offset into the item id itself.
        switch (name.uType) {
        case STRRET_WSTR:
            ok = ::WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, out, static_cast<int>(cap),
                                       nullptr, nullptr) > 0;
            ::CoTaskMemFree(name.pOleStr);
            break;
        case STRRET_CSTR:
            ok = CopyText(out, cap, name.cStr);
            break;
        case STRRET_OFFSET:
            ok = CopyText(out, cap, reinterpret_cast<const char*>(itemId) + name.uOffset);
            break;
        }
    }
    desktop->Release();
    if (!ok)
        out[0] = '\0';
    return ok;
}

// Decides whether played shortcuts get the arrow. The lnkfile class must have an IsShortcut value,
// of which only the presence counts, and entry 29 of Shell Icons must not name blank.ico.
void RefreshOverlayDecision() {
    char value[kPathCap] = {};
    // No readable entry: the stock overlay.
    if (settings::ReadString(HKEY_LOCAL_MACHINE,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons",
                             "29", value, sizeof value) != ERROR_SUCCESS)
        value[0] = '\0';
    bool isShortcut = false;
    ScopedKey key;
    if (settings::OpenKey(HKEY_CLASSES_ROOT, "lnkfile", KEY_READ, &key) == ERROR_SUCCESS)
        isShortcut = ::RegQueryValueExA(key.Get(), "IsShortcut", nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
    // strstr minds the case, so the value is lowered first; "C:\BLANK.ICO,0" then matches as well.
    for (char* c = value; *c; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c + 32);
    g_engine.drawOverlay = isShortcut && !std::strstr(value, "blank.ico");
}

bool ShortcutIconLocation(const char* path, bool url, char* out, size_t cap) {
    out[0] = '\0';
    static const CLSID kInternetShortcut = {
        0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
    IShellLinkA* link = nullptr;
    if (FAILED(::CoCreateInstance(url ? kInternetShortcut : CLSID_ShellLink, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link))) ||
        !link)
        return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    // Loading from a file belongs to a second interface of the same object; both have to be
    // released, whatever fails in between.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        file) {
        wchar_t wide[kPathCap];
        if (::MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathCap) > 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ))) {
            // Resolves without a dialog, since this runs on the desktop thread. The result is not
            // looked at: a link whose target is gone can still name its icon.
            link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
            char location[kPathCap] = {};
            int index = 0;
            if (SUCCEEDED(link->GetIconLocation(location, kPathCap, &index)))
                ok = CopyText(out, cap, location);
        }
        file->Release();
    }
    link->Release();
    // Read again with each shortcut, so a changed arrow setting is noticed the next time items are
    // classified.
    RefreshOverlayDecision();
    return ok;
}

void FileTypeIconLocation(const char* path, char* out, size_t cap) {
    out[0] = '\0';
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    // A dot before the last backslash belongs to a folder name: "C:\a.b\file" has no extension.
    if (!dot || (slash && slash > dot))
        return;
    char cls[kPathCap];
    // The default value of the extension's key names the class, and the class's DefaultIcon key
    // then gives the location.
    if (settings::ReadString(HKEY_CLASSES_ROOT, dot, "", cls, sizeof cls) != ERROR_SUCCESS ||
        !cls[0])
        return;
    char key[kPathCap];
    if (FormatText(key, sizeof key, "%s\\DefaultIcon", cls))
        ReadDefaultExpanded(HKEY_CLASSES_ROOT, key, out, cap);
}

// Finds the item's icon file; animated when it is an animated cursor.
void ResolveIcon(AnimatedItem& r) {
    char location[kPathCap] = {};
    r.iconPath[0] = '\0';
    if (r.specialRow >= 0) {
        SpecialIconLocation(r.specialRow, location, sizeof location, nullptr, nullptr, 0);
    } else if (r.itemId && ParsingPath(r.itemId, r.parsePath, sizeof r.parsePath)) {
        // A folder names its icon in desktop.ini. Other items are told apart by ShortcutKind, and
        // a kind other than 0, 1 or 2 leaves the location empty.
        if (r.type == kItemFolder) {
            char ini[kPathCap], iconFile[kPathCap];
            if (FormatText(ini, sizeof ini, "%s\\desktop.ini", r.parsePath)) {
                ::GetPrivateProfileStringA(".ShellClassInfo", "IconFile", "", iconFile,
                                           sizeof iconFile, ini);
                ResolveFolderIconFile(r.parsePath, iconFile, location, sizeof location);
            }
        } else {
            r.shortcutKind = ShortcutKind(r.parsePath);
            if (r.shortcutKind == 1 || r.shortcutKind == 2)
                ShortcutIconLocation(r.parsePath, r.shortcutKind == 2, location, sizeof location);
            else if (r.shortcutKind == 0)
                FileTypeIconLocation(r.parsePath, location, sizeof location);
        }
    }
    IconFileOfLocation(location, r.iconPath, sizeof r.iconPath);
    r.animated = IsAnimatedIconFile(r.iconPath);
}

// The list view item's id bytes, bounded; null when the item has none.
const unsigned char* ItemIdOf(int index, size_t* size) {
    const DispState& s = Disp();
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!::CallWindowProcA(s.prevList ? s.prevList : ListViewHook, s.listView, LVM_GETITEMA, 0,
                           reinterpret_cast<LPARAM>(&item)) ||
        !item.lParam)
        return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(item.lParam);
    // The id starts with its own size, low byte first: 14 00 in hexadecimal means 20 bytes. The
    // size counts its own two bytes, so anything below 3 holds no data.
    const size_t cb = static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8);
    if (cb < 3 || cb > kMaxItemIdBytes)
        return nullptr;
    *size = cb;
    return bytes;
}

// Fills the record from the list view item; false when it is not accepted.
bool ClassifyInto(AnimatedItem& r, int index) {
    // A refused item leaves the record as it was. True means only that the item is of an accepted
    // kind; whether it can play is in r.animated.
    size_t size = 0;
    const unsigned char* id = ItemIdOf(index, &size);
    if (!id)
        return false;
    const DesktopItemClass c = ClassifyDesktopItem(id, size, Disp().platform.shell5);
    if (!c.accepted)
        return false;
    r.type = c.type;
    r.classId = c.classId;
    r.specialRow = c.specialRow;
    r.isRecycleBin = c.specialRow == kRecycleBinRow;
    r.itemId = id;
    r.listIndex = index;
    ResolveIcon(r);
    return true;
}

// ---------------------------------------------------------------------------
// Playing.

LRESULT ListCall(UINT msg, WPARAM wParam, LPARAM lParam) {
    // With a previous procedure known, the call goes straight to it, so the engine's own requests
    // do not come back through its hook.
    const DispState& s = Disp();
    return ::CallWindowProcA(s.prevList ? s.prevList : ListViewHook, s.listView, msg, wParam,
                             lParam);
}

DWORD ClockNow() {
    // Milliseconds cut to 32 bits, which wrap after about 49 days. The source is fixed by
    // clockTicksPerMs, since times from the two clocks cannot be compared.
    LARGE_INTEGER counter = {};
    if (g_engine.clockTicksPerMs > 0 && ::QueryPerformanceCounter(&counter))
        return static_cast<DWORD>(counter.QuadPart / g_engine.clockTicksPerMs);
    return ::timeGetTime();
}

void KillClock() {
    // Stops whichever clock is running. The items' armed flags and due times stay, so ArmClock can
    // start it again from them.
    Engine& e = g_engine;
    const DispState& s = Disp();
    if (e.mmClock)
        ::timeKillEvent(e.mmClock);
    e.mmClock = 0;
    if (e.windowTimerSet && s.defView)
        ::KillTimer(s.defView, kFrameTimerBase);
    e.windowTimerSet = false;
    e.clockArmed = false;
}

void CALLBACK MmTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // The tick itself runs on the desktop thread, which owns every record.
    const DispState& s = Disp();
    // The user value is the generation given by ArmClock; ClockTick compares it before it accepts
    // the tick.
    if (s.defView && g_engine.tickMessage)
        ::PostMessageA(s.defView, g_engine.tickMessage, kFrameTimerBase,
                       static_cast<LPARAM>(user));
}

// Arms the clock for the earliest due item (one-shot); false when it cannot be.
bool ArmClock() {
    Engine& e = g_engine;
    const DispState& s = Disp();
    bool any = false;
    DWORD earliest = 0;
    for (int i = 0; i < e.count; ++i) {
        const AnimatedItem& r = e.items[i];
        // The signed difference keeps the order right across the wrap: a due time of 0xFFFFFFF0
        // against 5 gives -21 and counts as earlier.
        if (r.armed && (!any || static_cast<int32_t>(r.due - earliest) < 0))
            earliest = r.due;
        any = any || r.armed;
    }
    if (!any) {
        KillClock();
        return true;
    }
    if (e.clockArmed && static_cast<int32_t>(e.clockDue - earliest) <= 0)
        return true; // fires in time; the tick arms it again
    if (!s.platform.mmTimers && e.windowTimerSet && e.windowFiredAt) {
        // A window timer repeats: when its next firing is when the items are
        // due, it is left as it is (setting it costs a call into the system).
        const DWORD next = e.windowFiredAt + e.windowPeriod;
        // With the last firing at 1000 and a period of 100, the next comes at 1100. Items due at
        // 1101 are served by it, while items due at 1110 need the timer set anew.
        const int32_t off = static_cast<int32_t>(earliest - next);
        if (off >= -kClockSlackMs && off <= kClockSlackMs) {
            e.clockArmed = true;
            e.clockDue = next;
            return true;
        }
    }
    const DWORD now = ClockNow();
    int32_t delay = static_cast<int32_t>(earliest - now);
    if (delay < 1)
        delay = 1; // a one-shot multimedia timer refuses 0
    bool ok;
    if (s.platform.mmTimers) {
        if (e.mmClock)
            ::timeKillEvent(e.mmClock);
        // A tick of the timer just killed may still wait in the message queue. Raising the number
        // makes ClockTick drop it.
        ++e.clockGeneration;
        e.mmClock = ::timeSetEvent(static_cast<UINT>(delay), 4, MmTick, e.clockGeneration,
                                   TIME_ONESHOT);
        ok = e.mmClock != 0;
    } else {
        // Setting the same identifier again replaces the timer.
        ok = s.defView && ::SetTimer(s.defView, kFrameTimerBase, static_cast<UINT>(delay), nullptr);
        e.windowTimerSet = e.windowTimerSet || ok;
        e.windowPeriod = static_cast<DWORD>(delay);
        // No firing has been seen for this period yet, so the repeat test above stays off until
        // ClockTick notes one.
        e.windowFiredAt = 0;
    }
    e.clockArmed = ok;
    e.clockDue = now + static_cast<DWORD>(delay);
    return ok;
}

// Takes one item off the shared clock. The clock stops only when no other item waits; otherwise it
// may fire once with nothing due and is then armed for the right time.
void KillFrameTimer(AnimatedItem& r) {
    if (!r.armed)
        return;
    r.armed = false;
    if (g_engine.clockDepth > 0)
        return; // the tick arms or kills the clock when it ends
    for (int i = 0; i < g_engine.count; ++i)
        if (g_engine.items[i].armed)
            return;
    KillClock();
}

bool ArmFrameTimer(AnimatedItem& r, int32_t delay) {
    if (delay < 1)
        delay = 1;
    r.armed = true;
    r.due = ClockNow() + static_cast<DWORD>(delay);
    // A delay of 100 may be stretched by 8 ms and a delay of 20 by 5. An item due at 1000 with 8
    // to spare joins another due at 1005, but not one due at 1012.
    const int32_t align = delay / 4 < kClockAlignMs ? delay / 4 : kClockAlignMs;
    for (int i = 0; i < g_engine.count; ++i) {
        const AnimatedItem& other = g_engine.items[i];
        if (&other == &r || !other.armed)
            continue;
        const int32_t later = static_cast<int32_t>(other.due - r.due);
        if (later >= -kClockSlackMs && later <= kClockSlackMs)
            break; // already steps with it
        if (later > 0 && later <= align) {
            r.due = other.due; // late by a few ms, never early
            break;
        }
    }
    // Inside a tick the clock is armed once all due items have stepped.
    if (g_engine.clockDepth > 0)
        return true;
    if (ArmClock())
        return true;
    // The caller has to treat the item as not playing, since no tick will come for it.
    r.armed = false;
    return false;
}

void ScreenOfSquare(const RECT& square, POINT* pt) {
    pt->x = square.left;
    pt->y = square.top;
    ::ClientToScreen(Disp().listView, pt);
}

void RestoreRegionAfter(AnimatedItem& r);
void StartItem(AnimatedItem& r);

// What the items' composed frames take together (summed, not kept: a record
// replaced while it held frames can't leave the total behind).
size_t ReadyBytesInUse() {
    size_t total = 0;
    for (const AnimatedItem& item : g_engine.items)
        total += item.readyBytes;
    return total;
}

// Clears only the bookkeeping; the bitmap itself is deleted by StopItem or StartItem.
void ReleaseReady(AnimatedItem& r) {
    r.readyBytes = 0;
    r.readyCount = 0;
    r.composed = false;
}

void StopItem(AnimatedItem& r, bool pendingStart);

// One frame over the background of the item's square, with the shortcut
// overlay, into `memory` at x.
void ComposeFrame(const AnimatedItem& r, const DesktopFrame& frame, HDC memory, int x,
                  POINT screenAt) {
    const DispState& s = Disp();
    const int S = s.iconSize;
    HDC source = g_engine.sourceDc;
    // The snapshot covers the whole desktop, so screen positions are taken relative to its origin.
    // With an origin of x = -1024, a square at screen x = -1000 is copied from column 24.
    if (g_engine.snapshotDc) {
        ::BitBlt(memory, x, 0, S, S, g_engine.snapshotDc, screenAt.x - g_engine.snapshotOrigin.x,
                 screenAt.y - g_engine.snapshotOrigin.y, SRCCOPY);
    } else {
        RECT all = {x, 0, x + S, S};
        ::FillRect(memory, &all,
                   s.desktopBrush ? s.desktopBrush
                                  : reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1));
    }
    HGDIOBJ oldSource = nullptr;
    // The blend uses the colour bitmap's own alpha channel, which AlphaBlend expects to be already
    // multiplied into the colours.
    if (frame.alpha && s.platform.alphaBlend) {
        oldSource = ::SelectObject(source, frame.color);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        s.platform.alphaBlend(memory, x, 0, S, S, source, 0, 0, S, S, blend);
    } else {
        // The AND with the mask blackens the pixels the icon covers and keeps the rest; the XOR
        // then fills in the colours. Where the mask is set, a black colour pixel leaves the
        // background unchanged.
        oldSource = ::SelectObject(source, frame.mask);
        ::BitBlt(memory, x, 0, S, S, source, 0, 0, SRCAND);
        ::SelectObject(source, frame.color);
        ::BitBlt(memory, x, 0, S, S, source, 0, 0, SRCINVERT);
    }
    ::SelectObject(source, oldSource);
    if (r.shortcutKind == 1 && g_engine.drawOverlay && g_engine.overlay)
        ::DrawIconEx(memory, x, 0, g_engine.overlay, S, S, 0, nullptr, DI_NORMAL);
}

COLORREF BrushColor(HBRUSH brush) {
    LOGBRUSH lb = {};
    // A missing brush gives CLR_INVALID, which equals itself, so having no brush twice in a row
    // counts as unchanged.
    return brush && ::GetObjectA(brush, sizeof lb, &lb) == sizeof lb ? lb.lbColor : CLR_INVALID;
}

// The composed frames still show what is behind the square now.
bool ReadyIsCurrent(const AnimatedItem& r, POINT screenAt) {
    const Engine& e = g_engine;
    if (!r.composed || r.composedSnapshot != e.snapshotGeneration)
        return false;
    // Over a snapshot the background depends on the place, so a moved square needs new frames. A
    // plain brush looks the same everywhere, and the place is not compared.
    if (e.snapshotDc)
        return r.composedAt.x == screenAt.x && r.composedAt.y == screenAt.y;
    const HBRUSH brush = Disp().desktopBrush;
    // The handle alone is not enough: Windows may give a new brush the handle of a deleted one, so
    // the colour is compared too.
    return r.composedBrush == brush && r.composedColor == BrushColor(brush);
}

// Draws the step's frame. `shared` is the list view's DC for a whole tick (got
// here when still null); without it the DC is got and released here.
void DrawFrame(AnimatedItem& r, HDC* shared) {
    DispState& s = Disp();
    const int S = s.iconSize;
    if (!r.backBuffer || !s.listView)
        return;
    // The icon size changed while the item played. The first time, the frames are loaded again at
    // the new size; if the sizes still differ after that, the item stops with a message.
    if (FramesOf(r).size != S) {
        if (!r.sizeMismatchSeen) {
            r.sizeMismatchSeen = true;
            StopItem(r, false);
            r.loadedPath[0] = '\0';
            if (ClassifyInto(r, r.listIndex))
                StartItem(r);
        } else {
            StopItem(r, false);
            // PDLDisp carries its few messages as fixed texts.
            ::MessageBoxA(s.listView, "Bad image size - display aborted.", "Pictora", MB_OK);
        }
        return;
    }
    const DesktopFrame* frame = FrameOfStep(FramesOf(r), r.step);
    if (!frame || !r.bufferDc)
        return; // a step the file never supplied holds the previous frame
    HDC screen = shared ? *shared : nullptr;
    if (!screen) {
        screen = ::GetDC(s.listView);
        if (!screen)
            return;
        if (shared)
            *shared = screen;
    }
    // Created once and kept for every later frame, until EngineProcessDetach deletes it.
    if (!g_engine.sourceDc)
        g_engine.sourceDc = ::CreateCompatibleDC(screen);
    if (g_engine.sourceDc) {
        POINT at = {};
        if (g_engine.snapshotDc)
            ScreenOfSquare(r.square, &at);
        int x = 0;
        if (r.readyCount > 0) {
            // When the background changed, the whole strip is drawn again in one go; after that
            // each step costs a single copy to the screen.
            if (!ReadyIsCurrent(r, at)) {
                const DesktopFrames& frames = FramesOf(r);
                for (uint32_t i = 0; i < r.readyCount && i < frames.capacity; ++i)
                    if (frames.frames[i].color && frames.frames[i].mask)
                        ComposeFrame(r, frames.frames[i], r.bufferDc, static_cast<int>(i) * S, at);
                r.composed = true;
                r.composedSnapshot = g_engine.snapshotGeneration;
                r.composedAt = at;
                r.composedBrush = s.desktopBrush;
                r.composedColor = BrushColor(s.desktopBrush);
            }
            // Frames stand in the strip in storage order: at S = 32, the frame at index 3 begins
            // at x = 96.
            x = static_cast<int>(frame - FramesOf(r).frames) * S;
        } else {
            ComposeFrame(r, *frame, r.bufferDc, 0, at);
        }
        // Painting that is still pending is done first, so that it does not cover the new frame a
        // moment later.
        if (r.itemRegion)
            ::UpdateWindow(s.listView);
        ::BitBlt(screen, r.square.left, r.square.top, S, S, r.bufferDc, x, 0, SRCCOPY);
    }
    if (!shared)
        ::ReleaseDC(s.listView, screen);
}

// The list view's region while a frame with a region shows.
void ShapeForFrame(AnimatedItem& r) {
    const DispState& s = Disp();
    const DesktopFrame* frame = FrameOfStep(FramesOf(r), r.step);
    if (!r.itemRegion || !frame || !frame->region || !r.playing)
        return;
    HRGN current = ::CreateRectRgn(0, 0, 0, 0);
    HRGN square = ::CreateRectRgnIndirect(&r.square);
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    // The square is cut out of the window's region and the frame's shape put in its place. The
    // frame's region is relative to its square, so a copy is moved and the loaded one stays as it
    // is.
    if (current && square && shape && ::GetWindowRgn(s.listView, current) != ERROR) {
        ::CombineRgn(current, current, square, RGN_DIFF);
        ::CombineRgn(shape, frame->region, nullptr, RGN_COPY);
        ::OffsetRgn(shape, r.square.left, r.square.top);
        ::CombineRgn(current, current, shape, RGN_OR);
        if (::SetWindowRgn(s.listView, current, TRUE))
            current = nullptr; // the window owns it now
    }
    for (HRGN h : {current, square, shape})
        if (h)
            ::DeleteObject(h);
}

void RestoreRegionAfter(AnimatedItem& r) {
    const DispState& s = Disp();
    // The item's own part of the region saved at build time goes back into the window, so its
    // still icon can show. Without a region, repainting the square is enough.
    if (r.itemRegion && g_engine.savedRegion && s.listView) {
        HRGN current = ::CreateRectRgn(0, 0, 0, 0);
        HRGN square = ::CreateRectRgnIndirect(&r.square);
        if (current && square && ::GetWindowRgn(s.listView, current) != ERROR) {
            ::CombineRgn(current, current, square, RGN_DIFF);
            ::CombineRgn(current, current, r.itemRegion, RGN_OR);
            if (::SetWindowRgn(s.listView, current, TRUE))
                current = nullptr;
        }
        if (current)
            ::DeleteObject(current);
        if (square)
            ::DeleteObject(square);
    } else if (s.listView) {
        ::InvalidateRect(s.listView, &r.square, TRUE);
    }
    // Freed on both paths, since StartItem makes a new one from savedRegion each time.
    if (r.itemRegion)
        ::DeleteObject(r.itemRegion);
    r.itemRegion = nullptr;
}

void StopItem(AnimatedItem& r, bool pendingStart) {
    // The steps below can cause messages that end up here again; the mark makes such a nested stop
    // return at once.
    if (r.busy == 2)
        return;
    r.busy = 2;
    const bool wasPlaying = r.playing;
    // Cleared before anything is repainted, so that the post-paint handler no longer draws a frame
    // of this item.
    r.playing = false;
    r.pendingStart = pendingStart;
    KillFrameTimer(r);
    // The bitmap has to be out of its DC before it is deleted, because GDI does not delete a
    // bitmap that is still selected.
    if (r.bufferDc) {
        ::SelectObject(r.bufferDc, r.bufferOld);
        ::DeleteDC(r.bufferDc);
    }
    r.bufferDc = nullptr;
    r.bufferOld = nullptr;
    if (r.backBuffer)
        ::DeleteObject(r.backBuffer);
    r.backBuffer = nullptr;
    ReleaseReady(r);
    // A final stop of the Recycle Bin forgets the file, so the next start loads its icon afresh; a
    // mere pause keeps the frames.
    if (r.isRecycleBin && !pendingStart)
        r.loadedPath[0] = '\0';
    if (wasPlaying || r.itemRegion)
        RestoreRegionAfter(r);
    r.busy = 0;
}

// The order matters: StopItem needs the handles and the square, and FramesOf needs tableIndex,
// both of which the reset at the end wipes.
void ReleaseRecord(AnimatedItem& r) {
    StopItem(r, false);
    ReleaseDesktopFrames(FramesOf(r));
    r = AnimatedItem{};
}

bool SquareOf(AnimatedItem& r) {
    const DispState& s = Disp();
    RECT rc = {};
    // LVM_GETITEMRECT reads from the left field which part of the item is wanted and then
    // overwrites the rectangle.
    rc.left = LVIR_ICON;
    if (!ListCall(LVM_GETITEMRECT, static_cast<WPARAM>(r.listIndex), reinterpret_cast<LPARAM>(&rc)))
        return false;
    const int S = s.iconSize;
    RECT square;
    // Centres the icon in the rectangle the list view reports: from 10 to 86 with S = 32, the
    // spare 44 pixels are halved and the square starts at 32.
    square.left = rc.left + ((rc.right - rc.left) - S) / 2;
    square.top = rc.top + ((rc.bottom - rc.top) - S) / 2;
    square.right = square.left + S;
    square.bottom = square.top + S;
    r.square = square;
    return true;
}

// The Recycle Bin's DefaultIcon default value changed since it was remembered.
bool BinChanged(AnimatedItem& r) {
    // Reads again just the key that RememberBin noted. Before that has happened the answer is no.
    if (!r.isRecycleBin || !r.binKnown)
        return false;
    char now[kPathCap];
    ReadDefaultExpanded(r.binRoot, r.binKey, now, sizeof now);
    return std::strcmp(now, r.binValue) != 0;
}

void RememberBin(AnimatedItem& r) {
    char location[kPathCap] = {};
    r.binKnown = SpecialIconLocation(kRecycleBinRow, location, sizeof location, &r.binRoot,
                                     r.binKey, sizeof r.binKey);
    if (r.binKnown)
        CopyText(r.binValue, sizeof r.binValue, location);
}

void StartItem(AnimatedItem& r) {
    DispState& s = Disp();
    if (!TimersPossible() || r.playing)
        return;
    if (r.isRecycleBin) {
        if (!r.binKnown) {
            RememberBin(r);
        } else if (BinChanged(r)) {
            // The bin got another icon since it was remembered: the old frames go, the item is
            // classified again and the new value becomes the one to compare with.
            StopItem(r, false);
            r.loadedPath[0] = '\0';
            ClassifyInto(r, r.listIndex);
            RememberBin(r);
            if (!r.animated)
                return;
        }
    }
    if (!r.iconPath[0])
        return;
    SquareOf(r);
    if (s.platform.shell471)
        UpdateWebContent();
    if (!r.animated)
        return;
    const int S = s.iconSize;
    // Loading is skipped when the same file is already there at the right size, which makes a
    // restart after a pause cheap.
    if (std::strcmp(r.iconPath, r.loadedPath) != 0 || FramesOf(r).size != S) {
        const bool regions = g_engine.savedRegion != nullptr;
        if (!LoadDesktopFrames(r.iconPath, S, regions, r.shortcutKind == 1 && g_engine.drawOverlay,
                               FramesOf(r)))
            return;
        CopyText(r.loadedPath, sizeof r.loadedPath, r.iconPath);
    }
    {
        // The window's DC lives only in this block and is released before the painting below
        // begins.
        ScopedWindowDc dc(s.listView);
        // A start that got its buffers but no timer leaves them in the record, so they are freed
        // here before new ones are made.
        if (r.bufferDc) {
            ::SelectObject(r.bufferDc, r.bufferOld);
            ::DeleteDC(r.bufferDc);
            r.bufferDc = nullptr;
        }
        if (r.backBuffer)
            ::DeleteObject(r.backBuffer);
        r.backBuffer = nullptr;
        ReleaseReady(r);
        // Every frame composed once, when the budget allows; else one square.
        const uint32_t frames = FramesOf(r).capacity;
        // Counts four bytes a pixel: 20 frames at S = 48 come to 184320 bytes and a strip 960
        // pixels wide, within both limits for one item.
        const size_t bytes = static_cast<size_t>(S) * S * 4 * frames;
        if (dc.Get() && frames > 0 && static_cast<int64_t>(S) * frames <= kReadyMaxWidth &&
            bytes <= kReadyItemBytes && ReadyBytesInUse() + bytes <= kReadyTotalBytes) {
            r.backBuffer =
                ::CreateCompatibleBitmap(dc.Get(), S * static_cast<int>(frames), S);
            if (r.backBuffer) {
                r.readyCount = frames;
                r.readyBytes = bytes;
            }
        }
        // Over budget, or the strip could not be made: a single square is used, and DrawFrame
        // composes each frame as it shows.
        if (!r.backBuffer && dc.Get())
            r.backBuffer = ::CreateCompatibleBitmap(dc.Get(), S, S);
        r.bufferDc = r.backBuffer ? ::CreateCompatibleDC(dc.Get()) : nullptr;
        if (r.bufferDc)
            r.bufferOld = ::SelectObject(r.bufferDc, r.backBuffer);
    }
    if (!r.backBuffer || !r.bufferDc)
        return;
    if (g_engine.savedRegion) {
        HRGN square = ::CreateRectRgnIndirect(&r.square);
        HRGN item = ::CreateRectRgn(0, 0, 0, 0);
        // What the saved region leaves of this square; RestoreRegionAfter puts exactly this part
        // back.
        if (square && item && ::CombineRgn(item, g_engine.savedRegion, square, RGN_AND) != ERROR) {
            r.itemRegion = item;
            item = nullptr;
        }
        if (square)
            ::DeleteObject(square);
        if (item)
            ::DeleteObject(item);
    }
    ::InvalidateRect(s.listView, &r.square, FALSE);
    ::UpdateWindow(s.listView);

    r.step = 1;
    LARGE_INTEGER counter = {};
    r.drift = false;
    // Needs at least 1000 ticks a millisecond, that is a counter of 1 MHz or faster; otherwise the
    // steps run without correction.
    if (g_engine.clockTicksPerMs >= 1000 && ::QueryPerformanceCounter(&counter)) {
        r.lastCounter = counter.QuadPart;
        r.drift = true;
    }
    const uint32_t rate = FramesOf(r).timing.steps[0].rate;
    r.lastDelay = StepDelayMs(rate, 0);
    // Armed before playing is set, so an item without a timer is not taken for a playing one.
    if (!ArmFrameTimer(r, r.lastDelay))
        return;
    r.playing = true;
    r.pendingStart = false;
    // Each start in mode 3 begins the play length anew. A length of 0 becomes 1 ms.
    if (g_engine.mode == 3)
        ::SetTimer(s.defView, kPlayLengthTimer, g_engine.playLength ? g_engine.playLength : 1,
                   nullptr);
    DrawFrame(r, nullptr);
}

void AdvanceRotation() {
    Engine& e = g_engine;
    if (e.count <= 0)
        return;
    if (e.rotation < e.count && e.items[e.rotation].playing)
        StopItem(e.items[e.rotation], false);
    // Wraps at the end: with three items, 2 is followed by 0. A single item is stopped and started
    // again.
    e.rotation = (e.rotation + 1) % e.count;
    StartItem(e.items[e.rotation]);
}

void FrameTick(int index, HDC* dc) {
    Engine& e = g_engine;
    if (index < 0 || index >= e.count)
        return;
    AnimatedItem& r = e.items[index];
    // A tick for this item is already running, or it is being stopped; a nested one must not step
    // it a second time.
    if (r.busy != 0)
        return;
    r.busy = 1;
    KillFrameTimer(r);
    if (!r.playing || FramesOf(r).timing.stepCount == 0) {
        r.busy = 0;
        return;
    }
    ++r.step;
    if (r.step > FramesOf(r).timing.stepCount) {
        r.step = 1;
        // Looked up once a round and not at each step, because it reads the registry.
        if (BinChanged(r)) {
            r.busy = 0;
            StopItem(r, false);
            r.loadedPath[0] = '\0';
            // With a change of item pending, the bin is not started again: the rotation below
            // moves on to the next item at once.
            if (!e.advancePending && ClassifyInto(r, r.listIndex))
                StartItem(r);
            if (!e.advancePending)
                return;
        }
        // This is where a play length that ran out takes effect when items are to play until their
        // end.
        if (e.advancePending) {
            e.advancePending = false;
            r.busy = 0;
            AdvanceRotation();
            return;
        }
    }
    int32_t correction = 0;
    if (r.drift) {
        LARGE_INTEGER now = {};
        if (::QueryPerformanceCounter(&now)) {
            // The divisor cannot be 0 here, since drift is set only with at least 1000 ticks a
            // millisecond.
            const int32_t elapsed =
                static_cast<int32_t>((now.QuadPart - r.lastCounter) / g_engine.clockTicksPerMs);
            r.lastCounter = now.QuadPart;
            // Compares the time since the last step with the delay that was planned for it, so
            // that lateness does not add up over a long animation.
            correction = DriftCorrectionMs(elapsed, r.lastDelay);
        }
    }
    const int32_t delay = StepDelayMs(FramesOf(r).timing.steps[r.step - 1].rate, correction);
    r.lastDelay = delay;
    if (r.playing) {
        // The window's region is changed before drawing, because pixels outside it would not
        // appear.
        ShapeForFrame(r);
        DrawFrame(r, dc);
        // DrawFrame may have stopped the item over a wrong frame size, so playing is asked again
        // before the next step is armed.
        if (r.playing && !ArmFrameTimer(r, delay))
            r.playing = false;
    }
    r.busy = 0;
}

// The frame clock fired: every item whose step is due steps, on one DC.
void ClockTick(bool posted, LPARAM generation) {
    Engine& e = g_engine;
    if (posted) {
        if (!e.mmClock || static_cast<UINT>(generation) != e.clockGeneration)
            return; // posted by a clock that was replaced since
        e.mmClock = 0; // a one-shot event ends by itself
    }
    e.clockArmed = false;
    // Items that step now only note their due times; the clock is armed once for all of them at
    // the end.
    ++e.clockDepth;
    HDC dc = nullptr;
    const DWORD now = ClockNow();
    // 0 means that the timer has not fired since it was set, so a time that happens to be 0 is
    // stored as 1.
    if (!posted)
        e.windowFiredAt = now ? now : 1;
    for (int i = 0; i < e.count; ++i) {
        const AnimatedItem& r = e.items[i];
        // Items nearly due step along: at 1000, one due at 1002 is drawn now and one due at 1003
        // waits.
        if (r.armed && static_cast<int32_t>(r.due - now) <= kClockSlackMs)
            FrameTick(i, &dc);
    }
    if (dc && Disp().listView)
        ::ReleaseDC(Disp().listView, dc);
    --e.clockDepth;
    // Without a clock no waiting item would step again, so they are marked as not playing and a
    // later start can take them up.
    if (!ArmClock()) {
        for (int i = 0; i < e.count; ++i)
            if (e.items[i].armed) {
                e.items[i].armed = false;
                e.items[i].playing = false;
            }
    }
}

void StartAll() {
    Engine& e = g_engine;
    // In mode 3 only the item whose turn it is starts, whether or not it is marked as pending.
    if (e.mode == 3) {
        if (e.rotation < e.count)
            StartItem(e.items[e.rotation]);
        return;
    }
    // Items stopped for good, for instance by a drag, carry no pending mark and stay still here.
    for (int i = 0; i < e.count; ++i)
        if (e.items[i].pendingStart)
            StartItem(e.items[i]);
}

void DropSavedRegion() {
    if (g_engine.savedRegion)
        ::DeleteObject(g_engine.savedRegion);
    g_engine.savedRegion = nullptr;
    // Has to go back to the heap EngineBuildTable took it from.
    if (g_engine.savedRegionData)
        ::HeapFree(Disp().heap, 0, g_engine.savedRegionData);
    g_engine.savedRegionData = nullptr;
}

void DeleteSnapshot() {
    Engine& e = g_engine;
    ++e.snapshotGeneration; // composed frames showed the old one
    if (e.snapshotDc) {
        ::SelectObject(e.snapshotDc, e.snapshotOld);
        ::DeleteDC(e.snapshotDc);
    }
    if (e.snapshotBitmap)
        ::DeleteObject(e.snapshotBitmap);
    e.snapshotDc = nullptr;
    e.snapshotBitmap = nullptr;
    e.snapshotOld = nullptr;
}

struct WindowList {
    HWND windows[kMaxSnapshotWindows];
    int count;
    bool full;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
    auto* list = reinterpret_cast<WindowList*>(param);
    // Progman is left out because the snapshot hides and shows it separately. Returning TRUE keeps
    // the enumeration going.
    if (!::IsWindowVisible(hwnd) || hwnd == Disp().progman)
        return TRUE;
    if (list->count == kMaxSnapshotWindows) {
        // No room to remember it, so it is not hidden: it may show in the snapshot.
        list->full = true;
        return TRUE;
    }
    list->windows[list->count++] = hwnd;
    return TRUE;
}

// Item at a list view index in the table, or null.
AnimatedItem* RecordOfIndex(int listIndex) {
    Engine& e = g_engine;
    // In mode 1 the one record matches even when its icon is not animated, so that its selection
    // can still be followed.
    for (int i = 0; i < e.count; ++i)
        if (e.items[i].listIndex == listIndex && (e.items[i].animated || e.mode == 1))
            return &e.items[i];
    return nullptr;
}

void RestartRebuildTimer() {
    const DispState& s = Disp();
    if (!s.defView)
        return;
    // Inserting or deleting shifts the list view's indexes, so the records no longer fit. The
    // first event stops everything; later ones only restart the delay. Events at 0, 200 and 400 ms
    // give one rebuild at about 900 ms.
    if (!g_engine.rebuildRunning)
        EngineStopAll(0);
    ::SetTimer(s.defView, kRebuildTimer, kRebuildDelayMs, nullptr);
    g_engine.rebuildRunning = true;
}

int SelectedCount() {
    return static_cast<int>(ListCall(LVM_GETSELECTEDCOUNT, 0, 0));
}

bool IsSelected(int index) {
    return (ListCall(LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

void OnItemChanged(const NMLISTVIEW* nm) {
    Engine& e = g_engine;
    if (!nm || nm->iItem < 0)
        return;
    // An item of the table.
    AnimatedItem* r = nullptr;
    if (e.mode == 3) {
        if (e.rotation < e.count && e.items[e.rotation].listIndex == nm->iItem)
            r = &e.items[e.rotation];
    } else {
        r = RecordOfIndex(nm->iItem);
    }
    if (r) {
        // The item's image was set while a start was pending: the still icon is painted first and
        // the animation then begins over it.
        if ((nm->uChanged & LVIF_IMAGE) && r->pendingStart && !r->playing) {
            ::InvalidateRect(Disp().listView, &r->square, TRUE);
            ::UpdateWindow(Disp().listView);
            ::GdiFlush();
            StartItem(*r);
        } else if ((nm->uChanged & LVIF_STATE) && e.mode == 1 && r->playing &&
                   ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)) {
            StopItem(*r, !IsSelected(nm->iItem) ? true : false);
        }
    }
    if (!(nm->uChanged & LVIF_STATE))
        return;
    const int selected = SelectedCount();
    // Notifications that leave the number of selected items as it was go no further.
    if (selected == e.selectedAtChange)
        return;
    e.selectedAtChange = selected;
    if (r)
        r->moved = false;
    if (e.mode != 1 || e.count < 1)
        return;
    AnimatedItem& rec = e.items[0];
    const bool becameSelected = (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED);
    // Mode 1 plays an item when it becomes the only selected one; another that was playing is
    // stopped first.
    if (selected == 1 && becameSelected) {
        if (rec.playing && rec.listIndex != nm->iItem)
            StopItem(rec, false);
        if (!rec.playing) {
            // Classified into a separate record, so that the present one stays whole when the new
            // item is refused.
            AnimatedItem fresh = {};
            fresh.tableIndex = 0;
            if (ClassifyInto(fresh, nm->iItem)) {
                // Frames stay when the same file is picked again.
                const bool same = std::strcmp(fresh.iconPath, rec.loadedPath) == 0;
                if (!same)
                    ReleaseDesktopFrames(FramesOf(rec));
                // The frames live outside the record in slot 0, and the path carried over below
                // tells StartItem that they still fit.
                rec = fresh;
                if (same)
                    CopyText(rec.loadedPath, sizeof rec.loadedPath, fresh.iconPath);
                if (rec.animated)
                    StartItem(rec);
            }
        }
    } else if (selected > 1) {
        StopItem(rec, false);
    }
}

} // namespace

// ---------------------------------------------------------------------------

void EngineProcessAttach() {
    DispState& s = Disp();
    // Without a stored configuration the mode is 0, and nothing plays until EngineAniSupport
    // switches it on.
    TakeSettings(s.animation.value, s.animationConfigured ? StoredMode(s.animation.value) : 0);
    // A registered message has a number that the shell's own messages do not use. It is 0 when
    // registration fails, which MmTick and EngineParentMessage both test for.
    g_engine.tickMessage = ::RegisterWindowMessageA("PDLDisp_TICK");
    LARGE_INTEGER frequency = {};
    // A whole number of ticks a millisecond: 3579545 Hz gives 3579. A counter slower than 1000 Hz
    // gives 0, and timeGetTime is used instead.
    g_engine.clockTicksPerMs =
        ::QueryPerformanceFrequency(&frequency) ? frequency.QuadPart / 1000 : 0;
    RefreshOverlayDecision();
}

void EngineMakeOverlay() {
    DispState& s = Disp();
    if (g_engine.overlay)
        return;
    // The shortcut overlay at S: "Shell Icons" 29, or shell32's icon 29.
    char value[kPathCap] = {};
    char file[kPathCap] = {};
    int index = 29;
    if (settings::ReadString(HKEY_LOCAL_MACHINE,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons",
                             "29", value, sizeof value) == ERROR_SUCCESS &&
        value[0]) {
        IconFileOfLocation(value, file, sizeof file);
        if (const char* comma = std::strrchr(value, ','))
            index = std::atoi(comma + 1);
    } else {
        UINT n = ::GetSystemDirectoryA(file, sizeof file);
        if (n == 0 || n >= sizeof file || !AppendText(file, sizeof file, "\\shell32.dll"))
            file[0] = '\0';
    }
    if (!file[0])
        return;
    HICON large = nullptr;
    // Tried first because it can deliver the icon at the desktop's size; ExtractIconExA below only
    // knows the system's large size.
    if (s.desktopExtractor)
        s.desktopExtractor->Extract(file, static_cast<UINT>(index), &large, nullptr,
                                    MAKELONG(s.iconSize, 16));
    if (!large)
        ::ExtractIconExA(file, index, &large, nullptr, 1);
    // Owned by the engine until EngineProcessDetach; until then further calls return early and
    // keep it.
    g_engine.overlay = large;
}

void EngineProcessDetach() {
    Engine& e = g_engine;
    // The records go first, since stopping them still uses the clock and the saved region freed
    // below.
    for (int i = 0; i < e.count; ++i)
        ReleaseRecord(e.items[i]);
    e.count = 0;
    KillClock();
    DeleteSnapshot();
    DropSavedRegion();
    if (e.sourceDc)
        ::DeleteDC(e.sourceDc);
    e.sourceDc = nullptr;
    if (e.overlay)
        ::DestroyIcon(e.overlay);
    e.overlay = nullptr;
}

void EngineStopAll(int pendingStart) {
    Engine& e = g_engine;
    // Only playing items are touched, so one that is already stopped keeps its pending mark as it
    // was.
    for (int i = 0; i < e.count; ++i)
        if (e.items[i].playing)
            StopItem(e.items[i], pendingStart != 0);
}

void EngineKillAllTimers() {
    Engine& e = g_engine;
    const DispState& s = Disp();
    // Takes away the timers only: the items keep their playing flag and their buffers, so they
    // still have to be stopped or freed.
    for (int i = 0; i < e.count; ++i)
        KillFrameTimer(e.items[i]);
    KillClock();
    if (s.defView) {
        ::KillTimer(s.defView, kPlayLengthTimer);
        ::KillTimer(s.defView, kRebuildTimer);
    }
    e.rebuildRunning = false;
}

void EngineFreeTable() {
    Engine& e = g_engine;
    for (int i = 0; i < e.count; ++i)
        ReleaseRecord(e.items[i]);
    e.count = 0;
    e.rotation = 0;
    DropSavedRegion();
}

void EngineBuildTable() {
    Engine& e = g_engine;
    DispState& s = Disp();
    EngineStopAll(0);
    EngineFreeTable();
    e.skippedItems = false;
    if (!s.listView)
        return;
    UpdateWebContent();
    if (s.webContent) {
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        // Only a region of several parts is of use here; a plain rectangle or no region at all
        // means the items need no shaping.
        if (region && ::GetWindowRgn(s.listView, region) == COMPLEXREGION) {
            e.savedRegion = region;
            region = nullptr;
            // The first call asks for the size, the second fills the block.
            const DWORD bytes = ::GetRegionData(e.savedRegion, 0, nullptr);
            if (bytes && s.heap) {
                e.savedRegionData = static_cast<RGNDATA*>(::HeapAlloc(s.heap, 0, bytes));
                if (e.savedRegionData)
                    ::GetRegionData(e.savedRegion, bytes, e.savedRegionData);
            }
        }
        if (region)
            ::DeleteObject(region);
    }
    if (e.mode == 2 || e.mode == 3) {
        const int items = static_cast<int>(ListCall(LVM_GETITEMCOUNT, 0, 0));
        e.listCountAtBuild = items;
        for (int i = 0; i < items; ++i) {
            // With a full table the reference falls on slot 0 merely to be valid; the branch below
            // goes on to the next item before using it.
            AnimatedItem& r = e.items[e.count < kMaxAnimatedItems ? e.count : 0];
            if (e.count == kMaxAnimatedItems) {
                // The table is full: later items keep their still icons.
                AnimatedItem probe = {};
                // The remaining items are classified only to learn whether an animated one had to
                // be left out.
                if (ClassifyInto(probe, i) && probe.animated)
                    e.skippedItems = true;
                continue;
            }
            r = AnimatedItem{};
            // The slot is filled on trial and becomes part of the table only when count is raised;
            // a refused item leaves it empty for the next one.
            if (!ClassifyInto(r, i) || !r.animated) {
                r = AnimatedItem{};
                continue;
            }
            r.tableIndex = e.count;
            r.pendingStart = true;
            ++e.count;
        }
        if (e.rotation >= e.count)
            e.rotation = 0;
    } else if (e.mode == 1) {
        e.items[0] = AnimatedItem{};
        // Matches no item, so nothing plays in mode 1 until OnItemChanged puts a selected item
        // here.
        e.items[0].listIndex = -1;
        e.count = 1;
    }
}

void EngineStartAllIfActive() {
    if (Active())
        StartAll();
}

void TakeWallpaperSnapshot() {
    Engine& e = g_engine;
    DispState& s = Disp();
    DeleteSnapshot();
    char wallpaper[kPathCap];
    // Without a wallpaper there is no snapshot, and ComposeFrame fills the background with the
    // desktop brush.
    if (settings::ReadString(HKEY_CURRENT_USER, "Control Panel\\desktop", "Wallpaper", wallpaper,
                             sizeof wallpaper) != ERROR_SUCCESS ||
        !wallpaper[0])
        return;
    static WindowList list; // the desktop thread only
    list.count = 0;
    list.full = false;
    ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&list));
    // The windows are hidden for a moment so that the bare desktop can be copied. Only windows
    // found visible are on the list, so those hidden before stay hidden afterwards.
    for (int i = 0; i < list.count; ++i)
        ::ShowWindow(list.windows[i], SW_HIDE);
    if (s.progman)
        ::ShowWindow(s.progman, SW_HIDE);
    HWND desktop = ::GetDesktopWindow();
    ::RedrawWindow(desktop, nullptr, nullptr, RDW_NOCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    ::UpdateWindow(desktop);

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    int x = 0, y = 0, cx, cy;
    // Systems of version 4 are copied in their full-screen size from 0,0; later ones over all
    // monitors, where the origin can be negative.
    if (version.dwMajorVersion == 4) {
        cx = ::GetSystemMetrics(SM_CXFULLSCREEN);
        cy = ::GetSystemMetrics(SM_CYFULLSCREEN);
    } else {
        x = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
        y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
        cx = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
        cy = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    }
    if (HDC screen = ::GetDC(desktop)) {
        if (cx > 0 && cy > 0) {
            e.snapshotDc = ::CreateCompatibleDC(screen);
            e.snapshotBitmap = ::CreateCompatibleBitmap(screen, cx, cy);
            if (e.snapshotDc && e.snapshotBitmap) {
                e.snapshotOld = ::SelectObject(e.snapshotDc, e.snapshotBitmap);
                ::BitBlt(e.snapshotDc, 0, 0, cx, cy, screen, x, y, SRCCOPY);
                e.snapshotOrigin = {x, y};
            } else {
                DeleteSnapshot();
            }
        }
        ::ReleaseDC(desktop, screen);
    }
    if (s.progman)
        ::ShowWindow(s.progman, SW_SHOWNA);
    // Shown again from the same list, without activating any of them.
    for (int i = 0; i < list.count; ++i)
        ::ShowWindow(list.windows[i], SW_SHOWNA);
}

int FocusItemIndex() {
    const DispState& s = Disp();
    if (!s.listView)
        return -1;
    const int count = static_cast<int>(ListCall(LVM_GETITEMCOUNT, 0, 0));
    // The focused item is found by asking each in turn; -1 when none has the focus.
    for (int i = 0; i < count; ++i)
        if (ListCall(LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_FOCUSED) & LVIS_FOCUSED)
            return i;
    return -1;
}

LRESULT EngineAniSupport(WPARAM wParam, LPARAM lParam) {
    Engine& e = g_engine;
    DispState& s = Disp();
    // The timer and the pending change belong to the old mode, so they go before the new settings
    // are taken.
    if (e.mode == 3) {
        if (s.defView)
            ::KillTimer(s.defView, kPlayLengthTimer);
        e.advancePending = false;
    }
    const uint32_t value = static_cast<uint32_t>(lParam);
    if (wParam) {
        TakeSettings(value, AniSupportMode(value));
        s.animationConfigured = true;
        // The order counts: StartItem refuses to run without the hook, the first frames are drawn
        // over the snapshot, and starting needs the table.
        InstallParentHook();
        TakeWallpaperSnapshot();
        EngineBuildTable();
        EngineStartAllIfActive();
    } else {
        TakeSettings(value, 0);
        // Stopped while the hook is still in place, so that the still icons are restored before
        // the engine lets go of the window.
        EngineStopAll(0);
        RemoveParentHook();
    }
    return 0;
}

void EngineAniChange(LPARAM index) {
    Engine& e = g_engine;
    if (index == -1 || index < 0)
        return;
    bool wasPlaying = false;
    for (int i = 0; i < e.count; ++i) {
        if (e.items[i].listIndex == static_cast<int>(index) && e.items[i].playing) {
            StopItem(e.items[i], false);
            wasPlaying = true;
        }
    }
    // Classified on trial: the table is rebuilt only when the item was playing or can play now, so
    // a change among still icons costs little.
    AnimatedItem probe = {};
    const bool animated = ClassifyInto(probe, static_cast<int>(index)) && probe.animated;
    if (animated || wasPlaying) {
        EngineBuildTable();
        EngineStartAllIfActive();
    }
}

bool EngineParentMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    Engine& e = g_engine;
    DispState& s = Disp();
    // A window timer and a posted multimedia tick meet here. A result of true means that the
    // message is done with *result as its answer; false passes it on.
    if (msg == WM_TIMER || (msg != 0 && msg == e.tickMessage)) {
        const UINT_PTR id = static_cast<UINT_PTR>(wParam);
        if (id == kFrameTimerBase) {
            // A posted tick carries its generation in lParam; for a window timer that value is not
            // looked at.
            ClockTick(msg != WM_TIMER, lParam);
            *result = 0;
            return true;
        }
        if (msg != WM_TIMER)
            return false;
        if (id == kPlayLengthTimer) {
            ::KillTimer(hwnd, kPlayLengthTimer);
            if (e.mode == 3) {
                // Either the current round is played out first and FrameTick moves on, or the next
                // item starts right away.
                if (e.playUntilEnd)
                    e.advancePending = true;
                else
                    AdvanceRotation();
            }
            *result = 0;
            return true;
        }
        if (id == kRebuildTimer) {
            ::KillTimer(hwnd, kRebuildTimer);
            e.rebuildRunning = false;
            EngineBuildTable();
            EngineStartAllIfActive();
            *result = 0;
            return true;
        }
        return false;
    }
    if (msg == WM_WININICHANGE) {
        const char* section = reinterpret_cast<const char*>(lParam);
        // False is returned in any case, so the shell sees the change as well.
        if (wParam == SPI_SETDESKWALLPAPER || (section && EqualsNoCase(section, "windows")))
            TakeWallpaperSnapshot();
        return false;
    }
    if (msg != WM_NOTIFY || !lParam)
        return false;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->hwndFrom != s.listView)
        return false;
    switch (hdr->code) {
    case NM_SETFOCUS: {
        const int items = static_cast<int>(ListCall(LVM_GETITEMCOUNT, 0, 0));
        // Items came or went since the table was built. Mode 1 follows the selection and needs no
        // table of the whole list.
        if (items != e.listCountAtBuild && e.mode != 1) {
            EngineBuildTable();
            EngineStartAllIfActive();
        } else if (e.mode == 3) {
            if (e.rotation < e.count)
                StartItem(e.items[e.rotation]);
        } else {
            StartAll();
        }
        return false;
    }
    case NM_KILLFOCUS:
        if (!e.doNotStop) {
            if (e.mode == 3) {
                e.advancePending = false;
                ::KillTimer(hwnd, kPlayLengthTimer);
            }
            // Marked as pending, so that StartAll takes them up again when the focus returns.
            for (int i = 0; i < e.count; ++i)
                if (e.items[i].playing)
                    StopItem(e.items[i], true);
        }
        return false;
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG: {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        AnimatedItem* r = e.mode == 3 ? (e.rotation < e.count ? &e.items[e.rotation] : nullptr)
                                      : RecordOfIndex(nm->iItem);
        if (r && r->listIndex == nm->iItem) {
            // Not marked as pending, so that nothing starts it in its old place during the drag;
            // the moved mark lets EngineListMessage start it where it is dropped.
            StopItem(*r, false);
            r->moved = true;
        }
        return false;
    }
    case NM_CUSTOMDRAW: {
        *result = CallParent(hwnd, msg, wParam, lParam);
        const auto* cd = reinterpret_cast<const NMCUSTOMDRAW*>(lParam);
        // The shell's own answer is kept and the request for a call after painting is added to it,
        // so that the frames can be drawn over the still icons.
        if (cd->dwDrawStage == CDDS_PREPAINT && e.count > 0) {
            *result |= CDRF_NOTIFYPOSTPAINT;
            return true;
        }
        if (cd->dwDrawStage != CDDS_POSTPAINT)
            return true;
        for (int i = 0; i < e.count; ++i) {
            AnimatedItem& r = e.items[i];
            RECT meet;
            // Only playing items that touch the repainted area have lost their frame.
            if (!r.playing || !::IntersectRect(&meet, &r.square, &cd->rc))
                continue;
            if (s.webContent) {
                if (r.webState == 2) {
                    StopItem(r, true);
                    r.webState = 3;
                } else if (r.webState == 3) {
                    r.webState = 0;
                }
            }
            // SquareOf overwrites the record's square, so the old one is kept to see whether the
            // item has moved, in which case it is started anew at its new place.
            const RECT old = r.square;
            if (r.playing && SquareOf(r) && !::EqualRect(&old, &r.square)) {
                StopItem(r, true);
                StartItem(r);
            } else if (r.playing) {
                DrawFrame(r, nullptr); // the list view just painted the still icon over it
            }
        }
        return true;
    }
    case LVN_INSERTITEM:
    case LVN_DELETEITEM:
        RestartRebuildTimer();
        return false;
    case LVN_ITEMCHANGED:
        OnItemChanged(reinterpret_cast<const NMLISTVIEW*>(lParam));
        return false;
    }
    return false;
}

bool EngineListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    Engine& e = g_engine;
    DispState& s = Disp();
    switch (msg) {
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32: {
        AnimatedItem* r = e.mode == 3 ? (e.rotation < e.count ? &e.items[e.rotation] : nullptr)
                                      : RecordOfIndex(static_cast<int>(wParam));
        // Only an item whose drag was seen is handled; other position changes go on to the list
        // view untouched.
        if (!r || !r->moved || r->listIndex != static_cast<int>(wParam))
            return false;
        r->moved = false;
        *result = CallList(hwnd, msg, wParam, lParam);
        // With web content the start is put off: webState records the move and the repaints that
        // follow carry it on.
        if (s.webContent) {
            r->webState = 1;
            return true;
        }
        if (msg == LVM_SETITEMPOSITION32)
            CallList(hwnd, LVM_UPDATE, wParam, 0);
        // Asked after the list view has taken the new position, so that the animation starts where
        // the item now lies.
        SquareOf(*r);
        StartItem(*r);
        return true;
    }
    case WM_WINDOWPOSCHANGED:
        // Moves that were waiting for the window to change its position go on to their next state.
        for (int i = 0; i < e.count; ++i)
            if (e.items[i].webState == 1)
                e.items[i].webState = 2;
        return false;
    case WM_WININICHANGE: {
        *result = CallList(hwnd, msg, wParam, lParam);
        const int before = s.iconSize;
        s.iconSize = ReadDesktopIconSize();
        // Only stopped here: the frames of the old size are replaced by the next StartItem, which
        // compares their size with the new one.
        if (s.iconSize != before)
            EngineStopAll(0);
        return true;
    }
    }
    return false;
}

} // namespace pdl::desktop
