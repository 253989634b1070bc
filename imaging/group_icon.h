// Group icons (and group cursors) of programs and libraries, read straight from
// the file: 32-bit and 64-bit (PE) and 16-bit (NE) executables. Pure: no windows.h.
#pragma once

#include "imaging/icon_file.h"
#include "imaging/icon_file_source.h"

namespace pdl::imaging {

enum class GroupResult {
    Ok,
    Failed,       // not an executable, no such group, truncated or inconsistent data
    OutOfMemory,  // a block could not be allocated
    CascadeLimit, // the resource tree is not shaped type, name, language, data
};

// An icon file assembled from a group may be at most this large. The largest
// group the format can describe with images of its largest size, 32 bitmaps of
// 256 x 256 at 32 bits with their masks, takes 8.7 MB; real groups take a few
// hundred kilobytes. Twice the largest possible leaves room for odd but honest
// files, and keeps a hostile group (32 entries naming one large image) from
// making the shell process hold many copies of it.
constexpr size_t kMaxGroupFileSize = size_t(16) << 20;

// Group icon number `index` (counted from 0 in the order of the file's resource
// directory) as an icon file: at most 32 images, in the group's order. Entries
// whose icon resource is missing are dropped; a group left without images, or
// one over kMaxGroupFileSize, fails.
GroupResult ExtractGroupIcon(ByteSource& source, int index, IconFile& out);

// The number of group icons, or -1 when the file is not a readable PE or NE file.
int CountGroupIcons(ByteSource& source);

// The name of group `index` as the resource directory gives it: its text name
// (non-ASCII characters as '?'), or "#" and its number. False when there is none.
bool GroupIconName(ByteSource& source, int index, char* name, size_t cap);

namespace detail {
class GroupSet;
}

// Which groups a reader reads: group icons (type 14 of icons, type 3), or group
// cursors (type 12 of cursors, type 1), which come out as a cursor file: type 2,
// each entry's planes and bit count holding the image's hot spot.
enum class GroupKind { Icon, Cursor };

// The three operations above for many groups of one file: the headers and
// resource directories are read once, on first use, and kept. The source must
// outlive the reader and not change meanwhile.
class GroupIconReader {
public:
    explicit GroupIconReader(ByteSource& source, GroupKind kind = GroupKind::Icon)
        : source_(source), kind_(kind) {}
    ~GroupIconReader();
    GroupIconReader(const GroupIconReader&) = delete;
    GroupIconReader& operator=(const GroupIconReader&) = delete;

    int Count();
    GroupResult Extract(int index, IconFile& out);
    bool Name(int index, char* name, size_t cap);

private:
    GroupResult Open();

    ByteSource& source_;
    GroupKind kind_;
    detail::GroupSet* set_ = nullptr;
    bool opened_ = false;
    GroupResult openResult_ = GroupResult::Failed;
};

namespace detail {
constexpr size_t kExeHeaderRead = 640;

// The groups of one PE or NE file, its directories kept between calls.
class GroupSet {
public:
    virtual ~GroupSet() = default;
    virtual GroupResult Count(int& count) = 0;
    virtual GroupResult Name(int index, char* name, size_t cap) = 0;
    virtual GroupResult Extract(int index, IconFile& out) = 0;
};
// `header` holds the kExeHeaderRead bytes read at `headerOffset`; null when
// memory is short.
GroupSet* NewPeGroupSet(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                        GroupKind kind);
GroupSet* NewNeGroupSet(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                        GroupKind kind);

// Writes "#" and the number.
void NumberedName(uint32_t id, char* name, size_t cap);

// An (id, position) pair of a directory or table, for finding the first
// resources of an id without walking all of them for every group.
struct IdSlot {
    uint32_t id;
    uint32_t slot;
};
// Sorts by id, then slot.
void SortIdSlots(IdSlot* slots, size_t count);
// The first of the sorted slots with `id`, or `count` when there is none.
size_t FirstIdSlot(const IdSlot* slots, size_t count, uint32_t id);

// A group's entries while their images are being found.
struct PendingImage {
    GroupIconEntry entry;
    bool resolved;
    uint64_t position;  // where its data lies in the source
    size_t stageOffset; // and in the staging block
    size_t size;
    uint16_t hotX, hotY; // a cursor image's hot spot
};
struct PendingGroup {
    PendingImage images[kMaxGroupImages];
    size_t count = 0;
    IconFile stage; // image data in the order found
};
// Copies the group's count and entries from a read of its resource; false
// when the read does not cover the entries or they add up to 0 bytes.
bool LoadPendingGroup(const uint8_t* group, size_t got, PendingGroup& pending);
// Appends `size` bytes at `position` of the source as the image of entry i,
// unless an entry already holds those very bytes (each image is staged once);
// Failed on a short read, data that is neither a bitmap nor a PNG stream, or
// images over kMaxGroupFileSize. A cursor resource begins with its hot spot
// (two 16-bit values), which is kept in the entry; the image follows it.
GroupResult ResolvePendingImage(ByteSource& source, uint64_t position, uint64_t size,
                                PendingGroup& pending, size_t i, GroupKind kind = GroupKind::Icon);
// The icon file (or cursor file) of the resolved entries, in group order;
// Failed when it would be over kMaxGroupFileSize.
GroupResult FinishPendingGroup(PendingGroup& pending, IconFile& out,
                               GroupKind kind = GroupKind::Icon);
} // namespace detail

} // namespace pdl::imaging
