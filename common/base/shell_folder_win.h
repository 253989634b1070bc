// The shell's special folders by CSIDL, on every Windows version.
#pragma once

#include <cstddef>

namespace pdl {

// SHGetFolderPathA, bound at run time: shell32 has it from the version 5 shell
// on, older systems carry shfolder.dll. False (out empty) when neither answers.
[[nodiscard]] bool ShellFolderPath(int csidl, char* out, size_t cap);

} // namespace pdl
