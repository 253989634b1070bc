// Where the icon engine keeps the tables of an animation (everything of a load
// but its bitmaps): the C runtime, unless the module that hosts the engine hands
// it a heap of its own, which then also bounds what a hostile file can take.
// Pure: no windows.h.
#pragma once

#include <cstddef>

namespace pdl::imaging {

struct EngineHeap {
    void* (*allocate)(void* heap, size_t bytes); // zero-filled, null when it does not fit
    void (*release)(void* heap, void* block);
    void* heap;
};

// Null returns the engine to the C runtime. Set before the engine allocates and
// reset after its last block went back: a block is released where it came from.
void SetEngineHeap(const EngineHeap* heap);

// Zero-filled; a request of 0 bytes still gets a block. Null when it does not fit.
void* EngineAllocate(size_t bytes);
void EngineRelease(void* block);
// `count` blocks of T, zero-filled; null on overflow or when they do not fit.
template <typename T> T* EngineAllocateArray(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T))
        return nullptr;
    return static_cast<T*>(EngineAllocate((count ? count : 1) * sizeof(T)));
}

} // namespace pdl::imaging
