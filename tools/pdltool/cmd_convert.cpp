// pdltool convert: the picture-to-icon synthesis of the Change Icon picker.
#include "tools/pdltool/command.h"

#include "imaging/icon_sizes.h"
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

// Makes one image for each requested size from the same pixels. If one size cannot be made, the
// whole command fails and no file is written.
int ConvertSizes(const PictureArgs& args, const pdl::imaging::Picture& picture,
                 const std::vector<int>& sizes) {
    std::vector<uint8_t> icon;
    const pdl::imaging::ConstImageView view{picture.pixels.get(), picture.width, picture.height,
                                            ptrdiff_t(picture.Stride())};
    // A depth of 0 means that --depth was not given, which selects 32 bits here.
    const int depth = args.depth ? args.depth : 32;
    if (!pdl::imaging::SynthesizeSizedIcon(view, sizes, &icon, depth)) {
        Fail("convert", args.input, "%d x %d can't be fitted into every size asked for",
             picture.width, picture.height);
        return kFailed;
    }
    if (!WriteWholeFile("convert", args.output, icon))
        return kFailed;
    // With "-" the icon itself goes to standard output, so a summary line would damage it.
    if (!IsStdout(args.output)) {
        std::printf("%s:", args.output);
        for (int s : sizes)
            std::printf(" %d", s);
        std::printf(", %d bits\n", depth);
    }
    return kOk;
}

// Two ways lead from here: --sizes goes to ConvertSizes, and everything else makes the pair of 16
// x 16 and one large image. The arguments of --sizes are checked before the picture is loaded, so
// a bad list is reported without reading the file.
int Convert(int argc, char** argv) {
    PictureArgs args;
    if (!ParsePictureArgs(argc, argv, true, &args))
        return kUsage;
    std::vector<int> sizes;
    // Without --depth the value is 0 and passes; --depth 8 is refused, and so is any --large next
    // to --sizes.
    if (args.sizes && (args.large || (args.depth && args.depth != 24 && args.depth != 32))) {
        Fail("convert", "--sizes", "takes --depth 24 or 32 and no --large");
        return kUsage;
    }
    if (args.sizes && !pdl::imaging::ParseIconSizes(args.sizes, &sizes)) {
        Fail("convert", args.sizes,
             "--sizes needs up to 16 different sizes of 1 to 256 pixels, such as 16,32,48,256");
        return kUsage;
    }
    pdl::imaging::Picture picture;
    if (!LoadPictureArg("convert", args, &picture))
        return kFailed;
    if (args.sizes)
        return ConvertSizes(args, picture, sizes);
#ifdef _WIN32
    // The system's choices unless given; composed through the system's functions.
    const int large = args.large ? args.large : pdl::imaging::LargeIconSizeForPictures();
    const int depth = args.depth ? args.depth : pdl::imaging::IconDepthForPicture(32);
#else
    const int large = args.large ? args.large : 32;
    const int depth = args.depth ? args.depth : 32;
#endif
    // The check is on the final values, so it covers the defaults taken from the system as well as
    // the numbers given by the user. For example, --large 300 and --depth 16 both stop here.
    if (large < 1 || large > pdl::imaging::kMaxLargeIconSize || (depth != 24 && depth != 32)) {
        Fail("convert", "--large/--depth", "the icon size must be 1 to 256 and the depth 24 or 32 "
             "(got %d and %d)", large, depth);
        return kFailed;
    }
    std::vector<uint8_t> icon;
    bool ok;
#ifdef _WIN32
    void* bits = nullptr;
    // ScopedBitmap owns the bitmap, while bits points into its memory and is good only as long as
    // dib lives.
    pdl::ScopedBitmap dib(pdl::imaging::CreatePictureBitmap(picture.width, picture.height, &bits));
    ok = dib.Valid();
    if (ok) {
        // The pixels are copied as one block, which relies on the bitmap's rows having the same
        // length and order as the picture's. For a 10 x 5 picture with a stride of 40 that is 200
        // bytes.
        std::memcpy(bits, picture.pixels.get(), picture.Stride() * picture.height);
        ok = pdl::imaging::SynthesizeIconBytes(dib.Get(), large, depth, &icon);
    }
#else
    // Off Windows the synthesis reads the picture's own pixels, four bytes each, without a bitmap
    // in between.
    ok = pdl::imaging::SynthesizePictureIcon(
        {picture.pixels.get(), picture.width, picture.height, ptrdiff_t(picture.Stride())}, 4,
        large, depth, &icon);
#endif
    if (!ok) {
        Fail("convert", args.input, "%d x %d can't be fitted into a 16 x 16 and a %d x %d icon",
             picture.width, picture.height, large, large);
        return kFailed;
    }
    // Reached only with a complete icon in memory, so a failed conversion leaves an existing
    // output file alone.
    if (!WriteWholeFile("convert", args.output, icon))
        return kFailed;
    if (!IsStdout(args.output))
        std::printf("%s: 16 x 16 and %d x %d, %d bits\n", args.output, large, large, depth);
    return kOk;
}

const Command
    kConvert("convert",
             "convert PICTURE OUT.ico [--large N] [--depth D] | [--sizes LIST [--depth 24]]" PLUGIN_USAGE,
             "Turns a PNG, BMP or JPEG picture (told by its content) into a two-image icon\n"
             "file as the picker does: 16 x 16 and N x N (default: the system's large\n"
             "icon size, 32 off Windows), each fitted with its aspect ratio kept and\n"
             "centred, at D bits (24 or 32; default: 32 where the system blends alpha,\n"
             "else the shell's icon depth). --sizes 16,24,32,48,256 makes one 32-bit\n"
             "image (straight alpha) per size instead; 256 is stored as PNG; with --depth 24\n"
             "the images are 24-bit with masks, for systems without alpha. \"-\" writes\n"
             "the icon to standard output." PLUGIN_HELP,
             Convert);

} // namespace
} // namespace pdltool
