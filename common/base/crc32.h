// CRC-32 with the zlib polynomial, for checks of stored bytes. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl {

// Continued from `crc` (0 to start).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

} // namespace pdl
