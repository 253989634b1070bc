// pdltool convert: the picture-to-icon synthesis of the Change Icon picker.
#include "tools/pdltool/command.h"

#include "imaging/picture.h"
#include "imaging/synth.h"
#include "tools/pdltool/picture_args.h"

#ifdef _WIN32
#include "imaging/picture_win.h"
#include "imaging/synth_win.h"
#include "common/base/scoped_win.h"
#endif

#include <cstdio>
#include <cstring>

namespace pdltool {
namespace {

int Convert(int argc, char** argv) {
    PictureArgs args;
    if (!ParsePictureArgs(argc, argv, true, &args))
        return kUsage;
    pdl::imaging::Picture picture;
    if (!LoadPictureArg(args, &picture))
        return kFailed;
#ifdef _WIN32
    // The system's choices unless given; composed through the system's functions.
    const int large = args.large ? args.large : pdl::imaging::LargeIconSizeForPictures();
    const int depth = args.depth ? args.depth : pdl::imaging::IconDepthForPicture(32);
#else
    const int large = args.large ? args.large : 32;
    const int depth = args.depth ? args.depth : 32;
#endif
    if (large < 1 || large > pdl::imaging::kMaxLargeIconSize || (depth != 24 && depth != 32)) {
        std::fprintf(stderr,
                     "convert: the icon size must be 1 to 256 and the depth 24 or 32 "
                     "(got %d and %d)\n",
                     large, depth);
        return kFailed;
    }
    std::vector<uint8_t> icon;
    bool ok;
#ifdef _WIN32
    void* bits = nullptr;
    pdl::ScopedBitmap dib(pdl::imaging::CreatePictureBitmap(picture.width, picture.height, &bits));
    ok = dib.Valid();
    if (ok) {
        std::memcpy(bits, picture.pixels.get(), picture.Stride() * picture.height);
        ok = pdl::imaging::SynthesizeIconBytes(dib.Get(), large, depth, &icon);
    }
#else
    ok = pdl::imaging::SynthesizePictureIcon(
        {picture.pixels.get(), picture.width, picture.height, ptrdiff_t(picture.Stride())}, 4,
        large, depth, &icon);
#endif
    if (!ok) {
        std::fprintf(stderr,
                     "convert: %s (%d x %d) can't be fitted into a 16 x 16 and a %d x %d icon\n",
                     args.input, picture.width, picture.height, large, large);
        return kFailed;
    }
    if (!WriteWholeFile(args.output, icon))
        return kFailed;
    std::printf("%s: 16 x 16 and %d x %d, %d bits\n", args.output, large, large, depth);
    return kOk;
}

const Command
    kConvert("convert", "convert PICTURE OUT.ico [--large N] [--depth D]" PLUGIN_USAGE,
             "Turns a PNG, BMP or JPEG picture into a two-image icon file: 16 x 16 and\n"
             "N x N (default: the system's large icon size, 32 off Windows), each fitted\n"
             "with its aspect ratio kept and centred, at D bits (24 or 32; default: 32\n"
             "where the system blends alpha, else the shell's icon depth)." PLUGIN_HELP,
             Convert);

} // namespace
} // namespace pdltool
