#include "common/base/ini_text.h"

#include <cstring>

namespace pdl {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// [begin, end) without blanks on either side.
void Trim(const char*& begin, const char*& end) {
    while (begin < end && Blank(*begin))
        ++begin;
    while (end > begin && Blank(end[-1]))
        --end;
}

bool SameName(const char* begin, const char* end, const char* name) {
    const size_t n = std::strlen(name);
    if (static_cast<size_t>(end - begin) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Upper(begin[i]) != Upper(name[i]))
            return false;
    return true;
}

} // namespace

IniLookup FindIniValue(const char* text, size_t size, const char* section, const char* key,
                       char* out, size_t cap) {
    if (cap)
        out[0] = '\0';
    const char* p = text;
    const char* const stop = text + size;
    bool inSection = false;
    while (p < stop) {
        const char* line = p;
        while (p < stop && *p != '\n' && *p != '\r' && *p != '\0')
            ++p;
        const char* end = p;
        while (p < stop && (*p == '\n' || *p == '\r' || *p == '\0'))
            ++p;
        Trim(line, end);
        if (line == end)
            continue;
        if (*line == '[') {
            const char* close = static_cast<const char*>(std::memchr(line, ']', end - line));
            if (!close)
                continue;
            if (inSection)
                return IniLookup::Missing; // only the first section of the name counts
            const char* name = line + 1;
            const char* nameEnd = close;
            Trim(name, nameEnd);
            inSection = SameName(name, nameEnd, section);
            continue;
        }
        if (!inSection)
            continue;
        const char* equals = static_cast<const char*>(std::memchr(line, '=', end - line));
        if (!equals)
            continue;
        const char* name = line;
        const char* nameEnd = equals;
        Trim(name, nameEnd);
        if (!SameName(name, nameEnd, key))
            continue;
        const char* value = equals + 1;
        const char* valueEnd = end;
        Trim(value, valueEnd);
        if (valueEnd - value >= 2 && *value == '"' && valueEnd[-1] == '"') {
            ++value;
            --valueEnd;
        }
        const size_t n = static_cast<size_t>(valueEnd - value);
        if (n + 1 > cap)
            return IniLookup::TooLong;
        std::memcpy(out, value, n);
        out[n] = '\0';
        return IniLookup::Found;
    }
    return IniLookup::Missing;
}

} // namespace pdl
