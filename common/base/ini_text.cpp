#include "common/base/ini_text.h"
#include "common/base/text.h"

#include <cstring>
#include <vector>

namespace pdl {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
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
        if (AsciiUpper(begin[i]) != AsciiUpper(name[i]))
            return false;
    return true;
}

enum class Header { None, Other, Named };

// A trimmed line: a section header ("[ name ]"), and whether it names `section`.
Header SectionHeader(const char* line, const char* end, const char* section) {
    if (line == end || *line != '[')
        return Header::None;
    const char* close = static_cast<const char*>(std::memchr(line, ']', end - line));
    if (!close)
        return Header::None;
    const char* name = line + 1;
    const char* nameEnd = close;
    Trim(name, nameEnd);
    return SameName(name, nameEnd, section) ? Header::Named : Header::Other;
}

// A trimmed line "name = value" whose name is `key`: where its '=' is, or null.
const char* KeyEquals(const char* line, const char* end, const char* key) {
    const char* equals = static_cast<const char*>(std::memchr(line, '=', end - line));
    if (!equals)
        return nullptr;
    const char* name = line;
    const char* nameEnd = equals;
    Trim(name, nameEnd);
    return SameName(name, nameEnd, key) ? equals : nullptr;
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
        const Header header = SectionHeader(line, end, section);
        if (header != Header::None) {
            if (inSection)
                return IniLookup::Missing; // only the first section of the name counts
            inSection = header == Header::Named;
            continue;
        }
        if (!inSection)
            continue;
        const char* equals = KeyEquals(line, end, key);
        if (!equals)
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

namespace {

struct Line {
    size_t begin, end, next; // content [begin, end), line end [end, next)
};

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t p = 0;
    const size_t n = text.size();
    while (p < n) {
        Line l{p, p, p};
        while (l.end < n && text[l.end] != '\n' && text[l.end] != '\r')
            ++l.end;
        l.next = l.end;
        if (l.next < n && text[l.next] == '\r')
            ++l.next;
        if (l.next < n && text[l.next] == '\n')
            ++l.next;
        lines.push_back(l);
        p = l.next;
    }
    return lines;
}

// Where the section and the key are: the header's line, the key's line and the
// section's last line with content (each -1 when there is none).
struct Place {
    long header = -1, entry = -1, last = -1;
};

Place Locate(const std::string& text, const std::vector<Line>& lines, const char* section,
             const char* key) {
    Place place;
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* b = text.data() + lines[i].begin;
        const char* e = text.data() + lines[i].end;
        Trim(b, e);
        if (b == e)
            continue;
        const Header header = SectionHeader(b, e, section);
        if (header != Header::None) {
            if (place.header >= 0)
                break; // only the first section of the name counts
            if (header == Header::Named)
                place.header = place.last = long(i);
            continue;
        }
        if (place.header < 0)
            continue;
        place.last = long(i);
        if (place.entry < 0 && KeyEquals(b, e, key))
            place.entry = long(i);
    }
    return place;
}

// The line end the text uses (CR LF unless its first line ends otherwise).
std::string LineEnd(const std::string& text, const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (l.next > l.end)
            return text.substr(l.end, l.next - l.end);
    return "\r\n";
}

} // namespace

bool FindIniRawValue(const std::string& text, const char* section, const char* key,
                     std::string* out) {
    out->clear();
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Locate(text, lines, section, key);
    if (place.entry < 0)
        return false;
    const Line& l = lines[size_t(place.entry)];
    const size_t equals = text.find('=', l.begin);
    out->assign(text, equals + 1, l.end - equals - 1);
    return true;
}

void SetIniRawValue(std::string& text, const char* section, const char* key,
                    const std::string& value, const char* near, bool before) {
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Locate(text, lines, section, key);
    const std::string nl = LineEnd(text, lines);
    if (place.entry >= 0) {
        const Line& l = lines[size_t(place.entry)];
        const size_t equals = text.find('=', l.begin);
        text.replace(equals + 1, l.end - equals - 1, value);
        return;
    }
    const std::string entry = std::string(key) + "=" + value;
    if (place.header < 0) {
        if (!text.empty() && text.back() != '\n' && text.back() != '\r')
            text += nl;
        text += "[" + std::string(section) + "]" + nl + entry + nl;
        return;
    }
    const long neighbour = near ? Locate(text, lines, section, near).entry : -1;
    if (neighbour >= 0 && before) {
        text.insert(lines[size_t(neighbour)].begin, entry + nl);
        return;
    }
    const Line& after = lines[size_t(neighbour >= 0 ? neighbour : place.last)];
    if (after.next > after.end)
        text.insert(after.next, entry + nl);
    else
        text.insert(after.end, nl + entry); // the last line had no line end
}

void SetIniValue(std::string& text, const char* section, const char* key, const std::string& value,
                 const char* near, bool before) {
    std::string raw;
    if (!FindIniRawValue(text, section, key, &raw)) {
        SetIniRawValue(text, section, key, value, near, before);
        return;
    }
    size_t begin = 0, end = raw.size();
    while (begin < end && Blank(raw[begin]))
        ++begin;
    while (end > begin && Blank(raw[end - 1]))
        --end;
    SetIniRawValue(text, section, key, raw.substr(0, begin) + value + raw.substr(end));
}

bool RemoveIniEntry(std::string& text, const char* section, const char* key) {
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Locate(text, lines, section, key);
    if (place.entry < 0)
        return false;
    const Line& l = lines[size_t(place.entry)];
    if (l.next > l.end || place.entry == 0)
        text.erase(l.begin, l.next - l.begin);
    else
        text.erase(lines[size_t(place.entry) - 1].end, l.end - lines[size_t(place.entry) - 1].end);
    return true;
}

} // namespace pdl
