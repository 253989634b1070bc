/*
 * Reads a RIFF animated cursor from a ByteSource and hands its frames one at a time to an
 * AniFrameSink. ReadAnimatedCursor checks the head, then a Reader walks the chunks: anih sets the
 * counts and allocates the tables, rate and seq change their entries, and a fram list supplies the
 * frames, which must come after anih. When no further chunk header can be read, Finish turns the
 * tables into steps. All frames pass through one buffer that the next frame overwrites, so a sink
 * must copy what it wants to keep before BuildFrame returns.
 */
#include "imaging/ani_reader.h"

#include "imaging/engine_heap.h"

#include <cstring>
#include <new>

namespace pdl::imaging {

namespace {

constexpr size_t kAnihSize = 36;
constexpr uint32_t kFramesAreIcons = 1;

// Compares exactly four bytes, so id needs no terminator; case and trailing spaces count, as in
// "seq ".
bool Is(const uint8_t* id, const char* name) {
    return std::memcmp(id, name, 4) == 0;
}

// Owns the rate and sequence tables and frees them when destroyed; source and sink are borrowed
// and must outlive it.
class Reader {
public:
    Reader(ByteSource& source, AniFrameSink& sink) : source_(source), sink_(sink) {}
    ~Reader() {
        EngineRelease(rates_);
        EngineRelease(sequence_);
    }

    bool Run(AniAnimation& out);

private:
    bool ReadHeader(uint32_t size);
    bool ReadEntries(uint32_t size, uint32_t* into);
    bool ReadList(uint32_t size);
    bool ReadFrame(uint32_t size);
    bool Finish(AniAnimation& out);

    // RIFF chunks are padded to an even length: 5 becomes 6. The sum is 64-bit, so a size of
    // 0xFFFFFFFF does not wrap to 0.
    static uint64_t Padded(uint32_t size) { return static_cast<uint64_t>(size) + (size & 1); }

