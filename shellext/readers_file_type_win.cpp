// Readers of file types, programs and Explorer command files, and the handler
// record kept for a program.
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/ini_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "common/base/scoped_win.h"
#include "config/handler_record.h"
#include "config/settings.h"
#include "imaging/group_icon.h"
#include "imaging/icon_file_source_win.h"
#include "shellext/readers_rules.h"

namespace pdl {

// ---------------------------------------------------------------------------
// File types, programs and Explorer command files.

// The executable of a class's command ("%s\Shell\Open\Command" and the like).
bool ClassCommandExecutable(const char* keyFormat, const char* className, char* out, size_t cap) {
    char path[260];
    char command[kPathCap * 2];
    // Emptied first, because the chain below stops at its first failure and may never reach the
    // call that fills it. With the Open format, class "txtfile" is looked up at
    // txtfile\Shell\Open\Command.
    out[0] = '\0';
    return FormatText(path, sizeof path, keyFormat, className) &&
           (ReadRegString(HKEY_CLASSES_ROOT, path, nullptr, command, sizeof command) ==
            ERROR_SUCCESS) &&
           CommandExecutable(command, out, cap, LeadBytes());
}

// Works in two hops: the extension's default value names the class, and the class key holds the
// type name, the icon and the open command. The type name and the original icon may be filled in
// even when the result is false for want of a DefaultIcon value.
bool ReadFileClassIcon(AppearanceContext& ctx, char* defaultIcon, size_t cap) {
    defaultIcon[0] = '\0';
    char className[kTypeNameCap];
    // An extension without a class name ends the read here, before any field of the record has
    // changed.
    if (!ctx.object.extension[0] ||
        (ReadRegString(HKEY_CLASSES_ROOT, ctx.object.extension, nullptr, className,
                       sizeof className) != ERROR_SUCCESS) ||
        !*className)
        return false;
    char typeName[kTypeNameCap];
    if ((ReadRegString(HKEY_CLASSES_ROOT, className, nullptr, typeName, sizeof typeName) ==
         ERROR_SUCCESS) &&
        *typeName)
        CopyText(ctx.object.typeName, sizeof ctx.object.typeName, typeName);
    char path[160];
    FormatText(path, sizeof path, settings::kFileClassDefaultIcon.path, className);
    // Only the status of the read decides the result, so a value that is there but empty still
    // counts as found.
    const bool found =
        (ReadRegString(HKEY_CLASSES_ROOT, path, nullptr, defaultIcon, cap) == ERROR_SUCCESS);
    char exe[kPathCap];
    // The first icon of the program that opens the type becomes the original, but only when that
    // file holds icons. Otherwise the original and previous fields stay as they were.
    if (ClassCommandExecutable("%s\\Shell\\Open\\Command", className, exe, sizeof exe) &&
        HoldsIcons(exe)) {
        CopyText(ctx.icons.originalPath, sizeof ctx.icons.originalPath, exe);
        ctx.icons.originalIndex = 0;
        ctx.icons.previousIndex = -1;
    }
    return found;
}

bool ReadCommandFileIcon(AppearanceContext& ctx) {
    const char* file = ctx.object.objectPath;
    // A missing file and an oversized one get opposite answers: the first is accepted with nothing
    // read, the second is refused before any field changes.
    switch (ProbeIniFile(file)) {
    case IniFile::Missing:
        return true; // nothing to read; the writer starts an empty section
    case IniFile::Oversized:
        return false;
    case IniFile::Readable:
        break;
    }
    char value[kPathCap + 16];
    if (ReadIniText(file, "Shell", "IconFile", "", value, sizeof value) && *value) {
        char path[kPathCap];
        int32_t index = 0;
        // The path is tested as well as the split, so text that yields an index but no file name
        // is not searched for.
        if (SplitLocation(value, path, sizeof path, &index) && *path) {
            char found[kPathCap];
            char* namePart = nullptr;
            // Turns a bare name such as "shell32.dll" into a full path. SearchPathA returns 0 when
            // nothing is found and the size it needs when the buffer is too small, so both bounds
            // must hold before the buffer may be used. Otherwise the name as written goes on and
            // is resolved against the command file.
            DWORD n = ::SearchPathA(nullptr, path, nullptr, sizeof found, found, &namePart);
            const char* entry = (n > 0 && n < sizeof found) ? found : path;
            ResolveIniEntry(entry, file, ctx.icons.entryPath, sizeof ctx.icons.entryPath);
            ctx.icons.entryIndex = index;
            ctx.object.iniHasIcon = 1;
            HICON icon = LoadIconAt(ctx, ctx.icons.entryPath, index);
            // When the entry's icon cannot be loaded the shell's icon is displayed instead, yet
            // the current path and index below still name the entry, so the location in the file
            // is not lost.
            SetIcon(ctx.icons.customIcon[0], icon ? icon : ItemShellIcon(ctx, 0));
            CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0],
                     ctx.icons.entryPath);
            ctx.icons.currentIndex[0] = index;
        }
    }
    // The "#" fallback tells a missing entry from an empty one: "OriginalIcon=" with no text still
    // counts as a stored original, and only a missing entry reaches the else branch.
    ReadIniText(file, "Shell", "OriginalIcon", "#", value, sizeof value);
    if (std::strcmp(value, "#") != 0) {
        ctx.object.iniHasOriginal = 1;
        SplitLocation(value, ctx.icons.originalPath, sizeof ctx.icons.originalPath,
                      &ctx.icons.originalIndex);
        // An original that begins with '%', such as "%1", stays in the record as text, but no icon
        // is loaded from it.
        if (ctx.icons.originalPath[0] != '%')
            SetIcon(ctx.icons.defaultIcon[1],
                    LoadIconAt(ctx, ctx.icons.originalPath, ctx.icons.originalIndex));
    } else if (!ctx.object.hasClass && !ctx.icons.originalPath[0]) {
        // Runs after the IconFile block because it uses the current icon that block sets. A class,
        // or an original path already in the record, rules it out.
        CurrentBecomesOriginal(ctx, 0);
    }
    return true;
}

