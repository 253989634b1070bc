// The engine's one in-memory icon form: the exact bytes of an .ico file in one
// block, with the records of its directory. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pdl::imaging {

#pragma pack(push, 1)
// Icon file header (6 bytes): reserved 0, type 1 (icon) or 2 (cursor), count.
struct IconDirHeader {
    uint16_t reserved;
    uint16_t type;
    uint16_t count;
};

// Directory entry of an icon file (16 bytes). Width and height 0 stand for 256;
// the height is the image's, not image plus mask.
struct IconDirEntry {
    uint8_t width;
    uint8_t height;
    uint8_t colorCount;
    uint8_t reserved;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t bytesInImage;
    uint32_t imageOffset; // from the start of the icon file
};

// Entry of a group icon resource (14 bytes): the first 12 bytes of a directory
// entry, then the id of the image's icon resource.
struct GroupIconEntry {
    uint8_t width;
    uint8_t height;
    uint8_t colorCount;
    uint8_t reserved;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t bytesInImage;
    uint16_t id;
};

// BITMAPINFOHEADER as it stands in icon image data (40 bytes).
struct IconBitmapHeader {
    uint32_t size;
    int32_t width;
    int32_t height; // color rows plus mask rows: twice the image height
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
#pragma pack(pop)

static_assert(sizeof(IconDirHeader) == 6, "icon header is 6 bytes");
static_assert(sizeof(IconDirEntry) == 16, "icon directory entry is 16 bytes");
static_assert(offsetof(IconDirEntry, planes) == 4 && offsetof(IconDirEntry, bitCount) == 6 &&
                  offsetof(IconDirEntry, bytesInImage) == 8 &&
                  offsetof(IconDirEntry, imageOffset) == 12,
              "icon directory entry layout");
static_assert(sizeof(GroupIconEntry) == 14, "group icon entry is 14 bytes");
static_assert(offsetof(GroupIconEntry, id) == 12, "group entry id follows the byte size");
static_assert(sizeof(IconBitmapHeader) == 40, "bitmap header is 40 bytes");
static_assert(offsetof(IconBitmapHeader, bitCount) == 14 &&
                  offsetof(IconBitmapHeader, imageSize) == 20,
              "bitmap header layout");

constexpr uint16_t kIconTypeIcon = 1;
constexpr uint16_t kIconTypeCursor = 2;
constexpr size_t kIconHeaderSize = sizeof(IconDirHeader);
constexpr size_t kIconEntrySize = sizeof(IconDirEntry);
constexpr size_t kGroupEntrySize = sizeof(GroupIconEntry);

// An icon file built from a group icon holds at most this many images; its
// directory is built in a block of kIconDirBlockSize bytes.
constexpr size_t kMaxGroupImages = 32;
constexpr size_t kIconDirBlockSize = kIconHeaderSize + kMaxGroupImages * kIconEntrySize; // 518
// A group icon resource is read as its first kGroupReadSize bytes.
constexpr size_t kGroupReadSize = kIconHeaderSize + kMaxGroupImages * kGroupEntrySize; // 454
// The icon file test reads this many bytes and needs at least kMinIconFileSize.
constexpr size_t kIconTestReadSize = kIconDirBlockSize;
constexpr size_t kMinIconFileSize = kIconHeaderSize + kIconEntrySize; // 22

static_assert(kIconDirBlockSize == 518 && kGroupReadSize == 454 && kMinIconFileSize == 22,
              "directory limits");

// The 8-byte PNG signature that marks image data in PNG form.
constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Color capacity of an image, from its bit count.
enum class ColorClass : uint16_t {
    Colors2 = 2,
    Colors16 = 16,
    Colors256 = 256,
    Colors1024 = 1024, // any other bit count (0, 16, 24, above 32)
    Colors2048 = 2048, // 32 bits with alpha
};

ColorClass ColorClassFromBitCount(uint32_t bitCount);
// The bit depth the animated cursor reader works in for a class: 1, 4, 8, 24 or 32.
int DepthFromColorClass(ColorClass colorClass);

// Row sizes of icon bitmaps: rows padded to 4 bytes.
inline uint64_t ColorRowBytes(uint64_t width, uint64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}
inline uint64_t MaskRowBytes(uint64_t width) {
    return (width + 31) / 32 * 4;
}

// Little-endian field reads and writes on byte buffers (the caller checks bounds).
inline uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsPngData(const uint8_t* data, size_t size);
// Image data in bitmap form begins with the 4-byte header size 40.
bool IsBitmapImageData(const uint8_t* data, size_t size);

// The icon file test: `head` is what a read of the first kIconTestReadSize bytes
// of a file returned. At least 22 bytes, reserved 0 and type 1.
bool IsIconFileHead(const uint8_t* head, size_t size);
// The same test for a cursor file (type 2), whose entries hold each image's hot
// spot where an icon's hold planes and bit count.
bool IsCursorFileHead(const uint8_t* head, size_t size);

// The complete content of an icon file in one block. The block belongs to whoever
// holds the IconFile; moving hands it over. Allocation never throws.
class IconFile {
public:
    IconFile() = default;
    ~IconFile();
    IconFile(const IconFile&) = delete;
    IconFile& operator=(const IconFile&) = delete;
    IconFile(IconFile&& other) noexcept;
    IconFile& operator=(IconFile&& other) noexcept;

    // A zero-filled block of `size` bytes, replacing any earlier one; false when
    // memory is short (the IconFile is then empty).
    bool Allocate(size_t size);
    // Grows (or shrinks) the block keeping its bytes; new bytes are zero. False
    // when memory is short, the block then unchanged.
    bool Resize(size_t size);
    void Reset();

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    bool Empty() const { return data_ == nullptr; }

    // Image count from the header (0 when the block is too small for one).
    uint16_t Count() const;
    // Directory entry i, copied out; false when it lies outside the block.
    bool Entry(size_t index, IconDirEntry& out) const;

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// One image of an icon: its directory entry and its data (bitmap or PNG form).
// The data is borrowed from the block it was found in.
struct IconImage {
    IconDirEntry entry{};
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool IsPng() const { return IsPngData(data, size); }
};

// Checks an icon file's directory against its block: header reserved 0, type 1
// (or 2 when cursors are allowed), count at least 1, every entry's image inside
// the block. False on anything inconsistent.
bool ValidateIconFile(const uint8_t* data, size_t size, bool allowCursor = false);

// Image i of a validated icon file block; false when out of range.
bool GetIconImage(const uint8_t* data, size_t size, size_t index, IconImage& out);

// Writes an icon file from images by the one rule every writer follows: header,
// all entries, then the image data in entry order, offsets 6 + 16 x n plus the
// sizes before, no padding. Each entry's byte size becomes its image's size.
// False when memory is short or the result would not fit 32-bit offsets.
bool AssembleIconFile(const IconImage* images, size_t count, IconFile& out);

} // namespace pdl::imaging
