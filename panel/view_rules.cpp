/*
 * Turns registry and edit-control text into bounded values for the View page, and turns choices
 * back into what is stored or shown. Depth and spacing texts both go through one strict number
 * parser, after which each caller applies its own range and fallback. Depths map to three buttons
 * and back, a mapping that loses detail, so the dialog result is compared with the edited depth
 * before replacing it. Overlay texts are matched on a lower-cased copy. The functions share no
 * changing state.
 */
#include "panel/view_rules.h"

#include <cstring>

#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

// A whole decimal number with optional blanks around it and a sign; false for
// anything else. Values beyond the int range saturate.
bool ParseWholeNumber(const char* text, long long* out) {
    if (!text)
        return false;
    while (*text == ' ')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long value = 0;
    int digits = 0;
    // Stops accumulating at 100000000000 but goes on counting digits, so the value stays below
    // 10^12 and cannot overflow. An overlong number still ends up far above the callers' limits.
    for (; *text >= '0' && *text <= '9'; ++text, ++digits)
        if (value < 100000000000LL)
            value = value * 10 + (*text - '0');
    while (*text == ' ')
        ++text;
    // Rejects blank text and leftovers such as "12 3" or "12px"; *out is left untouched then.
    if (digits == 0 || *text)
        return false;
    *out = negative ? -value : value;
    return true;
}

// Lower-cased copy for the overlay comparisons; trail bytes of double-byte
// characters stay as they are.
void LowerCopy(char* out, size_t cap, const char* text, LeadBytePredicate isLead) {
    size_t n = 0;
    for (const char* c = text; *c && n + 1 < cap; ++c) {
        const unsigned char b = static_cast<unsigned char>(*c);
        // A trail byte can have the same value as a letter A to Z, so the pair is copied whole.
        // When both bytes no longer fit, the copy stops rather than keep half a character. The cap
        // must be at least 1 for the terminator.
        if (isLead && isLead(b) && c[1]) {
            if (n + 2 >= cap)
                break;
            out[n++] = *c++;
            out[n++] = *c;
            continue;
        }
        out[n++] = (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : *c;
    }
    out[n] = '\0';
}

} // namespace

int ParseIconDepth(const char* text) {
    long long value = 0;
    if (!ParseWholeNumber(text, &value) || value <= 0 || value > 64)
        return kDefaultIconDepth;
    return static_cast<int>(value);
}

unsigned DepthNameString(int depth) {
    if (depth == 4)
        return IDS_DEPTH_16;
    if (depth == 16)
        return IDS_DEPTH_65K;
    return IDS_DEPTH_16M;
}

unsigned DepthNoticeString(int displayDepth) {
    if (displayDepth < 16)
        return IDS_DEPTH_NOTICE_4;
    if (displayDepth < 24)
        return IDS_DEPTH_NOTICE_16;
    return IDS_DEPTH_NOTICE_24;
}

int DepthButtonFor(int depth) {
    if (depth < 16)
        return 0;
    if (depth < 24)
        return 1;
    return 2;
}

int DepthOfButton(int button) {
    static const int kDepths[kDepthButtons] = {4, 16, 24};
    return button >= 0 && button < kDepthButtons ? kDepths[button] : kDefaultIconDepth;
}

bool DepthButtonEnabled(int button, int displayDepth) {
    // On a 16-bit display buttons 0 and 1 are enabled and 2 is not. Button 0 stays enabled even
    // below 4 bits, so one choice is left.
    return DepthOfButton(button) <= displayDepth || button == 0;
}

int DepthAfterDialog(int edited, int checkedButton) {
    if (checkedButton < 0 || checkedButton >= kDepthButtons)
        return edited;
    // An edited depth of 8 belongs to button 0 and survives OK with that button; checking button 1
    // turns it into 16.
    return DepthButtonFor(edited) == checkedButton ? edited : DepthOfButton(checkedButton);
}

SpacingEdit ReadSpacingEdit(const char* text, int previous) {
    long long value = 0;
    if (!ParseWholeNumber(text, &value))
        return {previous, true, true};
    if (value < kSpacingMin)
        return {kSpacingMin, true, true};
    if (value > kSpacingMax)
        return {kSpacingMax, true, true};
    return {static_cast<int>(value), false, false};
}

int ShownSpacing(int spacing, int iconSize) {
    // Widened before subtracting, so an extreme stored value cannot overflow. 75 with icon size 32
    // shows 43.
    const long long shown = static_cast<long long>(spacing) - iconSize;
    if (shown < kSpacingMin)
        return kSpacingMin;
    if (shown > kSpacingMax)
        return kSpacingMax;
    return static_cast<int>(shown);
}

int SpacingForIconSize(int spacing, bool largeOn) {
    const int step = kLargeIconSize - kNormalIconSize;
    return largeOn ? spacing + step : spacing - step;
}

uint32_t OverlayChoiceFor(const char* value, int slot, LeadBytePredicate isLead) {
    if (!value)
        return kOverlayDefault;
    char lower[300];
    LowerCopy(lower, sizeof lower, value, isLead);
    // Just large enough for any int: 12 characters of prefix, up to 11 for the number, and the
    // terminator.
    char own[24];
    FormatText(own, sizeof own, "shell32.dll,%d", slot);
    if (std::strstr(lower, own))
        return kOverlayDefault;
    if (std::strstr(lower, "blank.ico"))
        return kOverlayNone;
    return kOverlayCustom;
}

uint32_t ShieldChoiceFor(const char* shieldsDown) {
    return shieldsDown && shieldsDown[0] == '1' ? kShieldsOff : kShieldsOn;
}

const char* ShieldsDownText(uint32_t choice) {
    // Only the low four bits decide, so higher bits carried in the same value do not matter.
    return (choice & kOverlayChoiceMask) == kShieldsOff ? "1" : "0";
}

int BlankIconIndex(int slot, bool vista) {
    return vista && slot == 29 ? 2 : 1;
}

} // namespace pdl::panel
