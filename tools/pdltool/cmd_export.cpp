// pdltool export: every image of an icon, or every frame of an animated
// cursor, as a PNG file with its alpha.
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/output_path.h"

#include "imaging/ani_reader.h"
#include "imaging/icon_pixels.h"
#include "imaging/png_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdl::imaging;
using pdltool::Fail;

// The frames as pictures; the reader hands each over normalised.
class PictureFrames : public AniFrameSink {
public:
    // Sizes the list up front, so that BuildFrame can fill a frame's place by its number.
    bool Reserve(uint32_t frames) override {
        pictures.resize(frames);
        return true;
    }
    bool BuildFrame(uint32_t slot, const AniFrameImage& f) override {
        // Slots count from 1: slot 1 fills pictures[0], and with 8 frames slot 8 fills
        // pictures[7]. Slot 0 or 9 is refused, which keeps the index below inside the list.
        if (slot < 1 || slot > pictures.size())
            return false;
        // The parts only point into the frame's data; the picture is made from them before this
        // call returns.
        IconBitmapParts p;
        p.width = f.width;
        p.height = f.height;
        p.bitCount = f.depth;
        p.colorTable = f.colorTable;
        p.colorTableEntries = f.colorTableEntries;
        p.color = f.color;
        p.colorBytes = f.colorBytes;
        p.mask = f.mask;
        p.maskBytes = f.maskBytes;
        return DecodeIconBitmap(p, &pictures[slot - 1]);
    }
    std::vector<Picture> pictures;
};

// What WritePicture needs to know for every image. Run sets only from --image, and SetTarget must
// have filled target before the first picture is written.
struct Output {
    std::string target; // the file names' prefix, or "-"
    // -1 stands for all images, which is why Run refuses a negative number from the user.
    long only = -1;     // --image N
    int written = 0;
};

// `hot`: a cursor image's hot spot, shown beside its file.
bool WritePicture(const char* source, const Picture& pic, size_t number, Output* out,
                  const IconDirEntry* hot = nullptr) {
    // Passing over an image that was not asked for is a success; false here would make every
    // --image run on a file of several images fail.
    if (out->only >= 0 && long(number) != out->only)
        return true;
    std::vector<uint8_t> png;
    const ConstImageView view{pic.pixels.get(), pic.width, pic.height, ptrdiff_t(pic.Stride())};
    if (!EncodePng(view, &png)) {
        Fail("export", source, "image %zu cannot be encoded as PNG", number);
        return false;
    }
    const bool toStdout = pdltool::IsStdout(out->target.c_str());
    std::string path = out->target;
    if (!toStdout) {
        char tail[64];
        // Image 0 of 32 by 32 gets the tail "-0-32x32.png". The buffer has room to spare: even the
        // longest 64-bit number and two longest ints stay under 64 characters.
        std::snprintf(tail, sizeof tail, "-%zu-%dx%d.png", number, pic.width, pic.height);
        path += tail;
    }
    if (!pdltool::WriteBytes("export", path.c_str(), png.data(), png.size()))
        return false;
    // In a cursor's directory entry the planes and bit count fields hold the hot spot's x and y.
    // Nothing is printed for standard output, where text would mix with the PNG bytes.
    if (!toStdout && hot)
        std::printf("%s (hot spot %u,%u)\n", path.c_str(), hot->planes, hot->bitCount);
    else if (!toStdout)
        std::printf("%s\n", path.c_str());
    ++out->written;
    return true;
}

// Where the files go: a folder (named by a trailing separator, or existing) is
// made when missing and takes them as NAME-N-WxH.png after the source's name;
// a prefix's missing folder is made.
bool SetTarget(const char* target, const pdltool::ContainerArg& arg, Output* out) {
    // Turns the argument into the prefix that WritePicture adds its tail to. "-" is kept as it is,
    // a plain prefix only has its folder made, and a folder gets a name from the source appended.
    out->target = target;
    if (pdltool::IsStdout(target))
        return true;
    if (!pdltool::NamesFolder(target))
        return pdltool::MakeOutputFolder("export", target);
    if (!pdltool::MakeFolders(target)) {
        Fail("export", target, "the folder can't be made");
        return false;
    }
    std::string name = pdltool::StemOf(arg.path);
    // The chosen icon becomes part of the name, so that two icons of one library exported to the
    // same folder don't write over each other: lib.dll with icon 3 gives lib-3, then
    // lib-3-0-32x32.png. The temporary string from to_string lives until the end of the statement,
    // so its pointer is good for the call.
    if (arg.chosen)
        name += "-" + pdltool::NameForFile(arg.choice.by == pdltool::IconChoice::kName
                                               ? arg.choice.name.c_str()
                                               : std::to_string(arg.choice.number).c_str());
    out->target = pdltool::InFolder(target, name);
    return true;
}

