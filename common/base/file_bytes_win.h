// A small file read whole in one go (a desktop.ini, a shortcut, an icon), for
// callers that look at many of them. Windows only.
#pragma once

#include <cstddef>
#include <string>

namespace pdl {

// False when the file cannot be opened (others may be writing it: shared read
// and write) or holds more than `limit` bytes; `out` is then empty.
bool ReadSmallFile(const char* path, size_t limit, std::string* out);

} // namespace pdl
