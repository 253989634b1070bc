// The icon file test and the directory checks on any bytes; every image found
// valid is read in full and the file reassembled.
#include "imaging/icon_file.h"

#include <vector>

using namespace pdl::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IsIconFileHead(data, size < kIconTestReadSize ? size : kIconTestReadSize);
    if (!ValidateIconFile(data, size, true))
        return 0;
    const size_t count = ReadU16(data + 4);
    std::vector<IconImage> images(count);
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!GetIconImage(data, size, i, images[i]))
            __builtin_trap(); // validation promised every image lies inside
        for (size_t b = 0; b < images[i].size; ++b)
            sum += images[i].data[b];
        images[i].IsPng();
    }
    IconFile file;
    if (AssembleIconFile(images.data(), count, file) && !ValidateIconFile(file.Data(), file.Size()))
        __builtin_trap();
    return static_cast<int>(sum & 0);
}
