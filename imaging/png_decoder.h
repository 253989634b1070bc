// PNG decoding into 32-bit pixels (see picture.h). Every reader is bounded: chunk
// data streams through a fixed buffer, and image data that would inflate past
// the image, an unknown row filter or an unsupported format fails the decode.
#pragma once

#include "imaging/picture.h"

namespace pdl::imaging {

// Supported: palette (1, 2, 4, 8 bits), grayscale (1, 2, 4, 8, 16), gray with
// alpha (8, 16), RGB and RGBA (8, 16); both interlace methods. Chunk CRCs are not
// checked. A palette tRNS makes every pixel whose color equals a fully
// transparent entry's color transparent black; other tRNS values stay opaque.
bool DecodePngPixels(PictureStream& in, PixelSink& sink);

namespace png {

// Whether a decode inflates on the caller's thread while a second thread,
// made and joined inside the call, unfilters the rows into the picture: by
// default (kAuto) where the process may run on more than one processor (never
// on the 9x family) and the picture is large enough for the thread to pay;
// kNever and kAlways (any size, any processor count) let tests and benchmarks
// run both roads, which give the same result for every file. Returns the
// previous setting. Not for use while another thread decodes.
enum class WorkerMode { kAuto, kNever, kAlways };
WorkerMode SetWorkerMode(WorkerMode mode);
// Decodes so far that took the second thread (tests see which road ran).
long WorkerDecodes();

} // namespace png

} // namespace pdl::imaging
