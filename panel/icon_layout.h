// The shell's saved desktop layout (the "ItemPos" value of the desktop's bag): a
// 16-byte header, then records of x, y (signed 32-bit) and an item identifier
// whose first 16-bit word is its size. Reading is bounded; a record that does not
// fit ends the list. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdl::panel {

struct LayoutRecord {
    size_t offset = 0; // of x in the value
    int32_t x = 0, y = 0;
    size_t idOffset = 0, idSize = 0;
};

constexpr size_t kLayoutHeaderSize = 16;

// At most `limit` records (a negative limit: none).
std::vector<LayoutRecord> ParseLayout(const std::vector<uint8_t>& value, int limit);

struct LayoutMove {
    int item; // list-view item k
    int32_t x, y;
};

// Puts the snapshot's positions back: its first `snapshotCount` records, taken in
// the order of their positions (x, then y), each to the first of the current
// value's first `currentCount` records with the same item identifier. Writes the
// positions into `current` and returns the moves in that order.
std::vector<LayoutMove> RestoreLayout(const std::vector<uint8_t>& snapshot, int snapshotCount,
                                      std::vector<uint8_t>& current, int currentCount);

} // namespace pdl::panel
