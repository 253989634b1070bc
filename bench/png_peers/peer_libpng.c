/* libpng with its fastest settings for a fair comparison: chunk CRCs and the
   zlib check value are not verified, as the engine doesn't verify them. */
#include "peer.h"

#include <png.h>
#include <stdlib.h>
#include <string.h>

struct Reader {
    const unsigned char* data;
    size_t size, pos;
};

/* Feeds libpng from the memory block. png_error does not return: it jumps back to the setjmp in
   pdl_peer_decode. */
static void Read(png_structp png, png_bytep out, png_size_t n) {
    struct Reader* r = (struct Reader*)png_get_io_ptr(png);
    /* Since pos never passes size, the subtraction cannot wrap, whereas pos + n could. */
    if (n > r->size - r->pos)
        png_error(png, "short");
    memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

const char* pdl_peer_name(void) {
    return "libpng " PNG_LIBPNG_VER_STRING;
}

int pdl_peer_decode(const unsigned char* file, size_t size, unsigned char** rgba, int* width,
                    int* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    struct Reader reader = {file, size, 0};
    /* Both change after setjmp and are read after the jump, so they must be volatile to keep their
       values; starting as NULL makes free harmless on an early error. */
    png_bytep* volatile rows = NULL;
    unsigned char* volatile out = NULL;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        free(rows);
        free(out);
        return 1;
    }
    png_set_read_fn(png, &reader, Read);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    /* These transforms bring each colour type to four 8-bit channels, with 0xFF as alpha where the
       image has none. They must precede png_read_update_info, and the buffer size relies on them:
       3 x 2 pixels take 24 bytes, with row 1 at offset 12. */
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    out = (unsigned char*)malloc(w * h * 4);
    rows = (png_bytep*)malloc(h * sizeof(png_bytep));
    if (!out || !rows)
        png_error(png, "memory");
    for (size_t y = 0; y < h; ++y)
        rows[y] = out + y * w * 4;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, NULL);
    /* Only the row table is freed; the pixels pass to the caller. */
    free(rows);
    *rgba = out;
    *width = (int)w;
    *height = (int)h;
    return 0;
}
