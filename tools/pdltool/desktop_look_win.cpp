/*
 * Recolors the desktop's list view and passes on the animation settings, both read from the
 * registry as it now stands, and tells from journal entries whether either is called for.
 * LookTouched fills two flags that match the two switches of TellDesktopOfLook. Without a desktop
 * list view nothing is sent.
 */
#include "tools/pdltool/desktop_look_win.h"

#include <windows.h>
#include <commctrl.h>

#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "desktop/caption_colors.h"
#include "desktop/messages_win.h"

namespace pdltool {

void TellDesktopOfLook(bool colors, bool animation) {
    HWND list = pdl::messages::FindDesktopListView();
    if (!list)
        return;
    if (colors) {
        bool present = false;
        const pdl::settings::TextColorSettings c = pdl::settings::ReadTextColorSettings(&present);
        pdl::desktop::ColorPlan plan =
            pdl::desktop::PlanAttachColors(present ? &c : nullptr, false, false);
        if (!plan.Any()) {
            // Nothing custom any more: the plain colors the component leaves at unload.
            const COLORREF desktop = ::GetSysColor(COLOR_BACKGROUND);
            COLORREF nearest = 0xFFFFFF;
            if (HDC dc = ::GetDC(nullptr)) {
                // The complement of the desktop color, cut to its 24 color bits: 0x804000 turns
                // into 0xFF7FBFFF and then 0x7FBFFF. White stays when there is no screen DC.
                nearest = ::GetNearestColor(dc, (~desktop) & 0xFFFFFF);
                ::ReleaseDC(nullptr, dc);
            }
            plan = pdl::desktop::PlanUnloadColors(desktop, nearest);
        }
        // Posted: the shell's thread may be busy, and no pointer goes across.
        if (plan.setText)
            ::PostMessageA(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(plan.text));
        if (plan.setBackground)
            ::PostMessageA(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(plan.background));
        ::InvalidateRect(list, nullptr, TRUE);
    }
    if (animation && pdl::messages::PingDesktop() == pdl::messages::kReplyLoaded) {
        bool configured = false;
        const pdl::settings::AnimationSettings a =
            pdl::settings::ReadAnimationSettings(&configured);
        // Settings that are not configured go out as off, whatever a.On() says.
        pdl::messages::SendAniSupport(configured && a.On(), a.value);
    }
}

void LookTouched(const std::vector<pdl::config::journal::Entry>& entries, bool* colors,
                 bool* animation) {
    char desktopKey[MAX_PATH] = "", animationKey[MAX_PATH] = "";
    pdl::settings::ProductPath(pdl::settings::kDesktopKey, desktopKey, sizeof desktopKey);
    pdl::settings::ProductPath(pdl::settings::kAnimationKey, animationKey, sizeof animationKey);
    for (const pdl::config::journal::Entry& e : entries) {
        // Nested members are searched to any depth. The flags are only ever set, so the caller
        // must start them at false.
        LookTouched(e.members, colors, animation);
        for (const pdl::config::journal::Item& item : e.items) {
            if (item.root != pdl::config::journal::kCurrentUser)
                continue;
            // The colors need key and value name to match; for the animation any value under its
            // key counts.
            if (pdl::EqualsNoCase(item.path.c_str(), desktopKey) &&
                pdl::EqualsNoCase(item.name.c_str(), pdl::settings::kTextColorsValue))
                *colors = true;
            if (pdl::EqualsNoCase(item.path.c_str(), animationKey))
                *animation = true;
        }
    }
}

} // namespace pdltool
