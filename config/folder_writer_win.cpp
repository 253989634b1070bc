// Folders: the icon entry of the folder's desktop.ini with a copy inside the
// folder, or the DefaultIcon of the folder's own class.
#include <cstdlib>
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

bool IsNoEntry(const char* path) {
    return std::strcmp(path, kNoEntry) == 0;
}

// The row of a folder's class in the special item table, or null.
const SpecialItemRow* ClassRow(const AppearanceContext& ctx) {
    ClassId id;
    if (!ParseClassId(ctx.object.classIdText, &id))
        return nullptr;
    const int row = FindSpecialRow(SpecialItems(), id);
    return row == kNoSpecialRow ? nullptr : &SpecialItems().rows[row];
}

bool IsMyDocuments(const AppearanceContext& ctx) {
    return EqualsNoCase(ctx.object.classIdText, SpecialItems().rows[kRowMyDocuments].classIdText);
}

void WriteTip(AppearanceContext& ctx, IniEditor& ini) {
    char original[kPathCap + 16];
    FormatInfoTip(original, sizeof original, ctx.tip.originalTipModule, ctx.tip.originalTipId,
                  ctx.tip.originalInfoTip);
    if (ctx.tip.restoreOriginalTip) {
        ini.Set(kClassInfo, "InfoTip", original);
        ini.Remove(kClassInfo, "OriginalInfoTip");
        ctx.tip.restoreOriginalTip = 0;
        ctx.tip.originalTipSaved = 0;
    } else {
        if (!ctx.tip.originalTipSaved) {
            ini.Set(kClassInfo, "OriginalInfoTip", ctx.tip.originalTipExists ? original : "");
            if (!ini.Failed())
                ctx.tip.originalTipSaved = 1;
        }
        ini.Set(kClassInfo, "InfoTip", ctx.tip.infoTip);
    }
    CopyText(ctx.tip.storedTip, sizeof ctx.tip.storedTip, ctx.tip.infoTip);
}

// A relative entry ("desktop7.ico") names a file inside the folder.
void EntryFilePath(const AppearanceContext& ctx, const char* entry, char* out, size_t cap) {
    const bool relative =
        entry[0] != '\\' && !(entry[0] && entry[1] == ':') && std::strstr(entry, kFileUrl) != entry;
    if (relative)
        FormatText(out, cap, "%s\\%s", ctx.object.objectPath, entry);
    else
        CopyText(out, cap, entry);
}

// The icon entry of desktop.ini as it stands, word for word ("MyIcon.ico" stays
// relative): it becomes the original, so that restoring puts back that very text.
bool ReadEntryAsWritten(const char* iniPath, bool vista, char* path, size_t cap, int32_t* index) {
    char value[MAX_PATH + 16];
    *index = 0;
    if (vista) {
        ReadIniText(iniPath, kClassInfo, "IconResource", "", value, sizeof value);
        char* comma = const_cast<char*>(FindLastChar(value, ',', LeadBytes()));
        if (comma) {
            *comma = '\0';
            *index = static_cast<int32_t>(std::strtol(comma + 1, nullptr, 10));
        }
    } else {
        ReadIniText(iniPath, kClassInfo, "IconFile", "", value, sizeof value);
        char number[16];
        ReadIniText(iniPath, kClassInfo, "IconIndex", "0", number, sizeof number);
        *index = static_cast<int32_t>(std::strtol(number, nullptr, 10));
    }
    return value[0] && CopyText(path, cap, value);
}

// The same file, whatever form each name has.
bool SameEntryFile(const AppearanceContext& ctx, const char* a, const char* b) {
    char left[MAX_PATH] = "";
    char right[MAX_PATH] = "";
    EntryFilePath(ctx, a, left, sizeof left);
    EntryFilePath(ctx, b, right, sizeof right);
    return left[0] && EqualsNoCase(left, right);
}

void WriteOriginalEntry(AppearanceContext& ctx, IniEditor& ini) {
    if (!ctx.icons.originalPath[0]) {
        CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath,
                 ctx.icons.entryPath[0] ? ctx.icons.entryPath : kNoEntry);
        ctx.icons.originalIndex = ctx.icons.entryIndex;
    }
    char text[kPathCap + 16];
    if (ctx.object.channelFolder)
        FormatText(text, sizeof text, "%s%s", kFileUrl, ctx.icons.originalPath);
    else if (IsNoEntry(ctx.icons.originalPath))
        CopyText(text, sizeof text, kNoEntry);
    else
        FormatIconLocation(text, sizeof text, ctx.icons.originalPath, ctx.icons.originalIndex);
    ini.Set(kClassInfo, "OriginalIcon", text);
    if (!ini.Failed())
        ctx.object.iniHasOriginal = 1;
}

} // namespace

