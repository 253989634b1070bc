// pdltool decode: a picture as the engine decodes it, written as a 32-bit BMP
// with its alpha, so that decoders can be compared from outside.
#include "tools/pdltool/command.h"

#include "imaging/bmp_writer.h"
#include "imaging/picture.h"
#include "tools/pdltool/picture_args.h"

#include <cstdio>
#include <cstring>

namespace pdltool {
namespace {

int Decode(int argc, char** argv) {
    PictureArgs args;
    if (!ParsePictureArgs(argc, argv, false, &args))
        return kUsage;
    pdl::imaging::Picture picture;
    if (!LoadPictureArg("decode", args, &picture))
        return kFailed;
    std::vector<uint8_t> bmp;
    if (!pdl::imaging::EncodeBmp32(picture, &bmp) || !WriteWholeFile("decode", args.output, bmp))
        return kFailed;
    if (!IsStdout(args.output))
        std::printf("%s: %d x %d\n", args.output, picture.width, picture.height);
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
