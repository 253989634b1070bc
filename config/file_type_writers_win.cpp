// File types (the class's DefaultIcon), programs (the icon handler's per-program
// record) and Explorer command files (their own "Shell" section).
#include <cstring>
#include <string>

#include "common/base/ini_text.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/handler_record.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings_win.h"
#include "config/shell_refresh_win.h"
#include "config/writer_support_win.h"
#include "common/record/platform.h"

namespace pdl::config {

namespace {

// Carries out a pending icon choice held in the AppearanceContext, as a registry value or an ini
// entry. The three Apply functions share one path: return 1 at once when committed[0] is clear,
// install an icon copy for a custom choice, write the setting that names it, then update the
// context. When that write fails, the new copy is discarded and 0 is returned with committed[0]
// and customPath[0] untouched, so the choice can be applied again. In a command file, "%" stands
// for an icon entry that did not exist.
constexpr char kNoEntry[] = "%";

// An extension as classification gives it: ".xyz", never a key path.
bool PlainExtension(const char* extension) {
    // Null, an empty string, a name without a leading dot and a lone "." all fail here.
    if (!extension || extension[0] != '.' || !extension[1])
        return false;
    for (const char* p = extension; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ' ')
            return false;
    return true;
}

bool IsExe(const AppearanceContext& ctx) {
    return EqualsNoCase(ctx.object.extension, ".exe");
}

// Key and value name of a program's record.
bool HandlerValuePlace(const AppearanceContext& ctx, const char* programPath, char* key,
                       size_t keyCap, char* name, size_t nameCap) {
    if (!IsExe(ctx))
        return false;
    // Only ".exe", in any letter case, gets this far, so the text after the dot is three letters.
    char subkey[32];
    FormatText(subkey, sizeof subkey, settings::kHandlerExtensionKeyFormat, ctx.object.extension + 1);
    return settings::ProductPath(subkey, key, keyCap) &&
           HandlerValueName(programPath, name, nameCap, LeadBytes());
}

// A value that is absent and one that does not decode both give false, so callers treat a damaged
// record as none.
bool ReadStoredRecord(const char* key, const char* name, HandlerRecord* out) {
    unsigned char bytes[kHandlerRecordSize];
    DWORD size = 0;
    return settings::ReadBinary(HKEY_CURRENT_USER, key, name, bytes, sizeof bytes, &size) ==
               ERROR_SUCCESS &&
           DecodeHandlerRecord(bytes, size, out);
}

// The DefaultIcon key of the extension's class; the class is made (named by the
// extension without its dot and "file") when the extension names none.
LONG FileClassIconKey(const char* extension, char* out, size_t cap) {
    if (!PlainExtension(extension))
        return ERROR_INVALID_PARAMETER;
    ScopedKey extKey;
    LONG rc =
        settings::CreateKey(HKEY_CLASSES_ROOT, extension, KEY_QUERY_VALUE | KEY_SET_VALUE, &extKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    char fileClass[81] = "";
    if (settings::QueryString(extKey.Get(), nullptr, fileClass, sizeof fileClass) !=
            ERROR_SUCCESS ||
        !fileClass[0]) {
        // For ".xyz" this names the class "xyzfile" and stores that as the extension's default
        // value, so that the icon key made below it belongs to the extension.
        FormatText(fileClass, sizeof fileClass, "%sfile", extension + 1);
        rc = settings::SetString(extKey.Get(), nullptr, fileClass);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (std::strchr(fileClass, '\\'))
        return ERROR_INVALID_DATA; // a class name is one key, never a path
    return FormatText(out, cap, settings::kFileClassDefaultIcon.path, fileClass)
               ? ERROR_SUCCESS
               : ERROR_BUFFER_OVERFLOW;
}

// The class's icon from before this system changed it, kept beside it so that
// the default choice can bring it back ("" when the class had none).
constexpr char kKeptIconValue[] = "OriginalIcon";

} // namespace

// The order is fixed: the present icon is put into the kept value first and replaced last, since
// afterwards it could no longer be read.
LONG WriteFileClassIcon(const char* extension, const char* location) {
    char iconKey[MAX_PATH];
    LONG rc = FileClassIconKey(extension, iconKey, sizeof iconKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    ScopedKey key;
    rc = settings::CreateKey(HKEY_CLASSES_ROOT, iconKey, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    char kept[MAX_PATH + 16];
    // Only the first change keeps an original. Later ones find the kept value, even an empty one,
    // and leave it, or an icon set here would take the place of the user's.
    if (settings::QueryString(key.Get(), kKeptIconValue, kept, sizeof kept) ==
        ERROR_FILE_NOT_FOUND) {
        char current[MAX_PATH + 16] = "";
        const LONG read = settings::QueryString(key.Get(), nullptr, current, sizeof current);
        // One of our own copies is no original: it goes when the icon changes. A
        // user's icon that merely has such a name is one.
        if (NamesOwnCopy(current))
            current[0] = '\0';
        if (read == ERROR_SUCCESS || read == ERROR_FILE_NOT_FOUND) {
            rc = settings::SetString(key.Get(), kKeptIconValue, current);
            if (rc != ERROR_SUCCESS)
                return rc; // without the original kept, it is not replaced
        }
    }
    return settings::SetString(key.Get(), nullptr, location);
}

// Puts back the kept icon. False when none was kept (nothing changes then).
static bool RestoreFileClassIcon(const char* extension, char* restored, size_t cap) {
    // Emptied first, so that every false return leaves the caller an empty string.
    restored[0] = '\0';
    char iconKey[MAX_PATH];
    if (FileClassIconKey(extension, iconKey, sizeof iconKey) != ERROR_SUCCESS)
        return false;
    ScopedKey key;
    // Opened, not created: a class without a DefaultIcon key has nothing kept, and looking should
    // not make that key.
    if (settings::OpenKey(HKEY_CLASSES_ROOT, iconKey, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    char kept[MAX_PATH + 16];
    if (settings::QueryString(key.Get(), kKeptIconValue, kept, sizeof kept) != ERROR_SUCCESS)
        return false;
    // An empty kept value means the class had no icon, so the default value is removed instead of
    // being set to "". Finding it already gone counts as restored.
    const LONG rc = kept[0] ? settings::SetString(key.Get(), nullptr, kept)
                            : ::RegDeleteValueA(key.Get(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return false;
    ::RegDeleteValueA(key.Get(), kKeptIconValue);
    // By now the kept value has been deleted, so the next WriteFileClassIcon records the original
    // afresh. That happens only after the icon is back, as a failed restore still needs it.
    CopyText(restored, cap, kept);
    return true;
}

int ApplyFileTypeIcon(AppearanceContext& ctx) {
    if (!ctx.icons.committed[0])
        return 1;
    const int choice = ctx.icons.choice[0];
    const bool custom = choice == kChoiceCustom;
    char location[MAX_PATH] = "";
    if (choice == kChoiceOriginal) {
        CopyText(location, sizeof location, settings::kEachFileIcon);
    } else if (custom) {
        // The copy is made before the registry is touched, so a failure here leaves the class as
        // it was and the choice pending.
        if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[0], ctx.icons.customIndex[0], location,
                             sizeof location))
            return 0;
    } else {
        // The default: the class's own icon from before, when one was kept.
        char restored[MAX_PATH + 16];
        if (RestoreFileClassIcon(ctx.object.extension, restored, sizeof restored)) {
            RecordStoredIcon(ctx, restored, 0, false);
            ctx.icons.committed[0] = 0;
            ctx.icons.customPath[0][0] = '\0';
        }
        NotifyAssociationsChanged();
        return 1;
    }
    if (WriteFileClassIcon(ctx.object.extension, location) != ERROR_SUCCESS) {
        if (custom)
            DiscardIconCopy(location);
        return 0; // the class still shows its old icon
    }
    // Picking the very file the original icon comes from is not remembered as a last selection;
    // letter case is ignored in the comparison.
    if (custom && !EqualsNoCase(ctx.icons.originalPath, ctx.icons.customPath[0]))
        RememberLastSelection(ctx, "File", ctx.object.extension, ctx.icons.customPath[0], ctx.icons.customIndex[0]);
    RecordStoredIcon(ctx, location, 0, custom);
    ctx.icons.committed[0] = 0;
    ctx.icons.customPath[0][0] = '\0';
    NotifyAssociationsChanged();
    return 1;
}

// Besides writing, this leaves the replaced record's icon path in ctx.icons.storedPath, where
// ApplyProgramIcon picks it up to drop the old copy.
LONG WriteHandlerRecord(AppearanceContext& ctx, const char* programPath, const char* iconPath) {
    char key[MAX_PATH];
    char name[kHandlerValueNameChars + 1];
    if (!HandlerValuePlace(ctx, programPath, key, sizeof key, name, sizeof name))
        return ERROR_INVALID_PARAMETER;
    HandlerRecord old;
    // Must come before the write, which overwrites the only place that names the old copy. Without
    // a readable record storedPath keeps what it had.
    if (ReadStoredRecord(key, name, &old))
        CopyText(ctx.icons.storedPath, sizeof ctx.icons.storedPath, old.iconLocation);
    unsigned char bytes[kHandlerRecordSize];
    if (!EncodeHandlerRecord(programPath, iconPath, bytes))
        return ERROR_BUFFER_OVERFLOW;
    return settings::WriteBinary(HKEY_CURRENT_USER, key, name, bytes, kHandlerRecordSize);
}

LONG DeleteHandlerRecord(AppearanceContext& ctx, const char* programPath) {
    char key[MAX_PATH];
    char name[kHandlerValueNameChars + 1];
    if (!HandlerValuePlace(ctx, programPath, key, sizeof key, name, sizeof name))
        return ERROR_INVALID_PARAMETER;
    // The record's copy is no longer used once the record is gone.
    HandlerRecord old;
    // Read before the deletion, because the path of the copy is known only from the record. If the
    // deletion fails the record still names that copy, so it is kept.
    const bool hadRecord = ReadStoredRecord(key, name, &old);
    const LONG rc = settings::DeleteValue(HKEY_CURRENT_USER, key, name);
    if (rc == ERROR_SUCCESS && hadRecord)
        DropPrivateCopy(old.iconLocation, nullptr);
    return rc;
}

int ApplyProgramIcon(AppearanceContext& ctx) {
    if (!ctx.icons.committed[0])
        return 1;
    const int choice = ctx.icons.choice[0];
    // A choice that is neither original nor custom writes no record and counts as applied.
    int result = 1;
    if (choice == kChoiceOriginal) {
        if (DeleteHandlerRecord(ctx, ctx.object.objectPath) == ERROR_SUCCESS) {
            ForgetCustomIcon(ctx, 0);
            // DeleteHandlerRecord has already dropped the copy, so the path is cleared and no
            // later step uses it.
            ctx.icons.storedPath[0] = '\0';
        } else {
            result = 0;
        }
    } else if (choice == kChoiceCustom) {
        char copy[MAX_PATH];
        if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[0], ctx.icons.customIndex[0], copy,
                             sizeof copy))
            return 0;
        if (WriteHandlerRecord(ctx, ctx.object.objectPath, copy) == ERROR_SUCCESS) {
            if (!EqualsNoCase(ctx.icons.originalPath, ctx.icons.customPath[0]))
                RememberLastSelection(ctx, "File", ctx.object.extension, ctx.icons.customPath[0],
                                      ctx.icons.customIndex[0]);
            // Has to follow the successful write: storedPath was filled by WriteHandlerRecord, and
            // until then the old record still named that file.
            DropPrivateCopy(ctx.icons.storedPath, copy);
            ctx.icons.storedPath[0] = '\0';
        } else {
            DiscardIconCopy(copy);
            result = 0;
        }
    }
    // After a failure both fields stay set, so the same choice can be tried again.
    if (result) {
        ctx.icons.committed[0] = 0;
        ctx.icons.customPath[0][0] = '\0';
    }
    NotifyAssociationsChanged();
    return result;
}

namespace {

// A command file's text, edited line by line so that whatever the user wrote
// stays byte for byte.
class CommandFileText {
public:
    explicit CommandFileText(const char* path) : path_(path) {
        readable_ = ReadIniFileText(path_, &text_);
        before_ = text_;
    }
    bool Readable() const { return readable_; }
    std::string& Text() { return text_; }
    // Writes the text back when it changed. False when it could not be written.
    bool Save() { return text_ == before_ || WriteIniFileText(path_, text_); }

private:
    const char* path_;
    std::string text_, before_;
    bool readable_ = false;
};

} // namespace

int ApplyCommandFileIcon(AppearanceContext& ctx) {
    if (!ctx.icons.committed[0])
        return 1;
    const int choice = ctx.icons.choice[0];
    const bool custom = choice == kChoiceCustom;
    CommandFileText file(ctx.object.objectPath);
    if (!file.Readable())
        return 0; // locked or too large: nothing is changed
    std::string& text = file.Text();
    std::string kept; // the user's own IconFile text, kept as "OriginalIcon"
    const bool hasKept = FindIniRawValue(text, "Shell", "OriginalIcon", &kept);
    char trimmed[MAX_PATH + 16] = "";
    const bool keptNoEntry =
        hasKept && FindIniValue(text.data(), text.size(), "Shell", "OriginalIcon", trimmed,
                                sizeof trimmed) == IniLookup::Found &&
        std::strcmp(trimmed, kNoEntry) == 0;

    std::string current;
    const bool hasIcon = FindIniRawValue(text, "Shell", "IconFile", &current);
    // The default of a file that had no entry of its own is its original.
    const bool restoring =
        choice == kChoiceOriginal || (choice == kChoiceDefault && (hasKept ? keptNoEntry : !hasIcon));

    char copy[MAX_PATH] = "";
    char location[MAX_PATH] = "";
    if (custom) {
        if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[0], ctx.icons.customIndex[0], copy,
                             sizeof copy))
            return 0;
        CopyText(location, sizeof location, copy);
    } else if (choice == kChoiceOriginal && hasKept && !keptNoEntry) {
        CopyText(location, sizeof location, ctx.icons.originalPath);
    }

    if (restoring) {
        // The user's line comes back as it was; a file never changed stays as it is.
        if (hasKept) {
            if (keptNoEntry)
                RemoveIniEntry(text, "Shell", "IconFile");
            else // back where it was, when the default took it away
                SetIniRawValue(text, "Shell", "IconFile", kept, "OriginalIcon", true);
            RemoveIniEntry(text, "Shell", "OriginalIcon");
        }
    } else {
        if (!hasKept) {
            SetIniRawValue(text, "Shell", "OriginalIcon", hasIcon ? current : kNoEntry,
                           "IconFile");
        }
        if (custom) {
            char value[MAX_PATH + 16];
            FormatIconLocation(value, sizeof value, copy, 0);
            SetIniRawValue(text, "Shell", "IconFile", value);
        } else {
            RemoveIniEntry(text, "Shell", "IconFile");
        }
    }
    if (!file.Save()) {
        if (custom)
            DiscardIconCopy(copy);
        return 0; // a read-only or locked file: nothing is lost, the change stays pending
    }
    ctx.object.iniHasOriginal = restoring ? 0 : 1;
    if (!restoring && !ctx.icons.originalPath[0]) {
        CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath,
                 ctx.icons.entryPath[0] ? ctx.icons.entryPath : kNoEntry);
        ctx.icons.originalIndex = ctx.icons.entryIndex;
    }
    if (custom) {
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.customPath[0]);
        ctx.icons.currentIndex[0] = ctx.icons.customIndex[0];
    }
    if (restoring && !hasKept) {
        // Nothing was ours to give back: what the file names stays its entry.
        ctx.icons.committed[0] = 0;
        ctx.icons.customPath[0][0] = '\0';
        return 1;
    }
    DropPrivateCopy(ctx.icons.entryPath, location);
    if (!custom)
        ForgetCustomIcon(ctx, 0);
    CopyText(ctx.icons.entryPath, sizeof ctx.icons.entryPath, location);
    ctx.icons.entryIndex = (!custom && location[0]) ? ctx.icons.originalIndex : 0;
    ctx.object.iniHasIcon = location[0] ? 1 : 0;
    ctx.icons.committed[0] = 0;
    ctx.icons.customPath[0][0] = '\0';
    return 1;
}

} // namespace pdl::config
