// The JPEG plug-in's work over any byte source: its seven calls, the records
// they fill and the picture limit it keeps. The Windows exports (voviri_win.cpp)
// are a thin layer over these; the native fuzz target and tests call them
// directly. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl::voviri {

// Reads up to `size` bytes into `buffer`: the count read, 0 at the end, or a
// negative value on an error.
using ReadFn = ptrdiff_t (*)(void* source, void* buffer, size_t size);

// The whole file is read before decoding; larger files are refused.
constexpr size_t kMaxFileBytes = size_t(64) << 20;

void* StdError(void* errorRecord);
void CreateDecompress(void* record);
// Takes the JPEG data from the source's current position to its end.
void Source(void* record, ReadFn read, void* source);
// The frame header: 1 when the data is a JPEG the plug-in will decode. A picture
// beyond the engine's limits is refused here, before anything is decoded.
int ReadHeader(void* record, int requireImage);
// Decodes; afterwards the record holds the output width, height and components.
int StartDecompress(void* record);
unsigned Decompress(void* record, uint8_t** rows, unsigned maxRows);
void Destroy(void* record);

} // namespace pdl::voviri