LONG WriteFolderClassIcon(AppearanceContext& ctx, const char* path, const char* indexText) {
    const PlatformInfo& p = Platform();
    const int choice = ctx.icons.choice[0];
    char userClass[MAX_PATH];
    char userIcon[MAX_PATH];
    char rootIcon[MAX_PATH];
    char explorerIcon[MAX_PATH];
    if (!FormatText(userClass, sizeof userClass, settings::kUserClsid.path, ctx.object.classIdText) ||
        !FormatText(userIcon, sizeof userIcon, settings::kUserClsidDefaultIcon.path,
                    ctx.object.classIdText) ||
        !FormatText(rootIcon, sizeof rootIcon, settings::kClassClsidDefaultIcon.path,
                    ctx.object.classIdText) ||
        !FormatText(explorerIcon, sizeof explorerIcon, settings::kExplorerClsidDefaultIcon.path,
                    ctx.object.classIdText))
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
    if ((hasLocation || choice == kChoiceDefault) && !hasOriginal && ctx.icons.originalPath[0]) {
        char original[kPathCap + 16];
        FormatIconLocation(original, sizeof original, ctx.icons.originalPath, ctx.icons.originalIndex);
        if (settings::SetString(key.Get(), settings::kOriginalIconValue, original) == ERROR_SUCCESS)
            ctx.object.originalRecorded = 1;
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
                ctx.object.originalRecorded = 0;
        }
        if (!hasLocation) {
            // Nothing to bring back: the class shows the standard folder again.
            rc = DeleteKeyIfPresent(HKEY_CURRENT_USER, userIcon);
        } else {
            rc = settings::WriteString(HKEY_CURRENT_USER, userIcon, nullptr, value);
            if (rc != ERROR_SUCCESS)
                return rc;
            char subkey[MAX_PATH];
            FormatText(subkey, sizeof subkey, "%s", ctx.object.classIdText);
            RememberLastSelection(ctx, subkey, nullptr, ctx.icons.currentPath[0], ctx.icons.currentIndex[0]);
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
    if (!FormatText(iniPath, sizeof iniPath, "%s\\desktop.ini", ctx.object.objectPath))
        return 0;
    IniEditor ini(iniPath);
    bool prepared = false;

    if (!ctx.object.hasFolderClass && std::strcmp(ctx.tip.infoTip, ctx.tip.storedTip) != 0) {
        PrepareIniFile(iniPath);
        prepared = true;
        WriteTip(ctx, ini);
    }
    if (!ctx.icons.committed[0]) {
        if (prepared)
            FinishIniFile(iniPath, ctx.object.objectPath);
        return ini.Failed() ? 0 : 1;
    }
    const bool classLevel = ctx.object.iconIsClassLevel != 0;
    const int choice = ctx.icons.choice[0];
    const bool custom = choice == kChoiceCustom;
    // A copy inside the folder is ours only when this system recorded the folder's
    // original (it always does before it puts a copy there), and never the original.
    char ownedEntry[MAX_PATH] = "";
    if (ctx.object.iniHasOriginal &&
        !SameEntryFile(ctx, ctx.icons.entryPath, ctx.icons.originalPath))
        CopyText(ownedEntry, sizeof ownedEntry, ctx.icons.entryPath);
    const bool classCopyIsOurs =
        ctx.object.originalRecorded && !EqualsNoCase(ctx.icons.storedPath, ctx.icons.originalPath);
    if (!classLevel && !ctx.object.iniHasOriginal && !ctx.object.channelFolder) {
        // No original recorded yet: it is the entry as it stands, or none ("%").
        char entry[MAX_PATH];
        int32_t entryIndex = 0;
        if (ReadEntryAsWritten(iniPath, p.isVista, entry, sizeof entry, &entryIndex)) {
            CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, entry);
            ctx.icons.originalIndex = entryIndex;
        } else if (!ctx.icons.originalPath[0] && !ctx.icons.entryPath[0]) {
            CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, kNoEntry);
            ctx.icons.originalIndex = 0;
        }
        const bool noEntry = !ctx.object.iniHasIcon && IsNoEntry(ctx.icons.originalPath);
        if (!custom && (noEntry || choice == kChoiceOriginal)) {
            // Never customised: what it shows is its original (and, without an entry,
            // the standard icon), so nothing is written: the user's desktop.ini stays
            // as it is, and none is made, nor is the folder marked.
            if (prepared)
                FinishIniFile(iniPath, ctx.object.objectPath);
            ctx.icons.committed[0] = 0;
            ctx.icons.customPath[0][0] = '\0';
            return ini.Failed() ? 0 : 1;
        }
    }
    if (!classLevel && !prepared) {
        PrepareIniFile(iniPath);
        prepared = true;
    }

    char location[MAX_PATH] = "";   // full path of the icon
    char entryValue[MAX_PATH] = ""; // what desktop.ini names
    char indexText[16] = "0";
    int index = 0;
    if (custom) {
        const bool inStore = ctx.object.channelFolder && !classLevel && !ctx.object.iniHasIcon;
        if (!InstallIconCopy(ctx, inStore ? CopyMode::System : CopyMode::Folder, ctx.icons.customPath[0],
                             ctx.icons.customIndex[0], location, sizeof location)) {
            if (prepared)
                FinishIniFile(iniPath, ctx.object.objectPath);
            return 0; // nothing changed; the choice stays pending
        }
        // An in-folder copy is named relative to the folder, so the folder keeps
        // its icon when it is moved or copied.
        CopyText(entryValue, sizeof entryValue,
                 inStore ? location : FileNamePart(location, LeadBytes()));
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.customPath[0]);
        ctx.icons.currentIndex[0] = ctx.icons.customIndex[0];
    } else if (choice == kChoiceOriginal && ctx.icons.originalPath[0] && !IsNoEntry(ctx.icons.originalPath)) {
        CopyText(location, sizeof location, ctx.icons.originalPath);
        CopyText(entryValue, sizeof entryValue, ctx.icons.originalPath);
        index = ctx.icons.originalIndex;
        FormatText(indexText, sizeof indexText, "%d", index);
    }
    const bool hasLocation = location[0] != '\0';

    if (classLevel) {
        if (WriteFolderClassIcon(ctx, hasLocation ? location : nullptr, indexText) !=
            ERROR_SUCCESS) {
            // The class still names the old icon: keep its copy, drop the new one.
            if (custom)
                DiscardIconCopy(location, ctx.object.objectPath);
            if (prepared)
                FinishIniFile(iniPath, ctx.object.objectPath);
            return 0;
        }
        ctx.object.needsCacheRefresh = 1;
        RecordStoredIcon(ctx, location, index, custom,
                         classCopyIsOurs ? ctx.object.objectPath : nullptr);
    } else {
        if (ctx.object.channelFolder) {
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
        if (!ctx.object.channelFolder)
            ini.Set(kClassInfo, "ConfirmFileOp", custom ? "0" : nullptr);

        if (choice == kChoiceOriginal ||
            (choice == kChoiceDefault && IsNoEntry(ctx.icons.originalPath))) {
            ini.Remove(kClassInfo, "OriginalIcon");
            ctx.object.iniHasOriginal = 0;
        } else {
            if (custom)
                RememberLastSelection(ctx, "Folder", nullptr, ctx.icons.customPath[0],
                                      ctx.icons.customIndex[0]);
            if (!ctx.object.iniHasOriginal)
                WriteOriginalEntry(ctx, ini);
        }

        if (ini.Failed()) {
            // The ini still names the old icon: keep its copy, drop the new one.
            if (custom)
                DiscardIconCopy(location, ctx.object.objectPath);
            FinishIniFile(iniPath, ctx.object.objectPath);
            return 0;
        }
        char oldEntry[MAX_PATH] = "";
        if (ownedEntry[0])
            EntryFilePath(ctx, ownedEntry, oldEntry, sizeof oldEntry);
        DropPrivateCopy(oldEntry, location, ctx.object.objectPath);
        if (!custom)
            ForgetCustomIcon(ctx, 0);
        CopyText(ctx.icons.entryPath, sizeof ctx.icons.entryPath, location);
        ctx.icons.entryIndex = index;
        ctx.object.iniHasIcon = hasLocation ? 1 : 0;
    }

    ctx.icons.committed[0] = 0;
    ctx.icons.customPath[0][0] = '\0';
    if (prepared)
        FinishIniFile(iniPath, ctx.object.objectPath);

    if (ctx.object.needsCacheRefresh) {
        RefreshShellIcons();
    } else {
        ValidateItem(ctx.object.itemIdList);
        // The folder settings call writes desktop.ini itself; it must not bring
        // back a file that was just emptied and deleted.
        const bool iniExists = ::GetFileAttributesA(iniPath) != INVALID_FILE_ATTRIBUTES;
        if (!(p.isVista && iniExists && WriteFolderCustomIcon(ctx.object.objectPath, entryValue, index)))
            NotifyDirectoryUpdated(ctx.object.itemIdList);
    }
    return 1;
}

} // namespace pdl::config
