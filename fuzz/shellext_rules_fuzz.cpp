// The readers' text rules over hostile registry and ini texts: every result stays
// inside the caller's buffer, whatever its size, and every input ends cleanly.
#include "shellext/readers_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shift-JIS style lead bytes, so that the double-byte steps run too.
bool FakeLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl;
    if (size < 2)
        return 0;
    // Byte 0: output capacity (1..64); byte 1: flags. The rest: texts split at 0.
    const size_t cap = 1 + data[0] % 64;
    const uint8_t flags = data[1];
    const LeadBytePredicate lead = (flags & 1) ? FakeLeadByte : nullptr;
    std::vector<std::string> texts;
    std::string current;
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    texts.push_back(current);
    while (texts.size() < 3)
        texts.emplace_back();
    const char* a = texts[0].c_str();
    const char* b = texts[1].c_str();
    const char* c = texts[2].c_str();

    // Exactly `cap` bytes on the heap: one byte too far is a report.
    std::vector<char> out(cap), more(cap);
    int index = 0;
    ParseIconIndex(a);
    SplitIconLocation(a, out.data(), cap, &index, lead);
    ResolveEntryPath(a, (flags & 2) ? b : nullptr, c, out.data(), cap, lead);
    ParseInfoTipReference(a, out.data(), cap, &index, lead);
    int number = 0;
    ShellIconsNumberForDrive(static_cast<int>(flags >> 2) - 4, flags & 2, flags & 4, flags & 8,
                             &number);
    IsDefaultIcon(a, static_cast<int>(flags) - 128, b, flags & 63, lead);
    CommandExecutable(a, out.data(), cap, lead);
    StartsWithNoCase(a, b);
    FileUrlToPath(a, more.data(), cap);
    std::vector<char> lowered(texts[0].begin(), texts[0].end());
    lowered.push_back('\0');
    LowerInPlace(lowered.data(), lead);
    return 0;
}
