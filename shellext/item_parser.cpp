/*
 * Decodes shell item ids and item id lists straight from bytes, with no shell calls. A list is a
 * run of items, each opening with a 2-byte little-endian size that counts itself, closed by a size
 * of zero. ParseSingleIdListArray measures the two lists of a selection with ItemListLength; the
 * lengths leave out the terminator, which is the form LastItemOffset and ListStartsWith work on.
 */
#include "shellext/item_parser.h"

#include <cstring>

namespace pdl {

namespace {

size_t ReadSize(const unsigned char* p) {
    return static_cast<size_t>(p[0] | (p[1] << 8));
}

} // namespace

unsigned char ItemTypeByte(const unsigned char* item, size_t size) {
    return item && size >= 3 ? item[2] : 0;
}

ItemDescription ParseItemId(const unsigned char* item, size_t size, bool shell5) {
    ItemDescription d = {};
    if (!item || size < 3)
        return d;
    // The size field is authoritative when it is smaller than what we were given.
    size_t declared = ReadSize(item);
    if (declared >= 3 && declared < size)
        size = declared;
    auto take = [&](DescriptionId id) {
        d.recognised = true;
        d.id = id;
    };
    switch (item[2]) {
    case 0x1F: // root item: the class identifier follows a sort byte
        // Size (2), type (1) and sort byte (1) come before the 16-byte identifier, so 20 bytes are
        // the least that can hold it.
        if (size < 4 + 16)
            return d;
        take(DescriptionId::RootRegItem);
        d.classId = ClassIdFromBytes(item + 4);
        d.hasClassId = true;
        break;
    case 0x2E: // shell extension item
    case 0xB1: // folder with a junction class
    {
        // The identifier is found by counting back from the end: a 30-byte item gives offset 12
        // with shell5 and 14 without. With shell5, an item of 20 or 21 bytes is too short for the
        // tail, so offset 4 is used.
        size_t tail = shell5 ? 18 : 16;
        if (size < 4 + 16)
            return d;
        // The class identifier follows the size, type and sort bytes at the
        // earliest; a short item cannot carry the two trailing bytes.
        size_t at = size >= 4 + tail ? size - tail : 4;
        take(DescriptionId::Folder);
        d.classId = ClassIdFromBytes(item + at);
        d.hasClassId = true;
        break;
    }
    case 0x31:
        take(DescriptionId::Folder);
        break;
    case 0x32:
        take(DescriptionId::File);
        break;
    case 0x41:
        take(DescriptionId::NetDomain);
        break;
    case 0x42:
        take(DescriptionId::NetServer);
        break;
    case 0x46:
        take(DescriptionId::OtherNetObject);
        break;
    case 0x47:
        take(DescriptionId::EntireNetwork);
        break;
    case 0x4A:
        take(DescriptionId::NdsTree);
        break;
    default:
        break;
    }
    return d;
}

bool ItemListLength(const unsigned char* list, size_t limit, size_t* length) {
    if (!list || !length)
        return false;
    size_t at = 0;
    while (at + 2 <= limit) {
        size_t cb = ReadSize(list + at);
        if (cb == 0) {
            *length = at;
            return true;
        }
        // A size of 1 cannot cover its own field. Comparing with limit - at avoids an overflowing
        // sum, and the minimum step of 2 bytes makes the loop end.
        if (cb < 2 || cb > limit - at)
            return false;
        at += cb;
    }
    return false;
}

bool LastItemOffset(const unsigned char* list, size_t length, size_t* offset, size_t* size) {
    if (!list || length < 2)
        return false;
    size_t at = 0;
    size_t last = 0;
    size_t lastSize = 0;
    // For items of 4 and 6 bytes, length is 10 and the walk ends there with offset 4 and size 6.
    while (at + 2 <= length) {
        size_t cb = ReadSize(list + at);
        if (cb < 2 || cb > length - at)
            return false;
        last = at;
        lastSize = cb;
        at += cb;
    }
    if (lastSize == 0)
        return false;
    *offset = last;
    *size = lastSize;
    return true;
}

bool ParseSingleIdListArray(const unsigned char* data, size_t size, IdListArrayParts* out) {
    if (!data || !out || size < 12)
        return false;
    auto read32 = [&](size_t at) {
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) |
               (static_cast<uint32_t>(data[at + 3]) << 24);
    };
    if (read32(0) != 1)
        return false;
    size_t offsets[2] = {read32(4), read32(8)};
    size_t lengths[2];
    for (int i = 0; i < 2; ++i) {
        // The offset is tested first, because size - offset would wrap around for an offset beyond
        // the data.
        if (offsets[i] >= size ||
            !ItemListLength(data + offsets[i], size - offsets[i], &lengths[i]))
            return false;
    }
    // Only the item must be non-empty; an empty parent list is accepted and stands for the
    // desktop.
    if (lengths[1] == 0)
        return false;
    out->parentOffset = offsets[0];
    out->parentLength = lengths[0];
    out->itemOffset = offsets[1];
    out->itemLength = lengths[1];
    return true;
}

bool ListStartsWith(const unsigned char* parent, size_t parentLength, const unsigned char* list,
                    size_t listLength) {
    if (parentLength == 0)
        return true;
    if (!parent || !list || parentLength > listLength)
        return false;
    return std::memcmp(parent, list, parentLength) == 0;
}

} // namespace pdl
