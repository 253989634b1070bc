// Helpers shared by the icon writers: folder trees, the active code page's lead
// bytes, LastSelection, dropping a copy that is no longer used, and ini files
// written through the profile functions with their results checked. (The shell's
// folders: common/base/shell_folder_win.h.)
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "common/base/ini_win.h"
#include "common/base/registry_win.h"
#include "common/base/shell_folder_win.h"
#include "common/base/text.h"
#include "common/record/appearance_context_win.h"

namespace pdl::config {

// Creates a folder with every missing parent.
[[nodiscard]] bool CreateFolderTree(const char* folder);
// The folder of the module this code is linked into (the install folder).
[[nodiscard]] bool InstallFolder(char* out, size_t cap);

// LastSelection: sets `value` (null: the default value) of LastSelection\<subkey>
// to "path,index" and copies it into the record's previous path and index.
// Nothing happens for an empty path. A hint for the next dialog, not part of
// what is stored: when the write fails the previous path and index stay as
// they were, and the icon change itself still counts.
void RememberLastSelection(AppearanceContext& ctx, const char* subkey, const char* value,
                           const char* path, int index);

// Deletes the copy at `oldPath` when this system made it (IsOwnCopy, with the
// folder whose own copy the record says it wrote, or null) and it is not `keep`
// (the location just stored). True when a copy was deleted.
bool DropPrivateCopy(const char* oldPath, const char* keep, const char* ownFolder = nullptr);

// When the new choice is not custom, the tab's current path and its custom icon
// go: they showed the copy that is gone.
void ForgetCustomIcon(AppearanceContext& ctx, int tab);

// After a successful write of tab 0: the previous copy goes (unless it is the new
// location), and the record says what is stored now, so a second Apply continues
// from there.
// `ownFolder` as for DropPrivateCopy.
void RecordStoredIcon(AppearanceContext& ctx, const char* location, int32_t index, bool custom,
                      const char* ownFolder = nullptr);

// An ini file's bytes ("" when it is not there; false when it cannot be read or
// is larger than any ini file), and written back whole; both drop the profile
// functions' cache of the file.
[[nodiscard]] bool ReadIniFileText(const char* path, std::string* text);
[[nodiscard]] bool WriteIniFileText(const char* path, const std::string& text);

// Told of each entry an IniEditor is about to write (value null: removed), for a
// dry run to say so; null: nobody is told.
using IniEditObserver = void (*)(const char* path, const char* section, const char* key,
                                 const char* value);
void SetIniEditObserver(IniEditObserver observer);

// An ini file changed by a writer, line by line in its own bytes. Writes are checked: `failed` records whether
// any write was lost (a read-only or locked file, a full disk).
class IniEditor {
public:
    explicit IniEditor(const char* path) : path_(path) {}
    const char* Path() const { return path_; }
    // Sets a key, or removes it when value is null.
    void Set(const char* section, const char* key, const char* value);
    void Remove(const char* section, const char* key) { Set(section, key, nullptr); }
    bool Failed() const { return failed_; }

private:
    const char* path_;
    bool failed_ = false;
};

// Clears the ini file's attributes so that it can be written, and flushes the
// profile cache.
void PrepareIniFile(const char* iniPath);
// Flushes, then: an ini left with one empty section is deleted and the object (a
// folder; null for a drive) loses the system and read-only marks; otherwise the
// ini becomes hidden and system and the object gets the system mark. Other
// attributes the user set on the folder stay.
void FinishIniFile(const char* iniPath, const char* objectPath);

// Registry values as they stood before a writer changed them, so that a change
// of several values that fails part way is taken back whole: the shell never
// reads a pair of which one half names the new copy (deleted after the failure)
// and the other the old one.
class RegistryUndo {
public:
    // Keeps what `value` (null: the default value) of root\path holds now, once
    // per value. False when it cannot be kept (a value larger than a copy holds,
    // an unreadable key, too many values); the caller must not change it then.
    [[nodiscard]] bool Keep(HKEY root, const char* path, const char* value);
    // Puts every kept value back, the last kept first; a key that did not exist
    // before is deleted again.
    void Rollback();

private:
    struct Entry {
        HKEY root;
        char path[MAX_PATH];
        char value[16];
        bool named;
        bool keyExisted;
        RegValueCopy old;
    };
    static constexpr int kMaxEntries = 8;
    Entry entries_[kMaxEntries];
    int count_ = 0;
};

// The registry helpers' key deletion: the key itself (no subkeys); a missing key
// is no error.
[[nodiscard]] LONG DeleteKeyIfPresent(HKEY root, const char* path);

} // namespace pdl::config
