/*
 * Lists the group icons of a 16-bit NE file and rebuilds single groups as icon files. List copies
 * the image data into a sink and keeps two tables, one of group entries and one of images with
 * their positions in that sink. BuildGroup later joins both tables by image id and reads the data
 * back from the listing, so it needs the same listing that List wrote. The source file is no
 * longer needed by then.
 */
#include "imaging/icon_library.h"

#include "imaging/ne_resources.h"

#include <cstdlib>
#include <utility>

namespace pdl::imaging {

namespace {

constexpr size_t kHeaderRead = 1024;
constexpr size_t kMinHeader = 440;
constexpr size_t kInitialReadBuffer = 271000;
constexpr size_t kGroupGrowth = 16;

// Sets the capacity to exactly `wanted`. On failure the old block and capacity stay valid and
// owned by the caller. Records are moved as raw bytes, so T must be a plain type.
template <typename T> bool Reserve(T*& items, size_t& capacity, size_t wanted) {
    if (wanted <= capacity)
        return true;
    void* p = std::realloc(items, wanted * sizeof(T));
    if (!p)
        return false;
    items = static_cast<T*>(p);
    capacity = wanted;
    return true;
}

// PNG stores its numbers high byte first, unlike icon files: bytes 0, 0, 1, 0 mean 256.
uint32_t ReadBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

} // namespace

bool ImageDimensions(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height,
                     uint32_t& bitCount) {
    if (IsBitmapImageData(data, size) && size >= sizeof(IconBitmapHeader)) {
        width = ReadU32(data + 4);
        // The stored height covers color and mask rows, so 64 stands for a 32-row image.
        height = ReadU32(data + 8) / 2;
        bitCount = ReadU16(data + 14);
        return true;
    }
    // A PNG stream: the IHDR chunk follows the signature.
    if (IsPngData(data, size) && size >= 33 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        width = ReadBe32(data + 16);
        height = ReadBe32(data + 20);
        const uint32_t depth = data[24];
        // Samples per pixel, indexed by PNG color type. Type 6 at depth 8 gives 4 x 8 = 32 bits, a
        // palette image (type 3) at depth 8 gives 8. Types 1 and 5 do not exist and give 0.
        static const uint32_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
        bitCount = data[25] <= 6 ? depth * channels[data[25]] : 0;
        return true;
    }
    return false;
}

IconListing16::~IconListing16() {
    Clear();
}

// Resets counts and capacities with the pointers, so the object can be filled again right away.
// List relies on this at its start and on its failure paths.
void IconListing16::Clear() {
    std::free(groups_);
    std::free(images_);
    groups_ = nullptr;
    images_ = nullptr;
    groupCount_ = groupCapacity_ = imageCount_ = imageCapacity_ = 0;
    groupIcons_ = 0;
}

bool IconListing16::AddGroup(const GroupRecord16& record) {
    if (groupCount_ == groupCapacity_ &&
        !Reserve(groups_, groupCapacity_, groupCapacity_ + kGroupGrowth))
        return false;
    groups_[groupCount_++] = record;
    return true;
}

// Once the tables may hold records, each failure clears them, so a result of -1 never leaves half
// a listing behind. The sink is not rolled back and may then hold images already written.
int IconListing16::List(ByteSource& source, ByteSink& listing) {
    Clear();
    uint8_t at60[4];
    if (!source.ReadExact(60, at60, sizeof at60))
        return -1;
    // The DOS header keeps the file offset of the newer header at byte 60.
    const uint64_t headerOffset = ReadU32(at60);
    uint8_t header[kHeaderRead];
    const size_t got = source.ReadAt(headerOffset, header, sizeof header);
    if (got < kMinHeader || header[0] != 'N' || header[1] != 'E')
        return -1;
    NeResourceTable table;
    if (!table.Load(source, header, got, headerOffset))
        return -1;
    NeTypeRecord groups;
    bool malformed = false;
    // Tells a file that simply has no group icons (0) from one with a broken resource table (-1).
    if (!table.FindType(kNeTypeGroupIcon, groups, malformed))
        return malformed ? -1 : 0;

    // The sink is started only now, so a file without group icons leaves it untouched.
    if (!listing.Begin())
        return -1;
    IconFile buffer; // the read buffer, grown to the largest image
    if (!buffer.Allocate(kInitialReadBuffer))
        return Clear(), -1;
    for (size_t g = 0; g < groups.count; ++g) {
        const NeResource res = table.Resource(groups, g);
        uint8_t group[kGroupReadSize];
        // Position 0 is taken as a missing resource. It reads as zero bytes and fails the next
        // test.
        const size_t n = res.position ? source.ReadAt(res.position, group, sizeof group) : 0;
        if (n < kIconHeaderSize)
            return Clear(), -1;
        const size_t count = ReadU16(group + 4);
        // The buffer holds 6 + 32 x 14 = 454 bytes, so a group with 33 images would need 468 and
        // makes the whole listing fail.
        if (n < kIconHeaderSize + count * kGroupEntrySize)
            return Clear(), -1;
        for (size_t j = 0; j < count; ++j) {
            GroupRecord16 record;
            std::memcpy(&record.entry, group + kIconHeaderSize + j * kGroupEntrySize,
                        kGroupEntrySize);
            record.ordinal = static_cast<uint16_t>(g);
            // An entry without an id gets one from its place, counted from 1: image 1 of group 2
            // becomes id 4.
            if (record.entry.id == 0)
                record.entry.id = static_cast<uint16_t>(g + j + 1);
            if (!AddGroup(record))
                return Clear(), -1;
        }
    }

    NeTypeRecord icons;
    if (table.FindType(kNeTypeIcon, icons, malformed)) {
        // Reserved once for every icon in the table, so the loop can append without checking the
        // capacity.
        if (!Reserve(images_, imageCapacity_, static_cast<size_t>(icons.count) + 16))
            return Clear(), -1;
        const uint64_t fileSize = source.Size();
        // Counts from 0, so the stored positions are right only when the sink starts at the
        // beginning of an empty listing.
        uint64_t listingPosition = 0;
        for (size_t i = 0; i < icons.count; ++i) {
            const NeResource res = table.Resource(icons, i);
            // Empty resources get no record, so an index into images_ need not match the table's
            // order. BuildGroup therefore searches by id.
            if (res.length == 0)
                continue;
            if (res.position == 0 || res.position >= fileSize)
                return Clear(), -1;
            // The table counts whole alignment units; the last image may end the file sooner.
            const uint64_t length =
                res.length < fileSize - res.position ? res.length : fileSize - res.position;
            // Positions are stored in 32 bits, so a listing that would outgrow them is refused.
            if (length > 0x7FFFFFFF || listingPosition + length > 0xFFFFFFFFu)
                return Clear(), -1;
            // Allocate drops the old bytes, which is fine because each image overwrites the buffer
            // from its start.
            if (length > buffer.Size() && !buffer.Allocate(static_cast<size_t>(length)))
                return Clear(), -1;
            if (!source.ReadExact(res.position, buffer.Data(), static_cast<size_t>(length)))
                return Clear(), -1;
            uint32_t width = 0, height = 0, bits = 0;
            // One image that is neither a bitmap nor a PNG makes the whole listing fail.
            if (!ImageDimensions(buffer.Data(), static_cast<size_t>(length), width, height, bits))
                return Clear(), -1;
            if (!listing.Write(buffer.Data(), static_cast<size_t>(length)))
                return Clear(), -1;
            ImageRecord16& record = images_[imageCount_++];
            record.listingPosition = static_cast<uint32_t>(listingPosition);
            record.sourcePosition = static_cast<uint32_t>(res.position);
            record.length = static_cast<uint32_t>(length);
            record.width = static_cast<uint16_t>(width);
            record.height = static_cast<uint16_t>(height);
            record.colorClass = static_cast<uint16_t>(ColorClassFromBitCount(bits));
            record.planes = 1;
            // NE tables set the top bit on numeric ids, while group entries carry the plain
            // number: 0x8003 is stored as 3 so that the two can match.
            record.id = static_cast<uint16_t>(res.id & 0x7FFF);
            listingPosition += length;
        }
    } else if (malformed) {
        return Clear(), -1;
    }
    groupIcons_ = groups.count;
    return groupIcons_;
}

bool IconListing16::BuildGroup(int ordinal, ByteSource& listing, IconFile& out) const {
    const GroupRecord16* pairedGroup[kMaxImages16];
    const ImageRecord16* pairedImage[kMaxImages16];
    size_t pairs = 0;
    // Pairs each entry of the group with the first image of the same id. Entries without an image
    // are left out, and pairing stops at kMaxImages16. With no pair at all the result is still
    // true: a bare header with count 0.
    for (size_t g = 0; g < groupCount_ && pairs < kMaxImages16; ++g) {
        if (groups_[g].ordinal != ordinal)
            continue;
        for (size_t i = 0; i < imageCount_; ++i) {
            if (images_[i].id == groups_[g].entry.id) {
                pairedGroup[pairs] = &groups_[g];
                pairedImage[pairs++] = &images_[i];
                break;
            }
        }
    }
    uint64_t total = kIconHeaderSize + pairs * kIconEntrySize;
    for (size_t p = 0; p < pairs; ++p)
        total += pairedGroup[p]->entry.bytesInImage;
    // Every image comes from the listing file, so the file bounds the block.
    const uint64_t listingSize = listing.Size();
    // The sizes come from the group entries and could claim far more than exists, so they are held
    // against the listing's size before any memory is requested.
    if (total > kIconHeaderSize + pairs * kIconEntrySize + listingSize)
        return false;
    IconFile file;
    if (!file.Allocate(static_cast<size_t>(total)))
        return false;
    uint8_t* d = file.Data();
    // The reserved field needs no write, because Allocate returns zeroed bytes.
    WriteU16(d + 2, kIconTypeIcon);
    WriteU16(d + 4, static_cast<uint16_t>(pairs));
    uint32_t offset = static_cast<uint32_t>(kIconHeaderSize + pairs * kIconEntrySize);
    for (size_t p = 0; p < pairs; ++p) {
        uint8_t* e = d + kIconHeaderSize + p * kIconEntrySize;
        // Group and file entries share their first 12 bytes. After them the 2-byte id gives way to
        // a 4-byte offset: two pairs start at 6 + 32 = 38.
        std::memcpy(e, &pairedGroup[p]->entry, 12);
        WriteU32(e + 12, offset);
        const uint32_t size = pairedGroup[p]->entry.bytesInImage;
        if (!listing.ReadExact(pairedImage[p]->listingPosition, d + offset, size))
            return false;
        offset += size;
    }
    // Handed over only when every image was read, so `out` keeps its former content on failure.
    out = std::move(file);
    return true;
}

} // namespace pdl::imaging
