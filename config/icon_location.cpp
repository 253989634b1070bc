#include "config/icon_location.h"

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
    if (forward && (!slash || forward > slash))
        slash = forward;
    return slash ? slash + 1 : path;
}

static char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsPrivateCopy(const char* path, const char* prefix, LeadBytePredicate isLead) {
    if (!path || !prefix || !*prefix)
        return false;
    const char* name = FileNamePart(path, isLead);
    const size_t plen = std::strlen(prefix);
    for (size_t i = 0; i < plen; ++i)
        if (Lower(name[i]) != Lower(prefix[i]))
            return false; // also stops at the name's end
    const char* p = name + plen;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == digits || *p != '.' || p[1] == '\0')
        return false;
    for (const char* q = p + 1; *q; ++q)
        if (*q == '.' || *q == ',')
            return false;
    return true;
}

} // namespace pdl::config
