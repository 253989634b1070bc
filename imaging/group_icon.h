// Group icons of programs and libraries, read straight from the file: 32-bit and
// 64-bit (PE) and 16-bit (NE) executables. Pure: no windows.h.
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

// Group icon number `index` (counted from 0 in the order of the file's resource
// directory) as an icon file: at most 32 images, in the group's order. Entries
// whose icon resource is missing are dropped; a group left without images fails.
GroupResult ExtractGroupIcon(ByteSource& source, int index, IconFile& out);

// The number of group icons, or -1 when the file is not a readable PE or NE file.
int CountGroupIcons(ByteSource& source);

// The name of group `index` as the resource directory gives it: its text name
// (non-ASCII characters as '?'), or "#" and its number. False when there is none.
bool GroupIconName(ByteSource& source, int index, char* name, size_t cap);

namespace detail {
constexpr size_t kExeHeaderRead = 640;
// Instead of extracting: the number of groups, or the name of group `index`.
struct GroupQuery {
    int* count = nullptr;
    char* name = nullptr;
    size_t nameCap = 0;
};
// Writes "#" and the number.
void NumberedName(uint32_t id, char* name, size_t cap);
// The two halves behind ExtractGroupIcon, CountGroupIcons and GroupIconName;
// `header` holds the kExeHeaderRead bytes read at `headerOffset`.
GroupResult ExtractPeGroup(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                           int index, IconFile& out, const GroupQuery* query);
GroupResult ExtractNeGroup(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                           int index, IconFile& out, const GroupQuery* query);

// A group's entries while their images are being found.
struct PendingImage {
    GroupIconEntry entry;
    bool resolved;
    size_t stageOffset; // where its data lies in the staging block
    size_t size;
};
struct PendingGroup {
    PendingImage images[kMaxGroupImages];
    size_t count = 0;
    IconFile stage; // image data in the order found
};
// Copies the group's count and entries from a read of its resource; false
// when the read does not cover the entries or they add up to 0 bytes.
bool LoadPendingGroup(const uint8_t* group, size_t got, PendingGroup& pending);
// Appends `size` bytes at `position` of the source as the image of entry i;
// Failed on a short read or data that is neither a bitmap nor a PNG stream.
GroupResult ResolvePendingImage(ByteSource& source, uint64_t position, uint64_t size,
                                PendingGroup& pending, size_t i);
// The icon file of the resolved entries, in group order.
GroupResult FinishPendingGroup(PendingGroup& pending, IconFile& out);
} // namespace detail

} // namespace pdl::imaging
