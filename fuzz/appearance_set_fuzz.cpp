// Appearance sets from hostile bytes: the decoder ends cleanly on anything, and
// whatever it accepts encodes again to a set that decodes the same. Each input
// is also tried with its checksum made right, so that mutations reach the
// records behind it.
#include "common/base/crc32.h"
#include "config/appearance_set.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Try(const uint8_t* data, size_t size) {
    using namespace pdl::config::set;
    AppearanceSet set;
    std::string why;
    if (DecodeSet(data, size, &set, &why) != SetError::None)
        return;
    std::string again;
    if (!EncodeSet(set, &again))
        std::abort(); // an accepted set breaks no rule the encoder keeps
    AppearanceSet back;
    if (DecodeSet(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back, &why) !=
            SetError::None ||
        back.icons.size() != set.icons.size() || back.objects.size() != set.objects.size() ||
        back.cursors.size() != set.cursors.size() ||
        back.systemIcons.size() != set.systemIcons.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Try(data, size);
    // The last 12 bytes as an end chunk with the right checksum of what precedes it.
    if (size >= 16 + 12) {
        std::vector<uint8_t> fixed(data, data + size);
        uint8_t* end = fixed.data() + size - 12;
        std::memcpy(end, "END \x04\x00\x00\x00", 8);
        const uint32_t crc = pdl::Crc32(fixed.data(), size - 12);
        for (int i = 0; i < 4; ++i)
            end[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
        Try(fixed.data(), fixed.size());
    }
    return 0;
}
