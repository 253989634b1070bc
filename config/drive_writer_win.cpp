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
    return AsciiUpper(ctx.object.objectPath[0]);
}

// A user's own drive icon that this system replaced, kept in the letter's key
// with its type and bytes, so that the default brings it back exactly.
constexpr char kOriginalValue[] = "OriginalIcon";

struct DriveKeyPaths {
    char letter[MAX_PATH];
    char icon[MAX_PATH];
};

bool MakeDriveKeyPaths(const char* base, char letter, DriveKeyPaths* out) {
    return FormatText(out->letter, sizeof out->letter, "%s\\%c", base, letter) &&
           FormatText(out->icon, sizeof out->icon, "%s\\DefaultIcon", out->letter);
}

// The paths of <base>\<letter> and the DefaultIcon value there as it stands;
// mine says whether it names one of this system's copies. A missing key or
// value reads as absent.
LONG ReadDriveIconValue(HKEY root, const char* base, char letter, DriveKeyPaths* paths,
                        RegValueCopy* value, bool* mine) {
    *value = RegValueCopy{};
    *mine = false;
    if (!MakeDriveKeyPaths(base, letter, paths))
        return ERROR_BUFFER_OVERFLOW;
    ScopedKey key;
    const LONG rc = settings::OpenKey(root, paths->icon, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    const LONG read = value->Read(key.Get(), nullptr);
    if (read != ERROR_SUCCESS || !value->present)
        return read;
    if (value->type == REG_SZ || value->type == REG_EXPAND_SZ) {
        char text[RegValueCopy::kCap + 1];
        std::memcpy(text, value->data, value->size);
        text[value->size] = '\0';
        *mine = NamesOwnCopy(text);
    }
    return ERROR_SUCCESS;
}

// Before a drive key's icon is replaced or removed: a value that is not this
// system's own is the user's and is kept as the original (a later one of the
// user's replaces an earlier). Failure means it could not be kept, and the
// caller changes nothing.
LONG KeepUsersDriveIcon(HKEY root, const char* base, char letter) {
    DriveKeyPaths paths;
    RegValueCopy value;
    bool mine = false;
    LONG rc = ReadDriveIconValue(root, base, letter, &paths, &value, &mine);
    if (rc != ERROR_SUCCESS || !value.present || mine)
        return rc;
    ScopedKey key;
    rc = settings::CreateKey(root, paths.letter, KEY_SET_VALUE, &key);
    return rc == ERROR_SUCCESS ? value.WriteTo(key.Get(), kOriginalValue) : rc;
}

// Takes this system's icon away from a drive key and gives back the original
// kept there, byte for byte. A user's own value is left as it is: this system
// did not write it.
LONG RestoreDriveKeys(HKEY root, const char* base, char letter) {
    DriveKeyPaths paths;
    RegValueCopy current;
    bool mine = false;
    LONG rc = ReadDriveIconValue(root, base, letter, &paths, &current, &mine);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (current.present && !mine)
        return ERROR_SUCCESS;
    RegValueCopy original;
    {
        ScopedKey key;
        rc = settings::OpenKey(root, paths.letter, KEY_QUERY_VALUE, &key);
        if (rc == ERROR_SUCCESS)
            rc = original.Read(key.Get(), kOriginalValue);
        else if (rc == ERROR_FILE_NOT_FOUND)
            rc = ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (!original.present)
        return DeleteDriveKeys(root, base, letter);
    ScopedKey icon;
    rc = settings::CreateKey(root, paths.icon, KEY_SET_VALUE, &icon);
    if (rc == ERROR_SUCCESS)
        rc = original.WriteTo(icon.Get(), nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    ScopedKey key;
    rc = settings::OpenKey(root, paths.letter, KEY_SET_VALUE, &key);
    return rc == ERROR_SUCCESS ? NotFoundIsSuccess(::RegDeleteValueA(key.Get(), kOriginalValue))
                               : rc;
}

} // namespace

LONG WriteDriveIconKey(AppearanceContext& ctx, char letter, const char* location) {
    const PlatformInfo& p = Platform();
    const bool perUser = DriveIconsPerUser(p);
    const bool hasLocation = location && *location;
    if (!hasLocation) {
        LONG rc = NotFoundIsSuccess(RestoreDriveKeys(HKEY_LOCAL_MACHINE, kMachineDriveIcons, letter));
        if (perUser) {
            // Where the per-user entry was written, and the merged view for one
            // that lives with the machine's classes.
            const LONG user = NotFoundIsSuccess(RestoreDriveKeys(HKEY_CURRENT_USER, kUserDrives, letter));
            const LONG merged =
                NotFoundIsSuccess(RestoreDriveKeys(HKEY_CLASSES_ROOT, kMergedUserDrives, letter));
            if (rc == ERROR_SUCCESS)
                rc = user;
            if (rc == ERROR_SUCCESS)
                rc = merged;
        }
        return rc;
    }
    // What the user had is kept before anything changes.
    LONG rc = NotFoundIsSuccess(KeepUsersDriveIcon(HKEY_LOCAL_MACHINE, kMachineDriveIcons, letter));
    if (rc == ERROR_SUCCESS && perUser)
        rc = NotFoundIsSuccess(KeepUsersDriveIcon(HKEY_CURRENT_USER, kUserDrives, letter));
    if (rc != ERROR_SUCCESS)
        return rc;
    // The per-machine entry always goes: with a per-user one it would only hide it.
    rc = NotFoundIsSuccess(DeleteDriveKeys(HKEY_LOCAL_MACHINE, kMachineDriveIcons, letter));
    if (rc != ERROR_SUCCESS)
        return rc;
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
                    DiscardIconCopy(copy);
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
