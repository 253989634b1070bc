// Win32 side of picture decoding. A PictureBitmap is a 32-bit DIB section,
// bottom-up, pixels blue, green, red, alpha with straight alpha; its owner
// deletes it. Every decoder takes an open file positioned at its start (the
// caller opens it for reading with shared read access and closes it), returns
// the PictureBitmap or null, and shows no message.
#pragma once

#include <windows.h>

#include "imaging/picture.h"

namespace pdl::imaging {

// The header of a bottom-up, uncompressed DIB of the given depth.
void InitDibHeader(BITMAPINFOHEADER* header, int width, int height, int bitCount);

// A zero-filled 32-bit bottom-up DIB section; bits receives its pixels.
HBITMAP CreatePictureBitmap(int width, int height, void** bits);

// Reads from a file handle (ReadFile, as many calls as it takes).
class FileHandleStream : public PictureStream {
public:
    explicit FileHandleStream(HANDLE file) : file_(file) {}
    size_t Read(void* buf, size_t n) override;

private:
    HANDLE file_;
};

HBITMAP DecodePng(HANDLE file, void** bits = nullptr);
// palette (at least 1024 bytes) receives the file's color table and entries its
// entry count, when given. Made through the system's bitmap functions.
HBITMAP DecodeBmp(HANDLE file, void* palette = nullptr, int* entries = nullptr,
                  void** bits = nullptr);
// Through the JPEG decoder plug-in; fails while it is absent.
HBITMAP DecodeJpeg(HANDLE file);

// Binds the plug-in's seven entry points once per process; false while the
// plug-in can't be loaded (the next call tries again).
bool LoadJpegPlugin();
// The folder the plug-in is loaded from: the folder of the module holding the
// engine unless set here (hosts such as pdltool; null restores the default).
// Setting it forgets a plug-in bound from elsewhere.
void SetJpegPluginFolder(const char* folder);

// Opens `path` (read, shared read), decodes it by its extension and closes it.
HBITMAP DecodePictureFile(const char* path);
// The same into ordinary memory.
bool DecodePictureFile(const char* path, Picture* out);

// A DIB section's pixels, bottom row first: bits points at the bottom row and
// stride is negative for a top-down section. False for a bitmap that is not one.
struct DibPixels {
    uint8_t* bits = nullptr;
    int width = 0, height = 0, bitCount = 0;
    ptrdiff_t stride = 0;
};
bool GetDibPixels(HBITMAP bitmap, DibPixels* out);

} // namespace pdl::imaging
