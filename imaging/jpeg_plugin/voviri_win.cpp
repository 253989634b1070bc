// JPEG decoder plug-in voviri.dll: the seven entry points the engine binds by
// name, over the plug-in's decoding (voviri_core.h), reading from a file handle.
#include <windows.h>

#include "imaging/jpeg_plugin/voviri_core.h"

namespace {

ptrdiff_t ReadHandle(void* source, void* buffer, size_t size) {
    const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(source), buffer, ask, &got, nullptr))
        return -1;
    return static_cast<ptrdiff_t>(got);
}

} // namespace

extern "C" {

void* __cdecl JPGStdError(void* errorRecord) {
    return pdl::voviri::StdError(errorRecord);
}

void __cdecl JPGCreateDecompress(void* record) {
    pdl::voviri::CreateDecompress(record);
}

void __cdecl JPGSource(void* record, HANDLE file) {
    pdl::voviri::Source(record, ReadHandle, file);
}

int __cdecl JPGReadHeader(void* record, int requireImage) {
    return pdl::voviri::ReadHeader(record, requireImage);
}

int __cdecl JPGStartDecompress(void* record) {
    return pdl::voviri::StartDecompress(record);
}

unsigned __cdecl JPGDecompress(void* record, uint8_t** rows, unsigned maxRows) {
    return pdl::voviri::Decompress(record, rows, maxRows);
}

void __cdecl JPGDestroy(void* record) {
    pdl::voviri::Destroy(record);
}

} // extern "C"