int Run(int argc, char** argv) {
    const bool cursor = pdltool::TakeFlag(&argc, argv, "--cursor");
    Output out{};
    // Collects what is not an option, so that --image may stand before, between or after the two
    // names.
    std::vector<char*> rest;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc) {
            char* end = nullptr;
            out.only = std::strtol(argv[++i], &end, 10);
            // The whole argument has to be a number: an empty one, "3x" (strtol stops at the x)
            // and "-1" are all refused.
            if (!*argv[i] || *end || out.only < 0) {
                Fail("export", "--image", "needs an image number from 0, not '%s'", argv[i]);
                return pdltool::kUsage;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.size() != 2) {
        std::fprintf(stderr,
                     "usage: pdltool export FILE[,ICON] PREFIX|FOLDER|- [--image N] [--cursor]\n");
        return pdltool::kUsage;
    }
    // Several PNGs run together in one stream could not be told apart by the reader.
    if (pdltool::IsStdout(rest[1]) && out.only < 0) {
        Fail("export", "-", "standard output takes one image: add --image N");
        return pdltool::kUsage;
    }
    pdltool::ContainerArg arg;
    if (!pdltool::ParseContainerArg(rest[0], &arg)) {
        Fail("export", rest[0], "ICON must be a position from 0, -ID or a name");
        return pdltool::kUsage;
    }
    arg.cursor = cursor;
    const char* path = arg.path.c_str();
    StdioSource source(path);
    if (!source.IsOpen()) {
        Fail("export", path, "cannot open it");
        return pdltool::kFailed;
    }
    uint8_t head[12] = {};
    // The number of bytes read goes along to the test, so that a file shorter than the buffer is
    // judged by what it really holds.
    const size_t got = source.ReadAt(0, head, sizeof head);
    size_t images = 0;
    bool ok = true;
    if (IsAnimatedCursorHead(head, got)) {
        if (arg.chosen) {
            Fail("export", path, "an animated cursor holds one icon");
            return pdltool::kUsage;
        }
        if (!SetTarget(rest[1], arg, &out))
            return pdltool::kFailed;
        PictureFrames frames;
        AniAnimation ani;
        if (!ReadAnimatedCursor(source, frames, ani)) {
            Fail("export", path, "not a readable animated cursor file");
            return pdltool::kFailed;
        }
        images = ani.frameCount;
        // Bound by the list as well as by the count, so the index can't run past the pictures
        // reserved. The call stands before "&& ok" so that one failed frame does not keep the
        // later ones from being written.
        for (size_t f = 0; f < ani.frameCount && f < frames.pictures.size(); ++f)
            ok = WritePicture(path, frames.pictures[f], f, &out) && ok;
    } else {
        IconFile icon;
        int group = -1;
        const int status = pdltool::LoadChosenIcon("export", arg, source, icon, &group);
        if (status != pdltool::kOk)
            return status;
        // Only after the icon has loaded, so a wrong ICON leaves no new folder behind.
        if (!SetTarget(rest[1], arg, &out))
            return pdltool::kFailed;
        // Told from the data, not from --cursor, so that a plain cursor file shows its hot spots
        // too.
        const bool cursorImages = pdltool::IsCursorData(icon.Data(), icon.Size());
        images = icon.Count();
        for (size_t i = 0; i < images; ++i) {
            IconImage image;
            Picture pic;
            if (!GetIconImage(icon.Data(), icon.Size(), i, image) ||
                !DecodeIconImage(image.data, image.size, &pic)) {
                // A damaged image matters only if it was wanted: with --image 1, a broken image 0
                // is passed over in silence.
                if (out.only < 0 || long(i) == out.only) {
                    Fail("export", path, "image %zu cannot be decoded", i);
                    ok = false;
                }
                continue;
            }
            ok = WritePicture(path, pic, i, &out, cursorImages ? &image.entry : nullptr) && ok;
        }
    }
    // The count is known only after reading. Numbers run from 0, so with 4 images --image 4 ends
    // here; no image has matched and nothing has been written.
    if (out.only >= 0 && size_t(out.only) >= images) {
        Fail("export", path, "has no image %ld (%zu images)", out.only, images);
        return pdltool::kFailed;
    }
    return ok ? pdltool::kOk : pdltool::kFailed;
}

} // namespace

const pdltool::Command
    kExport("export", "export FILE[,ICON] PREFIX|FOLDER|- [--image N] [--cursor]",
            "Writes each image of an icon or cursor file, of one group icon of a\n"
            "program or library (ICON: position, -ID or name; the first by default;\n"
            "with --cursor a group cursor), or each frame of an animated cursor as a PNG\n"
            "file with its alpha: PREFIX-N-WxH.png, a cursor's hot spot shown beside it.\n"
            "A FOLDER (existing, or named with a trailing separator) takes the files as\n"
            "NAME-N-WxH.png after the source's name; missing folders are made.\n"
            "--image N writes image N only; \"-\" writes it to standard output.",
            Run);
