// The PNG image data's zlib stream inflated piece by piece into the decoder's
// buffer: zlib everywhere, or where the build has it ISA-L's inflater, two to
// three times faster on the same data. Every valid stream inflates to the same
// bytes with both; the decoder goes back to zlib for a header zlib refuses, for
// damaged data, and for data that ends early or is cut off (where the fast one
// keeps the last symbols back), so those files decode as they always did. Where
// the fast one is more lenient on damaged data (a Huffman code zlib finds
// incomplete, a distance past a small declared window) and still yields a
// whole image, that image is decoded: such data is no valid stream. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pdl::imaging::png {

class Inflater {
public:
    enum class Result {
        kOk,        // progress; more may come with more room or input
        kNeedInput, // no progress possible without more input
        kEnd,       // the stream's end
        kError,     // damaged data (or out of memory)
        kUseZlib,   // the fast inflater does not take this stream: nothing consumed
    };

    // fast: ISA-L's where the build has it (FastInflaterBuilt()), else zlib's.
    explicit Inflater(bool fast);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool Fast() const;
    void SetInput(const uint8_t* data, size_t size);
    size_t InputLeft() const;
    // Inflates into out (room bytes), *produced the bytes written.
    Result Inflate(uint8_t* out, size_t room, size_t* produced);

private:
    struct State;
    std::unique_ptr<State> state_;
};

bool FastInflaterBuilt();

// Tests and benchmarks compare the two: false keeps every decode on zlib.
// Returns the previous setting. Not for use while another thread decodes.
bool AllowFastInflater(bool allow);
bool FastInflaterAllowed();

} // namespace pdl::imaging::png
