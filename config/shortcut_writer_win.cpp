// Shortcuts and Internet shortcuts: the icon location inside the link file, saved
// through the shell's own link objects, and renaming the shortcut.
#include <shlobj.h>

#include <cstring>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings.h"
#include "config/shell_refresh_win.h"
#include "config/writer_messages_win.h"
#include "config/writer_support_win.h"
#include "common/record/platform.h"
#include "config/url_shortcut_win.h"

namespace pdl::config {

namespace {

bool ValidNewName(const char* name) {
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            return false; // a name, never a way into another folder
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

UINT RenameMessage(DWORD error) {
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return kMsgShortcutExists;
    if (error == ERROR_INVALID_NAME)
        return kMsgShortcutBadName;
    return kMsgShortcutRenameFailed;
}

// Renames the shortcut file, or for a folder shortcut the folder that holds its
// TARGET.LNK (renaming that file would turn the folder shortcut into a plain folder).
bool Rename(AppearanceContext& ctx) {
    const LeadBytePredicate lead = LeadBytes();
    const bool folderShortcut = ctx.object.kind == ObjectKind::FolderShortcut;
    char oldPath[kPathCap];
    char tail[kPathCap] = ""; // "\TARGET.LNK" of a folder shortcut
    CopyText(oldPath, sizeof oldPath, ctx.object.objectPath);
    if (folderShortcut) {
        char* slash = const_cast<char*>(FindLastChar(oldPath, '\\', lead));
        if (!slash)
            return false;
        CopyText(tail, sizeof tail, slash);
        *slash = '\0';
    }
    const char* slash = FindLastChar(oldPath, '\\', lead);
    const char* name = slash ? slash + 1 : oldPath;
    const char* dot = folderShortcut ? nullptr : FindLastChar(name, '.', lead);
    char newPath[kPathCap];
    DWORD error = ERROR_INVALID_NAME;
    if (ValidNewName(ctx.object.displayName)) {
        const int folderLength = slash ? static_cast<int>(slash - oldPath) : 0;
        if (FormatText(newPath, sizeof newPath, "%.*s\\%s%s", folderLength, oldPath,
                       ctx.object.displayName, dot ? dot : "")) {
            error = ::MoveFileA(oldPath, newPath) ? ERROR_SUCCESS : ::GetLastError();
        } else {
            error = ERROR_FILENAME_EXCED_RANGE;
        }
    }
    if (error != ERROR_SUCCESS) {
        ShowWriterMessage(ctx.dialog.owner, RenameMessage(error), MB_OK | MB_ICONSTOP);
        return false;
    }
    char full[kPathCap];
    FormatText(full, sizeof full, "%s%s", newPath, tail);
    CopyText(ctx.object.objectPath, sizeof ctx.object.objectPath, full);
    CopyText(ctx.object.originalTitle, sizeof ctx.object.originalTitle, ctx.object.displayName);
    return true;
}

// `overOwnOnly`: a link whose icon location is not one of this system's copies
// (the user's own, or none) was never changed here and is left as it is.
bool SaveLinkIcon(const AppearanceContext& ctx, const char* iconPath, int index, bool overOwnOnly) {
    const bool internet = (ctx.object.typeFlags & kTypeInternetShortcut) != 0;
    WCHAR widePath[MAX_PATH];
    if (!::MultiByteToWideChar(CP_ACP, 0, ctx.object.objectPath, -1, widePath, MAX_PATH))
        return false;
    ComPtr<IShellLinkA> link;
    const HRESULT created =
        ::CoCreateInstance(internet ? kInternetShortcutClass : CLSID_ShellLink, nullptr,
                           CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid());
    if (FAILED(created) || !link) {
        // The .url file's own entries carry the icon then.
        if (internet && UseUrlFileEntries(created))
            return WriteUrlFileIcon(ctx.object.objectPath, iconPath, index);
        return false;
    }
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) || !file)
        return false;
    if (FAILED(file->Load(widePath, STGM_READWRITE)))
        return false;
    if (overOwnOnly) {
        char current[MAX_PATH] = "";
        int currentIndex = 0;
        if (FAILED(link->GetIconLocation(current, sizeof current, &currentIndex)))
            return false;
        if (!IsOwnCopy(current, nullptr))
            return true;
    }
    // No Resolve: with "any match" it may point the link at another file, and the
    // save would keep that. Only the icon location changes.
    if (FAILED(link->SetIconLocation(iconPath, index)))
        return false;
    return SUCCEEDED(file->Save(widePath, TRUE));
}

const char* ShortcutClass(const AppearanceContext& ctx) {
    if (ctx.object.kind == ObjectKind::FolderShortcut)
        return settings::kShortcutClassFolder;
    if (ctx.object.typeFlags & kTypeInternetShortcut)
        return settings::kShortcutClassInternet;
    return settings::kShortcutClassLnk;
}

} // namespace

int ApplyShortcutIcon(AppearanceContext& ctx) {
    if (std::strcmp(ctx.object.displayName, ctx.object.originalTitle) != 0 && !Rename(ctx))
        return 0;
    if (!ctx.icons.committed[0])
        return 1;
    if (!(ctx.object.typeFlags & (kTypeShortcut | kTypeInternetShortcut)))
        return 0;

    const int choice = ctx.icons.choice[0];
    const bool custom = choice == kChoiceCustom;
    char location[MAX_PATH] = "";
    int index = 0;
    if (custom) {
        if (!InstallIconCopy(ctx, CopyMode::System, ctx.icons.customPath[0], ctx.icons.customIndex[0], location,
                             sizeof location))
            return 0;
        CopyText(ctx.icons.currentPath[0], sizeof ctx.icons.currentPath[0], ctx.icons.customPath[0]);
        ctx.icons.currentIndex[0] = ctx.icons.customIndex[0];
    } else if ((ctx.object.typeFlags & kTypeInstallerShortcut) ||
               (choice == kChoiceOriginal && (ctx.object.typeFlags & kTypeInternetShortcut) &&
                EndsWithNoCase(ctx.icons.originalPath, "url.dll"))) {
        // The installer's icon, or the generic Internet icon a .url shows by itself.
        CopyText(location, sizeof location, ctx.icons.originalPath);
        index = ctx.icons.originalIndex;
    } else if (ctx.object.typeFlags & kTypeInternetShortcut) {
        if (!::ExpandEnvironmentStringsA("%windir%\\system32\\url.dll", location, sizeof location))
            location[0] = '\0';
    }
    // Otherwise the shortcut's own empty location, its original as well as its
    // default: the shell shows the target's icon again. (The original path names
    // the target's program, which the shortcut never showed as its own icon.)

    if (!SaveLinkIcon(ctx, location, index, choice == kChoiceOriginal)) {
        if (custom)
            DiscardIconCopy(location);
        return 0; // the change stays pending
    }
    if (custom && !EqualsNoCase(ctx.icons.originalPath, ctx.icons.currentPath[0]))
        RememberLastSelection(ctx, "Shortcut", ShortcutClass(ctx), ctx.icons.currentPath[0],
                              ctx.icons.currentIndex[0]);
    RecordStoredIcon(ctx, location, index, custom);
    if (ctx.object.descriptionId == DescriptionId::Folder)
        NotifyDirectoryUpdated(ctx.object.itemIdList);
    ctx.icons.committed[0] = 0;
    ctx.icons.customPath[0][0] = '\0';
    return 1;
}

} // namespace pdl::config
