// Reader of folders: desktop.ini's icon entries, its class and the original kept
// beside them.
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/ini_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "shellext/readers_rules.h"

namespace pdl {

// ---------------------------------------------------------------------------
// Folders.

bool ReadFolderIni(AppearanceContext& ctx, const char* iniPath) {
    static const char kSection[] = ".ShellClassInfo";
    const PlatformInfo& platform = Platform();
    // One buffer serves the entries below in turn, so each value must be used or copied out before
    // the next read overwrites it.
    char value[kPathCap + 16];

    ReadIniText(iniPath, kSection, "CLSID", "", value, sizeof value);
    ClassId classId;
    // The class text names registry keys the writers open: only a real class
    // identifier is taken.
    if (*value && ParseClassId(value, &classId)) {
        // The text is written back from the parsed identifier, not copied from the file. A CLSID
        // that does not parse leaves hasFolderClass alone, and the folder is then read on as one
        // without a class of its own.
        ctx.object.hasFolderClass = 1;
        FormatClassId(classId, ctx.object.classIdText, sizeof ctx.object.classIdText);
    }

    bool hasEntry = false;
    // Vista keeps path and index in one entry, so "icons.dll,3" splits into icons.dll and 3; the
    // older shells use IconFile with a separate IconIndex that defaults to 0. On Vista neither
    // IconFile nor the Channel section is looked at.
    if (platform.isVista) {
        if (ReadIniText(iniPath, kSection, "IconResource", "", value, sizeof value) && *value) {
            char path[kPathCap];
            if (SplitLocation(value, path, sizeof path, &ctx.icons.entryIndex)) {
                ResolveIniEntry(path, iniPath, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
                hasEntry = ctx.icons.entryPath[0] != '\0';
            }
        }
    } else if (ReadIniText(iniPath, kSection, "IconFile", "", value, sizeof value) && *value) {
        ResolveIniEntry(value, iniPath, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
        char index[32];
        ReadIniText(iniPath, kSection, "IconIndex", "0", index, sizeof index);
        ctx.icons.entryIndex = ParseIconIndex(index);
        hasEntry = ctx.icons.entryPath[0] != '\0';
    } else {
        ReadIniText(iniPath, "Channel", "Icon", "", value, sizeof value);
        if (*value) {
            if (!StartsWithNoCase(value, "file://"))
                return false;
            ctx.object.channelFolder = 1;
            CopyText(ctx.icons.entryPath, sizeof ctx.icons.entryPath, value + 7);
            ctx.icons.entryIndex = 0;
        }
    }
    // A Channel icon does not set this flag: it fills entryPath but leaves hasEntry false, and
    // channelFolder marks it instead.
    if (hasEntry)
        ctx.object.iniHasIcon = 1;

    // An icon already in place or one that belongs to the class is not replaced. Testing entryPath
    // rather than hasEntry lets the Channel icon through as well. Slot 0 is known to be empty
    // here, so the plain assignment drops no handle.
    if (!ctx.icons.customIcon[0] && !ctx.object.iconIsClassLevel && ctx.icons.entryPath[0]) {
        HICON icon = LoadIconAt(ctx, ctx.icons.entryPath, ctx.icons.entryIndex);
        ctx.icons.customIcon[0] = icon ? icon : ItemShellIcon(ctx, 0);
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.entryPath);
        ctx.icons.currentIndex[0] = ctx.icons.entryIndex;
    }

    ReadIniText(iniPath, kSection, "OriginalIcon", "#", value, sizeof value);
    // "#" stands for a missing entry, so an empty OriginalIcon still sets iniHasOriginal and keeps
    // the current icon from being taken as the original.
    if (std::strcmp(value, "#") != 0) {
        ctx.object.iniHasOriginal = 1;
        const char* text = value;
        if (ctx.object.channelFolder && StartsWithNoCase(text, "file://"))
            text += 7;
        SplitLocation(text, ctx.icons.originalPath, sizeof ctx.icons.originalPath,
                      &ctx.icons.originalIndex);
        // The original stays as written ("MyIcon.ico" relative to the folder), so that
        // restoring it writes that text again; only its icon is loaded from the folder.
        char originalFile[kPathCap];
        // A channel's original is used as it stands once its prefix is gone; other originals are
        // resolved against the ini file.
        if (ctx.icons.originalPath[0] && !ctx.object.channelFolder)
            ResolveIniEntry(ctx.icons.originalPath, iniPath, originalFile, sizeof originalFile);
        else
            CopyText(originalFile, sizeof originalFile, ctx.icons.originalPath);
        if (originalFile[0])
            SetIcon(ctx.icons.defaultIcon[1],
                    LoadIconAt(ctx, originalFile, ctx.icons.originalIndex));
    } else if (!ctx.object.hasFolderClass && !ctx.icons.originalPath[0]) {
        // Must follow the block that sets the current icon. A folder with a class of its own is
        // left without an original from here.
        CurrentBecomesOriginal(ctx, 0);
    }

    char tip[kPathCap + 16];
    char original[kOriginalInfoTipCap];
    // "^" plays the part "#" has for icons: ReadTips can then tell a tip that is missing from one
    // that is present but empty.
    ReadIniText(iniPath, kSection, "InfoTip", "^", tip, sizeof tip);
    ReadIniText(iniPath, kSection, "OriginalInfoTip", "^", original, sizeof original);
    const bool hasTip = std::strcmp(tip, "^") != 0;
    const bool hasOriginal = std::strcmp(original, "^") != 0;
    ReadTips(ctx, hasTip, tip, hasOriginal, original);
    return true;
}

} // namespace pdl
