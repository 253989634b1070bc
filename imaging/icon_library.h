// The 16-bit icon library listing of the Change Icon picker: the group records
// and image records of an NE file, with its images copied into a listing file,
// and one group assembled back into an icon file. Pure: no windows.h.
#pragma once

#include "imaging/icon_file.h"
#include "imaging/icon_file_source.h"

namespace pdl::imaging {

#pragma pack(push, 1)
// One entry of a group icon, with the group's ordinal.
struct GroupRecord16 {
    GroupIconEntry entry;
    uint16_t ordinal;
};
// One non-empty icon resource, as copied into the listing file.
struct ImageRecord16 {
    uint32_t listingPosition;
    uint32_t sourcePosition;
    uint32_t length;
    uint16_t width;
    uint16_t height; // half the bitmap header's height
    uint16_t colorClass;
    uint16_t planes; // always 1
    uint16_t id;     // high bit cleared
};
#pragma pack(pop)
static_assert(sizeof(GroupRecord16) == 16, "group record: entry and ordinal");
static_assert(sizeof(ImageRecord16) == 22, "image record layout");

// Where the listing's images go: the listing file.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Called once, before the first write, when the file has group icons.
    virtual bool Begin() = 0;
    virtual bool Write(const void* data, size_t size) = 0;
};

// ExtractIcon16 takes at most this many images of one group.
constexpr size_t kMaxImages16 = 30;

class IconListing16 {
public:
    IconListing16() = default;
    ~IconListing16();
    IconListing16(const IconListing16&) = delete;
    IconListing16& operator=(const IconListing16&) = delete;

    // Lists the group icons of a 16-bit file, replacing any earlier listing:
    // the number of groups (0 when none), or -1 when the file is not a readable
    // 16-bit file or a read, a write or an allocation fails.
    int List(ByteSource& source, ByteSink& listing);

    // Group `ordinal` as an icon file, its images read from the listing file:
    // each group record of the ordinal paired with the first image of its id
    // (at most 30). An ordinal without images gives a file of count 0. False on
    // a short read or when memory is short.
    bool BuildGroup(int ordinal, ByteSource& listing, IconFile& out) const;

    void Clear();
    size_t GroupRecordCount() const { return groupCount_; }
    size_t ImageRecordCount() const { return imageCount_; }
    const GroupRecord16* GroupRecords() const { return groups_; }
    const ImageRecord16* ImageRecords() const { return images_; }
    int GroupIcons() const { return groupIcons_; }

private:
    bool AddGroup(const GroupRecord16& record);

    GroupRecord16* groups_ = nullptr;
    size_t groupCount_ = 0;
    size_t groupCapacity_ = 0;
    ImageRecord16* images_ = nullptr;
    size_t imageCount_ = 0;
    size_t imageCapacity_ = 0;
    int groupIcons_ = 0;
};

// Width, height and bit count of image data in bitmap or PNG form; false when
// it is neither.
bool ImageDimensions(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height,
                     uint32_t& bitCount);

} // namespace pdl::imaging
