// Group icons of PE and NE files: whatever the bytes, an extraction either
// fails or yields a consistent icon file, and the reader that keeps the
// directories gives what the one-call functions give.
#include "imaging/group_icon.h"

#include <cstring>

using namespace pdl::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    GroupIconReader reader(source);
    const int count = CountGroupIcons(source);
    if (reader.Count() != count)
        __builtin_trap();
    for (int index = 0; index < 3 && index <= count; ++index) {
        char name[16], kept[16];
        const bool named = GroupIconName(source, index, name, sizeof name);
        if (reader.Name(index, kept, sizeof kept) != named || (named && std::strcmp(name, kept)))
            __builtin_trap();
        IconFile icon, again;
        const GroupResult r = ExtractGroupIcon(source, index, icon);
        if (r == GroupResult::Ok && !ValidateIconFile(icon.Data(), icon.Size()))
            __builtin_trap();
        if (reader.Extract(index, again) != r || again.Size() != icon.Size() ||
            (r == GroupResult::Ok && std::memcmp(again.Data(), icon.Data(), icon.Size())))
            __builtin_trap();
    }
    return 0;
}
