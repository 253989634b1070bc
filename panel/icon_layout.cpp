/*
 * Reads the desktop layout bytes and writes saved icon positions back into a newer copy of them.
 * ParseLayout turns both values into records of offsets, and RestoreLayout pairs the records by
 * comparing identifier bytes. It patches the coordinates in place and returns the moves for the
 * list view. The records hold offsets, not copies, so they are valid only for the bytes they were
 * parsed from.
 */
#include "panel/icon_layout.h"

#include <algorithm>
#include <cstring>

namespace pdl::panel {

namespace {

// Builds the number from little-endian bytes, so the offset needs no alignment. There is no bounds
// check: the caller guarantees four bytes from it.
int32_t Read32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t u = static_cast<uint32_t>(v[at]) | static_cast<uint32_t>(v[at + 1]) << 8 |
                 static_cast<uint32_t>(v[at + 2]) << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
    int32_t s;
    std::memcpy(&s, &u, sizeof s);
    return s;
}

void Write32(std::vector<uint8_t>& v, size_t at, int32_t value) {
    uint32_t u;
    std::memcpy(&u, &value, sizeof u);
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

} // namespace

std::vector<LayoutRecord> ParseLayout(const std::vector<uint8_t>& value, int limit) {
    std::vector<LayoutRecord> records;
    size_t at = kLayoutHeaderSize;
    // Ten bytes are the two coordinates and the size word, the least needed to judge a record.
    while (limit > 0 && static_cast<int>(records.size()) < limit && value.size() >= at + 10) {
        const size_t cb = static_cast<size_t>(value[at + 8]) | static_cast<size_t>(value[at + 9])
                                                                   << 8;
        // The size counts its own two bytes. The loop condition keeps the subtraction from
        // wrapping. With 46 bytes and a record at 16, a size of 22 just fits (46 - 16 - 8) and the
        // next offset is 46.
        if (cb < 2 || cb > value.size() - at - 8)
            break; // an identifier past the end, or an empty one: the list ends here
        LayoutRecord r;
        r.offset = at;
        r.x = Read32(value, at);
        r.y = Read32(value, at + 4);
        r.idOffset = at + 8;
        r.idSize = cb;
        records.push_back(r);
        at += 8 + cb;
    }
    return records;
}

std::vector<LayoutMove> RestoreLayout(const std::vector<uint8_t>& snapshot, int snapshotCount,
                                      std::vector<uint8_t>& current, int currentCount) {
    std::vector<LayoutRecord> saved = ParseLayout(snapshot, snapshotCount);
    const std::vector<LayoutRecord> now = ParseLayout(current, currentCount);
    // Left column first, top to bottom within a column.
    std::stable_sort(saved.begin(), saved.end(), [](const LayoutRecord& a, const LayoutRecord& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    std::vector<LayoutMove> moves;
    for (const LayoutRecord& s : saved) {
        for (size_t k = 0; k < now.size(); ++k) {
            const LayoutRecord& c = now[k];
            // Equal sizes are checked first, which keeps the comparison inside both buffers. A
            // saved item that has no match yields no move.
            if (c.idSize != s.idSize ||
                std::memcmp(&current[c.idOffset], &snapshot[s.idOffset], s.idSize) != 0)
                continue;
            // Only the eight coordinate bytes change, so the offsets in now hold for the remaining
            // passes.
            Write32(current, c.offset, s.x);
            Write32(current, c.offset + 4, s.y);
            moves.push_back({static_cast<int>(k), s.x, s.y});
            break;
        }
    }
    return moves;
}

} // namespace pdl::panel
