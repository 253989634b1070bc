// pdltool decode: a picture as the engine decodes it, written as a 32-bit BMP
// with its alpha, so that decoders can be compared from outside.
#include "tools/pdltool/command.h"

#include "imaging/bmp_writer.h"
#include "imaging/picture.h"
#include "tools/pdltool/picture_args.h"

#ifdef _WIN32
#include "common/base/scoped_win.h"
#endif

#include <cstdio>
#include <cstring>

namespace pdltool {
namespace {

// Headers, then the rows as the decoder left them: a large picture is never
// held twice.
bool WriteBmp32(const char* path, int width, int height, const uint8_t* bottomRow,
                ptrdiff_t stride) {
    uint8_t header[pdl::imaging::kBmp32HeaderSize];
    if (!pdl::imaging::Bmp32Header(width, height, header)) {
        Fail("decode", path, "the picture is too large for a BMP");
        return false;
    }
    std::FILE* f = OpenOutput("decode", path);
    if (!f)
        return false;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    const size_t row = size_t(width) * 4;
    for (int y = 0; ok && y < height; ++y)
        ok = std::fwrite(bottomRow + stride * y, 1, row, f) == row;
    return CloseOutput("decode", path, f, ok);
}

int Decode(int argc, char** argv) {
    PictureArgs args;
    if (!ParsePictureArgs(argc, argv, false, &args))
        return kUsage;
#ifdef _WIN32
    // Straight from the picture's DIB section, as the picker gets it.
    pdl::ScopedBitmap bitmap(LoadPictureBitmapArg("decode", args));
    pdl::imaging::DibPixels px;
    if (!bitmap || !pdl::imaging::GetDibPixels(bitmap.Get(), &px))
        return kFailed;
    const int width = px.width, height = px.height;
    if (!WriteBmp32(args.output, width, height, px.bits, px.stride))
        return kFailed;
#else
    pdl::imaging::Picture picture;
    if (!LoadPictureArg("decode", args, &picture))
        return kFailed;
    const int width = picture.width, height = picture.height;
    if (!WriteBmp32(args.output, width, height, picture.pixels.get(), ptrdiff_t(picture.Stride())))
        return kFailed;
#endif
    if (!IsStdout(args.output))
        std::printf("%s: %d x %d\n", args.output, width, height);
    return kOk;
}

const Command
    kDecode("decode", "decode PICTURE OUT.bmp" PLUGIN_USAGE,
            "Decodes a PNG, BMP or JPEG picture as the engine does and writes it as a\n"
            "32-bit BMP (bottom-up, blue, green, red, alpha; alpha straight); \"-\" writes it\n"
            "to standard output. The kind is told by the content." PLUGIN_HELP,
            Decode);

} // namespace
} // namespace pdltool
