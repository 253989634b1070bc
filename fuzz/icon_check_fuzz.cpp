// What check reads from files it finds: shell links, ini entries and the
// containers icon locations name, all from the same hostile bytes.
#include "common/base/ini_text.h"
#include "shellext/icon_check.h"
#include "shellext/link_file.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdl;
    LinkIcon link;
    ParseLinkIcon(data, size, &link);
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<char> out(1 + (size ? data[0] % 300 : 0));
    FindIniValue(text, size, ".ShellClassInfo", "IconResource", out.data(), out.size());
    FindIniValue(text, size, "InternetShortcut", "IconFile", out.data(), out.size());
    imaging::MemorySource source(data, size);
    const check::Container c = check::InspectContainer(source);
    const int index = size > 1 ? static_cast<int8_t>(data[1]) : 0;
    check::Judge(c, index, size > 2 && (data[2] & 1), check::Use::Icon);
    check::Judge(c, index, false, check::Use::Cursor);
    return 0;
}
