// PrepareAppearance: everything the Appearance dialog shows, read before it opens.
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/module_folder_win.h"
#include "common/base/resource_module_win.h"
#include "common/base/sample_step_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "desktop/messages_win.h"
#include "common/record/platform.h"
#include "shellext/readers_rules.h"
#include "common/record/special_items.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

namespace pdl {

namespace {

// Serves twice: as the icon's number in shell32 and, spelled "29", as the name of the registry
// value that overrides it.
constexpr int kShortcutOverlayNumber = 29;
constexpr int kVistaFolderNumber = 3;
constexpr int kOutlookNumber = 7;
constexpr int kOldShellDefaultNumber = 15;
constexpr UINT kDriveNotCustomizableDialog = 67;

// The default module and number of a special item, from its table row.
struct DefaultLocation {
    char module[kPathCap];
    // Has a meaning only while module is not empty.
    int number;
};

// Reads the command line registered under the class and cuts it down to its program. The output is
// emptied first because SpecialDefault ignores the return value and tests the text instead.
bool ClassCommand(const char* classText, const char* verbKey, char* exe, size_t cap) {
    char path[160];
    char command[kPathCap * 2];
    exe[0] = '\0';
    return FormatText(path, sizeof path, "CLSID\\%s\\%s", classText, verbKey) &&
           QueryClassesString(path, nullptr, command, sizeof command) &&
           CommandExecutable(command, exe, cap, LeadBytes());
}

// Picks the default by platform: a stock number in the row (anything but -1) wins, otherwise the
// row points into a table of alternate modules. False means that no default is known. It needs
// ctx.icons.currentIndex[0] filled in beforehand, and it may fill in a missing original path.
bool SpecialDefault(AppearanceContext& ctx, DefaultLocation* out) {
    const PlatformInfo& platform = Platform();
    const SpecialItemTable& table = SpecialItems();
    out->module[0] = '\0';
    out->number = 0;
    if (ctx.object.specialRow < 0 || ctx.object.specialRow >= kSpecialItemCount)
        return false;
    const SpecialItemRow& row = table.rows[ctx.object.specialRow];
    const AltModule* alt = nullptr;
    if (platform.isVista) {
        if (row.vistaStockId != -1) {
            CopyText(out->module, sizeof out->module, platform.imageresPath);
            out->number = row.vistaStockId;
            return true;
        }
        if (row.vistaAltRow >= 0 && row.vistaAltRow < kVistaAltCount)
            alt = &kVistaAltModules[row.vistaAltRow];
    } else {
        if (row.classicShellIconsIndex != -1) {
            CopyText(out->module, sizeof out->module, platform.shell32Path);
            out->number = row.classicShellIconsIndex;
            return true;
        }
        if (row.classicAltRow == 0 && !platform.shell471) {
            CopyText(out->module, sizeof out->module, platform.shell32Path);
            out->number = kOldShellDefaultNumber;
            return true;
        }
        if (row.classicAltRow >= 0 && row.classicAltRow < kClassicAltCount)
            alt = &kClassicAltModules[row.classicAltRow];
    }
    if (!alt)
        return false;
    out->number = alt->number;
    // The table's module is either a path or a marker for where to look: empty for the class's
    // open command, "?" for the same with extra rules, "*" for the class's in-process server.
    const char* module = alt->module ? alt->module : "";
    if (!*module) {
        ClassCommand(ctx.object.classIdText,
                     platform.shell471 ? "Shell\\OpenHomePage\\Command" : "Shell\\Open\\Command",
                     out->module, sizeof out->module);
    } else if (!std::strcmp(module, "?")) {
        ClassCommand(ctx.object.classIdText, "Shell\\Open\\Command", out->module, sizeof out->module);
        // An original that the registry already gave is kept; only a missing one is taken from the
        // program found here, with index 0.
        if (!ctx.icons.originalPath[0] && out->module[0]) {
            CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, out->module);
            ctx.icons.originalIndex = 0;
        }
        const char* slash = FindLastChar(out->module, '\\', LeadBytes());
        // For this program two numbers count as the default. If the item now shows number 7, the
        // default becomes 7 as well, so that CurrentIsDefault finds a match; with another current
        // number the table's number stays.
        if (EqualsNoCase(slash ? slash + 1 : out->module, "outlook.exe") &&
            ctx.icons.currentIndex[0] == kOutlookNumber)
            out->number = kOutlookNumber;
    } else if (!std::strcmp(module, "*")) {
        char path[160];
        FormatText(path, sizeof path, "CLSID\\%s\\InProcServer32", ctx.object.classIdText);
        QueryClassesString(path, nullptr, out->module, sizeof out->module);
        if (!ctx.icons.originalPath[0] && out->module[0]) {
            CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, out->module);
            ctx.icons.originalIndex = 0;
        }
    } else {
        CopyText(out->module, sizeof out->module, module);
    }
    return out->module[0] != '\0';
}

