/* One PNG decoder behind a plain C interface, built into a module of its own so
   that two builds of one library (Debian's and ours) can sit in one process. */
#ifndef PDL_BENCH_PNG_PEER_H
#define PDL_BENCH_PNG_PEER_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
#if defined(_WIN32) && defined(PDL_PEER_MODULE)
#define PDL_PEER_EXPORT __declspec(dllexport)
#else
#define PDL_PEER_EXPORT
#endif
/* Decodes to 8-bit RGBA, top row first, into a block of malloc; 0 on success. */
typedef int (*PdlPeerDecode)(const unsigned char* file, size_t size, unsigned char** rgba,
                             int* width, int* height);
PDL_PEER_EXPORT int pdl_peer_decode(const unsigned char* file, size_t size, unsigned char** rgba,
                                    int* width, int* height);
/* What the module was built from, e.g. "libpng 1.6.39". */
PDL_PEER_EXPORT const char* pdl_peer_name(void);
#ifdef __cplusplus
}
#endif
#endif
