/*
 * Turns the text color settings and the web content state into a ColorPlan or a replacement color,
 * keeping no state between calls. The functions that take settings go through Custom first, and it
 * also rejects a null pointer, so the later reads through colors depend on that check. Where
 * transparency applies it outranks a custom background.
 */
#include "desktop/caption_colors.h"

namespace pdl::desktop {

namespace {

using settings::TextColorSettings;

// Flag 8 overrides everything; no flag at all means nothing custom.
bool Custom(const TextColorSettings* c) {
    if (!c || c->Has(TextColorSettings::kUseWindowsDefaults))
        return false;
    return (c->flags & (TextColorSettings::kCustomTextColor | TextColorSettings::kCustomBackground |
                        TextColorSettings::kTransparent)) != 0;
}

} // namespace

ColorPlan PlanAttachColors(const TextColorSettings* colors, bool reapply, bool webContent) {
    ColorPlan plan;
    if (!Custom(colors))
        return plan;
    if (colors->Has(TextColorSettings::kCustomTextColor)) {
        plan.setText = true;
        plan.text = colors->textColor;
    }
    // Only a re-apply under web content drops transparency; it then falls to the custom
    // background, or sends no background. A first attach with webContent true still sends
    // kTransparentColor.
    const bool transparent =
        colors->Has(TextColorSettings::kTransparent) && !(reapply && webContent);
    if (transparent) {
        plan.setBackground = true;
        plan.background = kTransparentColor;
    } else if (colors->Has(TextColorSettings::kCustomBackground)) {
        plan.setBackground = true;
        plan.background = colors->backgroundColor;
    }
    return plan;
}

uint32_t RewriteTextColorRequest(const TextColorSettings* colors, uint32_t requested) {
    if (Custom(colors) && colors->Has(TextColorSettings::kCustomTextColor))
        return colors->textColor;
    return requested;
}

uint32_t RewriteBackgroundRequest(const TextColorSettings* colors, bool webContent,
                                  uint32_t requested) {
    if (!Custom(colors))
        return requested;
    // Under web content a transparent setting falls through to the custom background, or to the
    // requested color when there is none.
    if (colors->Has(TextColorSettings::kTransparent) && !webContent)
        return kTransparentColor;
    if (colors->Has(TextColorSettings::kCustomBackground))
        return colors->backgroundColor;
    return requested;
}

ColorPlan PlanWebContentSwitch(const TextColorSettings* colors, bool webContent,
                               uint32_t desktopColor) {
    ColorPlan plan;
    // The Windows defaults override transparency here too.
    if (!Custom(colors) || !colors->Has(TextColorSettings::kTransparent))
        return plan;
    // From here a background is set in every case: without a custom one, desktopColor has to
    // replace the transparent background that would otherwise stay.
    plan.setBackground = true;
    if (!webContent)
        plan.background = kTransparentColor;
    else if (colors->Has(TextColorSettings::kCustomBackground))
        plan.background = colors->backgroundColor;
    else
        plan.background = desktopColor;
    return plan;
}

ColorPlan PlanUnloadColors(uint32_t desktopColor, uint32_t nearestToInverted) {
    ColorPlan plan;
    plan.setText = true;
    // Only an exact 0 selects black text; a dark but nonzero color such as 0x000080 still gives
    // white.
    plan.text = nearestToInverted == 0 ? 0x000000u : 0xFFFFFFu;
    plan.setBackground = true;
    plan.background = desktopColor;
    return plan;
}

} // namespace pdl::desktop
