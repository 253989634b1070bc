/*
 * Compares the applied and edited halves of the settings to decide whether Apply has work, and
 * makes them equal after a pass. ApplyEnabled joins the changed item count, SettingsPending and
 * ComponentDisagrees. Some settings count only on certain Windows versions or once their page
 * exists, while CommitSettings commits them all regardless.
 */
#include "panel/panel_settings.h"

namespace pdl::panel {

bool SettingsPending(const PanelSettings& s, const PlatformSwitches& p) {
    if (s.colorDepth.Pending() || s.largeIcons.Pending() || s.spacingX.Pending() ||
        s.spacingY.Pending())
        return true;
    if (p.xpOrVista && s.hideInactiveIcons.Pending())
        return true;
    for (uint32_t state : s.overlays)
        if (state & kOverlayChanged)
            return true;
    if (s.fontPageCreated && s.titleFont.Pending())
        return true;
    if (s.desktopPageCreated) {
        if (p.vista) {
            if (s.desktopIcons.Pending() || s.panelShortcut.Pending())
                return true;
        } else if (s.desktopSupport.Pending() || s.trayIcon.Pending() || s.animation.Pending() ||
                   s.animationOn.Pending() || s.textColor.Pending() || s.backColor.Pending() ||
                   s.transparent.Pending() || s.useWindowsDefaults.Pending() ||
                   s.dropShadow.Pending()) {
            return true;
        }
    }
    return false;
}

bool ApplyEnabled(const PanelSettings& s, const PlatformSwitches& p) {
    return s.changedItems != 0 || SettingsPending(s, p) || ComponentDisagrees(s, p);
}

bool ComponentDisagrees(const PanelSettings& s, const PlatformSwitches& p) {
    // Not a SettingPair test: the box can equal its applied value and still differ from what the
    // component last answered.
    return s.desktopPageCreated && !p.vista && s.desktopSupport.edited != s.componentLoaded;
}

void CommitSettings(PanelSettings& s) {
    s.colorDepth.Commit();
    s.hideInactiveIcons.Commit();
    s.largeIcons.Commit();
    // Only the pending bit is cleared and the choice stays: 0x82 becomes 0x02. changedItems is not
    // touched in this function.
    for (uint32_t& state : s.overlays)
        state &= ~kOverlayChanged;
    s.spacingX.Commit();
    s.spacingY.Commit();
    s.titleFont.Commit();
    s.desktopSupport.Commit();
    s.trayIcon.Commit();
    s.animationOn.Commit();
    s.animation.Commit();
    s.textColor.Commit();
    s.backColor.Commit();
    s.transparent.Commit();
    s.useWindowsDefaults.Commit();
    s.dropShadow.Commit();
    s.desktopIcons.Commit();
    s.panelShortcut.Commit();
}

} // namespace pdl::panel
