/*
 * Copies a window's rectangle from the screen into a 32-bit bitmap, encodes it as PNG and writes
 * it into the artifacts folder of the build tree. The window is redrawn at once before the copy,
 * so its pixels are current. GDI objects are released on success and failure alike before the file
 * is written.
 */
#include "tests/support/window_shot_win.h"

#include "imaging/png_writer.h"
#include "tests/support/test_support.h"

#include <vector>

namespace pdl::test {

bool SaveWindowShot(HWND window, const std::string& name) {
    RECT r;
    // An empty rectangle is refused here, so width and height are at least 1 below.
    if (!window || !::GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h; // bottom-up, as the PNG writer takes it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory && dib) {
        HGDIOBJ old = ::SelectObject(memory, dib);
        // From the screen: what the user sees, the children's drawing included.
        ok = ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != FALSE;
        ::GdiFlush();
        ::SelectObject(memory, old);
    }
    std::vector<uint8_t> png;
    // GdiFlush has run by now, which GDI requires before the pixels of a DIB section are touched
    // directly.
    if (ok) {
        uint8_t* p = static_cast<uint8_t*>(bits);
        // Each pixel is four bytes with alpha last: pixel 2 has its alpha at byte 11. Without this
        // step the PNG could come out transparent.
        for (int i = 0; i < w * h; ++i)
            p[4 * i + 3] = 255; // the screen has no alpha
        ok = pdl::imaging::EncodePng({p, w, h, ptrdiff_t(w) * 4}, &png);
    }
    if (dib)
        ::DeleteObject(dib);
    if (memory)
        ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (!ok)
        return false;
    ::CreateDirectoryA(BinaryPath("artifacts").c_str(), nullptr);
    return WriteFileBytes(BinaryPath("artifacts/" + name),
                          std::vector<unsigned char>(png.begin(), png.end()));
}

} // namespace pdl::test
