// RecentIconFiles under the product key, shared with the control panel: the four
// most recent icon containers chosen in the picker, most recent first.
#pragma once

#include "shellext/appearance_rules.h"

namespace pdl::ui {

// A missing or invalid list reads as empty (count 0).
RecentList ReadRecentIconFiles();
// Puts `path` in front; a registry failure leaves the list as it was.
bool AddRecentIconFile(const char* path);

} // namespace pdl::ui
