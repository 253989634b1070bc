/*
 * Builds registry-style key paths, reads a version answer out of a downloaded page, and checks web
 * addresses and host settings. The functions share no state and report bad input through their
 * return value. ParseVersionAnswer searches raw bytes by length, then passes the address it cut
 * out through IsWebUrl before offering it.
 */
#include "common/app_text.h"

#include "common/base/text.h"

#include <cstring>
#include <initializer_list>

namespace pdl::app {

namespace {

bool HasText(const char* s) {
    return s && *s;
}

// Bounded by length, so data needs no terminating zero; an empty needle finds nothing.
const char* FindBytes(const char* data, size_t length, const char* needle) {
    const size_t n = std::strlen(needle);
    if (n == 0 || length < n)
        return nullptr;
    for (size_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(data + i, needle, n) == 0)
            return data + i;
    }
    return nullptr;
}

// The caller must have checked that count characters are there; out is written only when all are
// digits.
bool ReadDigits(const char* p, int count, int* out) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    *out = value;
    return true;
}

// Only text is lowered, so prefix must be given in lower case. A shorter text ends the loop at its
// zero, which differs from the prefix.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (AsciiLower(*text) != *prefix)
            return false;
    }
    return true;
}

} // namespace

bool BuildSettingsKey(char* out, size_t cap, const char* group, const char* section) {
    if (!out || cap == 0)
        return false;
    bool ok = CopyText(out, cap, kSettingsRoot);
    for (const char* part : {group, section}) {
        // A null or empty part is skipped with its backslash, so no doubled separator arises.
        if (HasText(part))
            ok = ok && AppendText(out, cap, "\\") && AppendText(out, cap, part);
    }
    // A key that did not fit is emptied, so a cut path can't name another key.
    if (!ok)
        out[0] = '\0';
    return ok;
}

VersionAnswer ParseVersionAnswer(const char* data, size_t length) {
    VersionAnswer answer;
    if (!data)
        return answer;
    static const char kOpen[] = "<VCHECK>";
    static const char kClose[] = "</VCHECK>";
    const char* block = FindBytes(data, length, kOpen);
    if (!block)
        return answer;
    answer.kind = VersionAnswerKind::Malformed;
    const size_t avail = length - static_cast<size_t>(block - data);
    if (avail < 20)
        return answer;
    ProductVersion v{};
    if (!ReadDigits(block + 10, 1, &v.major) || !ReadDigits(block + 12, 2, &v.minor) ||
        !ReadDigits(block + 15, 4, &v.build))
        return answer;
    answer.server = v;
    // From here each early return still reports Current with the server's version filled in, even
    // if the flag is 1 but the address is unusable.
    answer.kind = VersionAnswerKind::Current;
    if (block[8] != '1')
        return answer;
    const char* url = block + 20;
    const char* end = FindBytes(url, avail - 20, kClose);
    const size_t urlLength = end ? static_cast<size_t>(end - url) : 0;
    // Without the closing marker the page may be cut; it is not offered.
    if (!end || urlLength == 0 || urlLength >= sizeof answer.url)
        return answer;
    std::memcpy(answer.url, url, urlLength);
    answer.url[urlLength] = '\0';
    if (!IsWebUrl(answer.url)) {
        answer.url[0] = '\0';
        return answer;
    }
    answer.kind = VersionAnswerKind::Newer;
    return answer;
}

bool IsWebUrl(const char* url) {
    if (!url)
        return false;
    const char* rest = nullptr;
    if (StartsWithNoCase(url, "http://"))
        rest = url + 7;
    else if (StartsWithNoCase(url, "https://"))
        rest = url + 8;
    if (!rest || !*rest || *rest == '/')
        return false;
    for (const char* p = url; *p; ++p) {
        // Unsigned, since bytes above 0x7f could otherwise be negative and fail the test against
        // the space.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\')
            return false;
    }
    return true;
}

bool IsHostSetting(const char* host) {
    if (!HasText(host) || std::strlen(host) > 253)
        return false;
    const char* colon = std::strchr(host, ':');
    const char* nameEnd = colon ? colon : host + std::strlen(host);
    if (nameEnd == host)
        return false;
    for (const char* p = host; p < nameEnd; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok)
            return false;
    }
    if (!colon)
        return true;
    const char* port = colon + 1;
    const size_t digits = std::strlen(port);
    // Five digits at most keep value within 99999, so the sum can't overflow before the range
    // check; "080" passes as 80.
    if (digits == 0 || digits > 5)
        return false;
    long value = 0;
    for (const char* p = port; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    return value > 0 && value <= 65535;
}

} // namespace pdl::app
