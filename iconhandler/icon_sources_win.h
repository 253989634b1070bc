// Where the handler finds a program's icon: its custom record, the program's own
// icons, the stock application icon; the shield flags of its manifest; and the
// icon images themselves. Each read is bounded and fails silently.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/base/text.h"

namespace pdl::iconhandler {

// The custom icon recorded for `path` (one registry read: the value named after
// the file). False when there is none.
bool FindCustomIcon(const char* path, char* out, size_t cap, LeadBytePredicate isLead);

// The stock application icon: imageres.dll icon 10 where it is available, else
// shell32.dll icon 2, both in the system folder.
bool StockIconLocation(bool imageres, char* out, size_t cap, int* index);
// Whether the system folder holds imageres.dll.
bool ImageresPresent();

// "ShieldsDown" under HandlerData starts with "1".
bool ShieldsDown();
// Shield flags from the program's first manifest (0 when none can be read).
UINT ManifestShieldFlags(const char* path);

// Icons of `file`: an icon file (index not used), or the icon group at position
// `index` of a module; a file that is not a module gives the stock icon. Only
// the asked outputs are made; on failure none is left.
bool ExtractIcons(const char* file, int index, bool imageres, HICON* large, HICON* small,
                  unsigned largeSize, unsigned smallSize);

} // namespace pdl::iconhandler
