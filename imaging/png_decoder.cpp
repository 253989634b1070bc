#include "imaging/png_decoder.h"

#include "common/base/worker_thread.h"
#include "imaging/png_inflate.h"
#include "imaging/png_rows.h"
#include "imaging/vector_level.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pdl::imaging {

namespace {

std::atomic<int> g_workerMode{int(png::WorkerMode::kAuto)};
std::atomic<long> g_workerDecodes{0};

// Below this the second thread costs more than it saves: under Wine a thread
// takes about a millisecond to start and half a millisecond to end, and each
// wake-up of a sleeping one is a round trip through the server (50-100 us on a
// loaded machine); a picture of 8 MB takes about 25 ms to decode.
constexpr size_t kWorkerMinPicture = size_t(8) << 20;
// Slots of inflated rows in flight with a worker: one filling, one being
// unfiltered, one spare for the caller's next read.
constexpr int kWorkerSlots = 3;
constexpr size_t kWorkerSlotShare = 32;
constexpr size_t kWorkerSlotMost = size_t(2) << 20;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr uint32_t Tag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

struct Pass {
    int x0, y0, dx, dy;
    int width, height;
    size_t rowBytes;
};

constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

int Channels(int colorType) {
    switch (colorType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool DepthSupported(int colorType, int depth) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

template <int Depth>
void ExpandPacked(const uint8_t* s, uint32_t* out, int count, const uint32_t* table) {
    constexpr int kPerByte = 8 / Depth;
    constexpr unsigned kMask = (1u << Depth) - 1;
    int x = 0;
    for (; x + kPerByte <= count; x += kPerByte) {
        const unsigned b = *s++;
        for (int k = 0; k < kPerByte; ++k)
            out[x + k] = table[(b >> (8 - Depth * (k + 1))) & kMask];
    }
    if (x < count) {
        const unsigned b = *s;
        for (int k = 0; x < count; ++k, ++x)
            out[x] = table[(b >> (8 - Depth * (k + 1))) & kMask];
    }
}

class PngDecoder {
public:
    PngDecoder(PixelSink& sink, bool fastInflate)
        : sink_(sink), forms_(png::RowsFor(ActiveVectorLevel())), inflater_(fastInflate) {}
    ~PngDecoder() { StopWorker(true); }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
    // Every path joins the worker thread before it returns.
    bool Run(PictureStream& in) {
        const bool ok = Parse(in);
        StopWorker(true);
        return ok;
    }
    // After a failed Run: the fast inflater met what only zlib may judge (damaged
    // data, a stream that ends before the image or is cut off); the same file
    // decoded again with zlib gives the result.
    bool NeedsZlib() const { return needsZlib_; }
    uint8_t* Pixels() const { return out_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    // The slots handed over, unfiltered in order by whichever thread holds
    // the claim on the rows: the worker, or the caller when the worker is
    // behind and not at it (a worker the system does not run then costs little
    // more than one thread would).
    struct Pipeline {
        WorkerThread worker;
        HandoffCount full;  // raised for every slot handed over, and at the end
        HandoffCount empty; // slots the caller may fill
        size_t rowsEnd[kWorkerSlots] = {};
        std::atomic<long> posted{0};       // slots handed over so far
        std::atomic<long> done{0};         // slots unfiltered so far
        std::atomic<bool> claimed{false};  // the rows' state is the claimer's
        std::atomic<bool> finished{false}; // no more slots come
        std::atomic<bool> abandon{false};
        std::atomic<bool> failed{false}; // a row that could not be unfiltered
        bool running = false;
    };

    bool Parse(PictureStream& in);
    bool TakeHeader(const uint8_t* d, uint32_t len);
    bool StartImage();
    void BuildTable();
    bool Feed(const uint8_t* data, size_t len);
    bool FinishStream();
    bool NextSlot();
    bool HandOver();
    uint8_t* SlotAt(int k) const { return staging_.get() + size_t(k) * (stagingSize_ + kSlack); }
    static void WorkerMain(void* self);
    void ConsumeSlots();
    bool TryConsume();
    void StopWorker(bool abandon);
    bool RowDone(uint8_t* filtered, bool unfiltered = false);
    int RowRun(const uint8_t* base, size_t pos, size_t end, size_t need, int most) const;
    bool ConsumeRows(uint8_t* base, size_t end);
    void ConvertRow(const uint8_t* src, uint8_t* dst, int count, bool stream) const;
    bool NextRow();
    bool Skip(PictureStream& in, uint32_t len);

    PixelSink& sink_;
    const png::RowForms& forms_;
    png::Inflater inflater_;
    bool inflating_ = false; // image data was fed
    bool zEnded_ = false;
    bool needsZlib_ = false;
    bool haveHeader_ = false;
    bool started_ = false;

    int width_ = 0, height_ = 0, depth_ = 0, colorType_ = 0, interlace_ = 0;
    size_t bitsPerPixel_ = 0, filterDistance_ = 1;
    uint8_t palette_[256 * 3] = {};
    int paletteCount_ = 0;
    uint8_t trns_[256] = {};
    int trnsCount_ = 0;
    uint32_t table_[256] = {}; // index or gray level -> BGRA
    png::TablePlanes planes_;  // filled only for a form that takes them

    Pass passes_[7] = {};
    int passCount_ = 0;
    // The caller inflates into slots of whole rows (the last also takes what
    // the stream holds past the image) and hands each over full: unfiltered at
    // once, or by the worker while the caller inflates the next. Both roads
    // make the same inflate calls, so every file gives the same result on both.
    // No byte past what was filled is used (a load may take one along and drop
    // it), so slots are not cleared (clearing was a tenth of the time of a
    // small picture).
    static constexpr size_t kSlack = 16; // room past a slot for those loads
    std::unique_ptr<uint8_t[]> staging_;
    size_t stagingSize_ = 0; // a slot's room
    int slotCount_ = 1;
    uint8_t* slot_ = nullptr; // the slot being filled
    int slotIndex_ = 0;
    size_t slotFilled_ = 0, slotRows_ = 0, slotLimit_ = 0;
    bool slotFinal_ = false; // holds the image's last row
    long slotsTaken_ = 0;
    int planPass_ = 0, planRow_ = 0; // the first row of the next slot
    bool imageDone_ = false;         // every row handed over
    std::unique_ptr<Pipeline> pipe_;
    // What follows is the unfiltering side's: with a worker, the claimer's.
    int pass_ = 0;
    int row_ = 0; // row within the current pass
    bool complete_ = false;
    std::vector<uint8_t> prev_, line_;
    const uint8_t* prevRow_ = nullptr; // the unfiltered row above
    bool prevInStaging_ = false;
    uint8_t* out_ = nullptr;
    bool stream_ = false; // rows go to the picture past the cache
    bool direct_ = false; // rows are unfiltered straight into the picture
    std::vector<uint32_t> zeroRow_;
    const uint32_t* above_ = nullptr; // the picture's row above
};

bool PngDecoder::Skip(PictureStream& in, uint32_t len) {
    uint8_t buf[4096];
    while (len) {
        const size_t n = len < sizeof buf ? len : sizeof buf;
        if (in.Read(buf, n) != n)
            return false;
        len -= uint32_t(n);
    }
    return true;
}

bool PngDecoder::TakeHeader(const uint8_t* d, uint32_t len) {
    if (haveHeader_ || len < 13)
        return false;
    const uint32_t w = Be32(d), h = Be32(d + 4);
    depth_ = d[8];
    colorType_ = d[9];
    interlace_ = d[12];
    if (!PictureSizeAllowed(w, h) || !DepthSupported(colorType_, depth_) || interlace_ > 1)
        return false;
    width_ = int(w);
    height_ = int(h);
    bitsPerPixel_ = size_t(depth_) * Channels(colorType_);
    filterDistance_ = bitsPerPixel_ >= 8 ? bitsPerPixel_ / 8 : 1;
    haveHeader_ = true;
    return true;
}

void PngDecoder::BuildTable() {
    if (colorType_ == 3) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = palette_ + 3 * i; // entries beyond PLTE are black
            table_[i] =
                uint32_t(c[2]) | (uint32_t(c[1]) << 8) | (uint32_t(c[0]) << 16) | 0xFF000000u;
        }
        // A fully transparent entry hides every pixel of its color, whichever entry
        // it comes from; a pixel's color depends only on its index, so the rule can
        // be applied to the table.
        bool hide[256] = {};
        for (int t = 0; t < trnsCount_; ++t) {
            if (trns_[t] != 0)
                continue;
            for (int i = 0; i < 256; ++i)
                if (((table_[i] ^ table_[t]) & 0x00FFFFFFu) == 0)
                    hide[i] = true;
        }
        for (int i = 0; i < 256; ++i)
            if (hide[i])
                table_[i] = 0;
    } else if (colorType_ == 0 && depth_ <= 8) {
        const int levels = (1 << depth_) - 1;
        for (int i = 0; i <= levels; ++i) {
            const uint32_t g = uint32_t(i * 255 / levels);
            table_[i] = g | (g << 8) | (g << 16) | 0xFF000000u;
        }
    }
    if (forms_.splitTable)
        forms_.splitTable(table_, &planes_);
}

bool PngDecoder::StartImage() {
    if (!haveHeader_)
        return false;
    passCount_ = 0;
    for (int p = 0; p < (interlace_ ? 7 : 1); ++p) {
        Pass ps;
        if (interlace_) {
            ps.x0 = kAdam7[p][0];
            ps.y0 = kAdam7[p][1];
            ps.dx = kAdam7[p][2];
            ps.dy = kAdam7[p][3];
        } else {
            ps.x0 = ps.y0 = 0;
            ps.dx = ps.dy = 1;
        }
        ps.width = width_ > ps.x0 ? (width_ - ps.x0 + ps.dx - 1) / ps.dx : 0;
        ps.height = height_ > ps.y0 ? (height_ - ps.y0 + ps.dy - 1) / ps.dy : 0;
        if (ps.width == 0 || ps.height == 0)
            continue; // a pass without columns or rows contributes nothing
        ps.rowBytes = (size_t(ps.width) * bitsPerPixel_ + 7) / 8;
        passes_[passCount_++] = ps;
    }
    const size_t maxRow = passes_[0].rowBytes > (size_t(width_) * bitsPerPixel_ + 7) / 8
                              ? passes_[0].rowBytes
                              : (size_t(width_) * bitsPerPixel_ + 7) / 8;
    // The picture first: a sink that refuses it costs no row buffers.
    out_ = sink_.Allocate(width_, height_);
    if (!out_)
        return false;
    direct_ =
        forms_.directRows && depth_ == 8 && (colorType_ == 2 || colorType_ == 6) && !interlace_;
    if (direct_) {
        zeroRow_.assign(size_t(width_), 0);
        above_ = zeroRow_.data();
    }
    // Direct rows come in runs of up to 8.
    stagingSize_ = std::max<size_t>((direct_ ? 16 : 4) * (maxRow + 1), 256 * 1024);
    const size_t pictureBytes = size_t(width_) * size_t(height_) * 4;
    const png::WorkerMode mode = png::WorkerMode(g_workerMode.load(std::memory_order_relaxed));
    // With a worker a slot holds a thirty-second of the image data (or of the
    // picture, when its rows are larger: 16-bit samples) up to 2 MB, so that
    // the worker is woken seldom and the slot it still has when the caller is
    // done is short; the three slots cost at most a quarter of the picture.
    size_t dataBytes = 0;
    for (int p = 0; p < passCount_; ++p)
        dataBytes += (1 + passes_[p].rowBytes) * size_t(passes_[p].height);
    const size_t workerSlot =
        std::max(stagingSize_,
                 std::min(std::min(dataBytes, pictureBytes) / kWorkerSlotShare, kWorkerSlotMost));
    const bool worker =
        mode == png::WorkerMode::kAlways ||
        (mode == png::WorkerMode::kAuto && pictureBytes >= kWorkerMinPicture &&
         kWorkerSlots * workerSlot <= pictureBytes / 4 && ConcurrentProcessors() > 1);
    if (worker) {
        stagingSize_ = workerSlot;
        pipe_.reset(new (std::nothrow) Pipeline);
        if (pipe_ && pipe_->full.Ready() && pipe_->empty.Ready())
            staging_.reset(new (std::nothrow) uint8_t[kWorkerSlots * (stagingSize_ + kSlack)]);
        if (staging_)
            slotCount_ = kWorkerSlots;
        else
            pipe_.reset();
    }
    if (!staging_)
        staging_.reset(new uint8_t[stagingSize_ + kSlack]);
    for (int k = 0; k < slotCount_; ++k)
        std::memset(SlotAt(k) + stagingSize_, 0, kSlack);
    prev_.assign(maxRow, 0);
    prevRow_ = prev_.data();
    prevInStaging_ = false;
    line_.assign(size_t(width_) * 4, 0);
    // Past a few megabytes the picture can't stay in the cache anyway.
    stream_ = size_t(width_) * size_t(height_) * 4 >= (size_t(4) << 20);
    BuildTable();
    pass_ = 0;
    row_ = 0;
    started_ = true;
    if (pipe_) {
        for (int k = 0; k < slotCount_; ++k)
            pipe_->empty.Post();
        pipe_->running = pipe_->worker.Start(WorkerMain, this);
        if (pipe_->running)
            g_workerDecodes.fetch_add(1, std::memory_order_relaxed);
        else
            pipe_.reset(); // no thread: the slots are used one at a time
    }
    return true;
}

void PngDecoder::ConvertRow(const uint8_t* s, uint8_t* d, int count, bool stream) const {
    uint32_t* out = reinterpret_cast<uint32_t*>(d);
    if (colorType_ == 3 || (colorType_ == 0 && depth_ <= 8)) {
        switch (depth_) {
        case 8:
            forms_.expandIndexes8(s, out, count, table_, &planes_, stream);
            break;
        case 4:
            ExpandPacked<4>(s, out, count, table_);
            break;
        case 2:
            ExpandPacked<2>(s, out, count, table_);
            break;
        default:
            ExpandPacked<1>(s, out, count, table_);
            break;
        }
        return;
    }
    if (depth_ == 8 && colorType_ == 2)
        return forms_.rgbRow(s, out, count, stream);
    if (depth_ == 8 && colorType_ == 6)
        return forms_.rgbaRow(s, out, count, stream);
    const int step = depth_ == 16 ? 2 : 1; // keep the most significant byte of each sample
    switch (colorType_) {
    case 0:
        for (int x = 0; x < count; ++x) {
            const uint32_t g = s[x * 2];
            out[x] = g | (g << 8) | (g << 16) | 0xFF000000u;
        }
        break;
    case 4:
        for (int x = 0; x < count; ++x) {
            const uint32_t g = s[x * 2 * step], a = s[(x * 2 + 1) * step];
            out[x] = g | (g << 8) | (g << 16) | (a << 24);
        }
        break;
    case 2:
        for (int x = 0; x < count; ++x) {
            const uint8_t* p = s + x * 6;
            out[x] = uint32_t(p[4]) | (uint32_t(p[2]) << 8) | (uint32_t(p[0]) << 16) | 0xFF000000u;
        }
        break;
    case 6:
        for (int x = 0; x < count; ++x) {
            const uint8_t* p = s + x * 8;
            out[x] = uint32_t(p[4]) | (uint32_t(p[2]) << 8) | (uint32_t(p[0]) << 16) |
                     (uint32_t(p[6]) << 24);
        }
        break;
    }
}

bool PngDecoder::RowDone(uint8_t* filtered, bool unfiltered) {
    const Pass& ps = passes_[pass_];
    uint8_t* row = filtered + 1;
    if (!unfiltered && !forms_.unfilter(filtered[0], row, prevRow_, ps.rowBytes, filterDistance_))
        return false;
    const size_t stride = size_t(width_) * 4;
    const int y = ps.y0 + row_ * ps.dy;
    uint8_t* dst = out_ + stride * size_t(height_ - 1 - y);
    if (ps.dx == 1) {
        ConvertRow(row, dst, ps.width, stream_);
    } else {
        ConvertRow(row, line_.data(), ps.width, false);
        const uint32_t* src = reinterpret_cast<const uint32_t*>(line_.data());
        uint32_t* d = reinterpret_cast<uint32_t*>(dst);
        for (int k = 0; k < ps.width; ++k)
            d[ps.x0 + k * ps.dx] = src[k];
    }
    prevRow_ = row;
    prevInStaging_ = true;
    return NextRow();
}

bool PngDecoder::NextRow() {
    if (++row_ < passes_[pass_].height)
        return true;
    row_ = 0;
    if (++pass_ >= passCount_) {
        complete_ = true;
        return true;
    }
    std::memset(prev_.data(), 0, prev_.size()); // a pass starts without a row above
    prevRow_ = prev_.data();
    prevInStaging_ = false;
    return true;
}

// How many rows from `pos` on (up to `most`, and 1 when it can't be more) are
// before `end`, in the current pass and filtered with Average, or all with
// Paeth.
int PngDecoder::RowRun(const uint8_t* base, size_t pos, size_t end, size_t need, int most) const {
    const uint8_t type = base[pos];
    if (most < 2 || bitsPerPixel_ % 8 != 0 || (type != 3 && type != 4))
        return 1;
    const size_t rowsLeft = size_t(passes_[pass_].height - row_);
    int k = 0;
    while (k < most && size_t(k) < rowsLeft && end - pos >= need * size_t(k + 1) &&
           base[pos + need * size_t(k)] == type)
        ++k;
    return k < 2 ? 1 : k;
}

// Unfilters the whole rows of a slot (base to end) into the picture; rows past
// the image's last are dropped.
bool PngDecoder::ConsumeRows(uint8_t* base, size_t end) {
    size_t pos = 0;
    while (!complete_) {
        const size_t need = 1 + passes_[pass_].rowBytes;
        if (end - pos < need)
            break;
        const int run = RowRun(base, pos, end, need, direct_ ? 8 : forms_.runRows);
        if (direct_) {
            // Eight rows at once take a fifth of the time a row alone takes.
            const uint8_t* rows[8];
            uint32_t* outs[8];
            const size_t stride = size_t(width_) * 4;
            for (int k = 0; k < run; ++k) {
                rows[k] = base + pos + need * size_t(k) + 1;
                outs[k] =
                    reinterpret_cast<uint32_t*>(out_ + stride * size_t(height_ - 1 - row_ - k));
            }
            if (!forms_.directRows(filterDistance_, base[pos], run, rows, above_, outs,
                                   size_t(width_)))
                return false;
            for (int k = 0; k < run; ++k) {
                above_ = outs[k];
                NextRow();
                pos += need;
            }
            continue;
        }
        if (run == 1) {
            if (!RowDone(base + pos))
                return false;
            pos += need;
            continue;
        }
        uint8_t* rows[4];
        for (int k = 0; k < run; ++k)
            rows[k] = base + pos + need * size_t(k) + 1;
        forms_.filterRows(base[pos], run, filterDistance_, rows, prevRow_, passes_[pass_].rowBytes);
        for (int k = 0; k < run; ++k) {
            if (!RowDone(rows[k] - 1, true))
                return false;
            pos += need;
        }
    }
    if (prevInStaging_ && !complete_) { // the slot is filled again
        std::memcpy(prev_.data(), prevRow_, passes_[pass_].rowBytes);
        prevRow_ = prev_.data();
        prevInStaging_ = false;
    }
    return true;
}

// The next slot to fill (with a worker, once it is free) and the whole rows it
// holds; false when the worker met a row it could not unfilter.
bool PngDecoder::NextSlot() {
    slotIndex_ = 0;
    if (pipe_) {
        // No slot free: the worker is behind. The caller unfilters what waits
        // unless the worker is at it, and then a slot is free shortly.
        while (!pipe_->empty.TryWait()) {
            if (!TryConsume()) {
                pipe_->empty.Wait();
                break;
            }
        }
        if (pipe_->failed.load(std::memory_order_acquire))
            return false;
        slotIndex_ = int(slotsTaken_ % kWorkerSlots);
    }
    ++slotsTaken_;
    slot_ = SlotAt(slotIndex_);
    size_t rows = 0;
    while (planPass_ < passCount_) {
        const Pass& ps = passes_[planPass_];
        const size_t need = 1 + ps.rowBytes;
        const size_t n = std::min(size_t(ps.height - planRow_), (stagingSize_ - rows) / need);
        rows += n * need;
        planRow_ += int(n);
        if (planRow_ < ps.height)
            break;
        ++planPass_;
        planRow_ = 0;
    }
    slotRows_ = rows;
    slotFinal_ = planPass_ >= passCount_;
    slotLimit_ = slotFinal_ ? stagingSize_ : rows;
    slotFilled_ = 0;
    return true;
}

// The slot's rows are whole: unfiltered now, or handed to the worker.
bool PngDecoder::HandOver() {
    if (pipe_) {
        pipe_->rowsEnd[slotIndex_] = slotRows_;
        pipe_->posted.fetch_add(1, std::memory_order_release);
        pipe_->full.Post();
    } else if (!ConsumeRows(slot_, slotRows_)) {
        return false;
    }
    slot_ = nullptr;
    if (slotFinal_)
        imageDone_ = true;
    return true;
}

void PngDecoder::WorkerMain(void* self) {
    static_cast<PngDecoder*>(self)->ConsumeSlots();
}

// Unfilters the slots handed over and not yet done, in order, when this thread
// can claim the rows; false when the other one has them.
bool PngDecoder::TryConsume() {
    Pipeline& p = *pipe_;
    bool free = false;
    if (!p.claimed.compare_exchange_strong(free, true, std::memory_order_acquire))
        return false;
    long done = p.done.load(std::memory_order_relaxed);
    while (!p.failed.load(std::memory_order_relaxed) &&
           !p.abandon.load(std::memory_order_relaxed) &&
           done < p.posted.load(std::memory_order_acquire)) {
        const int k = int(done % kWorkerSlots);
        if (!ConsumeRows(SlotAt(k), p.rowsEnd[k])) {
            p.failed.store(true, std::memory_order_release);
            p.empty.Post(); // the caller may be waiting for a slot
            break;
        }
        p.done.store(++done, std::memory_order_release);
        p.empty.Post();
    }
    p.claimed.store(false, std::memory_order_release);
    return true;
}

// The worker: the slots handed over, until the caller says there are no more
// or gives up.
void PngDecoder::ConsumeSlots() {
    Pipeline& p = *pipe_;
    for (;;) {
        p.full.Wait();
        if (p.abandon.load(std::memory_order_acquire))
            return;
        TryConsume();
        if (p.failed.load(std::memory_order_acquire) ||
            (p.finished.load(std::memory_order_acquire) &&
             p.done.load(std::memory_order_acquire) == p.posted.load(std::memory_order_acquire)))
            return;
    }
}

// Ends the worker: once it has done every slot handed over, or (abandon) after
// the one it is on. Joined before this returns.
void PngDecoder::StopWorker(bool abandon) {
    if (!pipe_ || !pipe_->running)
        return;
    if (abandon)
        pipe_->abandon.store(true, std::memory_order_release);
    pipe_->finished.store(true, std::memory_order_release);
    pipe_->full.Post();
    pipe_->worker.Join();
    pipe_->running = false;
}

bool PngDecoder::Feed(const uint8_t* data, size_t len) {
    using Result = png::Inflater::Result;
    inflating_ = true;
    inflater_.SetInput(data, len);
    // Inflated in large pieces, many rows at a time: the fast paths need room.
    // Once the image is complete the rest of the stream is not inflated at all.
    while (!zEnded_ && !imageDone_) {
        if (!slot_ && !NextSlot())
            return false;
        const size_t want = slotLimit_ - slotFilled_;
        size_t got = 0;
        const Result r = inflater_.Inflate(slot_ + slotFilled_, want, &got);
        slotFilled_ += got;
        if ((slotFilled_ == slotLimit_ || (slotFinal_ && slotFilled_ >= slotRows_)) && !HandOver())
            return false;
        if (r == Result::kEnd) {
            zEnded_ = true;
            if (!imageDone_ && inflater_.Fast()) {
                needsZlib_ = true; // zlib decides what an early end means
                return false;
            }
        } else if (r == Result::kNeedInput) {
            return true; // needs the next chunk
        } else if (r == Result::kError) {
            needsZlib_ = inflater_.Fast();
            return false;
        }
        if (inflater_.InputLeft() == 0 && got < want)
            return true;
    }
    return true;
}

// End of the image data: what the stream never reached is zero data (filter
// None, all bytes 0), as if decompressed into a zero-filled buffer.
bool PngDecoder::FinishStream() {
    if (inflating_ && !zEnded_ && !imageDone_) {
        if (inflater_.Fast()) {
            // Cut off: the fast inflater keeps the last symbols until more
            // input comes, where zlib gives out every one it can.
            needsZlib_ = true;
            return false;
        }
        if (!Feed(nullptr, 0))
            return false;
    }
    while (!imageDone_) {
        if (!slot_ && !NextSlot())
            return false;
        if (slotFilled_ < slotRows_)
            std::memset(slot_ + slotFilled_, 0, slotRows_ - slotFilled_);
        slotFilled_ = slotRows_;
        if (!HandOver())
            return false;
    }
    if (pipe_) {
        // No slot comes after these: the worker ends once it has done them,
        // without waiting to be woken for the end. What is left is unfiltered
        // here unless the worker is at it.
        Pipeline& p = *pipe_;
        p.finished.store(true, std::memory_order_release);
        p.full.Post();
        while (!p.failed.load(std::memory_order_acquire) &&
               p.done.load(std::memory_order_acquire) < p.posted.load(std::memory_order_relaxed))
            if (!TryConsume())
                p.empty.Wait(); // raised as the worker ends a slot
        StopWorker(false);
        if (p.failed.load(std::memory_order_acquire))
            return false;
    }
    return complete_;
}

bool PngDecoder::Parse(PictureStream& in) {
    uint8_t sig[8];
    if (in.Read(sig, 8) != 8 || std::memcmp(sig, kSignature, 8) != 0)
        return false;
    std::vector<uint8_t> chunk(1024);
    // Image data of consecutive IDAT chunks is gathered and inflated in large
    // pieces: writers cut it into small chunks, and every inflate call has a cost.
    constexpr size_t kDataSize = 256 * 1024;
    std::unique_ptr<uint8_t[]> data(new uint8_t[kDataSize]);
    size_t pending = 0;
    auto flush = [&] {
        const bool ok = !pending || Feed(data.get(), pending);
        pending = 0;
        return ok;
    };
    bool sawData = false;
    for (;;) {
        uint8_t head[8];
        if (in.Read(head, 8) != 8) {
            if (!sawData)
                return false;
            break; // end of file after image data: decoded as far as it goes
        }
        const uint32_t len = Be32(head);
        const uint32_t type = Be32(head + 4);
        if (len > 0x7FFFFFFFu)
            return false;
        if (type == Tag('I', 'D', 'A', 'T')) {
            if (!started_ && !StartImage())
                return false;
            sawData = true;
            uint32_t left = len;
            while (left) {
                const size_t n = std::min<size_t>(left, kDataSize - pending);
                if (in.Read(data.get() + pending, n) != n)
                    return false;
                pending += n;
                left -= uint32_t(n);
                if (pending == kDataSize && !flush())
                    return false;
            }
        } else if (!flush()) {
            return false;
        } else if (type == Tag('I', 'H', 'D', 'R') || type == Tag('P', 'L', 'T', 'E') ||
                   type == Tag('t', 'R', 'N', 'S')) {
            if (len > 1024) {
                if (type == Tag('I', 'H', 'D', 'R'))
                    return false;
                if (!Skip(in, len))
                    return false;
            } else {
                if (in.Read(chunk.data(), len) != len)
                    return false;
                if (type == Tag('I', 'H', 'D', 'R')) {
                    if (!TakeHeader(chunk.data(), len))
                        return false;
                } else if (type == Tag('P', 'L', 'T', 'E')) {
                    if (haveHeader_ && colorType_ == 3 && len % 3 == 0 && len <= 768 && !started_) {
                        std::memcpy(palette_, chunk.data(), len);
                        paletteCount_ = int(len / 3);
                    }
                } else if (haveHeader_ && colorType_ == 3 && len <= 256 && !started_) {
                    std::memcpy(trns_, chunk.data(), len);
                    trnsCount_ = int(len);
                }
            }
        } else if (type == Tag('I', 'E', 'N', 'D')) {
            if (!Skip(in, len))
                return false;
            break;
        } else if (!Skip(in, len)) {
            return false;
        }
        uint8_t crc[4];
        if (in.Read(crc, 4) != 4)
            return false; // read with the chunk, never checked
    }
    if (!flush())
        return false;
    if (!started_ && !StartImage())
        return false;
    return FinishStream();
}

// Hands out a block already made, to the same picture again.
class SameBlockSink : public PixelSink {
public:
    SameBlockSink(uint8_t* block, int width, int height)
        : block_(block), width_(width), height_(height) {}
    uint8_t* Allocate(int width, int height) override {
        return width == width_ && height == height_ ? block_ : nullptr;
    }

private:
    uint8_t* block_;
    int width_, height_;
};

} // namespace

namespace png {

WorkerMode SetWorkerMode(WorkerMode mode) {
    return WorkerMode(g_workerMode.exchange(int(mode), std::memory_order_relaxed));
}

long WorkerDecodes() {
    return g_workerDecodes.load(std::memory_order_relaxed);
}

} // namespace png

bool DecodePngPixels(PictureStream& in, PixelSink& sink) {
    // The fast inflater only where the file can be read again: what it cannot
    // judge as zlib would is decoded again with zlib, into the same picture.
    const bool fast = png::FastInflaterBuilt() && png::FastInflaterAllowed() && in.Rewindable();
    uint8_t* block = nullptr;
    int width = 0, height = 0;
    {
        PngDecoder decoder(sink, fast);
        if (decoder.Run(in))
            return true;
        if (!decoder.NeedsZlib() || !decoder.Pixels())
            return false;
        block = decoder.Pixels();
        width = decoder.Width();
        height = decoder.Height();
    }
    if (!in.Rewind())
        return false;
    SameBlockSink again(block, width, height);
    PngDecoder decoder(again, false);
    return decoder.Run(in);
}

} // namespace pdl::imaging
