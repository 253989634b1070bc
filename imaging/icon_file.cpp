/*
 * Owns, checks, reads and builds icon files that are held as one block of bytes. An IconFile is
 * the sole owner of its block, while an IconImage only points into one, so it dies with that block
 * or with a Resize of it. Bytes from outside go through ValidateIconFile first, then GetIconImage
 * lends out single images, and AssembleIconFile copies such images into a new block with sizes and
 * offsets worked out afresh. The head tests need only the first bytes of a file.
 */
#include "imaging/icon_file.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace pdl::imaging {

// The mapping loses detail: 16 and 24 bits both land in Colors1024, so DepthFromColorClass gives
// 24 back for a 16-bit image.
ColorClass ColorClassFromBitCount(uint32_t bitCount) {
    switch (bitCount) {
    case 1:
        return ColorClass::Colors2;
    case 4:
        return ColorClass::Colors16;
    case 8:
        return ColorClass::Colors256;
    case 32:
        return ColorClass::Colors2048;
    default:
        return ColorClass::Colors1024;
    }
}

int DepthFromColorClass(ColorClass colorClass) {
    switch (colorClass) {
    case ColorClass::Colors2:
        return 1;
    case ColorClass::Colors16:
        return 4;
    case ColorClass::Colors256:
        return 8;
    case ColorClass::Colors2048:
        return 32;
    case ColorClass::Colors1024:
    default:
        return 24;
    }
}

bool IsPngData(const uint8_t* data, size_t size) {
    return data && size >= sizeof(kPngSignature) &&
           std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0;
}

bool IsBitmapImageData(const uint8_t* data, size_t size) {
    return data && size >= 4 && ReadU32(data) == 40;
}

bool IsIconFileHead(const uint8_t* head, size_t size) {
    // Only the first four bytes are compared, but a file too short for the header and one entry (6
    // + 16 = 22 bytes) cannot hold an image.
    if (!head || size < kMinIconFileSize)
        return false;
    return ReadU16(head) == 0 && ReadU16(head + 2) == kIconTypeIcon;
}

bool IsCursorFileHead(const uint8_t* head, size_t size) {
    if (!head || size < kMinIconFileSize)
        return false;
    return ReadU16(head) == 0 && ReadU16(head + 2) == kIconTypeCursor;
}

IconFile::~IconFile() {
    Reset();
}

IconFile::IconFile(IconFile&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

IconFile& IconFile::operator=(IconFile&& other) noexcept {
    // Without this test a self-move would free the very block it is meant to keep.
    if (this != &other) {
        Reset();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool IconFile::Allocate(size_t size) {
    Reset();
    // calloc may return null for 0 bytes, which would look like a memory shortage. Asking for one
    // byte keeps a zero-length block distinct from an empty IconFile.
    void* p = std::calloc(size ? size : 1, 1);
    if (!p)
        return false;
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    return true;
}

bool IconFile::Resize(size_t size) {
    if (!data_)
        return Allocate(size);
    // The result goes into a local first, because on failure data_ must still own the old block.
    // On success the block may have moved, so earlier pointers into it are no longer valid.
    void* p = std::realloc(data_, size ? size : 1);
    if (!p)
        return false;
    data_ = static_cast<uint8_t*>(p);
    if (size > size_)
        std::memset(data_ + size_, 0, size - size_);
    size_ = size;
    return true;
}

void IconFile::Reset() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

uint16_t IconFile::Count() const {
    return size_ >= kIconHeaderSize ? ReadU16(data_ + 4) : 0;
}

bool IconFile::Entry(size_t index, IconDirEntry& out) const {
    const size_t at = kIconHeaderSize + index * kIconEntrySize;
    // The count comes from the file and may promise more than the block holds. With a count of 3
    // in 40 bytes, entry 1 ends at 38 and is read, while entry 2 would end at 54 and is refused.
    if (!data_ || index >= Count() || at + kIconEntrySize > size_)
        return false;
    std::memcpy(&out, data_ + at, kIconEntrySize);
    return true;
}

bool ValidateIconFile(const uint8_t* data, size_t size, bool allowCursor) {
    if (!data || size < kIconHeaderSize)
        return false;
    const uint16_t type = ReadU16(data + 2);
    if (ReadU16(data) != 0 || !(type == kIconTypeIcon || (allowCursor && type == kIconTypeCursor)))
        return false;
    const size_t count = ReadU16(data + 4);
    if (count == 0 || kIconHeaderSize + count * kIconEntrySize > size)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kIconHeaderSize + i * kIconEntrySize;
        // Both fields are widened to 64 bits so that their sum cannot wrap: offset 0xFFFFFFF0 plus
        // 0x20 bytes would come out as 0x10 in 32 bits and pass the test.
        const uint64_t bytes = ReadU32(e + 8);
        const uint64_t offset = ReadU32(e + 12);
        if (bytes == 0 || offset + bytes > size)
            return false;
    }
    return true;
}

bool GetIconImage(const uint8_t* data, size_t size, size_t index, IconImage& out) {
    if (!data || size < kIconHeaderSize || index >= ReadU16(data + 4))
        return false;
    const size_t at = kIconHeaderSize + index * kIconEntrySize;
    if (at + kIconEntrySize > size)
        return false;
    IconDirEntry entry;
    std::memcpy(&entry, data + at, kIconEntrySize);
    const uint64_t end = static_cast<uint64_t>(entry.imageOffset) + entry.bytesInImage;
    if (end > size)
        return false;
    out.entry = entry;
    out.data = data + entry.imageOffset;
    out.size = entry.bytesInImage;
    return true;
}

bool AssembleIconFile(const IconImage* images, size_t count, IconFile& out) {
    if (count > 0xFFFF || (count && !images))
        return false;
    uint64_t total = kIconHeaderSize + count * kIconEntrySize;
    for (size_t i = 0; i < count; ++i)
        total += images[i].size;
    // This limit also keeps the running 32-bit offset below from wrapping, since it ends at
    // exactly this total.
    if (total > 0xFFFFFFFFull)
        return false;
    // The file is built in a local and moved at the end, so a failure leaves `out` as it was, and
    // the images may even point into the block that `out` still holds.
    IconFile file;
    if (!file.Allocate(static_cast<size_t>(total)))
        return false;
    uint8_t* p = file.Data();
    WriteU16(p + 0, 0);
    WriteU16(p + 2, kIconTypeIcon);
    WriteU16(p + 4, static_cast<uint16_t>(count));
    // Two images of 100 and 50 bytes get the offsets 6 + 2 x 16 = 38 and 138, in a file of 188
    // bytes.
    uint32_t offset = static_cast<uint32_t>(kIconHeaderSize + count * kIconEntrySize);
    for (size_t i = 0; i < count; ++i) {
        IconDirEntry entry = images[i].entry;
        entry.bytesInImage = static_cast<uint32_t>(images[i].size);
        entry.imageOffset = offset;
        std::memcpy(p + kIconHeaderSize + i * kIconEntrySize, &entry, kIconEntrySize);
        // An image of size 0 may carry a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (images[i].size)
            std::memcpy(p + offset, images[i].data, images[i].size);
        offset += static_cast<uint32_t>(images[i].size);
    }
    out = std::move(file);
    return true;
}

} // namespace pdl::imaging
