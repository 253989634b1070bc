#include "common/base/vector_state.h"

namespace pdl {

// Every system the native build runs on (Linux, the BSDs, macOS) saves them.
bool SystemSavesSseState() {
    return true;
}

} // namespace pdl
