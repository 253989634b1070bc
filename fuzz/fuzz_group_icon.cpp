// Group icons of PE and NE files: whatever the bytes, an extraction either
// fails or yields a consistent icon file.
#include "imaging/group_icon.h"

using namespace pdl::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    const int count = CountGroupIcons(source);
    for (int index = 0; index < 3 && index <= count; ++index) {
        char name[16];
        GroupIconName(source, index, name, sizeof name);
        IconFile icon;
        if (ExtractGroupIcon(source, index, icon) == GroupResult::Ok &&
            !ValidateIconFile(icon.Data(), icon.Size()))
            __builtin_trap();
    }
    return 0;
}
