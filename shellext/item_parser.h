// Reading shell item ids as bytes: this system's own description of an item for
// shells that cannot describe it, and bounded walks over item id lists.
// No windows.h: also built natively.
#pragma once

#include "common/record/class_id.h"
#include "common/record/classification_types.h"

#include <cstddef>
#include <cstdint>

namespace pdl {

struct ItemDescription {
    bool recognised; // the type byte is one this parser knows
    DescriptionId id;
    bool hasClassId;
    ClassId classId;
};

// Describes one item id (`size` bytes, its 2-byte size field included) from its
// type byte, the third byte. `shell5`: the shell appends two bytes after the class
// identifier of an extension item. Unknown or truncated items are not recognised.
ItemDescription ParseItemId(const unsigned char* item, size_t size, bool shell5);

// The item's type byte (0 when the item is shorter than 3 bytes).
unsigned char ItemTypeByte(const unsigned char* item, size_t size);

// Bytes of the items of an item id list within `limit` bytes, without the 2-byte
// terminator; false when an item runs past the limit or no terminator is found.
bool ItemListLength(const unsigned char* list, size_t limit, size_t* length);

// Offset of the last item of a list of `length` bytes (see ItemListLength), and
// its size; false for an empty list.
bool LastItemOffset(const unsigned char* list, size_t length, size_t* offset, size_t* size);

// True when `list` begins with all the bytes of `parent`.
bool ListStartsWith(const unsigned char* parent, size_t parentLength, const unsigned char* list,
                    size_t listLength);

// The parent list and the single item of a "Shell IDList Array" medium: a count,
// count + 1 offsets (the parent's first) and the lists. Only a count of 1 with a
// non-empty item is accepted; every offset and list is checked against `size`.
struct IdListArrayParts {
    size_t parentOffset;
    size_t parentLength; // without the terminator
    size_t itemOffset;
    size_t itemLength;
};
bool ParseSingleIdListArray(const unsigned char* data, size_t size, IdListArrayParts* out);

} // namespace pdl
