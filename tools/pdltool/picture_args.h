// Arguments and files shared by the picture commands (decode, convert).
#pragma once

#include "imaging/picture.h"
#include "tools/pdltool/icon_args.h"

#ifdef _WIN32
#include "imaging/picture_win.h"
// Turns a picture command's arguments into a PictureArgs and the named file into pixels.
// ParsePictureArgs comes first; LoadPictureArg then opens the file through OpenPictureArg, which
// settles the kind from the first bytes and turns away what this build cannot decode. On Windows
// the decoder yields a 32-bit DIB section whose rows are copied into the Picture; elsewhere the
// Picture is decoded straight from the open stream. The step that fails prints the reason, so a
// caller only has to pass the failure on.
#define PLUGIN_USAGE " [--plugin DIR]"
#define PLUGIN_HELP                                                                                \
    "\n--plugin DIR loads the JPEG decoder plug-in voviri.dll from DIR\n(default: beside "         \
    "pdltool)."
#else
#define PLUGIN_USAGE ""
#define PLUGIN_HELP "\nJPEG needs the decoder plug-in, so only the Windows build reads it."
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pdltool {

// The strings point into argv and are not owned, so they must not be freed. Null, or 0 for the
// numbers, means that the argument was not given.
struct PictureArgs {
    const char* input = nullptr;
    const char* output = nullptr;
    int large = 0; // 0: the default
    int depth = 0;
    const char* pluginFolder = nullptr;
    // Kept as typed; the list is not split or checked during parsing.
    const char* sizes = nullptr; // "--sizes 16,32,48"
};

// Takes a whole decimal number from 1 to 100000 and leaves *out alone on failure. "48" gives 48;
// "48px" stops at the p and is refused, as is an empty text. A number too big for long comes back
// from strtol as LONG_MAX, which the upper limit refuses too.
inline bool ParseNumber(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 100000)
        return false;
    *out = int(v);
    return true;
}

// With sizes false, --large, --sizes and --depth match no branch of their own and end up as
// unknown options. Words that are not options fill input first, then output; a third one is an
// error.
inline bool ParsePictureArgs(int argc, char** argv, bool sizes, PictureArgs* a) {
    const char* cmd = argv[0];
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that needs a value but comes last fails its own test, so it is reported as an
        // unknown option.
        const bool hasValue = i + 1 < argc;
        if (sizes && !std::strcmp(arg, "--large") && hasValue) {
            if (!ParseNumber(argv[++i], &a->large)) {
                std::fprintf(stderr, "pdltool %s: --large: needs a size in pixels\n", cmd);
                return false;
            }
        } else if (sizes && !std::strcmp(arg, "--sizes") && hasValue) {
            a->sizes = argv[++i];
        } else if (sizes && !std::strcmp(arg, "--depth") && hasValue) {
            if (!ParseNumber(argv[++i], &a->depth)) {
                std::fprintf(stderr, "pdltool %s: --depth: needs 24 or 32\n", cmd);
                return false;
            }
#ifdef _WIN32
        } else if (!std::strcmp(arg, "--plugin") && hasValue) {
            a->pluginFolder = argv[++i];
#endif
        } else if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(stderr, "pdltool %s: %s: unknown option (see 'pdltool %s --help')\n", cmd,
                         arg, cmd);
            return false;
        } else if (!a->input) {
            a->input = arg;
        } else if (!a->output) {
            a->output = arg;
        } else {
            std::fprintf(stderr, "pdltool %s: %s: too many arguments\n", cmd, arg);
            return false;
        }
    }
    // Output is filled only once input is, so this one test covers both.
    if (!a->output) {
        std::fprintf(stderr,
                     "pdltool %s: arguments: needs a picture and an output file (see 'pdltool %s "
                     "--help')\n",
                     cmd, cmd);
        return false;
    }
    return true;
}

// The picture's kind by its first bytes, or kNone when it is none of the three
// (or can't be read).
inline pdl::imaging::PictureKind PictureKindOfFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return pdl::imaging::PictureKind::kNone;
    uint8_t head[8] = {};
    // A file shorter than eight bytes is judged by the count really read, not by the zeros that
    // pad the array.
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return pdl::imaging::PictureKindFromHead(head, got);
}

#ifdef _WIN32
// The engine's Win32 decoder for the kind: a PictureBitmap, or null.
inline HBITMAP DecodePictureHandle(const char* path, pdl::imaging::PictureKind kind) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    using pdl::imaging::PictureKind;
    // A kind other than these three gives null but still passes through CloseHandle below.
    HBITMAP bitmap = kind == PictureKind::kPng    ? pdl::imaging::DecodePng(file)
                     : kind == PictureKind::kBmp  ? pdl::imaging::DecodeBmp(file)
                     : kind == PictureKind::kJpeg ? pdl::imaging::DecodeJpeg(file)
                                                  : nullptr;
    CloseHandle(file);
    return bitmap;
}
#endif

