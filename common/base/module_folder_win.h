// The folder of a loaded module, found from an address inside its code.
#pragma once

#include <cstddef>

namespace pdl {

// The folder (no trailing backslash) of the module whose image holds `address`.
// VirtualQuery finds it on every Windows version, where GetModuleHandleEx is
// missing before XP.
bool ModuleFolderAt(const void* address, char* out, size_t cap);

// The folder of the product's programs (pdlpanel.exe), which stay 32-bit, and of
// what ships beside them for every width (language packs, help, the sample
// package, the picker's icons): the module's own folder. A 64-bit module lives apart from them (the setup puts it in
// the 64-bit program folder, or for one user in an "x64" folder inside theirs):
// the folder above it, or the folder of the same name in the 32-bit program
// folder, whichever holds the panel; its own folder when neither does.
bool ProgramsFolderAt(const void* address, char* out, size_t cap);

} // namespace pdl