// The current path may hold environment variables, so it is expanded before the comparison. A path
// that cannot be expanded counts as not the default.
bool CurrentIsDefault(const char* current, int index, const DefaultLocation& def) {
    char expanded[kPathCap];
    if (!ExpandText(current, expanded, sizeof expanded))
        return false;
    return IsDefaultIcon(expanded, index, def.module, def.number, LeadBytes());
}

// Fills slot 0 with the item's icon and, for the Recycle Bin, slot 1 with the full one. When the
// current icon turns out to be the default, it is moved to the default slot and the custom slot is
// left empty.
void ReadSpecialItem(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    // Without a class ID there is no class key to read, so the shell's icon entry is the only
    // source and the object is still accepted.
    if (!ctx.object.hasClass || !ctx.object.classIdText[0]) {
        SetIcon(ctx.icons.customIcon[0], ReadShellIconsEntry(ctx, where));
        return;
    }
    char defaultIcon[kPathCap + 16];
    if (!ReadClassIcons(ctx, defaultIcon, sizeof defaultIcon)) {
        *result = E_NOTIMPL;
        return;
    }
    SplitLocation(defaultIcon, ctx.icons.storedPath, sizeof ctx.icons.storedPath, &ctx.icons.storedIndex);
    SetIcon(ctx.icons.customIcon[0], LoadIconAt(ctx, ctx.icons.storedPath, ctx.icons.storedIndex));
    // The current path and index must be set before SpecialDefault and CurrentIsDefault run, as
    // both depend on them.
    CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.storedPath);
    ctx.icons.currentIndex[0] = ctx.icons.storedIndex;

    DefaultLocation def;
    const bool hasDefault = SpecialDefault(ctx, &def);
    // A class that names no icon is drawn with the shell's built-in one, which is
    // then both what the item shows now and its system default.
    HICON builtIn = ctx.icons.currentPath[0][0] ? nullptr : ItemDisplayIcon(ctx);
    if (!hasDefault) {
        SetIcon(ctx.icons.defaultIcon[0], builtIn);
        return;
    }
    int index = ctx.icons.currentIndex[0];
    const SpecialItemTable& table = SpecialItems();
    // A full bin showing its standard icon must still match the default, which is the empty one.
    // Only this local copy is changed; the current index in the record keeps the full number.
    if (ctx.object.isRecycleBin && index == table.binFullNumber)
        index = table.binEmptyNumber;
    if (where) {
        CopyText(where->defaultPath[0], sizeof where->defaultPath[0], def.module);
        where->defaultIndex[0] = def.number;
    }
    if (builtIn) {
        SetIcon(ctx.icons.defaultIcon[0], builtIn);
    } else if (CurrentIsDefault(ctx.icons.currentPath[0], index, def)) {
        // The handle changes slots instead of being copied: the custom slot is cleared by plain
        // assignment, so that the icon now in the default slot has a single holder.
        SetIcon(ctx.icons.defaultIcon[0], ctx.icons.customIcon[0]);
        ctx.icons.customIcon[0] = nullptr;
    } else {
        SetIcon(ctx.icons.defaultIcon[0], LoadIconAt(ctx, def.module, def.number));
    }

    if (!ctx.object.isRecycleBin)
        return;
    // The full bin's default lies in the same module as the empty one and differs only in its
    // number.
    DefaultLocation full = def;
    full.number = table.binFullNumber;
    if (where) {
        CopyText(where->defaultPath[1], sizeof where->defaultPath[1], full.module);
        where->defaultIndex[1] = full.number;
    }
    // ReadClassIcons fills the path of slot 1 only when the class names a full icon; with an empty
    // path the default is loaded without a comparison.
    if (ctx.icons.currentPath[1][0] && CurrentIsDefault(ctx.icons.currentPath[1], ctx.icons.currentIndex[1], full)) {
        CurrentBecomesOriginal(ctx, 1);
    } else {
        SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, full.module, full.number));
    }
}

