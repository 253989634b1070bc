// stb_image's allocations counted, for the tests of the JPEG plug-in's core: the
// core's own source is compiled into the test with this header first, so that
// what a decode asks of the allocator can be seen.
#pragma once

#include <cstddef>

namespace pdl::test {
void* CountedMalloc(size_t size);
void* CountedRealloc(void* block, size_t size);
void CountedFree(void* block);
// The most bytes held at once since the last reset.
size_t PeakCountedBytes();
void ResetCountedPeak();
} // namespace pdl::test

#define STBI_MALLOC(size) ::pdl::test::CountedMalloc(size)
#define STBI_REALLOC(block, size) ::pdl::test::CountedRealloc(block, size)
#define STBI_FREE(block) ::pdl::test::CountedFree(block)
