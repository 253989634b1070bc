// The animation engine's own state and what its files share: the item table,
// the frame clock, drawing, the wallpaper snapshot and the reactions to the
// list view. Included by the engine's files only; the rest of the component
// reaches the engine through disp_state_win.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "desktop/desktop_frames_win.h"
#include "desktop/desktop_items.h"
#include "desktop/disp_state_win.h"

namespace pdl::desktop::anim {

constexpr UINT_PTR kFrameTimerBase = 0x770000;
constexpr UINT_PTR kPlayLengthTimer = 0x880000;
constexpr UINT_PTR kRebuildTimer = 0x990000;
constexpr size_t kPathCap = 260;

struct AnimatedItem {
    int type;
    ClassId classId;
    const unsigned char* itemId;
    int specialRow;
    int tableIndex;
    int busy; // 0 idle, 1 a tick runs, 2 being stopped
    bool animated;
    bool pendingStart;
    bool moved;
    bool isRecycleBin;
    int listIndex;
    RECT square;
    bool sizeMismatchSeen;
    int shortcutKind;
    // The back buffer: S x S, or every frame composed side by side (readyCount
    // of them, each over the background it is shown on).
    HBITMAP backBuffer;
    HDC bufferDc; // holds the back buffer while the item plays
    HGDIOBJ bufferOld;
    uint32_t readyCount;
    size_t readyBytes;
    bool composed;
    unsigned composedSnapshot;
    POINT composedAt;
    HBRUSH composedBrush;
    COLORREF composedColor;
    HRGN itemRegion;
    uint32_t step;
    bool armed; // waits on the frame clock
    DWORD due;  // clock time of its next step
    bool drift;
    LONGLONG lastCounter;
    int32_t lastDelay;
    bool playing;
    int webState;
    char parsePath[kPathCap];
    char iconPath[kPathCap];
    char loadedPath[kPathCap];
    // Recycle Bin: which DefaultIcon supplied the icon, and its value then.
    bool binKnown;
    HKEY binRoot;
    char binKey[kPathCap];
    char binValue[kPathCap];
};

struct Engine {
    int mode = 0;
    bool playUntilEnd = false;
    bool doNotStop = false;
    uint32_t playLength = 0;
    bool advancePending = false;
    // Records live in fixed storage: a posted tick may name any slot.
    AnimatedItem items[kMaxAnimatedItems];
    DesktopFrames frames[kMaxAnimatedItems]; // of the record with that table index
    int count = 0;
    int rotation = 0;
    int listCountAtBuild = -1;
    int selectedAtChange = -1;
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
    UINT clockGeneration = 0;
    int clockDepth = 0;
    UINT tickMessage = 0;
    bool skippedItems = false; // more animated items than the table holds
};

extern Engine g_engine;

// The items (anim_engine_win.cpp).
DesktopFrames& FramesOf(const AnimatedItem& r);
// The frame the item's step shows, as an index into its frames; -1 for none.
int FrameIndexOfStep(const AnimatedItem& r);
void TakeSettings(uint32_t value, int mode);
// A message to the list view's own procedure, past the component's hook.
LRESULT ListCall(UINT msg, WPARAM wParam, LPARAM lParam);
void StartItem(AnimatedItem& r);
void StopItem(AnimatedItem& r, bool pendingStart);
void AdvanceRotation();
void FrameTick(int index, HDC* dc);
void StartAll();

// Icon files (anim_icon_files_win.cpp).
void RefreshOverlayDecision();
bool ClassifyInto(AnimatedItem& r, int index);
bool BinChanged(AnimatedItem& r);
void RememberBin(AnimatedItem& r);

// The frame clock (anim_clock_win.cpp).
void KillClock();
void KillFrameTimer(AnimatedItem& r);
bool ArmFrameTimer(AnimatedItem& r, int32_t delay);
void ClockTick(bool posted, LPARAM generation);

// Drawing (anim_drawing_win.cpp).
size_t ReadyBytesInUse();
void ReleaseReady(AnimatedItem& r);
void DrawFrame(AnimatedItem& r, HDC* shared);
void ShapeForFrame(AnimatedItem& r);
void RestoreRegionAfter(AnimatedItem& r);
bool SquareOf(AnimatedItem& r);
void DropSavedRegion();

// The wallpaper snapshot (wallpaper_snapshot_win.cpp).
void DeleteSnapshot();

} // namespace pdl::desktop::anim
