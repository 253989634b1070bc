// First use by a user: the sample icon files go into the user's documents folder,
// from the package beside the program that loaded the library.
#include "common/app_module_win.h"
#include "common/base/sample_step_win.h"

#include <windows.h>

extern "C" int WINAPI CheckFirstRun(int) {
    pdl::RunSampleStep(pdl::app::HostFolder());
    return 1;
}
