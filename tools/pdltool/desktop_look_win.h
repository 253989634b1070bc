// The desktop told of caption colors and animation settings that changed in
// the registry (a set loaded, an undo), as the control panel tells it after its
// Apply: the list view recolored at once, the desktop component given the
// animation settings when it is loaded.
#pragma once

#include <vector>

#include "config/change_journal.h"

namespace pdltool {

void TellDesktopOfLook(bool colors, bool animation);

// Whether changes given back touched the caption colors or the animation settings.
void LookTouched(const std::vector<pdl::config::journal::Entry>& entries, bool* colors,
                 bool* animation);

} // namespace pdltool
