// Byte sources and sinks over Win32 file handles. The handle is borrowed.
#pragma once

#include <windows.h>

#include "imaging/icon_file_source.h"
#include "imaging/icon_library.h"

namespace pdl::imaging {

class HandleSource : public ByteSource {
public:
    explicit HandleSource(HANDLE file) : file_(file) {}
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
    uint64_t Size() override;

private:
    HANDLE file_;
};

// Appends to a file handle that is opened on Begin by the owner.
class HandleSink : public ByteSink {
public:
    explicit HandleSink(HANDLE file) : file_(file) {}
    bool Begin() override { return file_ != INVALID_HANDLE_VALUE && file_ != nullptr; }
    bool Write(const void* data, size_t size) override;

private:
    HANDLE file_;
};

// Opens a file for reading, sharing read access (INVALID_HANDLE_VALUE on failure).
HANDLE OpenForSharedRead(const char* path);
// Writes the whole block; false on a short write.
bool WriteAll(HANDLE file, const void* data, size_t size);

} // namespace pdl::imaging
