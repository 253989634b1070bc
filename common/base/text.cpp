#include "text.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace pdl {

bool CopyText(char* dst, size_t cap, const char* src) {
    if (!dst || cap == 0)
        return false;
    if (!src)
        src = "";
    size_t n = std::strlen(src);
    bool fits = n < cap;
    if (!fits)
        n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return fits;
}

bool AppendText(char* dst, size_t cap, const char* src) {
    if (!dst || cap == 0)
        return false;
    // strnlen stops at cap, so a destination without a terminator shows as used == cap; it is then
    // cut at its last byte and nothing is appended.
    size_t used = strnlen(dst, cap);
    if (used >= cap) {
        dst[cap - 1] = '\0';
        return false;
    }
    return CopyText(dst + used, cap - used, src);
}

bool FormatTextV(char* dst, size_t cap, const char* fmt, va_list args) {
    if (!dst || cap == 0)
        return false;
    int n = std::vsnprintf(dst, cap, fmt, args);
    dst[cap - 1] = '\0';
    if (n < 0) {
        dst[0] = '\0';
        return false;
    }
    // n is the length of the whole text without its terminator: with cap 8, a result of 8 means
    // that only seven characters were kept.
    return static_cast<size_t>(n) < cap;
}

bool FormatText(char* dst, size_t cap, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = FormatTextV(dst, cap, fmt, args);
    va_end(args);
    return ok;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

static unsigned char Lower(unsigned char c) {
    return static_cast<unsigned char>(AsciiLower(static_cast<char>(c)));
}

int CompareNoCase(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    // Testing *x alone is enough: when y ends first, its zero differs from x's byte and stops the
    // loop.
    while (*x && Lower(*x) == Lower(*y)) {
        ++x;
        ++y;
    }
    return static_cast<int>(Lower(*x)) - static_cast<int>(Lower(*y));
}

bool EqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

bool EndsWithNoCase(const char* text, const char* suffix) {
    if (!text || !suffix)
        return false;
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return m <= n && CompareNoCase(text + n - m, suffix) == 0;
}

const char* FindLastChar(const char* text, char ch, LeadBytePredicate isLead) {
    if (!text)
        return nullptr;
    const char* found = nullptr;
    for (const char* p = text; *p; ++p) {
        // A lead byte just before the terminator counts as a single byte; skipping two there would
        // run past the end.
        if (isLead && isLead(static_cast<unsigned char>(*p)) && p[1]) {
            ++p; // the trail byte may look like '\\' or ','
            continue;
        }
        if (*p == ch)
            found = p;
    }
    return found;
}

const char* FindFirstChar(const char* text, char ch, LeadBytePredicate isLead) {
    if (!text)
        return nullptr;
    for (const char* p = text; *p; ++p) {
        if (isLead && isLead(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == ch)
            return p;
    }
    return nullptr;
}

int ParseIconIndex(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // value is at most INT_MAX before this step, so ten times it plus a digit fits in long
        // long.
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) {
            value = INT_MAX; // clamp; keep scanning the digits
        }
    }
    // -INT_MAX rather than INT_MIN, so that the absolute value stays representable.
    return static_cast<int>(negative ? -value : value);
}

} // namespace pdl
