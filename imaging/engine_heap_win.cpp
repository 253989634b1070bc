/*
 * Adapts a Win32 heap to the engine's allocation callbacks, passing the handle as their opaque
 * heap argument.
 */
#include "imaging/engine_heap_win.h"

#include "imaging/engine_heap.h"

namespace pdl::imaging {

namespace {

void* HeapBlock(void* heap, size_t bytes) {
    return ::HeapAlloc(static_cast<HANDLE>(heap), HEAP_ZERO_MEMORY, bytes);
}

void HeapRelease(void* heap, void* block) {
    ::HeapFree(static_cast<HANDLE>(heap), 0, block);
}

} // namespace

void UseEngineHeap(HANDLE heap) {
    if (!heap) {
        SetEngineHeap(nullptr);
        return;
    }
    // SetEngineHeap copies the struct, so a local is enough.
    const EngineHeap onHeap = {HeapBlock, HeapRelease, heap};
    SetEngineHeap(&onHeap);
}

} // namespace pdl::imaging
