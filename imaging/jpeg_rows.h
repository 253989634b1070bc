// The portable half of JPEG decoding through the decoder plug-in: the fields of
// its decompression record that the engine reads, and the conversion of the rows
// it delivers into 32-bit pixels (see picture.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl::imaging {

// Blocks the engine reserves for the plug-in; their layout is the plug-in's.
constexpr size_t kJpegDecompressRecordSize = 432;
constexpr size_t kJpegErrorRecordSize = 132;
// 32-bit fields the plug-in fills in once decompression has started.
constexpr size_t kJpegOutputWidthAt = 92;
constexpr size_t kJpegOutputHeightAt = 96;
constexpr size_t kJpegOutputComponentsAt = 104;

struct JpegOutput {
    int width = 0;
    int height = 0;
    int components = 0;
    size_t rowBytes = 0; // width x components
};

// Reads the output fields from a decompression record; false when the size is
// out of the picture limits or the component count is not 1 to 4.
bool ReadJpegOutput(const uint8_t* record, JpegOutput* out);

// Rows as delivered (top row first, components bytes per pixel: 3 is red, green,
// blue; 1 is gray; with 2 or 4 the first byte, or the first three, are taken) into
// bottom-up blue, green, red, 255 pixels. Never reads past height x rowBytes.
void ConvertJpegRows(const uint8_t* rows, const JpegOutput& jpeg, uint8_t* out);
// One delivered row (rowBytes long), row `y` from the top, into its place among
// the bottom-up pixels.
void ConvertJpegRow(const uint8_t* row, const JpegOutput& jpeg, int y, uint8_t* out);

} // namespace pdl::imaging
