// The resource table of a 16-bit (NE) executable. Pure: no windows.h.
#pragma once

#include "imaging/icon_file.h"
#include "imaging/icon_file_source.h"

namespace pdl::imaging {

constexpr uint16_t kNeTypeCursor = 0x8001;      // numbered type 1
constexpr uint16_t kNeTypeIcon = 0x8003;        // numbered type 3
constexpr uint16_t kNeTypeGroupCursor = 0x800C; // numbered type 12
constexpr uint16_t kNeTypeGroupIcon = 0x800E;   // numbered type 14

struct NeTypeRecord {
    uint16_t typeId = 0;
    uint16_t count = 0;
    size_t first = 0; // table offset of its first resource record
};

struct NeResource {
    uint64_t position; // in the file: offset times the alignment unit
    uint64_t length;   // bytes: length times the alignment unit
    uint16_t id;       // high bit set for numbered ids
};

class NeResourceTable {
public:
    // Reads the table that `header` (headerSize bytes read at headerOffset)
    // names; false when its span is under 2 bytes or it cannot be read.
    bool Load(ByteSource& source, const uint8_t* header, size_t headerSize, uint64_t headerOffset);

    enum class Walk { Record, End, Malformed };
    // Steps through the type records; `cursor` starts at 0.
    Walk NextType(size_t& cursor, NeTypeRecord& record) const;
    // The first record of a type; `malformed` tells a damaged table from a missing type.
    bool FindType(uint16_t typeId, NeTypeRecord& record, bool& malformed) const;
    // A resource's text name at `offset` in the table; false outside it.
    bool NameAt(uint16_t offset, char* name, size_t cap) const;
    // Resource i (below record.count) of a type record.
    NeResource Resource(const NeTypeRecord& record, size_t i) const;

private:
    IconFile table_; // used as a plain block
    unsigned shift_ = 0;
};

} // namespace pdl::imaging
