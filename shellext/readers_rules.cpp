/*
 * Splits, resolves and compares the texts in which icon locations are stored, working on
 * caller-supplied strings and buffers alone; registry, file and shell access stay with the
 * callers. Results copied as a whole go through CopySpan or CopyOrClear, where a text that does
 * not fit leaves an empty string instead of a shortened path. Searches for a backslash or comma
 * take a lead-byte predicate, because the second byte of a double-byte character can have the
 * value of a backslash. The functions share no state, so they can be called in any order.
 */
#include "shellext/readers_rules.h"

#include "common/base/text.h"

#include <climits>
#include <cstring>

namespace pdl {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Copies [begin, end) into out; false (out empty) when it does not fit.
bool CopySpan(const char* begin, const char* end, char* out, size_t cap) {
    size_t n = static_cast<size_t>(end - begin);
    if (!out || cap == 0)
        return false;
    // The terminator needs a byte of its own: with cap 260 a span of 259 characters fits and one
    // of 260 does not.
    if (n >= cap) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, begin, n);
    out[n] = '\0';
    return true;
}

// The failure path writes out[0] without a check, so callers must have ruled out a null buffer and
// a zero capacity first.
bool CopyOrClear(char* out, size_t cap, const char* text) {
    if (CopyText(out, cap, text))
        return true;
    out[0] = '\0';
    return false;
}

} // namespace

bool SplitIconLocation(const char* text, char* path, size_t pathCap, int* index,
                       LeadBytePredicate isLead) {
    if (index)
        *index = 0;
    if (!text)
        text = "";
    // The last comma counts because folder names may hold commas: "C:\a,b\x.dll,3" gives
    // "C:\a,b\x.dll" and 3.
    const char* comma = FindLastChar(text, ',', isLead);
    const char* end = comma ? comma : text + std::strlen(text);
    if (!CopySpan(text, end, path, pathCap))
        return false;
    if (comma && index)
        *index = ParseIconIndex(comma + 1);
    return true;
}

