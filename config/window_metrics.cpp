#include "config/window_metrics.h"

#include <cstdlib>
#include <cstring>

namespace pdl::config {

namespace {
constexpr size_t kFaceChars = 32;
constexpr int kTwipsPerInch = 1440;
} // namespace

bool SpacingPixels(const char* text, int dotsPerInch, int* pixels) {
    if (!text || !*text || dotsPerInch <= 0)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end || v < -1000000 || v > 100000)
        return false;
    if (v >= 0) {
        *pixels = static_cast<int>(v);
        return true;
    }
    // Rounded to the nearest pixel, as the system writes them from pixels.
    *pixels = static_cast<int>((-v * dotsPerInch + kTwipsPerInch / 2) / kTwipsPerInch);
    return true;
}

bool DecodeStoredFont(const uint8_t* data, size_t size, StoredFont* out) {
    *out = StoredFont();
    const bool wide = size == kLogFontHeadBytes + 2 * kFaceChars;
    if (!data || !(wide || size == kLogFontHeadBytes + kFaceChars))
        return false;
    std::memcpy(out->head, data, kLogFontHeadBytes);
    out->wide = wide;
    const uint8_t* face = data + kLogFontHeadBytes;
    for (size_t i = 0; i < kFaceChars; ++i) {
        if (wide) {
            const char16_t c = static_cast<char16_t>(face[2 * i] | (face[2 * i + 1] << 8));
            if (!c)
                break;
            out->wideFace.push_back(c);
        } else {
            if (!face[i])
                break;
            out->ansiFace.push_back(static_cast<char>(face[i]));
        }
    }
    return wide ? !out->wideFace.empty() : !out->ansiFace.empty();
}

} // namespace pdl::config
