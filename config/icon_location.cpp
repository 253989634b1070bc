/*
 * Builds the stored texts for icon locations and info tips, and takes file names, numbered copy
 * names and command programs apart. The two icon location formatters share one exit that empties
 * the buffer on failure. The copy check first cuts the path down to its file name, so folder names
 * cannot influence it. No state is kept between calls.
 */
#include "config/icon_location.h"
#include "common/base/text.h"

#include <cstring>

namespace pdl::config {

static bool Finish(bool ok, char* out) {
    if (!ok && out)
        out[0] = '\0';
    return ok;
}

bool FormatIconLocation(char* out, size_t cap, const char* path, int index) {
    return Finish(FormatText(out, cap, "%s,%d", path ? path : "", index), out);
}

bool FormatIconLocationText(char* out, size_t cap, const char* path, const char* indexText) {
    return Finish(FormatText(out, cap, "%s,%s", path ? path : "", indexText ? indexText : "0"),
                  out);
}

const char* FileNamePart(const char* path, LeadBytePredicate isLead) {
    if (!path)
        return "";
    const char* slash = FindLastChar(path, '\\', isLead);
    const char* forward = FindLastChar(path, '/', isLead);
    // Whichever separator comes last wins: "C:\a/b.ico" gives "b.ico".
    if (forward && (!slash || forward > slash))
        slash = forward;
    return slash ? slash + 1 : path;
}

bool IsPrivateCopy(const char* path, const char* prefix, LeadBytePredicate isLead) {
    if (!path || !prefix || !*prefix)
        return false;
    const char* name = FileNamePart(path, isLead);
    const size_t plen = std::strlen(prefix);
    for (size_t i = 0; i < plen; ++i)
        if (AsciiLower(name[i]) != AsciiLower(prefix[i]))
            return false; // also stops at the name's end
    const char* p = name + plen;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    // For prefix "desktop", "desktop3.ico" leaves p on the "." after one digit and passes, while
    // "desktop.ini" has no digit and is refused.
    if (p == digits || *p != '.' || p[1] == '\0')
        return false;
    // A second dot or a comma disqualifies the name, so "sysicon7.ico,0" with its index still
    // attached does not match.
    for (const char* q = p + 1; *q; ++q)
        if (*q == '.' || *q == ',')
            return false;
    return true;
}

} // namespace pdl::config

namespace pdl::config {

bool CommandProgram(const char* command, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    out[0] = '\0';
    if (!command)
        return false;
    while (*command == ' ' || *command == '\t')
        ++command;
    const char* begin = command;
    const char* end;
    if (*begin == '"') {
        ++begin;
        end = std::strchr(begin, '"');
        if (!end)
            end = begin + std::strlen(begin);
    } else {
        end = begin;
        while (*end && *end != ' ' && *end != '\t')
            ++end;
    }
    const size_t n = static_cast<size_t>(end - begin);
    // n equal to cap is refused too, because the terminator needs a byte; out stays empty.
    if (n == 0 || n >= cap)
        return false;
    for (size_t i = 0; i < n; ++i)
        out[i] = AsciiLower(begin[i]);
    out[n] = '\0';
    return true;
}

bool FormatInfoTip(char* out, size_t cap, const char* module, int id, const char* text) {
    // The sign of the id does not matter: 12 and -12 both end in ",-12".
    if (module && *module)
        return FormatText(out, cap, "@%s,-%d", module, id < 0 ? -id : id);
    return CopyText(out, cap, text ? text : "");
}

} // namespace pdl::config
