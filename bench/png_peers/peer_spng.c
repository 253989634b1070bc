/* spng with its fastest settings for a fair comparison: chunk CRCs and the
   zlib check value are not verified, as the engine doesn't verify them. */
#include "peer.h"

#include <spng.h>
#include <stdio.h>
#include <stdlib.h>

const char* pdl_peer_name(void) {
    static char name[32];
    snprintf(name, sizeof name, "spng %d.%d.%d", SPNG_VERSION_MAJOR, SPNG_VERSION_MINOR,
             SPNG_VERSION_PATCH);
    return name;
}

int pdl_peer_decode(const unsigned char* file, size_t size, unsigned char** rgba, int* width,
                    int* height) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_IGNORE_ADLER32);
    if (!ctx)
        return 1;
    struct spng_ihdr ihdr;
    size_t bytes = 0;
    unsigned char* out = NULL;
    int err = spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE) ||
              spng_set_png_buffer(ctx, file, size) || spng_get_ihdr(ctx, &ihdr) ||
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes);
    if (!err) {
        out = (unsigned char*)malloc(bytes);
        err = !out || spng_decode_image(ctx, out, bytes, SPNG_FMT_RGBA8, 0);
    }
    spng_ctx_free(ctx);
    if (err) {
        free(out);
        return 1;
    }
    *rgba = out;
    *width = (int)ihdr.width;
    *height = (int)ihdr.height;
    return 0;
}
