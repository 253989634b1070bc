#include "panel/apply_pass.h"

namespace pdl::panel {

ApplyResult RunApplyPass(PanelSettings& s, const ApplyContext& ctx, ApplyTarget& target) {
    ApplyResult r;
    const PlatformSwitches platform{ctx.xp || ctx.vista, ctx.vista};
    auto step = [&r](bool ok) {
        if (!ok)
            r.error = true; // sticky: later successes do not clear it
    };

    // The component must not animate while icons change under it.
    const bool animationWasOn = s.desktopPageCreated ? s.animationOn.applied : false;
    if (animationWasOn)
        target.SendAnimationOff();

    bool snapshot = false;
    const int count = target.ItemCount();
    for (int i = 0; i < count; ++i) {
        if (!target.ItemPending(i))
            continue;
        if (ctx.xp && !snapshot) {
            target.TakeLayoutSnapshot();
            snapshot = true;
        }
        const ItemKind kind = target.KindOf(i);
        if (target.WriteItem(i)) {
            if (kind == ItemKind::Cursor)
                r.cursorChanged = true;
            else
                r.stockIconChanged = true;
        } else {
            r.error = true;
        }
        target.ClearItemChange(i);
        if (s.changedItems > 0)
            --s.changedItems;
    }

    const bool overlayRestart = ctx.vista && ((s.overlays[kOverlayShortcut] & kOverlayChanged) ||
                                              (s.overlays[kOverlayShare] & kOverlayChanged));
    for (uint32_t& state : s.overlays)
        state &= ~kOverlayChanged;

    const bool depthChanged = s.colorDepth.Pending();
    if (depthChanged)
        step(target.WriteColorDepth());
    if (platform.xpOrVista && s.hideInactiveIcons.Pending())
        step(target.WriteHideInactiveIcons());
    if (s.largeIcons.Pending()) {
        step(target.WriteLargeIcons());
        r.iconSizeChanged = true;
    }

    bool desktopIconsChanged = false;
    if (s.desktopPageCreated) {
        if (ctx.vista) {
            desktopIconsChanged = s.desktopIcons.Pending();
            if (desktopIconsChanged || s.panelShortcut.Pending())
                step(target.WriteDesktopIcons());
        } else if (s.desktopSupport.Pending() || ComponentDisagrees(s, platform) ||
                   s.trayIcon.Pending() || s.dropShadow.Pending() ||
                   s.textColor.Pending() || s.backColor.Pending() || s.transparent.Pending() ||
                   s.useWindowsDefaults.Pending()) {
            step(target.WriteDesktopSupport());
        }
    }

    const bool spacingChanged = s.spacingX.Pending() || s.spacingY.Pending();
    if (spacingChanged || (s.fontPageCreated && s.titleFont.Pending()))
        step(target.WriteSpacingAndFont());

    if (r.error)
        target.ReportError();
    if (r.stockIconChanged && !ctx.win9x)
        target.NotifyImagesChanged();
    if (r.cursorChanged)
        target.ReloadCursors();
    if (r.iconSizeChanged)
        target.BroadcastMetricsChange();

    const bool rebuild = target.RebuildNeeded();
    if (snapshot) {
        if (r.iconSizeChanged || spacingChanged || desktopIconsChanged)
            target.RestoreLayoutSnapshot();
        if (!rebuild)
            target.FreeLayoutSnapshot(); // otherwise the rebuild restores and frees it
    }
    if (rebuild) {
        target.RebuildCache();
        r.rebuildRan = true;
    }
    target.DeleteShellIconCache();

    if (s.desktopPageCreated &&
        (animationWasOn || s.animation.Pending() || s.animationOn.Pending()))
        step(target.WriteAnimationSettings(animationWasOn));

    if (overlayRestart)
        target.RestartShell();
    if (depthChanged)
        target.AskRestartWindows();

    CommitSettings(s);
    return r;
}

} // namespace pdl::panel
