// Readers of drives: autorun.inf's icon and the DriveIcons keys.
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/ini_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "config/settings.h"
#include "shellext/readers_rules.h"

namespace pdl {

// ---------------------------------------------------------------------------
// Drives.

void ReadAutorunIcon(AppearanceContext& ctx, const char* iniPath) {
    char icon[80];
    char value[80];
    ReadIniText(iniPath, "autorun", "Icon", "", icon, sizeof icon);
    // The Icon text is passed as the fallback, so DefaultIcon wins when both entries exist and
    // Icon counts only when DefaultIcon is absent.
    ReadIniText(iniPath, "autorun", "DefaultIcon", icon, value, sizeof value);
    if (!*value)
        return;
    // Set before the text is split, so an entry whose location cannot be parsed still counts as
    // present.
    ctx.object.iniHasIcon = 1;
    char path[kPathCap];
    int32_t index = 0;
    if (!SplitLocation(value, path, sizeof path, &index))
        return;
    ResolveIniEntry(path, iniPath, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
    ctx.icons.entryIndex = index;
    SetIcon(ctx.icons.customIcon[0], LoadIconAt(ctx, ctx.icons.entryPath, index));
    // There is no fallback to the shell's icon here, unlike in ReadFolderIni: the current location
    // follows the entry only when slot 0 holds an icon, while the entry fields keep it either way.
    if (ctx.icons.customIcon[0]) {
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.entryPath);
        ctx.icons.currentIndex[0] = index;
    }
}

bool ReadDriveIcons(AppearanceContext& ctx, char* location, size_t cap) {
    location[0] = '\0';
    const char letter = DriveLetter(ctx);
    if (!letter)
        return false;
    char path[128];
    FormatText(path, sizeof path, settings::kDriveIcons.path, letter);
    // Missing or unreadable: no machine-wide icon.
    if (ReadRegString(HKEY_LOCAL_MACHINE, path, nullptr, location, cap) != ERROR_SUCCESS)
        location[0] = '\0';
    // Read second, so a non-empty value here replaces the machine-wide one and an empty or missing
    // value leaves it. For drive D the key is Applications\Explorer.exe\Drives\D\DefaultIcon.
    if (Platform().shell5) {
        char value[kPathCap + 16];
        FormatText(path, sizeof path, "Applications\\Explorer.exe\\Drives\\%c\\DefaultIcon",
                   letter);
        if (QueryClassesString(path, nullptr, value, sizeof value) && *value)
            CopyText(location, cap, value);
    }
    // Drives share one LastSelection key and differ by value name, the bare letter such as "D".
    char name[2] = {letter, '\0'};
    ReadLastSelection(ctx, settings::kLastSelectionDriveKey, name);
    return location[0] != '\0';
}

} // namespace pdl