// Why a decode failed: a picture over the size limits, or any other fault.
inline void ReportDecodeFailure(const char* cmd, const PictureArgs& a) {
    // Works from the path alone, so it can be called after the file has been closed.
    int64_t w = 0, h = 0;
    if (pdl::imaging::PictureClaimsTooLarge(a.input, &w, &h))
        std::fprintf(stderr,
                     "pdltool %s: %s: the picture is too large (%lld x %lld pixels; at most %d a "
                     "side and %lld in all)\n",
                     cmd, a.input, static_cast<long long>(w), static_cast<long long>(h),
                     pdl::imaging::kMaxPictureSide,
                     static_cast<long long>(pdl::imaging::kMaxPicturePixels));
    else
        std::fprintf(stderr,
                     "pdltool %s: %s: the picture can't be decoded (damaged or unsupported)\n", cmd,
                     a.input);
}

// Opens the picture and tells its kind by its content (the extension only
// names it); null, said, when it can't be opened, is no picture or can't be
// decoded here.
inline std::FILE* OpenPictureArg(const char* cmd, const PictureArgs& a,
                                 pdl::imaging::PictureKind* kind) {
    using pdl::imaging::PictureKind;
    std::FILE* f = std::fopen(a.input, "rb");
    if (!f) {
        std::fprintf(stderr, "pdltool %s: %s: cannot open it\n", cmd, a.input);
        return nullptr;
    }
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    *kind = pdl::imaging::PictureKindFromHead(head, got);
    if (*kind == PictureKind::kNone) {
        std::fclose(f);
        std::fprintf(stderr, "pdltool %s: %s: not a PNG, BMP or JPEG picture\n", cmd, a.input);
        return nullptr;
    }
#ifdef _WIN32
    // The folder has to be set before LoadJpegPlugin runs, or --plugin would have no say in where
    // that load looks.
    if (a.pluginFolder)
        pdl::imaging::SetJpegPluginFolder(a.pluginFolder);
    if (*kind == PictureKind::kJpeg && !pdl::imaging::LoadJpegPlugin()) {
        std::fclose(f);
        std::fprintf(stderr, "pdltool %s: %s: the JPEG decoder plug-in voviri.dll is not there\n",
                     cmd, a.input);
        return nullptr;
    }
#else
    if (*kind == PictureKind::kJpeg) {
        std::fclose(f);
        std::fprintf(stderr, "pdltool %s: %s: JPEG needs the decoder plug-in (Windows build)\n",
                     cmd, a.input);
        return nullptr;
    }
#endif
    // Telling the kind has moved the position by up to eight bytes, and a decoder must start at
    // byte 0. The caller closes the returned file.
    std::rewind(f);
    return f;
}

#ifdef _WIN32
// The picture as the picker gets it, a 32-bit DIB section; null, said, on failure.
inline HBITMAP LoadPictureBitmapArg(const char* cmd, const PictureArgs& a) {
    using pdl::imaging::PictureKind;
    PictureKind kind;
    std::FILE* f = OpenPictureArg(cmd, a, &kind);
    if (!f)
        return nullptr;
    // The file was opened only for its checks and messages; the Win32 decoder opens the path again
    // through its own handle.
    std::fclose(f);
    HBITMAP bitmap = DecodePictureHandle(a.input, kind);
    pdl::imaging::DibPixels px;
    // A bitmap whose pixels cannot be reached, or that is not 32 bits deep, counts as a failed
    // decode. LoadPictureArg relies on this when it copies rows without checking the depth.
    if (bitmap && (!pdl::imaging::GetDibPixels(bitmap, &px) || px.bitCount != 32)) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (!bitmap)
        ReportDecodeFailure(cmd, a);
    return bitmap;
}
#endif

inline bool LoadPictureArg(const char* cmd, const PictureArgs& a, pdl::imaging::Picture* out) {
#ifdef _WIN32
    HBITMAP bitmap = LoadPictureBitmapArg(cmd, a);
    if (!bitmap)
        return false;
    pdl::imaging::DibPixels px;
    // The result needs no test: LoadPictureBitmapArg has already made the same call succeed on
    // this bitmap.
    pdl::imaging::GetDibPixels(bitmap, &px);
    out->pixels = pdl::imaging::AllocatePixels(px.width, px.height);
    const bool ok = out->pixels != nullptr;
    if (ok) {
        out->width = px.width;
        out->height = px.height;
        // Rows are copied one at a time because each side has its own row step: px.stride for the
        // DIB, Stride() for the Picture.
        for (int y = 0; y < px.height; ++y)
            std::memcpy(out->Row(y), px.bits + px.stride * y, out->Stride());
    }
    // The pixels are copied by now, so the bitmap goes whether or not the allocation worked.
    DeleteObject(bitmap);
    if (!ok)
        ReportDecodeFailure(cmd, a);
    return ok;
#else
    pdl::imaging::PictureKind kind;
    std::FILE* f = OpenPictureArg(cmd, a, &kind);
    if (!f)
        return false;
    pdl::imaging::StdioStream in(f);
    const bool ok = pdl::imaging::DecodePictureStream(in, kind, out);
    // The stream reads through f, so the file stays open until decoding is over.
    std::fclose(f);
    if (!ok)
        ReportDecodeFailure(cmd, a);
    return ok;
#endif
}

inline bool WriteWholeFile(const char* cmd, const char* path, const std::vector<uint8_t>& bytes) {
    return WriteBytes(cmd, path, bytes.data(), bytes.size());
}

} // namespace pdltool
