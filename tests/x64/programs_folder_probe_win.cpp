// Prints the programs' folder as the 64-bit extension finds it from its own
// module (here this program's), for programs_folder.sh.
#include <cstdio>

#include "common/base/module_folder_win.h"

int main() {
    char folder[260];
    if (!pdl::ProgramsFolderAt(reinterpret_cast<const void*>(&main), folder, sizeof folder))
        return 1;
    std::printf("%s\n", folder);
    return 0;
}
