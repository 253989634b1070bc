// The icon writers: each takes the record of one object (the Appearance dialog's
// copy, or one a caller filled itself), stores the chosen icon where the shell
// reads it for that kind of object, keeps the original, and makes the shell show
// the change. Each returns nonzero when it did its work and leaves the record
// saying what is stored now, so that a second apply continues from there.
#pragma once

#include <windows.h>

#include "common/record/appearance_context_win.h"

namespace pdl::config {

class RegistryUndo;

// Picks the writer of the record's kind (and type flags for file types).
[[nodiscard]] int ApplyIcon(AppearanceContext& ctx);
// Whether the last ApplyIcon wrote down what it changed (true when it
// changed nothing or the journal is paused); false means undo cannot give it back.
[[nodiscard]] bool LastChangeJournaled();

// Special items (class DefaultIcon) and object classes ("Shell Icons").
[[nodiscard]] int ApplySpecialItemIcon(AppearanceContext& ctx);
// Folders: desktop.ini, or the folder's class.
[[nodiscard]] int ApplyFolderIcon(AppearanceContext& ctx);
// Drives: the drive icon keys (and a fixed drive's autorun.inf).
[[nodiscard]] int ApplyDriveIcon(AppearanceContext& ctx);
// File types: the file class's DefaultIcon.
[[nodiscard]] int ApplyFileTypeIcon(AppearanceContext& ctx);
// Explorer command files: their own "Shell" section.
[[nodiscard]] int ApplyCommandFileIcon(AppearanceContext& ctx);
// Programs: the per-program record of the icon handler.
[[nodiscard]] int ApplyProgramIcon(AppearanceContext& ctx);
// Shortcuts and folder shortcuts: the link's icon location, and renaming.
[[nodiscard]] int ApplyShortcutIcon(AppearanceContext& ctx);

// Operations the writers share. Registry results are error codes (0 success).

// A class's DefaultIcon (or the Recycle Bin's "Empty"/"Full") under the key the
// platform reads; remember writes LastSelection\<class>. All or nothing: on
// failure every value kept in `undo` (this write's, and those of earlier writes
// of the same change that share it) is put back.
[[nodiscard]] LONG WriteClassIcon(AppearanceContext& ctx, const char* classText, const char* path,
                                  const char* indexText, bool remember, bool full,
                                  RegistryUndo* undo = nullptr);
[[nodiscard]] LONG WriteClassInfoTip(AppearanceContext& ctx);
// The row's "Shell Icons" value: "path,0", or deleted for a null path.
[[nodiscard]] LONG WriteShellIconsEntry(AppearanceContext& ctx, const char* path);
// A folder class's DefaultIcon, with its "OriginalIcon".
[[nodiscard]] LONG WriteFolderClassIcon(AppearanceContext& ctx, const char* path,
                                        const char* indexText);
// The drive's DefaultIcon key; a null location removes both drive keys.
[[nodiscard]] LONG WriteDriveIconKey(AppearanceContext& ctx, char letter, const char* location);
// The file class's DefaultIcon (the class is made when the extension has none).
[[nodiscard]] LONG WriteFileClassIcon(const char* extension, const char* location);
// The icon handler's record of a program; deleting removes it.
[[nodiscard]] LONG WriteHandlerRecord(AppearanceContext& ctx, const char* programPath,
                                      const char* iconPath);
[[nodiscard]] LONG DeleteHandlerRecord(AppearanceContext& ctx, const char* programPath);

// Rebuilds the shell's icon cache the way the platform allows.
void RefreshShellIcons();
// The same, waiting up to waitMs for a rebuild that runs in another process.
void RefreshShellIcons(DWORD waitMs);

} // namespace pdl::config