    ByteSource& source_;
    AniFrameSink& sink_;
    // Just past "RIFF", the file size and "ACON", where the first chunk begins.
    uint64_t pos_ = 12;
    bool haveHeader_ = false;
    uint32_t frameCount_ = 0, stepCount_ = 0, defaultRate_ = 0;
    uint32_t* rates_ = nullptr;
    uint32_t* sequence_ = nullptr;
    uint32_t framesRead_ = 0;
    int frameWidth_ = 0, frameHeight_ = 0;
    uint8_t buffer_[kAniFrameBufferSize];
};

bool Reader::Run(AniAnimation& out) {
    // The size in the RIFF head is not used. Each round moves pos_ forward by at least 8, so the
    // loop ends at the first header the source can't supply.
    for (;;) {
        uint8_t chunk[8];
        // A chunk header that can't be read is the end of the file.
        if (!source_.ReadExact(pos_, chunk, sizeof chunk))
            return Finish(out);
        const uint32_t size = ReadU32(chunk + 4);
        pos_ += 8;
        bool ok = true;
        if (Is(chunk, "anih")) {
            // A second anih is skipped, which keeps the tables from being allocated twice.
            ok = haveHeader_ || ReadHeader(size);
            pos_ += Padded(size);
        } else if (Is(chunk, "rate")) {
            // Before the header there is no table and no step count, so an early rate or seq chunk
            // is passed over without an error.
            ok = !haveHeader_ || ReadEntries(size, rates_);
            pos_ += Padded(size);
        } else if (Is(chunk, "seq ")) {
            ok = !haveHeader_ || ReadEntries(size, sequence_);
            pos_ += Padded(size);
        } else if (Is(chunk, "LIST")) {
            // ReadList moves pos_ itself, unlike the other readers, so nothing is added here.
            ok = ReadList(size);
        } else {
            pos_ += Padded(size);
        }
        if (!ok)
            return false;
    }
}

bool Reader::ReadHeader(uint32_t size) {
    uint8_t h[kAnihSize];
    // A longer header is accepted; Run skips the rest by the chunk's own size.
    if (size < kAnihSize || !source_.ReadExact(pos_, h, sizeof h))
        return false;
    frameCount_ = ReadU32(h + 4);
    stepCount_ = ReadU32(h + 8);
    defaultRate_ = ReadU32(h + 28);
    const uint32_t flags = ReadU32(h + 32);
    // Frames stored as raw bitmaps are not read.
    if (!(flags & kFramesAreIcons) || frameCount_ == 0 || stepCount_ == 0)
        return false;
    // Rates, sequence, step list and frame references per step; frame slots and records per frame.
    const uint64_t need = kAniFrameBufferSize + uint64_t{stepCount_} * (4 + 4 + sizeof(AniStep)) +
                          uint64_t{frameCount_} * (sizeof(AniFrameRecord) + 8);
    // Checked before anything is allocated. The sum is 64-bit, so large counts from the file can't
    // wrap around to a small need.
    if (need > kAniMemoryLimit)
        return false;
    rates_ = EngineAllocateArray<uint32_t>(stepCount_);
    sequence_ = EngineAllocateArray<uint32_t>(stepCount_);
    if (!rates_ || !sequence_ || !sink_.Reserve(frameCount_))
        return false;
    // The defaults for a file without rate or seq chunks: each step lasts the header's rate and
    // shows the frame of its own number.
    for (uint32_t i = 0; i < stepCount_; ++i) {
        rates_[i] = defaultRate_;
        sequence_[i] = i;
    }
    // Set last, so the other chunk readers see a header only when both tables and the sink's slots
    // exist.
    haveHeader_ = true;
    return true;
}

bool Reader::ReadEntries(uint32_t size, uint32_t* into) {
    // Takes the smaller of the entries present and the steps. With 6 steps and a chunk of 16
    // bytes, 4 entries are read and steps 4 and 5 keep their defaults; surplus entries are
    // ignored.
    const uint32_t n = size / 4 < stepCount_ ? size / 4 : stepCount_;
    uint8_t e[4];
    for (uint32_t i = 0; i < n; ++i) {
        if (!source_.ReadExact(pos_ + 4u * i, e, sizeof e))
            return false;
        into[i] = ReadU32(e);
    }
    return true;
}

bool Reader::ReadList(uint32_t size) {
    uint8_t type[4];
    if (!source_.ReadExact(pos_, type, sizeof type))
        return false;
    pos_ += 4;
    // Signed on purpose: a list size of 0 gives -4, which neither the loop nor the skips below
    // take for remaining bytes.
    int64_t left = static_cast<int64_t>(Padded(size)) - 4;
    if (!Is(type, "fram") && !Is(type, "INFO")) {
        if (left > 0)
            pos_ += static_cast<uint64_t>(left);
        return true;
    }
    const bool frames = Is(type, "fram");
    while (left >= 8) {
        uint8_t sub[8];
        if (!source_.ReadExact(pos_, sub, sizeof sub))
            return false;
        const uint32_t subSize = ReadU32(sub + 4);
        pos_ += 8;
        // ReadFrame reads at pos_ without moving it, so the padded skip below is the same for
        // frames and other sub-chunks.
        if (frames && Is(sub, "icon") && !ReadFrame(subSize))
            return false;
        pos_ += Padded(subSize);
        // A sub-chunk of 5 bytes uses up 14: 8 for its header and 6 padded. One that claims more
        // than the list holds makes left negative and ends the loop.
        left -= 8 + static_cast<int64_t>(Padded(subSize));
    }
    // Bytes of the list too few for a sub-chunk are skipped with it.
    if (left > 0)
        pos_ += static_cast<uint64_t>(left);
    return true;
}

bool Reader::ReadFrame(uint32_t size) {
    const uint32_t f = framesRead_;
    // More frames than the header announced fail the whole file, since the sink reserved slots for
    // that number only.
    if (!haveHeader_ || f + 1 > frameCount_)
        return false;
    const size_t n = size < kAniFrameBufferSize ? size : kAniFrameBufferSize;
    if (!source_.ReadExact(pos_, buffer_, n) || n < kIconHeaderSize)
        return false;
    const size_t count = ReadU16(buffer_ + 4);
    if (count == 0 || count > kAniMaxFrameImages || n < kIconHeaderSize + count * kIconEntrySize)
        return false;
    // The first frame fixes the size for the animation, and each later frame must contain an image
    // of that size. If it is 32 by 32 and a later frame lists 16 by 16 and then 32 by 32, the
    // second entry is chosen.
    if (f == 0) {
        // Taken as the bytes stand: a 256-pixel frame has 0 here.
        frameWidth_ = buffer_[6];
        frameHeight_ = buffer_[7];
    }
    size_t chosen = count;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = buffer_ + kIconHeaderSize + i * kIconEntrySize;
        if (e[0] == frameWidth_ && e[1] == frameHeight_) {
            chosen = i;
            break;
        }
    }
    if (chosen == count)
        return false;
    uint8_t* entry = buffer_ + kIconHeaderSize;
    uint64_t offset = ReadU32(entry + chosen * kIconEntrySize + 12);
    const uint64_t entryBytes = ReadU32(entry + chosen * kIconEntrySize + 8);
    // A single image must fit the buffer whole. A chunk with several may be longer, as long as the
    // chosen image lies in the part that was read.
    if (count == 1 && size > kAniFrameBufferSize)
        return false;
    // offset is 64-bit, so a large value from the file can't wrap past the test. An image that
    // does not start with a 40-byte bitmap header, such as a PNG, is refused.
    if (offset + sizeof(IconBitmapHeader) > n || ReadU32(buffer_ + offset) != 40)
        return false;
    const uint32_t bits = ReadU16(buffer_ + offset + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // The directory writes 256 as 0, so frames 256 pixels wide or high end here.
    if (frameWidth_ == 0 || frameHeight_ == 0)
        return false;
    AniFrameImage image;
    image.width = frameWidth_;
    image.height = frameHeight_;
    image.depth = DepthFromColorClass(ColorClassFromBitCount(bits));
    // A depth of 4 gives 16 table entries, 64 bytes; depths above 8 have no table.
    image.colorTableEntries = image.depth <= 8 ? (size_t{1} << image.depth) : 0;
    image.colorBytes = static_cast<size_t>(ColorRowBytes(image.width, image.depth)) * image.height;
    image.maskBytes = static_cast<size_t>(MaskRowBytes(image.width)) * image.height;
    // For 32 by 32 pixels at 4 bits: 40 for the header, 64 for the table, 512 for color and 128
    // for the mask, 744 in all.
    const size_t need =
        sizeof(IconBitmapHeader) + image.colorTableEntries * 4 + image.colorBytes + image.maskBytes;
    // The bitmaps are taken from what the frame size needs: a directory byte
    // count that falls short is a writer's slip as long as the data is in the chunk.
    const uint64_t bytes = entryBytes > need ? entryBytes : need;
    if (offset + bytes > n)
        return false;
    if (count > 1) {
        // One image left, right after a one-entry directory.
        if (kMinIconFileSize + bytes > kAniFrameBufferSize)
            return false;
        // The entry moves before the image, because the image is written over the directory
        // entries after the first, where the chosen one may stand. The image's old and new places
        // may overlap, hence memmove.
        std::memmove(entry, entry + chosen * kIconEntrySize, kIconEntrySize);
        WriteU16(buffer_ + 4, 1);
        std::memmove(buffer_ + kMinIconFileSize, buffer_ + offset, static_cast<size_t>(bytes));
        offset = kMinIconFileSize;
        WriteU32(entry + 12, static_cast<uint32_t>(offset));
    }
    uint8_t* header = buffer_ + offset;
    // The header now describes the color bitmap alone.
    const int32_t height = static_cast<int32_t>(ReadU32(header + 8));
    // An icon's header counts color and mask rows together: a 32-row frame says 64, and 32 is
    // written back.
    WriteU32(header + 8, static_cast<uint32_t>(height / 2));
    WriteU32(header + 20, static_cast<uint32_t>(image.colorBytes));
    image.header = header;
    image.colorTable = header + sizeof(IconBitmapHeader);
    image.color = image.colorTable + image.colorTableEntries * 4;
    image.mask = image.color + image.colorBytes;
    // The sink's slots count from 1. framesRead_ goes up only after the sink accepts the frame, so
    // it never includes one that was not built.
    if (!sink_.BuildFrame(f + 1, image))
        return false;
    ++framesRead_;
    return true;
}

bool Reader::Finish(AniAnimation& out) {
    if (!haveHeader_ || framesRead_ == 0)
        return false;
    out.Clear();
    out.steps = EngineAllocateArray<AniStep>(stepCount_);
    // Sized by the frames actually read, which may be fewer than the header announced.
    out.frameRecords = EngineAllocateArray<AniFrameRecord>(framesRead_);
    if (!out.steps || !out.frameRecords) {
        out.Clear();
        return false;
    }
    for (uint32_t f = 0; f < framesRead_; ++f)
        out.frameRecords[f] = {f, 0};
    for (uint32_t s = 0; s < stepCount_; ++s) {
        // A sequence of 0, 1, 2, 1 gives record 1 a useCount of 2. The comparison with framesRead_
        // also keeps numbers from the file inside the record table.
        out.steps[s].rate = rates_[s];
        // A step whose frame the file never supplied shows none.
        if (sequence_[s] < framesRead_) {
            out.steps[s].frameRecord = static_cast<int32_t>(sequence_[s]);
            ++out.frameRecords[sequence_[s]].useCount;
        } else {
            out.steps[s].frameRecord = -1;
        }
    }
    // The animation starts on step 0, and currentFrame below is its record plus one, so a first
    // step without a frame fails the load. ReadHeader refuses a step count of 0, so steps[0]
    // exists.
    if (out.steps[0].frameRecord < 0) {
        out.Clear();
        return false;
    }
    out.frameWidth = frameWidth_;
    out.frameHeight = frameHeight_;
    out.frameCount = framesRead_;
    out.stepCount = stepCount_;
    out.currentFrame = static_cast<uint32_t>(out.steps[0].frameRecord) + 1;
    return true;
}

} // namespace

void AniAnimation::Clear() {
    EngineRelease(steps);
    EngineRelease(frameRecords);
    // Cleared so that a repeated Clear does not release the same tables twice.
    steps = nullptr;
    frameRecords = nullptr;
    frameWidth = frameHeight = 0;
    frameCount = stepCount = currentFrame = 0;
}

bool IsAnimatedCursorHead(const uint8_t* head, size_t size) {
    // The size in bytes 4 to 7 is left unchecked.
    return head && size >= 12 && Is(head, "RIFF") && Is(head + 8, "ACON");
}

bool ReadAnimatedCursor(ByteSource& source, AniFrameSink& sink, AniAnimation& out) {
    out.Clear();
    uint8_t head[12];
    if (!source.ReadExact(0, head, sizeof head) || !IsAnimatedCursorHead(head, sizeof head))
        return false;
    // The frame buffer is large for a stack in the shell's threads.
    auto* reader = static_cast<Reader*>(EngineAllocate(sizeof(Reader)));
    if (!reader)
        return false;
    new (reader) Reader(source, sink);
    const bool ok = reader->Run(out);
    // The reader was built in raw engine memory, so its destructor is called by hand to free the
    // tables before the block itself is released.
    reader->~Reader();
    EngineRelease(reader);
    if (!ok)
        out.Clear();
    return ok;
}

} // namespace pdl::imaging
