// Arguments and files shared by the picture commands (decode, convert).
#pragma once

#include "imaging/picture.h"

#ifdef _WIN32
#include "imaging/picture_win.h"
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

struct PictureArgs {
    const char* input = nullptr;
    const char* output = nullptr;
    int large = 0; // 0: the default
    int depth = 0;
    const char* pluginFolder = nullptr;
};

inline bool ParseNumber(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 100000)
        return false;
    *out = int(v);
    return true;
}

inline bool ParsePictureArgs(int argc, char** argv, bool sizes, PictureArgs* a) {
    const char* cmd = argv[0];
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (sizes && !std::strcmp(arg, "--large") && hasValue) {
            if (!ParseNumber(argv[++i], &a->large)) {
                std::fprintf(stderr, "%s: --large needs a size in pixels\n", cmd);
                return false;
            }
        } else if (sizes && !std::strcmp(arg, "--depth") && hasValue) {
            if (!ParseNumber(argv[++i], &a->depth)) {
                std::fprintf(stderr, "%s: --depth needs 24 or 32\n", cmd);
                return false;
            }
#ifdef _WIN32
        } else if (!std::strcmp(arg, "--plugin") && hasValue) {
            a->pluginFolder = argv[++i];
#endif
        } else if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(stderr, "%s: unknown option %s (see 'pdltool %s --help')\n", cmd, arg,
                         cmd);
            return false;
        } else if (!a->input) {
            a->input = arg;
        } else if (!a->output) {
            a->output = arg;
        } else {
            std::fprintf(stderr, "%s: too many arguments\n", cmd);
            return false;
        }
    }
    if (!a->output) {
        std::fprintf(stderr, "%s: needs a picture and an output file (see 'pdltool %s --help')\n",
                     cmd, cmd);
        return false;
    }
    return true;
}

// The checks before a decode, each failure said on standard error.
inline bool CheckPictureArg(const PictureArgs& a) {
    using pdl::imaging::PictureKind;
    const PictureKind kind = pdl::imaging::PictureKindFromPath(a.input);
    if (kind == PictureKind::kNone) {
        std::fprintf(stderr, "%s: not a .png, .bmp or .jpg file\n", a.input);
        return false;
    }
    std::FILE* f = std::fopen(a.input, "rb");
    if (!f) {
        std::fprintf(stderr, "%s: can't open it\n", a.input);
        return false;
    }
    std::fclose(f);
#ifdef _WIN32
    if (a.pluginFolder)
        pdl::imaging::SetJpegPluginFolder(a.pluginFolder);
    if (kind == PictureKind::kJpeg && !pdl::imaging::LoadJpegPlugin()) {
        std::fprintf(stderr, "%s: the JPEG decoder plug-in voviri.dll is not there\n", a.input);
        return false;
    }
#else
    if (kind == PictureKind::kJpeg) {
        std::fprintf(stderr, "%s: JPEG needs the decoder plug-in (Windows build)\n", a.input);
        return false;
    }
#endif
    return true;
}

// Why a decode failed: a picture over the size limits, or any other fault.
inline void ReportDecodeFailure(const PictureArgs& a) {
    int64_t w = 0, h = 0;
    if (pdl::imaging::PictureClaimsTooLarge(a.input, &w, &h))
        std::fprintf(stderr,
                     "%s: the picture is too large (%lld x %lld pixels; at most %d a side and "
                     "%lld in all)\n",
                     a.input, static_cast<long long>(w), static_cast<long long>(h),
                     pdl::imaging::kMaxPictureSide,
                     static_cast<long long>(pdl::imaging::kMaxPicturePixels));
    else
        std::fprintf(stderr, "%s: the picture can't be decoded (damaged or unsupported)\n",
                     a.input);
}

inline bool LoadPictureArg(const PictureArgs& a, pdl::imaging::Picture* out) {
    if (!CheckPictureArg(a))
        return false;
#ifdef _WIN32
    const bool ok = pdl::imaging::DecodePictureFile(a.input, out);
#else
    const bool ok = pdl::imaging::DecodePictureStream(a.input, out);
#endif
    if (!ok)
        ReportDecodeFailure(a);
    return ok;
}

inline bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "%s: can't write it\n", path);
    return ok;
}

} // namespace pdltool
