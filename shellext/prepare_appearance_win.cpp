// PrepareAppearance: everything the Appearance dialog shows, read before it opens.
#include "shellext/readers.h"
#include "shellext/readers_win.h"

#include "common/base/module_folder_win.h"
#include "common/base/resource_module.h"
#include "common/base/sample_step_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings.h"
#include "desktop/messages.h"
#include "common/record/platform.h"
#include "shellext/readers_rules.h"
#include "common/record/special_items.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

namespace pdl {

namespace {

constexpr int kShortcutOverlayNumber = 29;
constexpr int kVistaFolderNumber = 3;
constexpr int kOutlookNumber = 7;
constexpr int kOldShellDefaultNumber = 15;
constexpr UINT kDriveNotCustomizableDialog = 67;

// The default module and number of a special item, from its table row.
struct DefaultLocation {
    char module[kPathCap];
    int number;
};

bool ClassCommand(const char* classText, const char* verbKey, char* exe, size_t cap) {
    char path[160];
    char command[kPathCap * 2];
    exe[0] = '\0';
    return FormatText(path, sizeof path, "CLSID\\%s\\%s", classText, verbKey) &&
           QueryClassesString(path, nullptr, command, sizeof command) &&
           CommandExecutable(command, exe, cap, ScanLeadBytes());
}

bool SpecialDefault(AppearanceContext& ctx, DefaultLocation* out) {
    const PlatformInfo& platform = Platform();
    const SpecialItemTable& table = SpecialItems();
    out->module[0] = '\0';
    out->number = 0;
    if (ctx.specialRow < 0 || ctx.specialRow >= kSpecialItemCount)
        return false;
    const SpecialItemRow& row = table.rows[ctx.specialRow];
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
    const char* module = alt->module ? alt->module : "";
    if (!*module) {
        ClassCommand(ctx.classIdText,
                     platform.shell471 ? "Shell\\OpenHomePage\\Command" : "Shell\\Open\\Command",
                     out->module, sizeof out->module);
    } else if (!std::strcmp(module, "?")) {
        ClassCommand(ctx.classIdText, "Shell\\Open\\Command", out->module, sizeof out->module);
        if (!ctx.originalPath[0] && out->module[0]) {
            CopyText(ctx.originalPath, sizeof ctx.originalPath, out->module);
            ctx.originalIndex = 0;
        }
        const char* slash = FindLastChar(out->module, '\\', ScanLeadBytes());
        if (EqualsNoCase(slash ? slash + 1 : out->module, "outlook.exe") &&
            ctx.currentIndex[0] == kOutlookNumber)
            out->number = kOutlookNumber;
    } else if (!std::strcmp(module, "*")) {
        char path[160];
        FormatText(path, sizeof path, "CLSID\\%s\\InProcServer32", ctx.classIdText);
        QueryClassesString(path, nullptr, out->module, sizeof out->module);
        if (!ctx.originalPath[0] && out->module[0]) {
            CopyText(ctx.originalPath, sizeof ctx.originalPath, out->module);
            ctx.originalIndex = 0;
        }
    } else {
        CopyText(out->module, sizeof out->module, module);
    }
    return out->module[0] != '\0';
}

bool CurrentIsDefault(const char* current, int index, const DefaultLocation& def) {
    char expanded[kPathCap];
    if (!ExpandText(current, expanded, sizeof expanded))
        return false;
    return IsDefaultIcon(expanded, index, def.module, def.number, ScanLeadBytes());
}

void ReadSpecialItem(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    if (!ctx.hasClass || !ctx.classIdText[0]) {
        SetIcon(ctx.customIcon[0], ReadShellIconsEntry(ctx, where));
        return;
    }
    char defaultIcon[kPathCap + 16];
    if (!ReadClassIcons(ctx, defaultIcon, sizeof defaultIcon)) {
        *result = E_NOTIMPL;
        return;
    }
    SplitLocation(defaultIcon, ctx.storedPath, sizeof ctx.storedPath, &ctx.storedIndex);
    SetIcon(ctx.customIcon[0], LoadIconAt(ctx, ctx.storedPath, ctx.storedIndex));
    CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.storedPath);
    ctx.currentIndex[0] = ctx.storedIndex;

