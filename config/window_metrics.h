// The icon metrics as "Control Panel\desktop\WindowMetrics" keeps them, read back
// so that what an undo wrote there can be put in force again. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdl::config {

// "IconSpacing" and "IconVerticalSpacing": pixels, or on NT twips written as a
// negative number (-15 a pixel at 96 dots per inch). False for anything else.
bool SpacingPixels(const char* text, int dotsPerInch, int* pixels);

// "IconFont": a LOGFONTW (92 bytes, NT) or a LOGFONTA (60 bytes, 9x). The first
// 28 bytes (height to pitch and family) are the same in both.
constexpr size_t kLogFontHeadBytes = 28;
struct StoredFont {
    uint8_t head[kLogFontHeadBytes] = {};
    bool wide = false;
    std::string ansiFace;
    std::u16string wideFace;
};
bool DecodeStoredFont(const uint8_t* data, size_t size, StoredFont* out);

} // namespace pdl::config
