// Classification's item id parser over hostile item ids and "Shell IDList Array"
// media: nothing is read outside the bytes the shell handed over.
#include "shellext/item_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl;
    // An exact-size heap copy, so that a read one byte too far is a report.
    std::vector<unsigned char> bytes(data, data + size);
    const unsigned char* p = bytes.empty() ? nullptr : bytes.data();
    if (!p)
        return 0;

    ParseItemId(p, size, false);
    ParseItemId(p, size, true);
    ItemTypeByte(p, size);

    size_t length = 0;
    if (ItemListLength(p, size, &length)) {
        size_t offset = 0, itemSize = 0;
        if (LastItemOffset(p, length, &offset, &itemSize)) {
            ParseItemId(p + offset, itemSize, true);
            ListStartsWith(p, offset, p, length);
        }
    }

    IdListArrayParts parts;
    if (ParseSingleIdListArray(p, size, &parts)) {
        // What classification does next with the two lists.
        size_t parentLength = 0, itemLength = 0;
        ItemListLength(p + parts.parentOffset, size - parts.parentOffset, &parentLength);
        if (ItemListLength(p + parts.itemOffset, size - parts.itemOffset, &itemLength)) {
            size_t offset = 0, itemSize = 0;
            if (LastItemOffset(p + parts.itemOffset, itemLength, &offset, &itemSize))
                ParseItemId(p + parts.itemOffset + offset, itemSize, false);
        }
    }
    return 0;
}
