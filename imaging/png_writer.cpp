/*
 * Turns a bottom-up block of blue, green, red, alpha pixels into a complete PNG stream in memory.
 * Rows are taken from the top down, reordered to RGBA, filtered against the row above and fed to
 * one deflate stream. Its collected output becomes a single IDAT chunk between IHDR and IEND. A
 * failure along the way leaves the output vector empty.
 */
#include "imaging/png_writer.h"

#include "imaging/picture.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace pdl::imaging {

namespace {

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Appends a chunk; its CRC covers the type and the data.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    // The length field counts the data alone: 13 for IHDR and 0 for IEND, although a chunk takes
    // 12 bytes more.
    uint8_t head[8];
    PutBe32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    if (size)
        out.insert(out.end(), data, data + size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // For a null buffer zlib's crc32 returns the starting value, so calling it for IEND would lose
    // the CRC of the type.
    if (size)
        crc = crc32(crc, data, uInt(size));
    uint8_t tail[4];
    PutBe32(tail, uint32_t(crc));
    out.insert(out.end(), tail, tail + 4);
}

// Returns whichever of left, above and upper left is nearest to a + b - c, ties going to a, then
// b, as PNG decoders expect. For 10, 20 and 12 the target is 18, the distances are 8, 2 and 6, and
// 20 wins.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Filters one RGBA row with each of the five filters and keeps the one whose
// bytes, read as signed, add up to the least: the usual heuristic.
void FilterRow(const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* candidates,
               uint8_t* best) {
    size_t bestSum = ~size_t(0);
    int bestFilter = 0;
    for (int f = 0; f < 5; ++f) {
        uint8_t* o = candidates + f * n;
        size_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            // Neighbours come from the unfiltered rows, four bytes back for the same channel;
            // outside the image they count as 0.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = prior ? prior[i] : 0;
            const int c = (i >= 4 && prior) ? prior[i - 4] : 0;
            int v = row[i];
            switch (f) {
            case 1: v -= a; break;
            case 2: v -= b; break;
            case 3: v -= (a + b) / 2; break;
            case 4: v -= Paeth(a, b, c); break;
            default: break;
            }
            // Differences wrap modulo 256: 5 - 10 is stored as 251 and costs 256 - 251 = 5.
            o[i] = uint8_t(v);
            sum += o[i] < 128 ? o[i] : 256 - o[i];
        }
        if (sum < bestSum) {
            bestSum = sum;
            bestFilter = f;
        }
    }
    best[0] = uint8_t(bestFilter);
    std::memcpy(best + 1, candidates + bestFilter * n, n);
}

} // namespace

bool EncodePng(const ConstImageView& in, std::vector<uint8_t>* out) {
    out->clear();
    if (!in.data || !PictureSizeAllowed(in.width, in.height))
        return false;
    const size_t n = size_t(in.width) * 4;
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    bool ok = true;
    try {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out->assign(kSignature, kSignature + 8);
        // The last three bytes stay 0: deflate compression, adaptive filtering, no interlacing.
        uint8_t ihdr[13] = {};
        PutBe32(ihdr, uint32_t(in.width));
        PutBe32(ihdr + 4, uint32_t(in.height));
        ihdr[8] = 8; // bits per sample
        ihdr[9] = 6; // RGBA
        AppendChunk(*out, "IHDR", ihdr, sizeof ihdr);

        // The two rows swap roles by the parity of y, so the previous row is still there,
        // unfiltered, as the prior.
        std::vector<uint8_t> rgba[2] = {std::vector<uint8_t>(n), std::vector<uint8_t>(n)};
        std::vector<uint8_t> candidates(5 * n), filtered(n + 1), idat;
        idat.reserve(n * in.height / 2 + 64);
        uint8_t buffer[65536];
        // The extra pass at y == height supplies no pixels; it only finishes the deflate stream.
        for (int y = 0; y <= in.height && ok; ++y) {
            const bool last = y == in.height;
            if (!last) {
                // Rows are stored bottom-up; PNG starts at the top.
                const uint8_t* s = in.data + in.stride * (in.height - 1 - y);
                uint8_t* d = rgba[y & 1].data();
                for (size_t i = 0; i < n; i += 4) {
                    d[i] = s[i + 2];
                    d[i + 1] = s[i + 1];
                    d[i + 2] = s[i];
                    d[i + 3] = s[i + 3];
                }
                FilterRow(d, y ? rgba[(y - 1) & 1].data() : nullptr, n, candidates.data(),
                          filtered.data());
                z.next_in = filtered.data();
                z.avail_in = uInt(n + 1);
            } else {
                z.next_in = nullptr;
                z.avail_in = 0;
            }
            // A full buffer may mean more output is pending, so deflate runs until it leaves room.
            // By then it has consumed the whole row, and `filtered` may be overwritten.
            do {
                z.next_out = buffer;
                z.avail_out = sizeof buffer;
                const int r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                if (r == Z_STREAM_ERROR) {
                    ok = false;
                    break;
                }
                idat.insert(idat.end(), buffer, buffer + (sizeof buffer - z.avail_out));
            } while (z.avail_out == 0);
        }
        if (ok) {
            AppendChunk(*out, "IDAT", idat.data(), idat.size());
            AppendChunk(*out, "IEND", nullptr, 0);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    deflateEnd(&z);
    if (!ok)
        out->clear();
    return ok;
}

} // namespace pdl::imaging