    DefaultLocation def;
    const bool hasDefault = SpecialDefault(ctx, &def);
    if (!hasDefault)
        return;
    int index = ctx.currentIndex[0];
    const SpecialItemTable& table = SpecialItems();
    if (ctx.isRecycleBin && index == table.binFullNumber)
        index = table.binEmptyNumber;
    if (where) {
        CopyText(where->defaultPath[0], sizeof where->defaultPath[0], def.module);
        where->defaultIndex[0] = def.number;
    }
    if (CurrentIsDefault(ctx.currentPath[0], index, def)) {
        SetIcon(ctx.defaultIcon[0], ctx.customIcon[0]);
        ctx.customIcon[0] = nullptr;
    } else {
        SetIcon(ctx.defaultIcon[0], LoadIconAt(ctx, def.module, def.number));
    }

    if (!ctx.isRecycleBin)
        return;
    DefaultLocation full = def;
    full.number = table.binFullNumber;
    if (where) {
        CopyText(where->defaultPath[1], sizeof where->defaultPath[1], full.module);
        where->defaultIndex[1] = full.number;
    }
    if (ctx.currentPath[1][0] && CurrentIsDefault(ctx.currentPath[1], ctx.currentIndex[1], full)) {
        CurrentBecomesOriginal(ctx, 1);
    } else {
        SetIcon(ctx.defaultIcon[1], LoadIconAt(ctx, full.module, full.number));
    }
}

void ReadFolder(AppearanceContext& ctx, HRESULT* result) {
    const PlatformInfo& platform = Platform();
    char defaultIcon[kPathCap + 16];
    if (ctx.hasClass && ctx.classIdText[0] &&
        ReadClassIcons(ctx, defaultIcon, sizeof defaultIcon)) {
        ctx.iconIsClassLevel = 1;
        SplitLocation(defaultIcon, ctx.storedPath, sizeof ctx.storedPath, &ctx.storedIndex);
        HICON icon = LoadIconAt(ctx, ctx.storedPath, ctx.storedIndex);
        SetIcon(ctx.customIcon[0], icon ? icon : ItemShellIcon(ctx, 0));
        CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.storedPath);
        ctx.currentIndex[0] = ctx.storedIndex;
        if (ctx.originalPath[0]) {
            ctx.originalRecorded = 1;
            SetIcon(ctx.defaultIcon[1], LoadIconAt(ctx, ctx.originalPath, ctx.originalIndex));
        } else {
            CurrentBecomesOriginal(ctx, 0);
        }
    }
    char ini[kPathCap];
    if (FormatText(ini, sizeof ini, "%s\\desktop.ini", ctx.objectPath)) {
        const IniFile state = ProbeIniFile(ini);
        if (state == IniFile::Oversized ||
            (state == IniFile::Readable && !ReadFolderIni(ctx, ini))) {
            *result = E_NOTIMPL;
            return;
        }
    }
    if (!ctx.convertedPictureExists &&
        ReadLastSelection(ctx, settings::kLastSelectionFolderKey, nullptr))
        ctx.previousIndex = -1;
    SetIcon(ctx.customIcon[1], platform.isVista
                                   ? LoadIconAt(ctx, platform.imageresPath, kVistaFolderNumber)
                                   : DirectoryIcon(true));
}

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

void ReadDrive(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    if (Platform().shell5EarlyBuild) {
        // That shell ignores drive icons; the dialog tells the user why.
        ::MessageBeep(MB_ICONHAND);
        ::DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(kDriveNotCustomizableDialog),
                          ctx.owner, DriveNoticeProc, 0);
        *result = E_NOTIMPL;
        return;
    }
    if (ctx.descriptionId == DescriptionId::CdRomDrive) {
        char ini[kPathCap];
        FormatText(ini, sizeof ini, "%c:\\autorun.inf", ctx.objectPath[0]);
        if (ctx.objectPath[0] && ProbeIniFile(ini) == IniFile::Readable)
            ReadAutorunIcon(ctx, ini);
    }
    if (!ctx.customIcon[0]) {
        char location[kPathCap + 16];
        if (ReadDriveIcons(ctx, location, sizeof location) &&
            SplitLocation(location, ctx.storedPath, sizeof ctx.storedPath, &ctx.storedIndex)) {
            ctx.driveHasCustomIcon = 1;
            SetIcon(ctx.customIcon[0], LoadIconAt(ctx, ctx.storedPath, ctx.storedIndex));
            CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.storedPath);
            ctx.currentIndex[0] = ctx.storedIndex;
        }
    }
    SetIcon(ctx.defaultIcon[0], ReadShellIconsEntry(ctx, where));
}

