// The 16-bit library lister, and groups assembled back from its listing.
#include "imaging/icon_library.h"

#include <vector>

using namespace pdl::imaging;

namespace {
class MemorySink : public ByteSink {
public:
    bool Begin() override { return true; }
    bool Write(const void* data, size_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        // The bytes are kept before the size is tested, so the write that reaches 64 MiB is stored
        // and still reported as failed.
        return bytes.size() < (64u << 20);
    }
    std::vector<uint8_t> bytes;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    MemorySink sink;
    IconListing16 listing;
    const int groups = listing.List(source, sink);
    if (groups <= 0)
        return 0;
    // Groups are rebuilt from what the listing wrote to the sink, not from the input bytes.
    MemorySource written(sink.bytes.data(), sink.bytes.size());
    for (int ordinal = 0; ordinal < groups && ordinal < 4; ++ordinal) {
        IconFile icon;
        // A group may fail to build; one that builds must respect the image limit.
        if (listing.BuildGroup(ordinal, written, icon) && icon.Count() > kMaxImages16)
            __builtin_trap();
    }
    return 0;
}
