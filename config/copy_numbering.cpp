/*
 * Probes copy numbers upward one at a time, letting the caller's callback decide which are taken.
 */
#include "config/copy_numbering.h"

namespace pdl::config {

int FindFreeCopyNumber(int counter, bool storeIsNew, CopyNumberTaken taken, void* context) {
    int n = counter;
    bool restarted = false;
    for (;;) {
        if (n < 0 || n > kLastCopyNumber) {
            // A second overrun ends the search; without this a full range would loop forever.
            if (restarted || storeIsNew)
                return -1;
            restarted = true;
            n = 1;
        }
        if (!taken(n, context))
            return n;
        ++n;
    }
}

} // namespace pdl::config
