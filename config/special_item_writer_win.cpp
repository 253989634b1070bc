// Special items (their class's DefaultIcon, Recycle Bin "Empty"/"Full") and object
// classes (the "Shell Icons" list).
#include <cstdlib>
#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings_win.h"
#include "config/shell_refresh_win.h"
#include "config/writer_rules.h"
#include "config/writer_support_win.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"

namespace pdl::config {

namespace {

using settings::RegLocation;

// Both Control Panel views also show the icon of this class on Vista.
constexpr char kVistaControlPanelClass[] = "{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}";

const SpecialItemRow* RowOf(const AppearanceContext& ctx) {
    if (ctx.object.specialRow < 0 || ctx.object.specialRow >= kSpecialItemCount)
        return nullptr;
    return &SpecialItems().rows[ctx.object.specialRow];
}

bool IsRow(const AppearanceContext& ctx, int row) {
    return ctx.object.specialRow == row;
}

LONG LocationPath(const RegLocation& where, const char* classText, char* out, size_t cap) {
    return FormatText(out, cap, where.path, classText) ? ERROR_SUCCESS : ERROR_BUFFER_OVERFLOW;
}

// Writes the DefaultIcon text into one DefaultIcon key: for the Recycle Bin the
// "Empty" or "Full" value (and the default value when it is the bin's state).
// Each value is kept in `undo` before it changes.
LONG WriteDefaultIconValues(HKEY root, const char* keyPath, const AppearanceContext& ctx,
                            const char* text, bool full, RegistryUndo& undo) {
    const bool bin = ctx.object.isRecycleBin != 0;
    const bool setDefault = !bin || full == (ctx.object.binIsFull != 0);
    const char* stateValue = full ? settings::kFullValue : settings::kEmptyValue;
    if ((setDefault && !undo.Keep(root, keyPath, nullptr)) ||
        (bin && !undo.Keep(root, keyPath, stateValue)))
        return ERROR_MORE_DATA;
    ScopedKey key;
    LONG rc = settings::CreateKey(root, keyPath, KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (setDefault) {
        rc = settings::SetString(key.Get(), nullptr, text);
        if (rc != ERROR_SUCCESS || !bin)
            return rc;
    }
    return settings::SetString(key.Get(), stateValue, text);
}

// The executable of the class's open command, for the oldest shells' defaults.
bool OpenCommandProgram(const char* classText, char* out, size_t cap) {
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, "CLSID\\%s\\Shell\\Open\\Command", classText))
        return false;
    char command[MAX_PATH * 2];
    if (settings::ReadString(HKEY_CLASSES_ROOT, path, nullptr, command, sizeof command) !=
        ERROR_SUCCESS)
        return false;
    return CommandProgram(command, out, cap);
}

// The system's default icon of a special item, from its table row.
void DefaultLocation(const AppearanceContext& ctx, char* path, size_t cap, int* number) {
    path[0] = '\0';
    *number = 0;
    const SpecialItemRow* row = RowOf(ctx);
    if (!row)
        return;
    const PlatformInfo& p = Platform();
    const AltModule* alt = nullptr;
    if (p.isVista) {
        if (row->vistaStockId != -1) {
            CopyText(path, cap, p.imageresPath);
            *number = row->vistaStockId;
            return;
        }
        if (row->vistaAltRow >= 0 && row->vistaAltRow < kVistaAltCount)
            alt = &kVistaAltModules[row->vistaAltRow];
    } else {
        if (row->classicShellIconsIndex != -1) {
            CopyText(path, cap, p.shell32Path);
            *number = row->classicShellIconsIndex;
            return;
        }
        if (row->classicAltRow >= 0 && row->classicAltRow < kClassicAltCount)
            alt = &kClassicAltModules[row->classicAltRow];
    }
    if (!alt)
        return;
    *number = alt->number;
    if (std::strcmp(alt->module, "?") == 0 || std::strcmp(alt->module, "*") == 0) {
        CopyText(path, cap, ctx.icons.originalPath);
    } else if (!alt->module[0]) {
        if (!p.shell471 && OpenCommandProgram(ctx.object.classIdText, path, cap))
            *number = -32528;
    } else {
        CopyText(path, cap, alt->module);
    }
}

// The full-bin icon that is stored now: kept in the original fields after an
// apply; right after reading, a custom full icon is still in current path 1.
bool StoredFullLocation(const AppearanceContext& ctx, const char** path, int* index) {
    if (ctx.icons.originalPath[0]) {
        *path = ctx.icons.originalPath;
        *index = ctx.icons.originalIndex;
        return true;
    }
    if (ctx.icons.currentPath[1][0]) {
        *path = ctx.icons.currentPath[1];
        *index = ctx.icons.currentIndex[1];
        return true;
    }
    return false;
}

// Tab 1 of the Recycle Bin. False when nothing could be stored.
bool ApplyFullBinIcon(AppearanceContext& ctx) {
    const PlatformInfo& p = Platform();
    char location[MAX_PATH] = "";
    int number = 0;
    const bool custom = ctx.icons.choice[1] == kChoiceCustom;
    if (custom) {
        if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[1], ctx.icons.customIndex[1], location,
                             sizeof location))
            return false;
    } else {
        CopyText(location, sizeof location, StockLibraryPath(p));
        number = SpecialItems().binFullNumber;
    }
    char indexText[16];
    FormatText(indexText, sizeof indexText, "%d", number);
    // LastSelection is written below from the chosen source: the record's current
    // path 0 may still name the empty icon's private copy here.
    if (WriteClassIcon(ctx, ctx.object.classIdText, location, indexText, false, true) != ERROR_SUCCESS) {
        if (custom)
            DiscardIconCopy(location);
        return false;
    }

    // The copy that the Full value named until now.
    const char* oldPath = nullptr;
    int oldIndex = 0;
    char old[kPathCap] = "";
    if (StoredFullLocation(ctx, &oldPath, &oldIndex))
        CopyText(old, sizeof old, oldPath);
    DropPrivateCopy(old, location);
    if (custom) {
        CopyText(ctx.icons.currentPath[1], sizeof ctx.icons.currentPath[1], ctx.icons.customPath[1]);
        ctx.icons.currentIndex[1] = ctx.icons.customIndex[1];
        RememberLastSelection(ctx, ctx.object.classIdText, nullptr, ctx.icons.currentPath[1],
                              ctx.icons.currentIndex[1]);
    } else {
        ForgetCustomIcon(ctx, 1);
    }
    CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, location);
    ctx.icons.originalIndex = number;
    ctx.icons.customPath[1][0] = '\0';
    ctx.icons.committed[1] = 0;
    return true;
}

