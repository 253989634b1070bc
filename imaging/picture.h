// Decoded pictures as the engine's portable code sees them. Pixels are 4 bytes
// blue, green, red, alpha (straight alpha), rows stored bottom-up, width * 4 bytes
// per row: the layout of a 32-bit DIB section, so the Win32 layer can decode
// straight into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace pdl::imaging {

// Pictures larger than this are refused before anything is allocated: the engine
// runs inside the shell, and a hostile header must not make it reserve gigabytes.
constexpr int kMaxPictureSide = 32768;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;
bool PictureSizeAllowed(int64_t width, int64_t height);

// An open file positioned at its start. Read returns the bytes delivered: fewer
// than asked at end of file or on an error. A stream that can be read again
// from where it started says so (a decoder may then take a faster road and go
// back for the rare file it cannot judge).
class PictureStream {
public:
    virtual ~PictureStream() = default;
    virtual size_t Read(void* buf, size_t n) = 0;
    virtual bool Rewindable() const { return false; }
    // Back to where the stream started; false when that failed.
    virtual bool Rewind() { return false; }
};

class MemoryStream : public PictureStream {
public:
    MemoryStream(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    size_t Read(void* buf, size_t n) override;
    bool Rewindable() const override { return true; }
    bool Rewind() override {
        pos_ = 0;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A stdio stream (pdltool, tests, benchmarks); the caller keeps it open. A
// file that can seek can be read again; a pipe cannot.
class StdioStream : public PictureStream {
public:
    explicit StdioStream(std::FILE* f) : f_(f), start_(f ? std::ftell(f) : -1) {}
    size_t Read(void* buf, size_t n) override { return std::fread(buf, 1, n, f_); }
    bool Rewindable() const override { return start_ >= 0; }
    bool Rewind() override { return start_ >= 0 && std::fseek(f_, start_, SEEK_SET) == 0; }

private:
    std::FILE* f_;
    long start_;
};

// Where a decoder puts its pixels: a block of width * 4 * height bytes, bottom-up.
// Returns null when it can't be had (the decode then fails). The block need not
// be cleared: a decoder writes every pixel of it.
class PixelSink {
public:
    virtual ~PixelSink() = default;
    virtual uint8_t* Allocate(int width, int height) = 0;
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using PixelBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

// A picture in ordinary memory.
struct Picture {
    int width = 0;
    int height = 0;
    PixelBlock pixels;

    size_t Stride() const { return static_cast<size_t>(width) * 4; }
    uint8_t* Row(int bottomUpIndex) { return pixels.get() + Stride() * bottomUpIndex; }
    const uint8_t* Row(int bottomUpIndex) const { return pixels.get() + Stride() * bottomUpIndex; }
    // Pixel at (x, y) with y counted from the top.
    const uint8_t* At(int x, int y) const { return Row(height - 1 - y) + 4 * x; }
};

// Allocates into a Picture. The block is not cleared: every decoder writes
// every pixel of the picture it asks for.
class PictureSink : public PixelSink {
public:
    explicit PictureSink(Picture* out) : out_(out) {}
    uint8_t* Allocate(int width, int height) override;

private:
    Picture* out_;
};

// Zero-filled block for width x height pixels, or null when not allowed or out of memory.
PixelBlock AllocatePixels(int width, int height);
// The same, not cleared.
PixelBlock AllocatePixelsUncleared(int width, int height);

// The decoder for a file is chosen by its extension, without regard to case.
enum class PictureKind { kNone, kBmp, kJpeg, kPng };
PictureKind PictureKindFromPath(const char* path);
// The decoder for a file by its first bytes (at least 8 wanted): the PNG
// signature, "BM", or a JPEG start-of-image marker.
PictureKind PictureKindFromHead(const uint8_t* head, size_t size);

// After a failed decode, for callers that tell the user why: true when the
// file's header claims a picture over the size limits (PNG and BMP), with the
// size it claims. The file's kind is told by its content.
bool PictureClaimsTooLarge(PictureStream& in, PictureKind kind, int64_t* width, int64_t* height);
bool PictureClaimsTooLarge(const char* path, int64_t* width, int64_t* height);

// PNG or BMP from a stream (JPEG needs the decoder plug-in, see picture_win.h).
bool DecodePictureStream(PictureStream& in, PictureKind kind, Picture* out);
// The same from a file named by its path (stdio).
bool DecodePictureStream(const char* path, Picture* out);

} // namespace pdl::imaging
