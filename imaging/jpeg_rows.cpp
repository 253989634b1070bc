/*
 * Takes the decoder's output fields from its record, then turns its top-down rows into bottom-up
 * 32-bit pixels. ReadJpegOutput has to succeed first, since the row conversion relies on the sizes
 * it fills in.
 */
#include "imaging/jpeg_rows.h"

#include "imaging/picture.h"

#include <cstring>

namespace pdl::imaging {

bool ReadJpegOutput(const uint8_t* record, JpegOutput* out) {
    int32_t w, h, c;
    std::memcpy(&w, record + kJpegOutputWidthAt, 4);
    std::memcpy(&h, record + kJpegOutputHeightAt, 4);
    std::memcpy(&c, record + kJpegOutputComponentsAt, 4);
    // A record left at zero fails on the component count, and out stays untouched.
    if (!PictureSizeAllowed(w, h) || c < 1 || c > 4)
        return false;
    out->width = w;
    out->height = h;
    out->components = c;
    out->rowBytes = size_t(w) * size_t(c);
    return true;
}

void ConvertJpegRow(const uint8_t* row, const JpegOutput& j, int y, uint8_t* out) {
    const int c = j.components;
    const uint8_t* s = row;
    // With height 3, delivered row 0 lands in row 2 and delivered row 2 in row 0.
    uint8_t* d = out + size_t(j.width) * 4 * size_t(j.height - 1 - y); // first row on top
    for (int x = 0; x < j.width; ++x, s += c, d += 4) {
        if (c >= 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        } else {
            d[0] = d[1] = d[2] = s[0];
        }
        d[3] = 255;
    }
}

void ConvertJpegRows(const uint8_t* rows, const JpegOutput& j, uint8_t* out) {
    for (int y = 0; y < j.height; ++y)
        ConvertJpegRow(rows + j.rowBytes * size_t(y), j, y, out);
}

} // namespace pdl::imaging
