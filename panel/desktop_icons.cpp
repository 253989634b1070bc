#include "panel/desktop_icons.h"

#include <cstring>

#include "common/base/text.h"

namespace pdl::panel {

const DesktopIcon kDesktopIcons[kDesktopIconCount] = {
    {280, "{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "{20D04FE0-3AEA-1069-A2D8-08002B30309D}",
     false},
    {281, "{59031a47-3f72-44a7-89c5-5595fe6b30ee}", nullptr, false},
    {282, "{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", "{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}",
     false},
    // The shell shows the Recycle Bin until told otherwise.
    {283, "{645FF040-5081-101B-9F08-00AA002F954E}", "{645FF040-5081-101B-9F08-00AA002F954E}",
     true},
    {284, "{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}", "{21EC2020-3AEA-1069-A2DD-08002B30309D}",
     false},
    {285, "{871C5380-42A0-1069-A2EA-08002B30309D}", "{871C5380-42A0-1069-A2EA-08002B30309D}",
     false},
};

// The value is a hide flag: 0 shows the icon and 1 hides it. With no value the table decides, so
// only entry 283 is shown.
bool DesktopIconShown(const DesktopIcon& icon, bool valuePresent, uint32_t value) {
    return valuePresent ? value == 0 : icon.shownWhenMissing;
}

// "shell32.dll,-8964" gives the module "shell32.dll" and the id 8964. The last comma divides the
// text, so earlier commas stay in the module name. Once the arguments pass, a failure leaves
// module empty and id untouched.
bool SplitResourceReference(const char* text, char* module, size_t cap, unsigned* id) {
    if (!text || !module || cap == 0 || !id)
        return false;
    module[0] = '\0';
    const char* comma = std::strrchr(text, ',');
    if (!comma || comma == text)
        return false;
    const char* digits = comma + 1;
    while (*digits == ' ' || *digits == '\t')
        ++digits;
    if (*digits == '-' || *digits == '+')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return false;
    const int number = ParseIconIndex(comma + 1);
    const unsigned positive = static_cast<unsigned>(number < 0 ? -number : number);
    // String ids are 16 bits; anything else names no string.
    if (positive == 0 || positive > 0xFFFF)
        return false;
    const size_t length = static_cast<size_t>(comma - text);
    // Equal length is refused too, because the terminator needs a byte: an 11-character name needs
    // a cap of 12.
    if (length >= cap)
        return false;
    std::memcpy(module, text, length);
    module[length] = '\0';
    *id = positive;
    return true;
}

bool IsPanelTarget(const char* path) {
    if (!path)
        return false;
    static constexpr char kPanel[] = "pdlpanel.exe";
    const size_t n = sizeof kPanel - 1;
    for (const char* p = path; std::strlen(p) >= n; ++p) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            same = AsciiLower(p[i]) == kPanel[i];
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace pdl::panel
