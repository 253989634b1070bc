// The installed icon store: private copies of every custom icon this system
// assigns, numbered through the counters of the store's "pctdline.ini".
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/record/appearance_context_win.h"

namespace pdl::config {

enum class CopyMode {
    System, // the per-user store, "sysicon<n>.ico"
    Folder, // inside the customised folder, "desktop<n>.ico" (hidden)
};

// The per-user store folder (local application data), the machine store folder
// (common application data) and a store's ini file. False when the shell names
// no such folder or the path does not fit.
[[nodiscard]] bool UserStoreFolder(char* out, size_t cap);
[[nodiscard]] bool MachineStoreFolder(char* out, size_t cap);
[[nodiscard]] bool StoreIniPath(const char* storeFolder, char* out, size_t cap);

// Full path of a free copy name; the counter moves past it. Folder mode takes the
// folder (its counter is kept in the per-user store's ini). False, with an empty
// out, when no number is free or the store cannot be made.
[[nodiscard]] bool ReserveCopyName(CopyMode mode, const char* folder, char* out, size_t cap);
// The control panel's machine store: "machicon<n>.ico".
[[nodiscard]] bool ReserveMachineCopyName(char* out, size_t cap);

// Reserves a name and copies icon `index` of `source` there (read-only, system;
// hidden in folder mode; the whole animated cursor as ".ani" when the record is
// animation capable). Folder mode copies into the record's object path. True,
// with the copy's path in out, only when every byte was written; the copier shows
// its own messages. Sets the record's animated 0 as the copier reports.
[[nodiscard]] bool InstallIconCopy(AppearanceContext& ctx, CopyMode mode, const char* source,
                                   int index, char* out, size_t cap);

// Whether this system made the file at `path`: it is named as one of its copies
// ("sysicon7.ico", "desktop3.ico", ...) and lies directly in the per-user or the
// machine store folder, or in `ownFolder`: a customised folder whose copy the
// record says this system wrote (null when there is none). A name alone never
// makes a file ours: the user may have called an icon of their own so.
bool IsOwnCopy(const char* path, const char* ownFolder);

// Whether an icon location text ("path" or "path,index") names a copy in one of
// the stores (IsOwnCopy without a folder of its own).
bool NamesOwnCopy(const char* location);

// Deletes a copy that this system made (IsOwnCopy): environment references
// expanded, attributes cleared first. True when it is gone afterwards (also when
// it was never there); false, touching nothing, for any file that is not ours.
// Every deletion of an icon file by the writers goes through here.
[[nodiscard]] bool DeleteIconCopy(const char* path, const char* ownFolder = nullptr);
// The same where a copy left behind costs nothing but its room in the store: a
// new copy no value names after a failed write, a previous copy replaced.
void DiscardIconCopy(const char* path, const char* ownFolder = nullptr);

} // namespace pdl::config
