/*
 * Serves bytes by offset from memory or from a stdio file, and loads a whole source into one
 * block. StdioSource::ReadAt answers from its cached blocks and goes down to ReadFile on a miss.
 * Reads change the cached blocks, the clock and the file position, so one StdioSource must not be
 * read by two threads at once.
 */
#include "imaging/icon_file_source.h"

#include "imaging/icon_file.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

ReadAllResult ReadAll(ByteSource& source, IconFile& out) {
    // A source of size 0 gives Ok with a zero-length block, because 0 bytes read out of 0 counts
    // as exact.
    const uint64_t size = source.Size();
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
    const size_t n =
        static_cast<size_t>(size_ - offset) < size ? static_cast<size_t>(size_ - offset) : size;
    std::memcpy(buffer, data_ + offset, n);
    return n;
}

StdioSource::StdioSource(const char* path) : file_(path ? std::fopen(path, "rb") : nullptr) {
    if (!file_)
        return;
    // The block below is the buffer; stdio's own would copy every byte twice.
    std::setvbuf(file_, nullptr, _IONBF, 0);
#if defined(_WIN32)
    const bool atEnd = _fseeki64(file_, 0, SEEK_END) == 0;
    const long long end = atEnd ? _ftelli64(file_) : -1;
#else
    const bool atEnd = fseeko(file_, 0, SEEK_END) == 0;
    const off_t end = atEnd ? ftello(file_) : -1;
#endif
    // A failed seek or tell gives size 0, which makes each later ReadAt return 0.
    size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
}

StdioSource::~StdioSource() {
    if (file_)
        std::fclose(file_);
}

size_t StdioSource::ReadFile(uint64_t offset, void* buffer, size_t size) {
    if (position_ != offset) {
        // The position is marked unknown before the seek, so that after a failed one the next read
        // seeks again.
        position_ = UINT64_MAX;
#if defined(_WIN32)
        if (_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0)
            return 0;
#else
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
            return 0;
#endif
    }
    const size_t got = std::fread(buffer, 1, size, file_);
    // After a short read the position is left unknown: the next read seeks.
    position_ = got == size ? offset + got : UINT64_MAX;
    return got;
}

size_t StdioSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
    if (!file_ || offset >= size_)
        return 0;
    // Clamping comes before the lookup, so a request that runs past the end of the file can still
    // be met from a block.
    if (size > size_ - offset)
        size = static_cast<size_t>(size_ - offset);
    Block* oldest = &blocks_[0];
    for (Block& b : blocks_) {
        // The request must lie wholly inside one block. A block at 1000 with 32768 bytes serves
        // 700 bytes at 33000 (32000 + 700 fits) but not 800.
        if (offset >= b.start && offset - b.start + size <= b.length) {
            std::memcpy(buffer, b.data.get() + (offset - b.start), size);
            b.used = ++clock_;
            return size;
        }
        if (b.used < oldest->used)
            oldest = &b;
    }
    // Reads above 16 KB go straight to the file, so that one large image does not push out a block
    // that serves small reads.
    if (size > kBlock / 2)
        return ReadFile(offset, buffer, size);
    Block& b = *oldest;
    if (!b.data) {
        b.data.reset(new (std::nothrow) uint8_t[kBlock]);
        if (!b.data)
            return ReadFile(offset, buffer, size);
    }
    // The block starts at the requested offset, not at a multiple of its size, so all of it is
    // read-ahead for the reads that follow.
    const size_t want = size_ - offset < kBlock ? static_cast<size_t>(size_ - offset) : kBlock;
    b.length = 0;
    const size_t got = ReadFile(offset, b.data.get(), want);
    b.start = offset;
    b.length = got;
    b.used = ++clock_;
    const size_t n = got < size ? got : size;
    std::memcpy(buffer, b.data.get(), n);
    return n;
}

} // namespace pdl::imaging
