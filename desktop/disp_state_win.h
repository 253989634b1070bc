// PDLDisp's module state (one per shell process) and the entry points its
// parts share: the two hooks, the caption colors and the animation engine.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "config/settings.h"
#include "imaging/resample_win.h"

namespace pdl::desktop {

struct DispPlatform {
    bool win9x = false;
    bool xpFamily = false;
    bool shell471 = false;
    bool shell5 = false;
    bool mmTimers = false;
    imaging::AlphaBlendProc alphaBlend = nullptr;
};

struct DispState {
    HINSTANCE module = nullptr;
    bool loaded = false;
    // Marked hooked: the component acts on the window's messages.
    bool listHooked = false;
    bool parentHooked = false;
    // The hook is still somewhere in the window's procedure chain (another
    // module subclassed over it, so it could not be taken out).
    bool listInChain = false;
    bool parentInChain = false;
    WNDPROC prevList = nullptr;
    WNDPROC prevParent = nullptr;
    WNDPROC classProc = nullptr;
    bool heartbeat = false;
    HWND progman = nullptr, defView = nullptr, listView = nullptr;
    bool animationConfigured = false;
    settings::AnimationSettings animation;
    DispPlatform platform;
    bool multibyte = false;
    int iconSize = 32;
    HBRUSH desktopBrush = nullptr;
    HANDLE heap = nullptr;
    IExtractIconA* desktopExtractor = nullptr;
    bool webContent = false;
    int webContentOverride = -1; // -1: ask the shell
    UINT msgPing = 0, msgReload = 0, msgUnload = 0, msgAniSupport = 0, msgAniChange = 0,
         msgGetFocus = 0, msgHeartbeat = 0;
};

DispState& Disp();
// "Shell Icon Size" (decimal text); 32 when missing, empty or unreadable.
int ReadDesktopIconSize();

// Hooks.
LRESULT CALLBACK ListViewHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ParentHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool InstallParentHook();
void RemoveParentHook();

// Caption colors.
void ApplyCaptionColors(bool reapply);
LPARAM RewriteColorRequest(UINT msg, LPARAM requested);
// Asks the shell (or the seam) whether the desktop shows web content.
bool QueryWebContent();
// The web content switch when an animation starts.
void UpdateWebContent();
void ApplyUnloadColors();

// Animation engine.
void EngineProcessAttach();
void EngineProcessDetach();
// The shortcut overlay, once the desktop icon extractor exists.
void EngineMakeOverlay();
void EngineBuildTable();
void EngineStartAllIfActive();
void EngineStopAll(int pendingStart);
void EngineFreeTable();
void EngineKillAllTimers();
// Begins a snapshot; it completes on the desktop thread's timer, without
// waiting on other programs' windows.
void TakeWallpaperSnapshot();
// Ends a snapshot under way without taking it, every window shown again.
void EndWallpaperSnapshot();
// True when the message was the engine's and is consumed.
bool EngineParentMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Before and after the list view's own handling; true when consumed.
bool EngineListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
LRESULT EngineAniSupport(WPARAM wParam, LPARAM lParam);
void EngineAniChange(LPARAM index);
int FocusItemIndex();

} // namespace pdl::desktop