// The HandlerRecord kept for `program` under HandlerData\<extension>; the record
// counts only when it was written for this very path (two programs may share a name).
bool FindHandlerRecord(const char* extensionNoDot, const char* program, char* location,
                       size_t cap) {
    location[0] = '\0';
    char valueName[config::kHandlerValueNameChars + 1];
    if (!config::HandlerValueName(program, valueName, sizeof valueName, LeadBytes()))
        return false;
    char subkey[64];
    char path[260];
    if (!FormatText(subkey, sizeof subkey, settings::kHandlerExtensionKeyFormat, extensionNoDot) ||
        !settings::ProductPath(subkey, path, sizeof path))
        return false;
    ScopedKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return false;
    // The buffer has exactly the record's size: a longer value makes the query fail with
    // ERROR_MORE_DATA and is rejected, while for a shorter one the decoder is given the real
    // length in size.
    unsigned char data[config::kHandlerRecordSize];
    DWORD type = 0;
    DWORD size = sizeof data;
    if (::RegQueryValueExA(key.Get(), valueName, nullptr, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return false;
    config::HandlerRecord record;
    if (!config::DecodeHandlerRecord(data, size, &record) ||
        !EqualsNoCase(record.programPath, program))
        return false;
    return CopyText(location, cap, record.iconLocation);
}

bool ReadHandlerRecord(AppearanceContext& ctx) {
    // Case is ignored, so ".EXE" passes too. Other extensions are turned away before the registry
    // is opened, which is why the lookup below can name the "exe" key outright.
    if (!EqualsNoCase(ctx.object.extension, ".exe"))
        return false;
    char location[kPathCap];
    if (!FindHandlerRecord("exe", ctx.object.objectPath, location, sizeof location))
        return false;
    // Reached only once a record has matched, so a false result leaves the stored path and index
    // untouched.
    CopyText(ctx.icons.storedPath, sizeof ctx.icons.storedPath, location);
    ctx.icons.storedIndex = 0;
    return true;
}

} // namespace pdl