// Takes the icon of the folder's class first, if it has one, and then the folder's desktop.ini.
// Unlike in ReadSpecialItem, a class that cannot be read does not refuse the object, because a
// plain folder has none.
void ReadFolder(AppearanceContext& ctx, HRESULT* result) {
    const PlatformInfo& platform = Platform();
    char defaultIcon[kPathCap + 16];
    if (ctx.object.hasClass && ctx.object.classIdText[0] &&
        ReadClassIcons(ctx, defaultIcon, sizeof defaultIcon)) {
        ctx.object.iconIsClassLevel = 1;
        SplitLocation(defaultIcon, ctx.icons.storedPath, sizeof ctx.icons.storedPath, &ctx.icons.storedIndex);
        HICON icon = LoadIconAt(ctx, ctx.icons.storedPath, ctx.icons.storedIndex);
        // A location whose icon cannot be loaded still gets a picture from the shell, while the
        // path and index are recorded as they were stored.
        SetIcon(ctx.icons.customIcon[0], icon ? icon : ItemShellIcon(ctx, 0));
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.storedPath);
        ctx.icons.currentIndex[0] = ctx.icons.storedIndex;
        // ReadClassIcons has filled the original path if the class recorded one; without it, what
        // the class shows now has to stand for the original.
        if (ctx.icons.originalPath[0]) {
            ctx.object.originalRecorded = 1;
            SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, ctx.icons.originalPath, ctx.icons.originalIndex));
        } else {
            CurrentBecomesOriginal(ctx, 0);
        }
    }
    char ini[kPathCap];
    if (FormatText(ini, sizeof ini, "%s\\desktop.ini", ctx.object.objectPath)) {
        // An oversized ini refuses the folder, and so does a readable one that ReadFolderIni
        // rejects. In the other states the folder goes on without an ini.
        const IniFile state = ProbeIniFile(ini);
        if (state == IniFile::Oversized ||
            (state == IniFile::Readable && !ReadFolderIni(ctx, ini))) {
            *result = E_NOTIMPL;
            return;
        }
    }
    // The last selection is not even looked up when a converted picture exists. When it is found,
    // its index is dropped by setting it to -1.
    if (!ctx.icons.convertedPictureExists &&
        ReadLastSelection(ctx, settings::kLastSelectionFolderKey, nullptr))
        ctx.icons.previousIndex = -1;
    SetIcon(ctx.icons.customIcon[1], platform.isVista
                                   ? LoadIconAt(ctx, platform.imageresPath, kVistaFolderNumber)
                                   : DirectoryIcon(true));
}

// A command from whichever control closes the notice, so its buttons need no telling apart. TRUE
// for WM_INITDIALOG lets the system set the initial focus.
INT_PTR CALLBACK DriveNoticeProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        ::MessageBeep(MB_ICONHAND);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Looks for a custom icon in order of precedence, autorun.inf on a CD-ROM and then the registry,
// and takes the default from the shell's icon entry. A drive without a custom icon is not refused.
void ReadDrive(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    if (Platform().shell5EarlyBuild) {
        // That shell ignores drive icons; the dialog tells the user why.
        ::MessageBeep(MB_ICONHAND);
        ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(kDriveNotCustomizableDialog),
                          ctx.dialog.owner, DriveNoticeProc, 0);
        *result = E_NOTIMPL;
        return;
    }
    if (ctx.object.descriptionId == DescriptionId::CdRomDrive) {
        char ini[kPathCap];
        // Only the drive letter is used: "D:\" gives "D:\autorun.inf". An empty object path has no
        // letter, hence the test before the file is probed.
        FormatText(ini, sizeof ini, "%c:\\autorun.inf", ctx.object.objectPath[0]);
        if (ctx.object.objectPath[0] && ProbeIniFile(ini) == IniFile::Readable)
            ReadAutorunIcon(ctx, ini);
    }
    // An icon from autorun.inf wins, and the registry is then not read at all.
    if (!ctx.icons.customIcon[0]) {
        char location[kPathCap + 16];
        if (ReadDriveIcons(ctx, location, sizeof location) &&
            SplitLocation(location, ctx.icons.storedPath, sizeof ctx.icons.storedPath, &ctx.icons.storedIndex)) {
            // The flag follows the stored location, not the loaded icon, so it is set even if the
            // icon's file cannot be read.
            ctx.object.driveHasCustomIcon = 1;
            SetIcon(ctx.icons.customIcon[0], LoadIconAt(ctx, ctx.icons.storedPath, ctx.icons.storedIndex));
            CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.storedPath);
            ctx.icons.currentIndex[0] = ctx.icons.storedIndex;
        }
    }
    SetIcon(ctx.icons.defaultIcon[0], ReadShellIconsEntry(ctx, where));
}