// After the empty icon changed, Full is written again from what it stores
// (never an empty Full over a custom one), so that the default value follows
// the bin's state. Full already names that location and the write is all or
// nothing, so a failure leaves both values as they were: nothing to undo.
void RewriteStoredFull(AppearanceContext& ctx) {
    const char* fullPath = nullptr;
    int fullIndex = 0;
    if (!StoredFullLocation(ctx, &fullPath, &fullIndex))
        return;
    char path[kPathCap];
    CopyText(path, sizeof path, fullPath);
    char indexText[16];
    FormatText(indexText, sizeof indexText, "%d", fullIndex);
    if (WriteClassIcon(ctx, ctx.object.classIdText, path, indexText, false, true) != ERROR_SUCCESS)
        return;
}

} // namespace

LONG WriteClassInfoTip(AppearanceContext& ctx) {
    char path[MAX_PATH];
    LONG rc = LocationPath(settings::kClassClsid, ctx.object.classIdText, path, sizeof path);
    if (rc != ERROR_SUCCESS)
        return rc;
    ScopedKey key;
    rc = settings::OpenKey(HKEY_CLASSES_ROOT, path, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    char original[kPathCap + 16];
    FormatInfoTip(original, sizeof original, ctx.tip.originalTipModule, ctx.tip.originalTipId,
                  ctx.tip.originalInfoTip);
    if (ctx.tip.restoreOriginalTip) {
        rc = settings::SetString(key.Get(), settings::kInfoTipValue, original);
        if (rc != ERROR_SUCCESS)
            return rc;
        const LONG del = ::RegDeleteValueA(key.Get(), settings::kOriginalInfoTipValue);
        ctx.tip.restoreOriginalTip = 0;
        ctx.tip.originalTipSaved = 0;
        return del == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : del;
    }
    if (!ctx.tip.originalTipSaved) {
        rc = settings::SetString(key.Get(), settings::kOriginalInfoTipValue,
                                 ctx.tip.originalTipExists ? original : "");
        if (rc != ERROR_SUCCESS)
            return rc; // without the original kept, the tip is not replaced
        ctx.tip.originalTipSaved = 1;
    }
    return settings::SetString(key.Get(), settings::kInfoTipValue, ctx.tip.infoTip);
}

LONG WriteClassIcon(AppearanceContext& ctx, const char* classText, const char* path,
                    const char* indexText, bool remember, bool full, RegistryUndo* undo) {
    const PlatformInfo& p = Platform();
    const SpecialItemRow* row = RowOf(ctx);
    const bool briefcase = IsRow(ctx, kRowBriefcase);
    const bool perUser = row ? row->perUser != 0 : ctx.object.perUserSpecialItem != 0;
    RegistryUndo own;
    RegistryUndo& kept = undo ? *undo : own;

    const RegLocation* where = &settings::kClassClsidDefaultIcon;
    switch (ChooseClassIconKey(p, briefcase, perUser)) {
    case ClassIconKey::ClassesRoot:
        where = &settings::kClassClsidDefaultIcon;
        break;
    case ClassIconKey::UserClasses:
        where = &settings::kUserClsidDefaultIcon;
        break;
    case ClassIconKey::UserExplorer:
        where = &settings::kExplorerClsidDefaultIcon;
        break;
    }
    char text[MAX_PATH + 16];
    const bool animated = ctx.icons.animated[full ? 1 : 0] != 0;
    if (!ClassIconValue(text, sizeof text, path, indexText, animated, ctx.object.isRecycleBin != 0))
        return ERROR_BUFFER_OVERFLOW;
    char keyPath[MAX_PATH];
    char explorerPath[MAX_PATH];
    LONG rc = LocationPath(*where, classText, keyPath, sizeof keyPath);
    if (rc == ERROR_SUCCESS)
        rc = LocationPath(settings::kExplorerClsidDefaultIcon, classText, explorerPath,
                          sizeof explorerPath);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = WriteDefaultIconValues(settings::RootKey(where->hive), keyPath, ctx, text, full, kept);
    if (rc == ERROR_SUCCESS) {
        switch (ChooseClassIconFollowUp(p, briefcase, perUser)) {
        case ClassIconFollowUp::None:
            break;
        case ClassIconFollowUp::MirrorToExplorerKey:
            rc = WriteDefaultIconValues(HKEY_CURRENT_USER, explorerPath, ctx, text, full, kept);
            break;
        case ClassIconFollowUp::DeleteExplorerDefaultIcon:
            rc = DeleteKeyIfPresent(HKEY_CURRENT_USER, explorerPath);
            break;
        }
    }
    if (rc != ERROR_SUCCESS) {
        // All or nothing: half a change would name a copy that the caller now deletes.
        kept.Rollback();
        return rc;
    }

    if (remember) {
        if (ctx.icons.currentPath[0][0])
            RememberLastSelection(ctx, classText, nullptr, ctx.icons.currentPath[0],
                                  ctx.icons.currentIndex[0]);
        else if (ctx.icons.currentPath[1][0])
            RememberLastSelection(ctx, classText, nullptr, ctx.icons.currentPath[1],
                                  ctx.icons.currentIndex[1]);
    }
    return ERROR_SUCCESS;
}

LONG WriteShellIconsEntry(AppearanceContext& ctx, const char* path) {
    const SpecialItemRow* row = RowOf(ctx);
    if (!row || row->classicShellIconsIndex == -1)
        return ERROR_INVALID_PARAMETER;
    char name[16];
    FormatText(name, sizeof name, settings::kShellIconValueFormat, row->classicShellIconsIndex);
    if (!path)
        return settings::DeleteValue(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name);
    char text[MAX_PATH + 16];
    if (!FormatIconLocationText(text, sizeof text, path, "0"))
        return ERROR_BUFFER_OVERFLOW;
    const LONG rc =
        settings::WriteString(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, name, text);
    if (rc == ERROR_SUCCESS)
        RememberLastSelection(ctx, "Shell Icons", name, ctx.icons.currentPath[0], ctx.icons.currentIndex[0]);
    return rc;
}

int ApplySpecialItemIcon(AppearanceContext& ctx) {
    const PlatformInfo& p = Platform();
    const bool objectClass = ctx.object.kind == ObjectKind::ObjectClass;
    const bool withClass = ctx.object.classIdText[0] != '\0';

    if (withClass && std::strcmp(ctx.tip.infoTip, ctx.tip.storedTip) != 0) {
        // A tip that was not written stays pending for the next Apply.
        if (WriteClassInfoTip(ctx) == ERROR_SUCCESS)
            CopyText(ctx.tip.storedTip, sizeof ctx.tip.storedTip, ctx.tip.infoTip);
    }
    if (!ctx.icons.committed[0] && !ctx.icons.committed[1])
        return 1;

    const bool changed0 = ctx.icons.committed[0] != 0;
    const bool changed1 = ctx.icons.committed[1] != 0 && ctx.object.isRecycleBin;
    const bool controlPanelOnVista =
        p.isVista && (IsRow(ctx, kRowControlPanel) || IsRow(ctx, kRowControlPanelCategory));

    if (changed0) {
        const bool custom = ctx.icons.choice[0] == kChoiceCustom;
        char location[MAX_PATH] = "";
        int number = 0;
        bool hasLocation = true;
        if (custom) {
            // A copy that failed leaves the item as it is; the change stays pending.
            if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[0], ctx.icons.customIndex[0],
                                 location, sizeof location))
                return 0;
            CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.customPath[0]);
            ctx.icons.currentIndex[0] = ctx.icons.customIndex[0];
        } else if (objectClass) {
            hasLocation = false;
        } else {
            DefaultLocation(ctx, location, sizeof location, &number);
        }
        char indexText[16];
        FormatText(indexText, sizeof indexText, "%d", number);
        LONG rc;
        if (withClass) {
            // The two Control Panel classes change together or not at all; the
            // choice is remembered once both are written.
            RegistryUndo undo;
            rc = WriteClassIcon(ctx, ctx.object.classIdText, location, indexText,
                                custom && !controlPanelOnVista, false, &undo);
            if (rc == ERROR_SUCCESS && controlPanelOnVista) {
                rc = WriteClassIcon(ctx, kVistaControlPanelClass, location, indexText, false,
                                    false, &undo);
                if (rc == ERROR_SUCCESS && custom)
                    RememberLastSelection(ctx, ctx.object.classIdText, nullptr,
                                          ctx.icons.currentPath[0], ctx.icons.currentIndex[0]);
            }
        } else {
            rc = WriteShellIconsEntry(ctx, hasLocation ? location : nullptr);
        }
        if (rc != ERROR_SUCCESS) {
            // Nothing was stored: the old copy stays in use, the new one goes.
            if (custom)
                DiscardIconCopy(location);
            return 0;
        }
        RecordStoredIcon(ctx, location, number, custom);
        ctx.icons.customPath[0][0] = '\0';
        ctx.icons.committed[0] = 0;
    } else if (changed1 && withClass) {
        // The default value follows the bin's state, so the empty icon is written again.
        char indexText[16];
        FormatText(indexText, sizeof indexText, "%d", ctx.icons.storedIndex);
        // Nothing has changed yet when it fails: the full icon stays pending.
        if (ctx.icons.storedPath[0] &&
            WriteClassIcon(ctx, ctx.object.classIdText, ctx.icons.storedPath, indexText, false,
                           false) != ERROR_SUCCESS)
            return 0;
    }

    if (!controlPanelOnVista && ctx.object.isRecycleBin && withClass) {
        if (changed1) {
            if (!ApplyFullBinIcon(ctx))
                return 0;
        } else if (changed0) {
            RewriteStoredFull(ctx);
        }
    }
    ctx.icons.committed[1] = 0;

    if (ctx.object.needsCacheRefresh)
        RefreshShellIcons();
    else
        NotifyItem(ChooseSpecialItemNotify(p, objectClass), ctx.object.itemIdList);
    return 1;
}

} // namespace pdl::config
