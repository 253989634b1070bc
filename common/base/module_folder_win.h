// The folder of a loaded module, found from an address inside its code.
#pragma once

#include <cstddef>

namespace pdl {

// The folder (no trailing backslash) of the module whose image holds `address`.
// VirtualQuery finds it on every Windows version, where GetModuleHandleEx is
// missing before XP.
bool ModuleFolderAt(const void* address, char* out, size_t cap);

} // namespace pdl