// Loads the file's own icon first and then lets the class decide what it counts as: the default
// when files supply their own icons, otherwise the current icon at the location of the class or
// its handler.
void ReadFileType(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    const PlatformInfo& platform = Platform();
    if (ReadLastSelection(ctx, settings::kLastSelectionFileKey, ctx.object.extension))
        ctx.icons.previousIndex = -1;
    // Explorer command files have a reader of their own, and none of the class lookups below apply
    // to them.
    if (ctx.object.typeFlags & kTypeExplorerCommand) {
        if (!ReadCommandFileIcon(ctx))
            *result = E_NOTIMPL;
        return;
    }
    char defaultIcon[kPathCap + 16];
    const bool hasDefaultIcon = ReadFileClassIcon(ctx, defaultIcon, sizeof defaultIcon);
    HICON own = nullptr;
    if (platform.isVista) {
        // Tries the first icon in the file itself, then the system image list. PrepareAppearance
        // sets the image index to -1 on failure, so the test for > 0 keeps that out, and 0 too.
        own = LoadIconAt(ctx, ctx.object.parsingPath, 0);
        if (!own && ctx.object.systemImageIndex > 0)
            own = ExtraLargeSystemIcon(ctx.object.systemImageIndex);
    }
    if (!own)
        own = ItemShellIcon(ctx, 0);
    SetIcon(ctx.icons.customIcon[0], own);
    SetIcon(ctx.icons.defaultIcon[1], LoadIconAt(ctx, ctx.object.objectPath, 0));
    if (where) {
        CopyText(where->defaultPath[1], sizeof where->defaultPath[1], ctx.object.objectPath);
        where->defaultIndex[1] = 0;
    }

    const bool screenSaver = (ctx.object.typeFlags & kTypeScreenSaver) != 0;
    // A type without a class icon keeps the icon loaded above. Screen savers go on, as they take
    // their icon from the file whatever the class says.
    if (!hasDefaultIcon && !screenSaver)
        return;
    const bool handler = ReadHandlerRecord(ctx);
    // "%1" in a DefaultIcon stands for the file itself, so the icon differs from file to file and
    // there is no class location to record. A handler record takes precedence over it, except for
    // screen savers.
    if ((std::strstr(defaultIcon, "%1") && !handler) || screenSaver) {
        ctx.object.loadsFromFile = 1;
        // The file's own icon becomes the default, and the custom slot is cleared so that the
        // handle is not held twice.
        SetIcon(ctx.icons.defaultIcon[1], ctx.icons.customIcon[0]);
        ctx.icons.customIcon[0] = nullptr;
    } else if (handler && ctx.icons.storedPath[0]) {
        SetIcon(ctx.icons.customIcon[0], LoadIconAt(ctx, ctx.icons.storedPath, 0));
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.storedPath);
        ctx.icons.currentIndex[0] = 0;
    } else {
        // Only the location is recorded here; the picture stays the one the shell gave for the
        // item.
        SplitLocation(defaultIcon, ctx.icons.storedPath, sizeof ctx.icons.storedPath, &ctx.icons.storedIndex);
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.storedPath);
        ctx.icons.currentIndex[0] = ctx.icons.storedIndex;
    }
}

