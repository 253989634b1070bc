// Drives: the drive icon keys of the registry, and a fixed drive's autorun.inf.
#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings_win.h"
#include "config/shell_refresh_win.h"
#include "config/writer_messages_win.h"
#include "config/writer_rules.h"
#include "config/writer_support_win.h"
#include "common/record/platform.h"

namespace pdl::config {

namespace {

constexpr char kMachineDriveIcons[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons";
constexpr char kMergedUserDrives[] = "Applications\\Explorer.exe\\Drives";
constexpr char kUserDrives[] = "Software\\Classes\\Applications\\Explorer.exe\\Drives";

// Deletes <base>\<letter>\DefaultIcon, then the letter's key when nothing else is
// in it (Windows 9x would delete a key with subkeys, such as a drive's label).
LONG DeleteDriveKeys(HKEY root, const char* base, char letter) {
    char letterKey[MAX_PATH];
    char iconKey[MAX_PATH];
    if (!FormatText(letterKey, sizeof letterKey, "%s\\%c", base, letter) ||
        !FormatText(iconKey, sizeof iconKey, "%s\\DefaultIcon", letterKey))
        return ERROR_BUFFER_OVERFLOW;
    LONG rc = DeleteKeyIfPresent(root, iconKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    ScopedKey key;
    if (settings::OpenKey(root, letterKey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    DWORD subkeys = 0, values = 0;
    if (::RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                           &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0 || values != 0)
        return ERROR_SUCCESS;
    key.Reset();
    return DeleteKeyIfPresent(root, letterKey);
}

LONG NotFoundIsSuccess(LONG rc) {
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

char DriveLetter(const AppearanceContext& ctx) {
    const char c = ctx.object.objectPath[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

} // namespace

LONG WriteDriveIconKey(AppearanceContext& ctx, char letter, const char* location) {
    const PlatformInfo& p = Platform();
    const bool perUser = DriveIconsPerUser(p);
    const bool hasLocation = location && *location;
    // The per-machine entry always goes: with a per-user one it would only hide it.
    LONG rc = NotFoundIsSuccess(DeleteDriveKeys(HKEY_LOCAL_MACHINE, kMachineDriveIcons, letter));
    if (!hasLocation) {
        if (perUser) {
            // Where the per-user entry was written, and the merged view for one
            // that lives with the machine's classes.
            rc = NotFoundIsSuccess(DeleteDriveKeys(HKEY_CURRENT_USER, kUserDrives, letter));
            const LONG merged =
                NotFoundIsSuccess(DeleteDriveKeys(HKEY_CLASSES_ROOT, kMergedUserDrives, letter));
            if (rc == ERROR_SUCCESS)
                rc = merged;
        }
        return rc;
    }
    char keyPath[MAX_PATH];
    const settings::RegLocation& where =
        perUser ? settings::kUserDriveIcons : settings::kDriveIcons;
    if (!FormatText(keyPath, sizeof keyPath, where.path, letter))
        return ERROR_BUFFER_OVERFLOW;
    rc = NotFoundIsSuccess(
        settings::WriteString(settings::RootKey(where.hive), keyPath, nullptr, location));
    if (rc == ERROR_SUCCESS) {
        const char name[2] = {letter, '\0'};
        RememberLastSelection(ctx, "Drive", name, ctx.icons.customPath[0], ctx.icons.customIndex[0]);
    }
    return rc;
}

int ApplyDriveIcon(AppearanceContext& ctx) {
    const PlatformInfo& p = Platform();
    const char letter = DriveLetter(ctx);
    if (!((letter >= 'A' && letter <= 'Z')))
        return 0;
    char root[4] = {letter, ':', '\\', '\0'};
    char iniPath[MAX_PATH];
    FormatText(iniPath, sizeof iniPath, "%sautorun.inf", root);
    const bool autorunEntry = ctx.object.descriptionId == DescriptionId::FixedDrive && ctx.object.iniHasIcon;
    if (autorunEntry)
        PrepareIniFile(iniPath);

    if (ctx.icons.committed[0]) {
        const int choice = ctx.icons.choice[0];
        const bool custom = choice == kChoiceCustom;
        const bool leaveAlone = choice == kChoiceDefault && ctx.icons.originalPath[0];
        if (!leaveAlone) {
            char copy[MAX_PATH] = "";
            char location[MAX_PATH + 8] = "";
            if (custom) {
                if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[0], ctx.icons.customIndex[0],
                                     copy, sizeof copy)) {
                    if (autorunEntry)
                        FinishIniFile(iniPath, nullptr);
                    return 0;
                }
                FormatIconLocationText(location, sizeof location, copy, "0");
            }
            if (autorunEntry) {
                IniEditor ini(iniPath);
                ini.Remove("autorun", "DefaultIcon");
                ini.Remove("autorun", "Icon");
                if (!ini.Failed()) {
                    ctx.object.iniHasIcon = 0;
                    ShowWriterMessage(ctx.dialog.owner, kMsgDriveAutorunCleaned, MB_OK);
                }
            }
            const LONG rc = WriteDriveIconKey(ctx, letter, location[0] ? location : nullptr);
            if (rc != ERROR_SUCCESS) {
                // Nothing names the new copy; the old one stays in use.
                if (custom)
                    DeleteIconCopy(copy);
                if (autorunEntry)
                    FinishIniFile(iniPath, nullptr);
                return 0;
            }
            ctx.object.driveHasCustomIcon = location[0] ? 1 : 0;
            RecordStoredIcon(ctx, copy, 0, custom);
        }
        ctx.icons.committed[0] = 0;
        ctx.icons.customPath[0][0] = '\0';
    }
    if (autorunEntry)
        FinishIniFile(iniPath, nullptr);

    if (ctx.object.needsCacheRefresh) {
        RefreshShellIcons();
        return 1;
    }
    NotifyDirectoryUpdated(ctx.object.itemIdList);
    if (p.isNT && p.shell5)
        ValidateSpecialFolder(CSIDL_DRIVES);
    NotifyDirectoryUpdated(ctx.object.itemIdList);
    if (p.isXPFamily) {
        // Setting the label again unchanged makes the shell read the drive anew.
        char label[MAX_PATH + 1] = "";
        if (::GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr,
                                    0))
            ::SetVolumeLabelA(root, label);
    }
    return 1;
}

} // namespace pdl::config
