// BMP reading. ReadBmpFile checks the headers, the color table and the pixel data
// span against what the file holds, so that whatever converts the pixels (the
// portable converter below, or the system's bitmap functions) never reads past
// them.
#pragma once

#include "imaging/picture.h"

#include <vector>

namespace pdl::imaging {

constexpr uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitfields = 3;

struct BmpFile {
    uint8_t infoHeader[40] = {}; // as in the file
    int width = 0;
    int height = 0; // rows; the file's sign is in topDown
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = 0;
    uint32_t masks[3] = {}; // red, green, blue for bitfields and 16/32-bit RGB
    uint8_t palette[1024] = {};
    int paletteEntries = 0;
    std::vector<uint8_t> data; // everything after the fixed headers, up to the file size
    size_t pixelOffset = 0;    // where the pixel data starts in data

    const uint8_t* PixelData() const { return data.data() + pixelOffset; }
    size_t PixelSize() const { return data.size() - pixelOffset; }
};

// Stride of one uncompressed row in bytes.
size_t BmpStride(int width, int bitCount);

// False for a short or inconsistent file, an unsupported format, or a picture
// over the size limits.
bool ReadBmpFile(PictureStream& in, BmpFile* out);

// Hands the file's color table (at most 1024 bytes) and its entry count to a
// caller that asked for them (either may be null).
void CopyBmpPalette(const BmpFile& bmp, void* palette, int* entries);

// Converts into 32-bit pixels: alpha 255, except for 32-bit files, whose fourth
// bytes are the alpha.
bool ConvertBmpPixels(const BmpFile& bmp, PixelSink& sink);

// Both steps; the color table and its entry count are handed back when asked.
bool DecodeBmpPixels(PictureStream& in, PixelSink& sink, uint8_t* palette = nullptr,
                     int* paletteEntries = nullptr);

} // namespace pdl::imaging
