// What save-set and load-set share: the icons of a set checked by the engine's
// readers, the cursor names of the scheme, which store a stock icon's copy goes
// to, and whole small files.
#pragma once

#include <string>

#include "config/appearance_set.h"
#include "config/system_look_win.h"

namespace pdltool {

// The form of icon bytes, and whether they read whole as that form (every image
// there, an animated cursor's every frame). False for anything else.
bool IconFormOf(const std::string& bytes, pdl::config::set::IconForm* form);

// One of the fifteen value names of the cursor scheme ("Arrow").
bool IsSchemeCursor(const char* name);
// The control panel's store for a stock icon: the machine's for its system icons
// and overlays, the user's for the Start menu and everything else.
pdl::config::StockStore StoreOfSlot(int slot);

} // namespace pdltool
