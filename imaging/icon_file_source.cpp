/*
 * Implements random-access reading from a memory block or a stdio file, and ReadAll, which loads a
 * whole source into an IconFile. Every ReadAt names its own offset, so calls depend on neither
 * their order nor an earlier Size().
 */
#include "imaging/icon_file_source.h"

#include "imaging/icon_file.h"

#include <cstring>

namespace pdl::imaging {

ReadAllResult ReadAll(ByteSource& source, IconFile& out) {
    const uint64_t size = source.Size();
    // A source that reports size 0, for whatever reason, ends as Ok with a zero-length block.
    if (size > 0x7FFFFFFF || !out.Allocate(static_cast<size_t>(size)))
        return ReadAllResult::OutOfMemory;
    if (!source.ReadExact(0, out.Data(), out.Size())) {
        out.Reset();
        return ReadAllResult::ShortRead;
    }
    return ReadAllResult::Ok;
}

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t size) {
    if (!data_ || offset >= size_)
        return 0;
    // Subtracting avoids an overflow of offset + size. Asking for 4 bytes at offset 8 of 10 gives
    // 2.
    const size_t n =
        static_cast<size_t>(size_ - offset) < size ? static_cast<size_t>(size_ - offset) : size;
    std::memcpy(buffer, data_ + offset, n);
    return n;
}

StdioSource::StdioSource(const char* path) : file_(path ? std::fopen(path, "rb") : nullptr) {}

StdioSource::~StdioSource() {
    if (file_)
        std::fclose(file_);
}

size_t StdioSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // The seek functions take signed offsets, so a larger value would turn negative.
    if (!file_ || offset > static_cast<uint64_t>(INT64_MAX))
        return 0;
#if defined(_WIN32)
    if (_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0)
        return 0;
#else
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;
#endif
    return std::fread(buffer, 1, size, file_);
}

uint64_t StdioSource::Size() {
    if (!file_)
        return 0;
#if defined(_WIN32)
    // Moves the file position to the end, which does no harm because ReadAt seeks before it reads.
    if (_fseeki64(file_, 0, SEEK_END) != 0)
        return 0;
    const long long end = _ftelli64(file_);
#else
    if (fseeko(file_, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(file_);
#endif
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

} // namespace pdl::imaging
