// Folders: the icon entry of the folder's desktop.ini with a copy inside the
// folder, or the DefaultIcon of the folder's own class.
#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings_win.h"
#include "config/shell_refresh_win.h"
#include "config/writer_support_win.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"

namespace pdl::config {

namespace {

constexpr char kClassInfo[] = ".ShellClassInfo";
constexpr char kChannel[] = "Channel";
constexpr char kFileUrl[] = "file://";
constexpr char kNoEntry[] = "%"; // the folder had no icon entry of its own

// Copies a class-level icon may have been made as.
constexpr const char* kClassCopies[] = {kSystemCopyPrefix, kFolderCopyPrefix, kOldFolderCopyPrefix,
                                        nullptr};
constexpr const char* kEntryCopies[] = {kFolderCopyPrefix, kSystemCopyPrefix, kOldFolderCopyPrefix,
                                        nullptr};

bool IsNoEntry(const char* path) {
    return std::strcmp(path, kNoEntry) == 0;
}

// The row of a folder's class in the special item table, or null.
const SpecialItemRow* ClassRow(const AppearanceContext& ctx) {
    ClassId id;
    if (!ParseClassId(ctx.classIdText, &id))
        return nullptr;
    const int row = FindSpecialRow(SpecialItems(), id);
    return row == kNoSpecialRow ? nullptr : &SpecialItems().rows[row];
}

bool IsMyDocuments(const AppearanceContext& ctx) {
    return EqualsNoCase(ctx.classIdText, SpecialItems().rows[kRowMyDocuments].classIdText);
}

void WriteTip(AppearanceContext& ctx, IniEditor& ini) {
    char original[kPathCap + 16];
    FormatInfoTip(original, sizeof original, ctx.originalTipModule, ctx.originalTipId,
                  ctx.originalInfoTip);
    if (ctx.restoreOriginalTip) {
        ini.Set(kClassInfo, "InfoTip", original);
        ini.Remove(kClassInfo, "OriginalInfoTip");
        ctx.restoreOriginalTip = 0;
        ctx.originalTipSaved = 0;
    } else {
        if (!ctx.originalTipSaved) {
            ini.Set(kClassInfo, "OriginalInfoTip", ctx.originalTipExists ? original : "");
            if (!ini.Failed())
                ctx.originalTipSaved = 1;
        }
        ini.Set(kClassInfo, "InfoTip", ctx.infoTip);
    }
    CopyText(ctx.storedTip, sizeof ctx.storedTip, ctx.infoTip);
}

// A relative entry ("desktop7.ico") names a file inside the folder.
void EntryFilePath(const AppearanceContext& ctx, const char* entry, char* out, size_t cap) {
    const bool relative =
        entry[0] != '\\' && !(entry[0] && entry[1] == ':') && std::strstr(entry, kFileUrl) != entry;
    if (relative)
        FormatText(out, cap, "%s\\%s", ctx.objectPath, entry);
    else
        CopyText(out, cap, entry);
}

void WriteOriginalEntry(AppearanceContext& ctx, IniEditor& ini) {
    if (!ctx.originalPath[0]) {
        CopyText(ctx.originalPath, sizeof ctx.originalPath,
                 ctx.entryPath[0] ? ctx.entryPath : kNoEntry);
        ctx.originalIndex = ctx.entryIndex;
    }
    char text[kPathCap + 16];
    if (ctx.channelFolder)
        FormatText(text, sizeof text, "%s%s", kFileUrl, ctx.originalPath);
    else if (IsNoEntry(ctx.originalPath))
        CopyText(text, sizeof text, kNoEntry);
    else
        FormatIconLocation(text, sizeof text, ctx.originalPath, ctx.originalIndex);
    ini.Set(kClassInfo, "OriginalIcon", text);
    if (!ini.Failed())
        ctx.iniHasOriginal = 1;
}

} // namespace

LONG WriteFolderClassIcon(AppearanceContext& ctx, const char* path, const char* indexText) {
    const PlatformInfo& p = Platform();
    const int choice = ctx.choice[0];
    char userClass[MAX_PATH];
    char userIcon[MAX_PATH];
    char rootIcon[MAX_PATH];
    char explorerIcon[MAX_PATH];
    if (!FormatText(userClass, sizeof userClass, settings::kUserClsid.path, ctx.classIdText) ||
        !FormatText(userIcon, sizeof userIcon, settings::kUserClsidDefaultIcon.path,
                    ctx.classIdText) ||
        !FormatText(rootIcon, sizeof rootIcon, settings::kClassClsidDefaultIcon.path,
                    ctx.classIdText) ||
        !FormatText(explorerIcon, sizeof explorerIcon, settings::kExplorerClsidDefaultIcon.path,
                    ctx.classIdText))
        return ERROR_BUFFER_OVERFLOW;

    ScopedKey key;
    LONG rc =
        settings::CreateKey(HKEY_CURRENT_USER, userClass, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    char recorded[kPathCap + 16];
    const bool hasOriginal = settings::QueryString(key.Get(), settings::kOriginalIconValue,
                                                   recorded, sizeof recorded) == ERROR_SUCCESS;
    const bool hasLocation = path && *path;
    char value[kPathCap + 16] = "";
    // Recorded before the class's icon is replaced or removed, so that it can come back.
    if ((hasLocation || choice == kChoiceDefault) && !hasOriginal && ctx.originalPath[0]) {
        char original[kPathCap + 16];
        FormatIconLocation(original, sizeof original, ctx.originalPath, ctx.originalIndex);
        if (settings::SetString(key.Get(), settings::kOriginalIconValue, original) == ERROR_SUCCESS)
            ctx.originalRecorded = 1;
    }
    if (hasLocation && !FormatIconLocationText(value, sizeof value, path, indexText))
        return ERROR_BUFFER_OVERFLOW;

    if (choice == kChoiceDefault) {
        rc = DeleteKeyIfPresent(HKEY_CURRENT_USER, userIcon);
        const LONG rootRc = DeleteKeyIfPresent(HKEY_CLASSES_ROOT, rootIcon);
        if (rc == ERROR_SUCCESS)
            rc = rootRc;
    } else {
        if (choice == kChoiceOriginal) {
            const LONG del = ::RegDeleteValueA(key.Get(), settings::kOriginalIconValue);
            if (del == ERROR_SUCCESS || del == ERROR_FILE_NOT_FOUND)
                ctx.originalRecorded = 0;
        }
        if (!hasLocation) {
            // Nothing to bring back: the class shows the standard folder again.
            rc = DeleteKeyIfPresent(HKEY_CURRENT_USER, userIcon);
        } else {
            rc = settings::WriteString(HKEY_CURRENT_USER, userIcon, nullptr, value);
            if (rc != ERROR_SUCCESS)
                return rc;
            char subkey[MAX_PATH];
            FormatText(subkey, sizeof subkey, "%s", ctx.classIdText);
            RememberLastSelection(ctx, subkey, nullptr, ctx.currentPath[0], ctx.currentIndex[0]);
            if (!(p.isNT && p.shell5) && !IsMyDocuments(ctx))
                rc = settings::WriteString(HKEY_CLASSES_ROOT, rootIcon, nullptr, value);
        }
    }
    const SpecialItemRow* row = ClassRow(ctx);
    if (rc == ERROR_SUCCESS && p.isNT && p.shell5 && !(row && row->perUser))
        rc = DeleteKeyIfPresent(HKEY_CURRENT_USER, explorerIcon);
    return rc;
}

int ApplyFolderIcon(AppearanceContext& ctx) {
    const PlatformInfo& p = Platform();
    char iniPath[MAX_PATH];
    if (!FormatText(iniPath, sizeof iniPath, "%s\\desktop.ini", ctx.objectPath))
        return 0;
    IniEditor ini(iniPath);
    bool prepared = false;

    if (!ctx.hasFolderClass && std::strcmp(ctx.infoTip, ctx.storedTip) != 0) {
        PrepareIniFile(iniPath);
        prepared = true;
        WriteTip(ctx, ini);
    }
    if (!ctx.committed[0]) {
        if (prepared)
            FinishIniFile(iniPath, ctx.objectPath);
        return ini.Failed() ? 0 : 1;
    }
    const bool classLevel = ctx.iconIsClassLevel != 0;
    if (!classLevel && !prepared) {
        PrepareIniFile(iniPath);
        prepared = true;
    }

    const int choice = ctx.choice[0];
    const bool custom = choice == kChoiceCustom;
    char location[MAX_PATH] = "";   // full path of the icon
    char entryValue[MAX_PATH] = ""; // what desktop.ini names
    char indexText[16] = "0";
    int index = 0;
    if (custom) {
        const bool inStore = ctx.channelFolder && !classLevel && !ctx.iniHasIcon;
        if (!InstallIconCopy(ctx, inStore ? CopyMode::System : CopyMode::Folder, ctx.customPath[0],
                             ctx.customIndex[0], location, sizeof location)) {
            if (prepared)
                FinishIniFile(iniPath, ctx.objectPath);
            return 0; // nothing changed; the choice stays pending
        }
        // An in-folder copy is named relative to the folder, so the folder keeps
        // its icon when it is moved or copied.
        CopyText(entryValue, sizeof entryValue,
                 inStore ? location : FileNamePart(location, LeadBytes()));
        CopyText(ctx.currentPath[0], sizeof ctx.currentPath[0], ctx.customPath[0]);
        ctx.currentIndex[0] = ctx.customIndex[0];
    } else if (choice == kChoiceOriginal && ctx.originalPath[0] && !IsNoEntry(ctx.originalPath)) {
        CopyText(location, sizeof location, ctx.originalPath);
        CopyText(entryValue, sizeof entryValue, ctx.originalPath);
        index = ctx.originalIndex;
        FormatText(indexText, sizeof indexText, "%d", index);
    }
    const bool hasLocation = location[0] != '\0';

    if (classLevel) {
        WriteFolderClassIcon(ctx, hasLocation ? location : nullptr, indexText);
        ctx.needsCacheRefresh = 1;
        RecordStoredIcon(ctx, kClassCopies, location, index, custom);
    } else {
        if (ctx.channelFolder) {
            char url[MAX_PATH + 8];
            FormatText(url, sizeof url, "%s%s", kFileUrl, location);
            ini.Set(kChannel, "Icon", hasLocation ? url : nullptr);
        } else if (p.isVista) {
            char resource[MAX_PATH + 16];
            FormatIconLocationText(resource, sizeof resource, entryValue, indexText);
            ini.Set(kClassInfo, "IconResource", hasLocation ? resource : nullptr);
        } else {
            ini.Set(kClassInfo, "IconFile", hasLocation ? entryValue : nullptr);
            ini.Set(kClassInfo, "IconIndex", hasLocation ? indexText : nullptr);
        }
        if (!ctx.channelFolder)
            ini.Set(kClassInfo, "ConfirmFileOp", custom ? "0" : nullptr);

        if (choice == kChoiceOriginal ||
            (choice == kChoiceDefault && IsNoEntry(ctx.originalPath))) {
            ini.Remove(kClassInfo, "OriginalIcon");
            ctx.iniHasOriginal = 0;
        } else {
            if (custom)
                RememberLastSelection(ctx, "Folder", nullptr, ctx.customPath[0],
                                      ctx.customIndex[0]);
            if (!ctx.iniHasOriginal)
                WriteOriginalEntry(ctx, ini);
        }

        if (ini.Failed()) {
            // The ini still names the old icon: keep its copy, drop the new one.
            if (custom)
                DeleteIconCopy(location);
            FinishIniFile(iniPath, ctx.objectPath);
            return 0;
        }
        char oldEntry[MAX_PATH] = "";
        if (ctx.entryPath[0])
            EntryFilePath(ctx, ctx.entryPath, oldEntry, sizeof oldEntry);
        DropPrivateCopy(oldEntry, kEntryCopies, location);
        if (!custom)
            ForgetCustomIcon(ctx, 0);
        CopyText(ctx.entryPath, sizeof ctx.entryPath, location);
        ctx.entryIndex = index;
        ctx.iniHasIcon = hasLocation ? 1 : 0;
    }

    ctx.committed[0] = 0;
    ctx.customPath[0][0] = '\0';
    if (prepared)
        FinishIniFile(iniPath, ctx.objectPath);

    if (ctx.needsCacheRefresh) {
        RefreshShellIcons();
    } else {
        ValidateItem(ctx.itemIdList);
        // The folder settings call writes desktop.ini itself; it must not bring
        // back a file that was just emptied and deleted.
        const bool iniExists = ::GetFileAttributesA(iniPath) != INVALID_FILE_ATTRIBUTES;
        if (!(p.isVista && iniExists && WriteFolderCustomIcon(ctx.objectPath, entryValue, index)))
            NotifyDirectoryUpdated(ctx.itemIdList);
    }
    return 1;
}

} // namespace pdl::config
