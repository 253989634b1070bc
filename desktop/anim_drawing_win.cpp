// Drawing a step: each playing item's frames composed over the background of
// its square (the wallpaper snapshot or the desktop color) and copied to the
// list view in one transfer; the list view's window region under web content.
#include <windows.h>
#include <commctrl.h>

#include "desktop/anim_engine_win.h"

namespace pdl::desktop {

namespace anim {

namespace {

void ScreenOfSquare(const RECT& square, POINT* pt) {
    pt->x = square.left;
    pt->y = square.top;
    ::ClientToScreen(Disp().listView, pt);
}

} // namespace

// What the items' composed frames take together (summed, not kept: a record
// replaced while it held frames can't leave the total behind).
size_t ReadyBytesInUse() {
    size_t total = 0;
    for (const AnimatedItem& item : g_engine.items)
        total += item.readyBytes;
    return total;
}

void ReleaseReady(AnimatedItem& r) {
    r.readyBytes = 0;
    r.readyCount = 0;
    r.composed = false;
}

namespace {

// One frame over the background of the item's square, with the shortcut
// overlay, into `memory` at x.
void ComposeFrame(const AnimatedItem& r, const DesktopFrame& frame, HDC memory, int x,
                  POINT screenAt) {
    const DispState& s = Disp();
    const int S = s.iconSize;
    HDC source = g_engine.sourceDc;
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
    if (frame.alpha && s.platform.alphaBlend) {
        oldSource = ::SelectObject(source, frame.color);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        s.platform.alphaBlend(memory, x, 0, S, S, source, 0, 0, S, S, blend);
    } else {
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
    return brush && ::GetObjectA(brush, sizeof lb, &lb) == sizeof lb ? lb.lbColor : CLR_INVALID;
}

// The composed frames still show what is behind the square now.
bool ReadyIsCurrent(const AnimatedItem& r, POINT screenAt) {
    const Engine& e = g_engine;
    if (!r.composed || r.composedSnapshot != e.snapshotGeneration)
        return false;
    if (e.snapshotDc)
        return r.composedAt.x == screenAt.x && r.composedAt.y == screenAt.y;
    const HBRUSH brush = Disp().desktopBrush;
    return r.composedBrush == brush && r.composedColor == BrushColor(brush);
}

} // namespace

// Draws the step's frame. `shared` is the list view's DC for a whole tick (got
// here when still null); without it the DC is got and released here.
void DrawFrame(AnimatedItem& r, HDC* shared) {
    DispState& s = Disp();
    const int S = s.iconSize;
    if (!r.backBuffer || !s.listView)
        return;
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
    if (!g_engine.sourceDc)
        g_engine.sourceDc = ::CreateCompatibleDC(screen);
    if (g_engine.sourceDc) {
        POINT at = {};
        if (g_engine.snapshotDc)
            ScreenOfSquare(r.square, &at);
        int x = 0;
        if (r.readyCount > 0) {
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
            x = static_cast<int>(frame - FramesOf(r).frames) * S;
        } else {
            ComposeFrame(r, *frame, r.bufferDc, 0, at);
        }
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
    if (r.itemRegion)
        ::DeleteObject(r.itemRegion);
    r.itemRegion = nullptr;
}

bool SquareOf(AnimatedItem& r) {
    const DispState& s = Disp();
    RECT rc = {};
    rc.left = LVIR_ICON;
    if (!ListCall(LVM_GETITEMRECT, static_cast<WPARAM>(r.listIndex), reinterpret_cast<LPARAM>(&rc)))
        return false;
    const int S = s.iconSize;
    RECT square;
    square.left = rc.left + ((rc.right - rc.left) - S) / 2;
    square.top = rc.top + ((rc.bottom - rc.top) - S) / 2;
    square.right = square.left + S;
    square.bottom = square.top + S;
    r.square = square;
    return true;
}

void DropSavedRegion() {
    if (g_engine.savedRegion)
        ::DeleteObject(g_engine.savedRegion);
    g_engine.savedRegion = nullptr;
    if (g_engine.savedRegionData)
        ::HeapFree(Disp().heap, 0, g_engine.savedRegionData);
    g_engine.savedRegionData = nullptr;
}

} // namespace anim

} // namespace pdl::desktop
