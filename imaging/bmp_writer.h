// A picture as a 32-bit BMP file with its alpha in the fourth bytes, so that
// decoded pictures can be compared with other tools.
#pragma once

#include "imaging/picture.h"

#include <vector>

namespace pdl::imaging {

bool EncodeBmp32(const Picture& picture, std::vector<uint8_t>* out);

} // namespace pdl::imaging