bool ResolveEntryPath(const char* entry, const char* unexpanded, const char* iniPath, char* out,
                      size_t cap, LeadBytePredicate isLead) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!entry || !*entry)
        return false;
    if (unexpanded && *unexpanded)
        return CopyOrClear(out, cap, unexpanded);
    // One leading backslash is enough, so "\\server\x.ico" and "\x.ico" are both kept as written.
    const bool absolute =
        entry[0] == '\\' || (IsAsciiLetter(entry[0]) && entry[1] == ':' && entry[2] == '\\');
    if (std::strchr(entry, '%') || absolute)
        return CopyOrClear(out, cap, entry);
    const char* slash = FindLastChar(iniPath, '\\', isLead);
    if (!slash) // no folder to be relative to
        return CopyOrClear(out, cap, entry);
    // Copying up to slash + 1 keeps the backslash: "C:\Dir\desktop.ini" with the entry "a.ico"
    // gives "C:\Dir\a.ico".
    if (!CopySpan(iniPath, slash + 1, out, cap) || !AppendText(out, cap, entry)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool ParseInfoTipReference(const char* text, char* module, size_t moduleCap, int* id,
                           LeadBytePredicate isLead) {
    if (module && moduleCap)
        module[0] = '\0';
    if (id)
        *id = 0;
    if (!text || text[0] != '@')
        return false;
    const char* comma = FindLastChar(text + 1, ',', isLead);
    if (!comma || comma == text + 1)
        return false;
    // A digit must follow the optional spaces and sign, so "@m.dll,abc" is refused here and does
    // not become a reference to id 0.
    const char* digits = comma + 1;
    while (*digits == ' ')
        ++digits;
    if (*digits == '-' || *digits == '+')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return false;
    int value = ParseIconIndex(comma + 1);
    if (value < 0)
        value = -value;
    // Checked before the module is copied, so that a refused id leaves the module text empty.
    // 65535 is the last id accepted.
    if (value > 0xFFFF) // string ids are 16-bit
        return false;
    if (!CopySpan(text + 1, comma, module, moduleCap))
        return false;
    if (id)
        *id = value;
    return true;
}

bool ShellIconsNumberForDrive(int descriptionId, bool isVista, bool onSystemDrive, bool isDvd,
                              int* number) {
    int n = 0;
    // Codes 5 and 6 map crosswise and 10 and 11 skip a number, so no fixed offset could replace
    // this table. The drive details matter only in the Vista branch, whose numbers are negative,
    // the form of a resource id in an icon location.
    if (!isVista) {
        switch (descriptionId) {
        case 5:
            n = 6;
            break;
        case 6:
            n = 5;
            break;
        case 7:
            n = 7;
            break;
        case 8:
            n = 8;
            break;
        case 9:
            n = 9;
            break;
        case 10:
            n = 11;
            break;
        case 11:
            n = 12;
            break;
        default:
            return false;
        }
    } else {
        switch (descriptionId) {
        case 5:
            n = -28;
            break;
        case 6:
            n = -29;
            break;
        case 7:
            n = -35;
            break;
        case 8:
            n = onSystemDrive ? -36 : -32;
            break;
        case 9:
            n = -33;
            break;
        case 10:
            n = isDvd ? -37 : -30;
            break;
        case 11:
            n = -34;
            break;
        default:
            return false;
        }
    }
    if (number)
        *number = n;
    return true;
}

void LowerInPlace(char* text, LeadBytePredicate isLead) {
    if (!text)
        return;
    for (char* p = text; *p; ++p) {
        // A trail byte can have the value of a letter and must stay unchanged. A lead byte right
        // before the terminator is not skipped, as the loop would then step past the end of the
        // text.
        if (isLead && isLead(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p + 32);
    }
}

bool IsDefaultIcon(const char* currentPathExpanded, int currentIndex, const char* defaultModule,
                   int defaultNumber, LeadBytePredicate isLead) {
    if (!currentPathExpanded || !*currentPathExpanded || !defaultModule || !*defaultModule)
        return false;
    const char* slash = FindLastChar(defaultModule, '\\', isLead);
    const char* name = slash ? slash + 1 : defaultModule;
    char path[520], wanted[260];
    if (!CopyText(path, sizeof path, currentPathExpanded) || !CopyText(wanted, sizeof wanted, name))
        return false;
    // A default module that ends in a backslash has an empty name, which strstr would find in
    // every path.
    if (!*wanted)
        return false;
    LowerInPlace(path, isLead);
    LowerInPlace(wanted, isLead);
    if (!std::strstr(path, wanted))
        return false;
    return currentIndex == defaultNumber || currentIndex < 0;
}

bool CommandExecutable(const char* command, char* out, size_t cap, LeadBytePredicate isLead) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!command)
        return false;
    const char* p = command;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* begin = p;
    const char* end;
    // A quoted program keeps its spaces: "C:\My Apps\A.exe" in quotes, followed by %1, gives c:\my
    // apps\a.exe. Without a closing quote the rest of the text is taken.
    if (*p == '"') {
        begin = ++p;
        end = FindFirstChar(begin, '"', isLead);
        if (!end)
            end = begin + std::strlen(begin);
    } else {
        end = FindFirstChar(begin, ' ', isLead);
        if (!end)
            end = begin + std::strlen(begin);
    }
    if (end == begin || !CopySpan(begin, end, out, cap))
        return false;
    LowerInPlace(out, isLead);
    return true;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    if (!text || !prefix)
        return false;
    size_t n = std::strlen(prefix);
    // The length of text is not needed: its terminator ends the comparison with false. An empty
    // prefix matches any text.
    for (size_t i = 0; i < n; ++i) {
        char a = text[i], b = prefix[i];
        if (!a)
            return false;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

bool FileUrlToPath(const char* url, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!StartsWithNoCase(url, "file:"))
        return false;
    if (!StartsWithNoCase(url, "file://"))
        return CopyOrClear(out, cap, url + 5);
    const char* p = url + 7;
    // "file:///C:/x" and "file://localhost/C:/x" name the local drive; any other host
    // part is a server ("file://server/share/x" is "\\server\share\x").
    if (StartsWithNoCase(p, "localhost/"))
        p += 9;
    // Cutting "localhost" leaves its slash in place, so both local forms arrive here as "/C:/x"
    // and lose that slash below. Text that starts with neither a drive nor a slash is a host name
    // and gets two leading backslashes.
    bool unc = false;
    if (p[0] == '/' && IsAsciiLetter(p[1]) && (p[2] == ':' || p[2] == '|'))
        ++p;
    else if (!(IsAsciiLetter(p[0]) && (p[1] == ':' || p[1] == '|')) && p[0] != '/' && p[0])
        unc = true;
    size_t n = 0;
    auto put = [&](char c) {
        // Holds back one byte for the terminator that is written after the loop.
        if (n + 1 >= cap)
            return false;
        out[n++] = c;
        return true;
    };
    if (unc && !(put('\\') && put('\\'))) {
        out[0] = '\0';
        return false;
    }
    for (size_t i = 0; p[i]; ++i) {
        char c = p[i];
        // %00 would cut the path short; it stays as written.
        if (c == '%' && HexDigitValue(p[i + 1]) >= 0 && HexDigitValue(p[i + 2]) >= 0 &&
            (HexDigitValue(p[i + 1]) | HexDigitValue(p[i + 2])) != 0) {
            // "%20" gives 2 * 16 + 0 = 32, a space; the loop's own step then passes the last of
            // the three characters.
            c = static_cast<char>(HexDigitValue(p[i + 1]) * 16 + HexDigitValue(p[i + 2]));
            i += 2;
        } else if (c == '/') {
            c = '\\';
        } else if (c == '|' && i == 1 && !unc) {
            c = ':'; // "C|/x", the old drive form
        }
        if (!put(c)) {
            out[0] = '\0';
            return false;
        }
    }
    out[n] = '\0';
    return n > 0;
}

} // namespace pdl
