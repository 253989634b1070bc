#include "imaging/png_inflate.h"

#include <zlib.h>

#if defined(PDL_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#include <atomic>
#include <cstring>
#include <new>

namespace pdl::imaging::png {

namespace {

std::atomic<bool> g_allowFast{true};

} // namespace

struct Inflater::State {
    // zlib: initialised at the first call.
    z_stream zs{};
    bool zInit = false;
    bool zFailed = false;
    const uint8_t* in = nullptr;
    size_t inLeft = 0;
#if defined(PDL_HAVE_ISAL)
    // ISA-L's state is about 90 KB: allocated only for the fast road.
    std::unique_ptr<inflate_state> isal;
    uint8_t header[2] = {};
    int headerHave = 0;
    bool headerDone = false;
#endif
    bool fast = false;

    ~State() {
        if (zInit)
            inflateEnd(&zs);
    }

    Result Zlib(uint8_t* out, size_t room, size_t* produced) {
        *produced = 0;
        if (!zInit) {
            if (zFailed || inflateInit(&zs) != Z_OK) {
                zFailed = true;
                return Result::kError;
            }
            zInit = true;
            // The stream's check value is ignored like the chunk CRCs; not
            // computing it saves a pass over the image data.
            inflateValidate(&zs, 0);
        }
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = uInt(inLeft);
        zs.next_out = out;
        zs.avail_out = uInt(room);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        *produced = room - zs.avail_out;
        in = zs.next_in;
        inLeft = zs.avail_in;
        switch (ret) {
        case Z_OK:
            return Result::kOk;
        case Z_BUF_ERROR:
            return Result::kNeedInput;
        case Z_STREAM_END:
            return Result::kEnd;
        default:
            return Result::kError;
        }
    }

#if defined(PDL_HAVE_ISAL)
    Result Isal(uint8_t* out, size_t room, size_t* produced) {
        *produced = 0;
        if (!headerDone) {
            // The zlib header, checked as zlib checks it; a header zlib refuses
            // (or a preset dictionary, which zlib asks for) goes back to it. A
            // window smaller than 32 KB goes the fast road too: writers choose
            // one for small pictures (GIMP for an 800 x 800 one), and a valid
            // stream never reaches past it. (zlib refuses a distance past the
            // declared window only where it falls back across one of its calls.)
            while (headerHave < 2 && inLeft) {
                header[headerHave++] = *in++;
                --inLeft;
            }
            if (headerHave < 2)
                return Result::kNeedInput;
            const unsigned cmf = header[0], flg = header[1];
            if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 32))
                return Result::kUseZlib;
            isal.reset(new (std::nothrow) inflate_state);
            if (!isal)
                return Result::kError;
            isal_inflate_init(isal.get());
            isal->crc_flag = ISAL_DEFLATE; // the check value is not read
            headerDone = true;
        }
        inflate_state& s = *isal;
        if (s.block_state == ISAL_BLOCK_FINISH)
            return Result::kEnd;
        s.next_in = const_cast<uint8_t*>(in);
        s.avail_in = uint32_t(inLeft);
        s.next_out = out;
        s.avail_out = uint32_t(room);
        const int ret = isal_inflate(&s);
        *produced = room - s.avail_out;
        in = s.next_in;
        inLeft = s.avail_in;
        if (ret < 0)
            return Result::kError;
        if (s.block_state == ISAL_BLOCK_FINISH)
            return Result::kEnd;
        return *produced == 0 && inLeft == 0 ? Result::kNeedInput : Result::kOk;
    }
#endif
};

Inflater::Inflater(bool fast) : state_(new State) {
#if defined(PDL_HAVE_ISAL)
    state_->fast = fast && FastInflaterAllowed();
#else
    (void)fast;
#endif
}

Inflater::~Inflater() = default;

bool Inflater::Fast() const {
    return state_->fast;
}

void Inflater::SetInput(const uint8_t* data, size_t size) {
    state_->in = data;
    state_->inLeft = size;
}

size_t Inflater::InputLeft() const {
    return state_->inLeft;
}

Inflater::Result Inflater::Inflate(uint8_t* out, size_t room, size_t* produced) {
#if defined(PDL_HAVE_ISAL)
    if (state_->fast) {
        // The header bytes taken so far go back to zlib with the rest.
        const uint8_t* before = state_->in;
        const size_t beforeLeft = state_->inLeft;
        const int had = state_->headerHave;
        const Result r = state_->Isal(out, room, produced);
        if (r != Result::kUseZlib)
            return r;
        state_->fast = false;
        if (had == 0) {
            state_->in = before;
            state_->inLeft = beforeLeft;
        } else {
            // The header came in two pieces: zlib takes its first byte alone.
            size_t ignored;
            const uint8_t* rest = before;
            const size_t restLeft = beforeLeft;
            state_->in = state_->header;
            state_->inLeft = 1;
            const Result first = state_->Zlib(out, room, &ignored);
            if (first == Result::kError)
                return first;
            state_->in = rest;
            state_->inLeft = restLeft;
        }
    }
#endif
    return state_->Zlib(out, room, produced);
}

bool FastInflaterBuilt() {
#if defined(PDL_HAVE_ISAL)
    return true;
#else
    return false;
#endif
}

bool AllowFastInflater(bool allow) {
    return g_allowFast.exchange(allow, std::memory_order_relaxed);
}

bool FastInflaterAllowed() {
    return g_allowFast.load(std::memory_order_relaxed);
}

} // namespace pdl::imaging::png
