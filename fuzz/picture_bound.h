// The fuzz harnesses' own picture-size bound. Most mutated inputs claim large
// pictures; allocating and filling them is what the product's limit allows but
// costs a fuzzer a hundred times more than the parsing it is there to test.
// Larger claims are refused here as a failed allocation would be, which the
// decoders must handle anyway.
#pragma once

#include "imaging/picture.h"

namespace pdl::fuzz {

constexpr int64_t kFuzzMaxPicturePixels = int64_t(1) << 16; // 256 x 256

class BoundedPictureSink : public imaging::PixelSink {
public:
    explicit BoundedPictureSink(imaging::Picture* out) : inner_(out) {}
    uint8_t* Allocate(int width, int height) override {
        if (int64_t(width) * height > kFuzzMaxPicturePixels)
            return nullptr;
        return inner_.Allocate(width, height);
    }

private:
    imaging::PictureSink inner_;
};

} // namespace pdl::fuzz
