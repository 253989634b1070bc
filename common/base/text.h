// Bounded text helpers shared by every component. No windows.h: also built natively.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace pdl {

// ASCII case mapping: letters A-Z and a-z only; every other byte (those of the
// ANSI code page's own letters and double-byte characters included) stays.
inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// A copy with the ASCII letters lowered.
std::string AsciiLower(std::string text);

// Copies at most cap-1 characters and always terminates (cap > 0). Returns false
// when the source did not fit; the destination then holds the cut text.
bool CopyText(char* dst, size_t cap, const char* src);

// Appends within cap; same result rule as CopyText.
bool AppendText(char* dst, size_t cap, const char* src);

// snprintf that always terminates; false when the output was cut or failed.
bool FormatText(char* dst, size_t cap, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
bool FormatTextV(char* dst, size_t cap, const char* fmt, va_list args);

// ASCII-only case-insensitive comparison (the shell's extension and class rules).
int CompareNoCase(const char* a, const char* b);
bool EqualsNoCase(const char* a, const char* b);
bool EndsWithNoCase(const char* text, const char* suffix);

// Value of one hexadecimal digit, or -1.
int HexDigitValue(char c);

// A decimal integer as the shell writes icon indexes: optional blanks and sign, digits,
// anything after them ignored; out-of-range values are clamped, no digits give 0.
int ParseIconIndex(const char* text);

// Multibyte-aware scans: isLead tells whether a byte starts a double-byte
// character in the active code page (nullptr: single-byte code page).
using LeadBytePredicate = bool (*)(unsigned char);
const char* FindLastChar(const char* text, char ch, LeadBytePredicate isLead);
const char* FindFirstChar(const char* text, char ch, LeadBytePredicate isLead);

} // namespace pdl