void ReadFileType(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    const PlatformInfo& platform = Platform();
    if (ReadLastSelection(ctx, settings::kLastSelectionFileKey, ctx.extension))
        ctx.previousIndex = -1;
    if (ctx.typeFlags & kTypeExplorerCommand) {
        if (!ReadCommandFileIcon(ctx))
            *result = E_NOTIMPL;
        return;
    }
    char defaultIcon[kPathCap + 16];
    const bool hasDefaultIcon = ReadFileClassIcon(ctx, defaultIcon, sizeof defaultIcon);
    HICON own = nullptr;
    if (platform.isVista) {
        own = LoadIconAt(ctx, ctx.parsingPath, 0);
        if (!own && ctx.systemImageIndex > 0)
            own = ExtraLargeSystemIcon(ctx.systemImageIndex);
    }
    if (!own)
        own = ItemShellIcon(ctx, 0);
    SetIcon(ctx.customIcon[0], own);
    SetIcon(ctx.defaultIcon[1], LoadIconAt(ctx, ctx.objectPath, 0));
    if (where) {
        CopyText(where->defaultPath[1], sizeof where->defaultPath[1], ctx.objectPath);
        where->defaultIndex[1] = 0;
    }

    const bool screenSaver = (ctx.typeFlags & kTypeScreenSaver) != 0;
    if (!hasDefaultIcon && !screenSaver)
        return;
    const bool handler = ReadHandlerRecord(ctx);
    if ((std::strstr(defaultIcon, "%1") && !handler) || screenSaver) {
        ctx.loadsFromFile = 1;
        SetIcon(ctx.defaultIcon[1], ctx.customIcon[0]);
        ctx.customIcon[0] = nullptr;
    } else if (handler && ctx.storedPath[0]) {
        SetIcon(ctx.customIcon[0], LoadIconAt(ctx, ctx.storedPath, 0));
        CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.storedPath);
        ctx.currentIndex[0] = 0;
    } else {
        SplitLocation(defaultIcon, ctx.storedPath, sizeof ctx.storedPath, &ctx.storedIndex);
        CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.storedPath);
        ctx.currentIndex[0] = ctx.storedIndex;
    }
}

void ReadShortcut(AppearanceContext& ctx, ReaderLocations* where, HRESULT* result) {
    char custom[kPathCap + 16];
    if (!ReadShortcutIcon(ctx, custom, sizeof custom, where)) {
        *result = E_NOTIMPL;
        return;
    }
    if (*custom) {
        SplitLocation(custom, ctx.storedPath, sizeof ctx.storedPath, &ctx.storedIndex);
        HICON icon = LoadIconAt(ctx, ctx.storedPath, ctx.storedIndex);
        SetIcon(ctx.customIcon[0], icon ? icon : ItemShellIcon(ctx, 0));
        CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.storedPath);
        ctx.currentIndex[0] = ctx.storedIndex;
    }
    if (ctx.descriptionId == DescriptionId::File) {
        char overlay[kPathCap + 16];
        char path[kPathCap];
        int32_t index = kShortcutOverlayNumber;
        if (QueryRegString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, "29", overlay,
                           sizeof overlay) &&
            *overlay && SplitLocation(overlay, path, sizeof path, &index))
            SetIcon(ctx.customIcon[1], LoadIconAt(ctx, path, index));
        else
            SetIcon(ctx.customIcon[1],
                    LoadIconAt(ctx, Platform().shell32Path, kShortcutOverlayNumber));
    }
    const char* name = settings::kShortcutClassLnk;
    if (ctx.kind == ObjectKind::FolderShortcut)
        name = settings::kShortcutClassFolder;
    else if (ctx.typeFlags & kTypeInternetShortcut)
        name = settings::kShortcutClassInternet;
    if (ReadLastSelection(ctx, settings::kLastSelectionShortcutKey, name))
        ctx.previousIndex = -1;
}

