// The JPEG plug-in harness's own allocation bound. Its core is compiled into the
// harness with this header first, so that stb_image allocates through it: most
// mutated inputs claim large pictures, and a block beyond the bound is refused as
// a failed allocation would be (which the plug-in must handle anyway). Blocks
// start zeroed, as the plug-in's own do. The plug-in's own picture limit stays
// as it is.
#pragma once

#include <cstddef>

namespace pdl::fuzz {
void* BoundedMalloc(size_t size);
void* BoundedRealloc(void* block, size_t size);
void BoundedFree(void* block);
} // namespace pdl::fuzz

#define STBI_MALLOC(size) ::pdl::fuzz::BoundedMalloc(size)
#define STBI_REALLOC(block, size) ::pdl::fuzz::BoundedRealloc(block, size)
#define STBI_FREE(block) ::pdl::fuzz::BoundedFree(block)
