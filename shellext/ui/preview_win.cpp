// The page's preview. An animated custom icon plays step by step with the file's
// own rates on one-shot timers: window timers on the page, or on the 9x family
// multimedia timers, whose ticks run on the timer thread. There the busy flag is
// the only coordination; stopping clears "active" first, so that a tick that
// starts late draws nothing, then waits for a running tick before freeing.
#include "shellext/ui/preview_win.h"

#include "common/base/scoped_win.h"
#include "config/settings.h"
#include "imaging/ani_icon_win.h"
#include "imaging/ani_timing.h"
#include "imaging/resample_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "common/record/platform.h"
#include "common/record/platform_entries_win.h"
#include "shellext/readers_support_win.h"
#include "shellext/ui/page_win.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

namespace pdl::ui {

namespace {

// Shared by every preview of the process.
LONGLONG g_ticksPerMs = 0;
// StartPreview sets this only together with g_ticksPerMs, so a nonzero value here also means Tick
// has a nonzero divisor.
LONGLONG g_lastCounter = 0; // 0: no drift correction
// The delay in milliseconds last computed for a timer. Tick compares the time that really passed
// with it to get the drift.
int g_lastDelay = 0;
// Called from ShowStep, so with multimedia timers it runs on the timer thread for every step after
// the first.
PreviewObserver g_observer = nullptr;

// The context pointer is read from the page's DWLP_USER slot. It is null until one has been stored
// there, which Tick and PreviewTick both allow for.
AppearanceContext* Context(HWND page) {
    return reinterpret_cast<AppearanceContext*>(::GetWindowLongPtrA(page, DWLP_USER));
}

imaging::AnimatedIcon* Animation(AppearanceContext& ctx) {
    return static_cast<imaging::AnimatedIcon*>(ctx.preview.animation);
}

// Arming, ticking and stopping must all get the same answer here, because preview.timer holds a
// timeSetEvent id in one case and a SetTimer id in the other.
bool UseMultimediaTimer() {
    return !Platform().isNT && Platform().timerPeriod16;
}

// The control's rectangle in the page's client coordinates. A control missing from the template
// gives an empty rectangle at 0,0 rather than an error.
RECT PlaceRect(HWND page, int id) {
    RECT r = {};
    if (HWND place = ::GetDlgItem(page, id)) {
        ::GetWindowRect(place, &r);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// A null icon draws nothing, so callers may pass empty slots. With a place from 10 to 74 and size
// 48, x is 10 + 32 - 24 = 18.
void DrawIconCentred(HDC dc, const RECT& place, HICON icon, int size) {
    if (!icon)
        return;
    const int x = place.left + (place.right - place.left) / 2 - size / 2;
    const int y = place.top + (place.bottom - place.top) / 2 - size / 2;
    ::DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
}

// Draws nothing when neither source supplies an AlphaBlend function. The source bitmap must hold
// premultiplied colour, as AC_SRC_ALPHA requires; the constant alpha of 255 leaves the per-pixel
// alpha as the only factor.
void AlphaBlendOver(HDC dest, int x, int y, int size, HDC source, int w, int h) {
    auto blend = PlatformEntryPoints().alphaBlend;
    if (!blend)
        blend = imaging::GetAlphaBlend();
    if (!blend)
        return;
    BLENDFUNCTION f = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    blend(dest, x, y, size, size, source, 0, 0, w, h, f);
}

// GetObject fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
// smaller size, and the result is null. The pointer belongs to the bitmap and must not outlive it.
const uint8_t* MaskBits(HBITMAP mask) {
    DIBSECTION section = {};
    if (!mask || ::GetObjectA(mask, sizeof section, &section) != sizeof section)
        return nullptr;
    return static_cast<const uint8_t*>(section.dsBm.bmBits);
}

// Composes frame slot `frame` in the off-screen bitmap and copies it to the page.
void DrawFrame(HWND page, AppearanceContext& ctx, int frame) {
    PreviewState& p = ctx.preview;
    imaging::AnimatedIcon* animation = Animation(ctx);
    // The negative test comes before the unsigned cast. It is also where the -1 that FrameOfStep
    // returns for an invalid step ends up.
    if (!animation || !p.offscreen || frame < 0 ||
        static_cast<uint32_t>(frame) >= animation->frameCapacity)
        return;
    const imaging::AnimationFrame& f = animation->frames[frame];
    const int size = p.size;
    ScopedWindowDc pageDc(page);
    if (!pageDc)
        return;
    ScopedMemDc offscreen(::CreateCompatibleDC(pageDc.Get()));
    ScopedMemDc source(::CreateCompatibleDC(pageDc.Get()));
    if (!offscreen || !source)
        return;
    // GDI allows a bitmap in only one DC at a time, so two threads must not be in here with the
    // same off-screen bitmap. Declared after the DCs, the selection is destroyed before them.
    ScopedSelectObject selectOffscreen(offscreen.Get(), p.offscreen);
    const RECT all = {0, 0, size, size};
    // The themed page's snapshot wins, so the icon keeps the real background. Otherwise the brush
    // made by StartPreview fills the square, or the system brush if there is none.
    if (p.background) {
        ScopedSelectObject selectBackground(source.Get(), p.background);
        ::BitBlt(offscreen.Get(), 0, 0, size, size, source.Get(), 0, 0, SRCCOPY);
    } else {
        ::FillRect(offscreen.Get(), &all, p.brush ? p.brush : ::GetSysColorBrush(COLOR_BTNFACE));
    }
    // Frames of another size are resampled for each draw. The result is premultiplied because
    // AlphaBlend needs it, and frames with alpha are first unpremultiplied so that the filter
    // works on plain colours. If the mask bits or the scaled bitmap can't be had, only the
    // background is shown.
    if (animation->frameWidth != size || animation->frameHeight != size) {
        const uint8_t* mask = MaskBits(f.mask);
        if (mask && f.color) {
            const unsigned flags = imaging::kPremultiplyResult |
                                   (animation->framesHaveAlpha ? imaging::kUnpremultiplySource : 0);
            ScopedBitmap scaled(
                imaging::ResampleMasked32(f.color, mask, size, size, imaging::kKeysCubic, flags));
            if (scaled) {
                ScopedSelectObject selectScaled(source.Get(), scaled.Get());
                AlphaBlendOver(offscreen.Get(), 0, 0, size, source.Get(), size, size);
            }
        }
    } else if (animation->framesHaveAlpha) {
        ScopedSelectObject selectColor(source.Get(), f.color);
        AlphaBlendOver(offscreen.Get(), 0, 0, size, source.Get(), size, size);
    } else {
        {
            // The mask must go first: AND keeps the background where the mask is white and
            // blackens it where the icon goes, then XOR puts the colours into the black area. The
            // inner block ends the mask's selection before the colour bitmap is selected.
            ScopedSelectObject selectMask(source.Get(), f.mask);
            ::BitBlt(offscreen.Get(), 0, 0, size, size, source.Get(), 0, 0, SRCAND);
        }
        ScopedSelectObject selectColor(source.Get(), f.color);
        ::BitBlt(offscreen.Get(), 0, 0, size, size, source.Get(), 0, 0, SRCINVERT);
    }
    ::BitBlt(pageDc.Get(), p.square.left, p.square.top, size, size, offscreen.Get(), 0, 0, SRCCOPY);
}

// Steps count from 1 and the table from 0, so step 1 reads steps[0]. Several steps may name the
// same frame. An invalid step gives -1, which DrawFrame ignores.
int FrameOfStep(AppearanceContext& ctx, int step) {
    imaging::AnimatedIcon* animation = Animation(ctx);
    if (!animation || step < 1 || static_cast<uint32_t>(step) > animation->timing.stepCount)
        return -1;
    return animation->timing.steps[step - 1].frameRecord;
}

// The result is kept within 1 to 0xFFFF: a rate of 0 becomes 1 and 0x12345 becomes 0xFFFF, so a
// delay is never computed from zero.
int RateOfStep(AppearanceContext& ctx, int step) {
    imaging::AnimatedIcon* animation = Animation(ctx);
    if (!animation || step < 1 || static_cast<uint32_t>(step) > animation->timing.stepCount)
        return 1;
    const uint32_t rate = animation->timing.steps[step - 1].rate;
    return rate ? static_cast<int>(rate < 0x10000 ? rate : 0xFFFF) : 1;
}

// The observer is told of the step even when DrawFrame drew nothing; the frame is then possibly
// -1.
void ShowStep(HWND page, AppearanceContext& ctx) {
    const int frame = FrameOfStep(ctx, ctx.preview.step);
    DrawFrame(page, ctx, frame);
    if (g_observer)
        g_observer(ctx.preview.step, frame, ::GetTickCount());
}

void CALLBACK MultimediaTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// The id is kept in preview.timer, which Tick requires to be nonzero before it advances and
// StopPreview uses to cancel a multimedia timer.
void ArmTimer(HWND page, AppearanceContext& ctx, int delay) {
    if (UseMultimediaTimer()) {
        ctx.preview.timer = ::timeSetEvent(static_cast<UINT>(delay), 4, MultimediaTick,
                                           reinterpret_cast<DWORD_PTR>(page), TIME_ONESHOT);
    } else {
        ctx.preview.timer = ::SetTimer(page, kPreviewTimer, static_cast<UINT>(delay), nullptr);
    }
}

// Advances the animation by one step and arms the next timer. Busy is raised before active is
// read, while StopPreview clears active before it reads busy; keep both orders, or a stop could
// free the bitmap under a running tick.
void Tick(HWND page, UINT_PTR fired) {
    AppearanceContext* ctx = Context(page);
    if (!ctx)
        return;
    PreviewState& p = ctx->preview;
    ::InterlockedExchange(&p.busy, 1);
    // A window timer repeats until killed, so it is killed here to act as a one-shot like the
    // multimedia one.
    if (UseMultimediaTimer()) {
        if (fired)
            ::timeKillEvent(static_cast<UINT>(fired));
    } else {
        ::KillTimer(page, kPreviewTimer);
    }
    // KillTimer does not remove a WM_TIMER already in the queue, so a tick can still arrive after
    // a stop; it ends here without drawing or arming again.
    if (p.timer && p.active) {
        p.timer = 0;
        imaging::AnimatedIcon* animation = Animation(*ctx);
        const int steps = animation ? static_cast<int>(animation->timing.stepCount) : 0;
        // Wraps after the last step: with three steps the order is 1, 2, 3, 1.
        p.step = p.step >= steps ? 1 : p.step + 1;
        int correction = 0;
        if (g_lastCounter) {
            LARGE_INTEGER now = {};
            if (::QueryPerformanceCounter(&now)) {
                const LONGLONG elapsed = (now.QuadPart - g_lastCounter) / g_ticksPerMs;
                correction = imaging::DriftCorrectionMs(static_cast<int32_t>(elapsed), g_lastDelay);
                // The base moves on with every tick, so each correction covers one interval only.
                g_lastCounter = now.QuadPart;
            }
        }
        const int delay =
            imaging::StepDelayMs(static_cast<uint32_t>(RateOfStep(*ctx, p.step)), correction);
        g_lastDelay = delay;
        // Armed before drawing, so the time spent drawing runs inside the next delay instead of
        // adding to it.
        ArmTimer(page, *ctx, delay);
        ShowStep(page, *ctx);
    }
    ::InterlockedExchange(&p.busy, 0);
}

void CALLBACK MultimediaTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    Tick(reinterpret_cast<HWND>(user), id);
}

} // namespace

// Anything unusable in the registry gives 32: a missing or empty value, text that atoi reads as 0,
// a negative number or one above 256.
int DesktopIconSize() {
    if (Platform().isVista)
        return 48;
    char text[32];
    if ((ReadRegString(HKEY_CURRENT_USER, "Control Panel\\desktop\\WindowMetrics",
                       "Shell Icon Size", text, sizeof text) != ERROR_SUCCESS) ||
        !text[0])
        return 32;
    const int size = std::atoi(text);
    return size > 0 && size <= 256 ? size : 32;
}

// The function is looked up once and the library is never released, so the pointer stays valid.
// The theme state itself is asked for on each call, since it can change while the process runs.
bool PlatformThemed() {
    using ThemedFn = BOOL(WINAPI*)();
    static ThemedFn appThemed = nullptr;
    static bool bound = false;
    if (!bound) {
        bound = true;
        const PlatformInfo& p = Platform();
        if (p.isXPFamily || p.isVista)
            if (HMODULE theme = ::LoadLibraryA("uxtheme.dll"))
                appThemed = reinterpret_cast<ThemedFn>(
                    reinterpret_cast<void*>(::GetProcAddress(theme, "IsAppThemed")));
    }
    return appThemed && appThemed();
}

// DrawFrame copies to this square's left and top, so it must be current before a frame is drawn.
// With a place from 0 to 101 and size 48, left is 50 - 24 = 26 and right is 74.
void ComputePreviewSquare(HWND page, AppearanceContext& ctx) {
    const int size = ctx.preview.size;
    const RECT r = PlaceRect(page, IDC_PREVIEW);
    ctx.preview.square.left = r.left + (r.right - r.left) / 2 - size / 2;
    ctx.preview.square.top = r.top + (r.bottom - r.top) / 2 - size / 2;
    ctx.preview.square.right = ctx.preview.square.left + size;
    ctx.preview.square.bottom = ctx.preview.square.top + size;
}

// Returns false, with nothing left allocated here, when there is no playable animation or no
// off-screen bitmap. A running preview is stopped first, which also frees its bitmap, brush and
// animation.
bool StartPreview(HWND page, AppearanceContext& ctx) {
    PreviewState& p = ctx.preview;
    if (p.active)
        StopPreview(page, ctx);
    if (p.size < 32 || p.size > 48)
        p.size = DesktopIconSize();
    if (!imaging::LoadAnimatedIcon(ctx) || !Animation(ctx) || Animation(ctx)->timing.stepCount == 0)
        return false;
    {
        ScopedWindowDc dc(page);
        p.offscreen = dc ? ::CreateCompatibleBitmap(dc.Get(), p.size, p.size) : nullptr;
    }
    if (!p.offscreen) {
        imaging::FreeAnimatedIcon(ctx);
        return false;
    }
    // With themes on, the brush stays null and DrawFrame relies on the snapshot.
    if (!PlatformThemed())
        p.brush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    p.step = 1;
    LARGE_INTEGER frequency = {}, counter = {};
    g_lastCounter = 0;
    // Drift is corrected only with a counter of at least 1 MHz. At 3,579,545 Hz there are 3579
    // ticks per millisecond; at 32,768 Hz the quotient is 32 and g_lastCounter stays 0.
    if (::QueryPerformanceFrequency(&frequency) && frequency.QuadPart / 1000 >= 1000 &&
        ::QueryPerformanceCounter(&counter)) {
        g_ticksPerMs = frequency.QuadPart / 1000;
        g_lastCounter = counter.QuadPart;
    }
    // Rates are in sixtieths of a second, taken here as 16 ms each: a rate of 6 waits 96 ms.
    g_lastDelay = RateOfStep(ctx, 1) * 16;
    // Must be set before the timer is armed, since Tick does nothing while active is 0.
    p.active = 1;
    // The first step is drawn before the timer runs: on the 9x family its ticks
    // come on another thread, which would otherwise draw step 2 into the same
    // bitmap while this thread still draws step 1.
    ShowStep(page, ctx);
    ArmTimer(page, ctx, g_lastDelay);
    return true;
}

// May be called when nothing plays: it then only waits for a running tick and frees nothing. The
// background snapshot is left alone and has its own delete function.
void StopPreview(HWND page, AppearanceContext& ctx) {
    PreviewState& p = ctx.preview;
    const bool wasActive = p.active != 0;
    p.active = 0;
    if (wasActive) {
        if (UseMultimediaTimer()) {
            if (p.timer)
                ::timeKillEvent(static_cast<UINT>(p.timer));
        } else {
            ::KillTimer(page, kPreviewTimer);
        }
    }
    // A tick already running on the timer thread finishes first.
    while (p.busy) {
        // Dispatching here can re-enter the page's handlers. Active is already 0, so a repaint
        // through RedrawCurrentFrame does not touch the bitmap about to be deleted.
        MSG msg;
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit message was removed from the queue, so it is posted again for the outer
            // message loop.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        } else {
            ::Sleep(1); // the timer thread holds the flag; nothing to pump
        }
    }
    if (!wasActive)
        return;
    p.timer = 0;
    if (p.offscreen)
        ::DeleteObject(p.offscreen);
    if (p.brush)
        ::DeleteObject(p.brush);
    // Cleared so that a later draw or stop finds no stale handle.
    p.offscreen = nullptr;
    p.brush = nullptr;
    imaging::FreeAnimatedIcon(ctx);
}

// Draws the icon for the current tab's choice. Animated custom icons are not drawn here, as the
// timer path shows them.
void DrawStillPreview(HWND page, AppearanceContext& ctx, HDC dc) {
    const int size = ctx.dialog.displayIconSize > 0 ? ctx.dialog.displayIconSize : 32;
    const int tab = ctx.dialog.currentTab == 1 ? 1 : 0;
    const RECT place = PlaceRect(page, IDC_PREVIEW);
    const int choice = ctx.icons.choice[tab];
    switch (PageTemplate(ctx.object.kind)) {
    case IDD_PAGE_FOLDER:
        if (choice == kChoiceCustom && ctx.icons.customIcon[0] && !ctx.icons.animated[0])
            DrawIconCentred(dc, place, ctx.icons.customIcon[0], size);
        else if (choice == kChoiceOriginal && ctx.icons.defaultIcon[1])
            DrawIconCentred(dc, place, ctx.icons.defaultIcon[1], size);
        else if (choice == kChoiceDefault && ctx.icons.defaultIcon[0]) {
            // Before Vista, when customIcon[1] is present, the default choice shows two icons side
            // by side instead of one in the centre.
            if (!Platform().isVista && ctx.icons.customIcon[1]) {
                DrawIconCentred(dc, PlaceRect(page, IDC_PREVIEW_RIGHT), ctx.icons.customIcon[1],
                                size);
                DrawIconCentred(dc, PlaceRect(page, IDC_PREVIEW_LEFT), ctx.icons.defaultIcon[0],
                                size);
            } else {
                DrawIconCentred(dc, place, ctx.icons.defaultIcon[0], size);
            }
        }
        break;
    case IDD_PAGE_DRIVE:
        if (choice == kChoiceCustom && !ctx.icons.animated[0])
            DrawIconCentred(dc, place, ctx.icons.customIcon[0], size);
        else if (choice == kChoiceDefault)
            DrawIconCentred(dc, place, ctx.icons.defaultIcon[0], size);
        break;
    // The only page whose icon slots follow the tab; the other kinds use fixed slots.
    case IDD_PAGE_SPECIAL:
        if (choice == kChoiceCustom && !ctx.icons.animated[tab])
            DrawIconCentred(dc, place, ctx.icons.customIcon[tab], size);
        else if (choice == kChoiceDefault)
            DrawIconCentred(dc, place, ctx.icons.defaultIcon[tab], size);
        break;
    // An animated or missing custom icon falls back to defaultIcon[1]. customIcon[1] is then drawn
    // over it in the same place, so the order of the two draws matters.
    case IDD_PAGE_SHORTCUT:
        if (choice == kChoiceCustom && !ctx.icons.animated[0] && ctx.icons.customIcon[0])
            DrawIconCentred(dc, place, ctx.icons.customIcon[0], size);
        else
            DrawIconCentred(dc, place, ctx.icons.defaultIcon[1], size);
        if (!ctx.icons.animated[0])
            DrawIconCentred(dc, place, ctx.icons.customIcon[1], size);
        break;
    case IDD_PAGE_FILE_TYPE:
        if (ctx.icons.customIcon[0] && choice == kChoiceCustom && !ctx.icons.animated[0])
            DrawIconCentred(dc, place, ctx.icons.customIcon[0], size);
        else
            DrawIconCentred(dc, place, ctx.icons.defaultIcon[1], size);
        DrawIconCentred(dc, place, ctx.icons.customIcon[1], size);
        break;
    default:
        break;
    }
}

// Repaints the current step without advancing it or touching the timer.
void RedrawCurrentFrame(HWND page, AppearanceContext& ctx) {
    // A tick drawing on the timer thread holds the off-screen bitmap; it shows the
    // next frame itself.
    if (ctx.preview.active && !ctx.preview.busy)
        DrawFrame(page, ctx, FrameOfStep(ctx, ctx.preview.step));
}

// With two icons the area runs from the left control's top left to the right control's bottom
// right, joined with the centre place. The background is erased too, so the old icon does not show
// through.
void InvalidatePreview(HWND page, bool twoIcons) {
    RECT r = PlaceRect(page, IDC_PREVIEW);
    if (twoIcons) {
        const RECT left = PlaceRect(page, IDC_PREVIEW_LEFT);
        const RECT right = PlaceRect(page, IDC_PREVIEW_RIGHT);
        RECT both = {left.left, left.top, right.right, right.bottom};
        ::UnionRect(&r, &r, &both);
    }
    ::InvalidateRect(page, &r, TRUE);
}

// The window timer's way into Tick, on the page's own thread. The multimedia timer enters through
// MultimediaTick instead.
void PreviewTick(HWND page) {
    AppearanceContext* ctx = Context(page);
    Tick(page, ctx ? ctx->preview.timer : 0);
}

// Takes the background under the preview, then shows the icon. Pending drawing is flushed first so
// that the copied pixels are complete.
void TakePreviewSnapshot(HWND page, AppearanceContext& ctx) {
    ::GdiFlush();
    const int size = ctx.preview.size > 0 ? ctx.preview.size : DesktopIconSize();
    int x = 0, y = 0;
    if (ctx.icons.animated[0]) {
        ComputePreviewSquare(page, ctx);
        x = ctx.preview.square.left;
        y = ctx.preview.square.top;
    } else {
        const int icon = ctx.dialog.displayIconSize > 0 ? ctx.dialog.displayIconSize : 32;
        const RECT r = PlaceRect(page, IDC_PREVIEW);
        x = r.left + (r.right - r.left) / 2 - icon / 2;
        y = r.top + (r.bottom - r.top) / 2 - icon / 2;
    }
    ScopedWindowDc dc(page);
    if (!dc)
        return;
    // Taken once and kept until DeletePreviewSnapshot. It must come before the drawing below, or
    // the icon would become part of its own background.
    if (!ctx.preview.background) {
        ScopedMemDc memory(::CreateCompatibleDC(dc.Get()));
        ctx.preview.background = ::CreateCompatibleBitmap(dc.Get(), size, size);
        if (memory && ctx.preview.background) {
            ScopedSelectObject select(memory.Get(), ctx.preview.background);
            ::BitBlt(memory.Get(), 0, 0, size, size, dc.Get(), x, y, SRCCOPY);
        }
    }
    if (!ctx.icons.animated[0])
        DrawStillPreview(page, ctx, dc.Get());
    else if (ctx.icons.committed[0] == kChoiceCustom && !ctx.preview.active)
        StartPreview(page, ctx);
}

// The handle is cleared so that the next snapshot is taken afresh.
void DeletePreviewSnapshot(AppearanceContext& ctx) {
    if (ctx.preview.background)
        ::DeleteObject(ctx.preview.background);
    ctx.preview.background = nullptr;
}

// One observer serves the whole process; a new one replaces the old, and null turns reporting off.
void SetPreviewObserver(PreviewObserver observer) {
    g_observer = observer;
}

} // namespace pdl::ui