// Reads the shortcut's own icon, the overlay arrow for shortcuts to files, and the last selection
// for this sort of shortcut.
void ReadShortcut(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    char custom[kPathCap + 16];
    if (!ReadShortcutIcon(ctx, custom, sizeof custom, where)) {
        *result = E_NOTIMPL;
        return;
    }
    // An empty location means the shortcut names no icon of its own; that is no refusal, and slot
    // 0 just stays unset here.
    if (*custom) {
        SplitLocation(custom, ctx.icons.storedPath, sizeof ctx.icons.storedPath, &ctx.icons.storedIndex);
        HICON icon = LoadIconAt(ctx, ctx.icons.storedPath, ctx.icons.storedIndex);
        SetIcon(ctx.icons.customIcon[0], icon ? icon : ItemShellIcon(ctx, 0));
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.storedPath);
        ctx.icons.currentIndex[0] = ctx.icons.storedIndex;
    }
    if (ctx.object.descriptionId == DescriptionId::File) {
        char overlay[kPathCap + 16];
        char path[kPathCap];
        int32_t index = kShortcutOverlayNumber;
        // A user can replace the arrow through the shell's icon list. If the value is missing,
        // empty or cannot be split, the arrow comes from shell32.
        if ((ReadRegString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, "29", overlay,
                           sizeof overlay) == ERROR_SUCCESS) &&
            *overlay && SplitLocation(overlay, path, sizeof path, &index))
            SetIcon(ctx.icons.customIcon[1], LoadIconAt(ctx, path, index));
        else
            SetIcon(ctx.icons.customIcon[1],
                    LoadIconAt(ctx, Platform().shell32Path, kShortcutOverlayNumber));
    }
    // Last selections are kept apart by sort of shortcut. The object kind is tested before the
    // Internet flag, so a folder shortcut stays one whatever its flags say.
    const char* name = settings::kShortcutClassLnk;
    if (ctx.object.kind == ObjectKind::FolderShortcut)
        name = settings::kShortcutClassFolder;
    else if (ctx.object.typeFlags & kTypeInternetShortcut)
        name = settings::kShortcutClassInternet;
    if (ReadLastSelection(ctx, settings::kLastSelectionShortcutKey, name))
        ctx.icons.previousIndex = -1;
}

// Without lead bytes the stock GUI font will do. Otherwise the font takes its size and weight from
// the stock font and its face from the registry; failing that, the icon title font is used, and in
// the end the stock font again.
HFONT CreateTextFont() {
    if (!LeadBytes())
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    char face[LF_FACESIZE];
    LOGFONTA font = {};
    if ((ReadRegString(HKEY_LOCAL_MACHINE, settings::kFontAssoc.path, settings::kFontPackageValue,
                       face, sizeof face) == ERROR_SUCCESS) &&
        *face && ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font)) {
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfPitchAndFamily = VARIABLE_PITCH;
        CopyText(font.lfFaceName, sizeof font.lfFaceName, face);
    } else if (!::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) {
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    return ::CreateFontIndirectA(&font);
}

// Asks the image list for its icon width through a function looked up at run time. A missing list,
// library or function, or a width of zero, gives the system's icon width instead.
int SystemImageListIconSize(HIMAGELIST list) {
    using GetIconSizeFn = BOOL(WINAPI*)(HIMAGELIST, int*, int*);
    HMODULE controls = ::GetModuleHandleA("comctl32.dll");
    // Holds the library only if it was loaded here, since GetModuleHandle adds no reference to
    // release. It is declared at function level so that the library is still held during the call
    // below.
    ScopedModule loaded;
    if (!controls) {
        loaded.Reset(::LoadLibraryA("comctl32.dll"));
        controls = loaded.Get();
    }
    auto getIconSize = controls ? reinterpret_cast<GetIconSizeFn>(reinterpret_cast<void*>(
                                      ::GetProcAddress(controls, "ImageList_GetIconSize")))
                                : nullptr;
    int cx = 0, cy = 0;
    if (list && getIconSize && getIconSize(list, &cx, &cy) && cx > 0)
        return cx;
    return ::GetSystemMetrics(SM_CXICON);
}

} // namespace

