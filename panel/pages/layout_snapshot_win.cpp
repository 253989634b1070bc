// The desktop icon layout kept across an Apply or a rebuild on XP, where the shell
// rearranges the desktop after icon changes.
#include "panel/pages/pages_win.h"

namespace pdl::panel {

// The snapshot itself arrives with the layout preservation; until then nothing is kept.
void TakeIconLayoutSnapshot() {}
void RestoreIconLayoutSnapshot() {}
void FreeIconLayoutSnapshot() {}

} // namespace pdl::panel
