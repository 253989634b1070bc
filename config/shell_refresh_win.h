// How the writers make the shell show a change: change notifications, the
// shell library's unnamed entry points, and the icon cache rebuild.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "config/writer_rules.h"

namespace pdl::config {

void NotifyAssociationsChanged();
void NotifyItem(ItemNotify how, LPCITEMIDLIST item);
void NotifyDirectoryUpdated(LPCITEMIDLIST item);

// Asks the parent folder of `item` (null: nothing) to validate it, which makes the
// shell drop what it cached about the item.
void ValidateItem(LPCITEMIDLIST item);
// The same for a special folder (My Computer for drives).
void ValidateSpecialFolder(int csidl);

// The shell library's folder settings function (ordinal 709), writing the icon of
// `folder`. False when the library has no such function.
[[nodiscard]] bool WriteFolderCustomIcon(const char* folder, const char* iconFile, int iconIndex);

// Calls the shell library's icon cache initialisation (ordinal 660) when present.
[[nodiscard]] bool ReinitIconCache(bool full);

} // namespace pdl::config
