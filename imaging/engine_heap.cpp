/*
 * Sends the engine's table memory through one shared set of callbacks, or through calloc and free
 * while none is set.
 */
#include "imaging/engine_heap.h"

#include <cstdlib>

namespace pdl::imaging {

namespace {
EngineHeap g_heap = {nullptr, nullptr, nullptr};
} // namespace

void SetEngineHeap(const EngineHeap* heap) {
    g_heap = heap ? *heap : EngineHeap{nullptr, nullptr, nullptr};
}

void* EngineAllocate(size_t bytes) {
    // calloc may return null for 0 bytes, which would look like a failure.
    if (bytes == 0)
        bytes = 1;
    if (g_heap.allocate)
        return g_heap.allocate(g_heap.heap, bytes);
    return std::calloc(1, bytes);
}

void EngineRelease(void* block) {
    if (!block)
        return;
    if (g_heap.release)
        g_heap.release(g_heap.heap, block);
    else
        std::free(block);
}

} // namespace pdl::imaging
