// The engine's reactions to the desktop list view and its parent: focus,
// drags, new positions, redraws, inserted and deleted items, selection, icon
// size and wallpaper changes, and the component messages that drive animation.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "common/base/text.h"
#include "desktop/anim_engine_win.h"

namespace pdl::desktop {

namespace anim {

namespace {

constexpr UINT kRebuildDelayMs = 500;

// Item at a list view index in the table, or null.
AnimatedItem* RecordOfIndex(int listIndex) {
    Engine& e = g_engine;
    for (int i = 0; i < e.count; ++i)
        if (e.items[i].listIndex == listIndex && (e.items[i].animated || e.mode == 1))
            return &e.items[i];
    return nullptr;
}

void RestartRebuildTimer() {
    const DispState& s = Disp();
    if (!s.defView)
        return;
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
    if (selected == e.selectedAtChange)
        return;
    e.selectedAtChange = selected;
    if (r)
        r->moved = false;
    if (e.mode != 1 || e.count < 1)
        return;
    AnimatedItem& rec = e.items[0];
    const bool becameSelected = (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED);
    if (selected == 1 && becameSelected) {
        if (rec.playing && rec.listIndex != nm->iItem)
            StopItem(rec, false);
        if (!rec.playing) {
            AnimatedItem fresh = {};
            fresh.tableIndex = 0;
            if (ClassifyInto(fresh, nm->iItem)) {
                // Frames stay when the same file is picked again.
                const bool same = std::strcmp(fresh.iconPath, rec.loadedPath) == 0;
                if (!same)
                    ReleaseDesktopFrames(FramesOf(rec));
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

} // namespace anim

using namespace anim;

int FocusItemIndex() {
    const DispState& s = Disp();
    if (!s.listView)
        return -1;
    const int count = static_cast<int>(ListCall(LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (ListCall(LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_FOCUSED) & LVIS_FOCUSED)
            return i;
    return -1;
}

LRESULT EngineAniSupport(WPARAM wParam, LPARAM lParam) {
    Engine& e = g_engine;
    DispState& s = Disp();
    if (e.mode == 3) {
        if (s.defView)
            ::KillTimer(s.defView, kPlayLengthTimer);
        e.advancePending = false;
    }
    const uint32_t value = static_cast<uint32_t>(lParam);
    if (wParam) {
        TakeSettings(value, AniSupportMode(value));
        s.animationConfigured = true;
        InstallParentHook();
        TakeWallpaperSnapshot();
        EngineBuildTable();
        EngineStartAllIfActive();
    } else {
        TakeSettings(value, 0);
        EngineStopAll(0);
        RemoveParentHook();
    }
    return 0;
}

void EngineAniChange(LPARAM lParam) {
    Engine& e = g_engine;
    // The index travels as 32 bits: a 32-bit sender's -1 reaches a 64-bit shell
    // sign- or zero-extended, and is no item either way.
    const int index = static_cast<int32_t>(static_cast<uint32_t>(lParam));
    if (index < 0)
        return;
    bool wasPlaying = false;
    for (int i = 0; i < e.count; ++i) {
        if (e.items[i].listIndex == index && e.items[i].playing) {
            StopItem(e.items[i], false);
            wasPlaying = true;
        }
    }
    AnimatedItem probe = {};
    const bool animated = ClassifyInto(probe, index) && probe.animated;
    if (animated || wasPlaying) {
        EngineBuildTable();
        EngineStartAllIfActive();
    }
}

bool EngineParentMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    Engine& e = g_engine;
    DispState& s = Disp();
    if (msg == WM_TIMER || (msg != 0 && msg == e.tickMessage)) {
        const UINT_PTR id = static_cast<UINT_PTR>(wParam);
        if (id == kFrameTimerBase) {
            ClockTick(msg != WM_TIMER, lParam);
            *result = 0;
            return true;
        }
        if (msg != WM_TIMER)
            return false;
        if (id == kPlayLengthTimer) {
            ::KillTimer(hwnd, kPlayLengthTimer);
            if (e.mode == 3) {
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
            StopItem(*r, false);
            r->moved = true;
        }
        return false;
    }
    case NM_CUSTOMDRAW: {
        *result = CallParent(hwnd, msg, wParam, lParam);
        const auto* cd = reinterpret_cast<const NMCUSTOMDRAW*>(lParam);
        if (cd->dwDrawStage == CDDS_PREPAINT && e.count > 0) {
            *result |= CDRF_NOTIFYPOSTPAINT;
            return true;
        }
        if (cd->dwDrawStage != CDDS_POSTPAINT)
            return true;
        for (int i = 0; i < e.count; ++i) {
            AnimatedItem& r = e.items[i];
            RECT meet;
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
        if (!r || !r->moved || r->listIndex != static_cast<int>(wParam))
            return false;
        r->moved = false;
        *result = CallList(hwnd, msg, wParam, lParam);
        if (s.webContent) {
            r->webState = 1;
            return true;
        }
        if (msg == LVM_SETITEMPOSITION32)
            CallList(hwnd, LVM_UPDATE, wParam, 0);
        SquareOf(*r);
        StartItem(*r);
        return true;
    }
    case WM_WINDOWPOSCHANGED:
        for (int i = 0; i < e.count; ++i)
            if (e.items[i].webState == 1)
                e.items[i].webState = 2;
        return false;
    case WM_WININICHANGE: {
        *result = CallList(hwnd, msg, wParam, lParam);
        const int before = s.iconSize;
        s.iconSize = ReadDesktopIconSize();
        if (s.iconSize != before)
            EngineStopAll(0);
        return true;
    }
    }
    return false;
}

} // namespace pdl::desktop