HFONT CreateTextFont() {
    if (!ScanLeadBytes())
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    char face[LF_FACESIZE];
    LOGFONTA font = {};
    if (QueryRegString(HKEY_LOCAL_MACHINE, settings::kFontAssoc.path, settings::kFontPackageValue,
                       face, sizeof face) &&
        *face && ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font)) {
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfPitchAndFamily = VARIABLE_PITCH;
        CopyText(font.lfFaceName, sizeof font.lfFaceName, face);
    } else if (!::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) {
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    return ::CreateFontIndirectA(&font);
}

int SystemImageListIconSize(HIMAGELIST list) {
    using GetIconSizeFn = BOOL(WINAPI*)(HIMAGELIST, int*, int*);
    HMODULE controls = ::GetModuleHandleA("comctl32.dll");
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

HRESULT PrepareAppearance(AppearanceContext& ctx, HWND owner, ReaderLocations* where) {
    if (where)
        *where = ReaderLocations{};
    ctx.owner = owner;
    // First use: the sample package is delivered beside this module.
    char moduleFolder[kPathCap];
    if (ModuleFolderAt(reinterpret_cast<const void*>(&PrepareAppearance), moduleFolder,
                       sizeof moduleFolder))
        RunSampleStep(moduleFolder);
    if (!ctx.itemIdList)
        return E_NOTIMPL;
    if (!ctx.objectPath[0])
        CopyText(ctx.objectPath, sizeof ctx.objectPath, ctx.parsingPath);
    const PlatformInfo& platform = Platform();

    SHFILEINFOA info = {};
    if (ctx.kind == ObjectKind::Folder &&
        ::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.itemIdList), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_TYPENAME) &&
        info.szTypeName[0])
        CopyText(ctx.typeName, sizeof ctx.typeName, info.szTypeName);
    info = SHFILEINFOA{};
    auto systemList = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.itemIdList), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_SYSICONINDEX));
    ctx.systemImageIndex = systemList ? info.iIcon : -1;
    ctx.displayIconSize = platform.isVista ? 48 : SystemImageListIconSize(systemList);

    if (ctx.kind == ObjectKind::Folder) {
        HICON icon = nullptr;
        if (platform.isVista) {
            info = SHFILEINFOA{};
            if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(ctx.itemIdList), 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_ICONLOCATION) &&
                info.szDisplayName[0] == '0')
                icon = ExtraLargeSystemIcon(ctx.systemImageIndex);
            else
                icon = LoadIconAt(ctx, platform.imageresPath, kVistaFolderNumber);
        }
        SetIcon(ctx.defaultIcon[0], icon ? icon : DirectoryIcon(false));
    } else if (ctx.kind == ObjectKind::ObjectClass) {
        int number = 0;
        if (ShellIconsNumber(ctx, &number)) {
            SetIcon(ctx.defaultIcon[0], LoadIconAt(ctx, StockLibraryPath(platform), number));
            if (where) {
                CopyText(where->defaultPath[0], sizeof where->defaultPath[0],
                         StockLibraryPath(platform));
                where->defaultIndex[0] = number;
            }
        }
    }

    HRESULT result = S_OK;
    switch (ctx.kind) {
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

    if (ctx.textFont)
        ::DeleteObject(ctx.textFont);
    ctx.textFont = CreateTextFont();

    if (ctx.animationCapable) {
        ctx.animated[0] = ctx.customIcon[0] && FileStartsWithRiff(ctx.currentPath[0]);
        ctx.animated[1] = ctx.customIcon[1] && FileStartsWithRiff(ctx.currentPath[1]);
    }
    ctx.desktopFocusItem = messages::GetDesktopFocusItem();
    return S_OK;
}

} // namespace pdl
