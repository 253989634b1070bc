// The record of the engine's pixels of every PngSuite file
// (tests/data/pngsuite/engine_pixels.txt): libpng's pixels, as
// png_decoder_suite_test checks, which every form of the decoder must give.
#pragma once

#include "tests/support/test_support.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pdl::test {

struct RecordedPixels {
    std::string name;
    bool fails = false; // the engine refuses the file
    int width = 0, height = 0;
    std::string crc; // of the picture block, BGRA bottom-up, as 8 hex digits
};

inline std::vector<RecordedPixels> ReadPngSuiteRecord() {
    std::vector<RecordedPixels> out;
    std::ifstream record(SourcePath("tests/data/pngsuite/engine_pixels.txt"));
    std::string line;
    while (std::getline(record, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        RecordedPixels r;
        std::string width;
        fields >> r.name >> width;
        r.fails = width == "fails";
        if (!r.fails) {
            r.width = std::stoi(width);
            fields >> r.height >> r.crc;
        }
        out.push_back(r);
    }
    return out;
}

inline std::string PixelsCrc(const void* pixels, size_t bytes) {
    char s[16];
    std::snprintf(s, sizeof s, "%08lx", crc32(0, static_cast<const Bytef*>(pixels), uInt(bytes)));
    return s;
}

} // namespace pdl::test
