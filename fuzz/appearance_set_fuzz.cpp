// Appearance sets from hostile bytes: the decoder ends cleanly on anything, and
// whatever it accepts encodes again to a set that decodes the same.
#include "config/appearance_set.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl::config::set;
    AppearanceSet set;
    std::string why;
    if (DecodeSet(data, size, &set, &why) != SetError::None)
        return 0;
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
    return 0;
}
