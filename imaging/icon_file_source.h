// Random-access byte sources that the container readers work on: a memory block,
// a stdio file, or (in the Win32 layer) a file handle. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace pdl::imaging {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes at `offset` into `buffer` and returns how many
    // arrived: fewer at the end of the data, 0 past it or on a read error.
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
    // Byte length of the data (0 when unknown or unreadable).
    virtual uint64_t Size() = 0;

    // True when exactly `size` bytes arrived.
    bool ReadExact(uint64_t offset, void* buffer, size_t size) {
        return ReadAt(offset, buffer, size) == size;
    }
};

class IconFile;

enum class ReadAllResult { Ok, OutOfMemory, ShortRead };
// The whole source in one block (sources beyond 2 GB count as out of memory).
ReadAllResult ReadAll(ByteSource& source, IconFile& out);

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
    uint64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// A stdio file opened for binary reading; closes it when destroyed. The
// container readers make many small reads at scattered offsets (a directory
// entry, then an image far away, then the next entry): they are served from
// a few 32 KB blocks read ahead, the least recently used replaced, and the
// file's size is taken once, so that a library of a few thousand images costs
// a few hundred system calls instead of thousands.
class StdioSource : public ByteSource {
public:
    explicit StdioSource(const char* path);
    ~StdioSource() override;
    StdioSource(const StdioSource&) = delete;
    StdioSource& operator=(const StdioSource&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
    uint64_t Size() override { return size_; }

private:
    static constexpr size_t kBlock = 32 * 1024;
    static constexpr int kBlocks = 4;
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        uint64_t start = 0;
        size_t length = 0;
        uint32_t used = 0; // when it last served a read
    };
    // Reads straight from the file at `offset`, seeking only when it is elsewhere.
    size_t ReadFile(uint64_t offset, void* buffer, size_t size);

    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = UINT64_MAX; // where the file stands; unknown at first
    Block blocks_[kBlocks];
    uint32_t clock_ = 0;
};

} // namespace pdl::imaging