// Sets up what the readers rely on (paths, image index, icon size, first defaults), runs the one
// reader for the object's kind, and adds the font and animation flags only if that reader accepts.
// After a refusal the record keeps whatever was read up to then.
HRESULT PrepareAppearance(AppearanceContext& ctx, HWND owner, ReaderLocations* where) {
    // Cleared before the first return, so that a refused object leaves no old locations behind.
    if (where)
        *where = ReaderLocations{};
    ctx.dialog.owner = owner;
    // First use: the sample package is delivered with the programs.
    char moduleFolder[kPathCap];
    if (ProgramsFolderAt(reinterpret_cast<const void*>(&PrepareAppearance), moduleFolder,
                       sizeof moduleFolder))
        RunSampleStep(moduleFolder);
    if (!ctx.object.itemIdList)
        return E_NOTIMPL;
    // The readers build file names from objectPath, such as the folder's desktop.ini, so it must
    // be set before they run.
    if (!ctx.object.objectPath[0])
        CopyText(ctx.object.objectPath, sizeof ctx.object.objectPath, ctx.object.parsingPath);
    const PlatformInfo& platform = Platform();

    SHFILEINFOA info = {};
    // With SHGFI_PIDL the first argument is an item list and not a string, hence the cast.
    // ReadClassIcons may later replace this type name with the class's own.
    if (ctx.object.kind == ObjectKind::Folder &&
        ::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.object.itemIdList), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_TYPENAME) &&
        info.szTypeName[0])
        CopyText(ctx.object.typeName, sizeof ctx.object.typeName, info.szTypeName);
    info = SHFILEINFOA{};
    auto systemList = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.object.itemIdList), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_SYSICONINDEX));
    ctx.object.systemImageIndex = systemList ? info.iIcon : -1;
    ctx.dialog.displayIconSize = platform.isVista ? 48 : SystemImageListIconSize(systemList);

    // These defaults are set before the reader runs; for an object class, ReadSpecialItem may then
    // put a better one in the same slot.
    if (ctx.object.kind == ObjectKind::Folder) {
        HICON icon = nullptr;
        if (platform.isVista) {
            info = SHFILEINFOA{};
            // SHGFI_ICONLOCATION puts the name of the icon's file into szDisplayName. A name
            // beginning with '0' selects the system image list; otherwise the stock folder icon is
            // loaded.
            if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.object.itemIdList), 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_ICONLOCATION) &&
                info.szDisplayName[0] == '0')
                icon = ExtraLargeSystemIcon(ctx.object.systemImageIndex);
            else
                icon = LoadIconAt(ctx, platform.imageresPath, kVistaFolderNumber);
        }
        SetIcon(ctx.icons.defaultIcon[0], icon ? icon : DirectoryIcon(false));
    } else if (ctx.object.kind == ObjectKind::ObjectClass) {
        int number = 0;
        if (ShellIconsNumber(ctx, &number)) {
            SetIcon(ctx.icons.defaultIcon[0], LoadIconAt(ctx, StockLibraryPath(platform), number));
            if (where) {
                CopyText(where->defaultPath[0], sizeof where->defaultPath[0],
                         StockLibraryPath(platform));
                where->defaultIndex[0] = number;
            }
        }
    }

    // The readers write to the result only to refuse, so it has to start as S_OK.
    HRESULT result = S_OK;
    switch (ctx.object.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
        ReadSpecialItem(ctx, where, &result);
        break;
    case ObjectKind::Folder:
        ReadFolder(ctx, &result);
        break;
    case ObjectKind::Drive:
        ReadDrive(ctx, where, &result);
        break;
    case ObjectKind::FileType:
        ReadFileType(ctx, where, &result);
        break;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        ReadShortcut(ctx, where, &result);
        break;
    default:
        result = E_NOTIMPL;
        break;
    }
    if (result != S_OK)
        return result;

    // The font of an earlier call is released first. It may be a stock font, for which
    // DeleteObject does no harm.
    if (ctx.dialog.textFont)
        ::DeleteObject(ctx.dialog.textFont);
    ctx.dialog.textFont = CreateTextFont();

    if (ctx.object.animationCapable) {
        // Animated cursors are RIFF files, so the first bytes of the file decide, not its
        // extension. A slot without a custom icon is never animated, even if its path is set.
        ctx.icons.animated[0] = ctx.icons.customIcon[0] && FileStartsWithRiff(ctx.icons.currentPath[0]);
        ctx.icons.animated[1] = ctx.icons.customIcon[1] && FileStartsWithRiff(ctx.icons.currentPath[1]);
    }
    ctx.object.desktopFocusItem = messages::GetDesktopFocusItem();
    return S_OK;
}

} // namespace pdl
