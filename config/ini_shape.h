// What an ini file holds, from its bytes: how many sections and whether anything
// but section headers is in it. Decides whether a desktop.ini or autorun.inf that
// this system emptied may be deleted. No windows.h.
#pragma once

#include <cstddef>

namespace pdl::config {

struct IniShape {
    int sections = 0;
    // Any line that is not blank and not a section header: an entry, but also a
    // comment or text the user put there. Such a file is never deleted.
    bool hasContent = false;
};

// Reads ANSI text or UTF-16 little-endian with its byte order mark.
IniShape MeasureIni(const unsigned char* data, size_t size);

// The file may be deleted: exactly one section and nothing else in it.
inline bool IniIsEmptyShell(const IniShape& s) {
    return s.sections == 1 && !s.hasContent;
}

} // namespace pdl::config
