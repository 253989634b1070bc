/*
 * Converts full paths to a form that starts with a named root, such as "%name%\x.ico", and back
 * again, so that a stored path can follow a folder to another location. Both directions apply the
 * same check of the full path: before conversion when making the portable form, after expansion
 * when reading it. Both clear the output first and fill it only on success. The roots come from
 * the caller, and nothing here looks at the disk.
 */
#include "config/portable_path.h"
#include "common/base/text.h"

#include <cstring>

namespace pdl::config {

namespace {

// With its terminator, a path of this length exactly fills a MAX_PATH buffer.
constexpr size_t kMaxPath = 259;

bool IsLead(LeadBytePredicate isLead, char c) {
    // The cast matters where char is signed: bytes above 0x7F would otherwise arrive as negative
    // values.
    return isLead && isLead(static_cast<unsigned char>(c));
}

// Whether `path` begins with `folder` (case-blind on single-byte characters) up to
// a part boundary; `rest` gets where the remainder starts ("" or "\...").
bool Holds(const std::string& folder, const std::string& path, LeadBytePredicate isLead,
           size_t* rest) {
    std::string f = folder;
    if (f.size() > 1 && f.back() == '\\' && !(f.size() >= 2 && IsLead(isLead, f[f.size() - 2])))
        f.pop_back(); // "C:\" holds "C:\x" as "C:" does
    if (f.empty() || path.size() < f.size())
        return false;
    for (size_t i = 0; i < f.size(); ++i) {
        // Both bytes of a double-byte character must match exactly. The second byte can have the
        // value of an ASCII letter, and folding its case would make different characters equal.
        if (IsLead(isLead, f[i])) {
            if (i + 1 >= f.size() || f[i] != path[i] || f[i + 1] != path[i + 1])
                return false;
            ++i;
            continue;
        }
        if (AsciiUpper(f[i]) != AsciiUpper(path[i]))
            return false;
    }
    // The match must end at a part boundary: "C:\Win" does not hold "C:\Windows\x", because the
    // character after the match is "d".
    if (path.size() != f.size() && path[f.size()] != '\\')
        return false;
    *rest = f.size();
    return true;
}

bool BadCharacter(unsigned char c) {
    return c < 0x20 || std::strchr("<>\"|?*/", c) != nullptr;
}

// A full path no object here can have is refused: see ExpandPortablePath.
bool UsableFullPath(const std::string& p, LeadBytePredicate isLead) {
    if (p.empty() || p.size() > kMaxPath)
        return false;
    size_t start;
    if (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
        p[1] == ':' && p[2] == '\\') {
        if (p.size() == 3)
            return true; // a drive's root
        start = 3;
    } else if (p.size() >= 3 && p[0] == '\\' && p[1] == '\\') {
        start = 2; // the server's name is the first part
    } else {
        return false;
    }
    size_t partBegin = start;
    // The loop runs one step past the last character so that the final part is checked like the
    // others. A trailing backslash, as in "C:\a\", therefore leaves an empty part and is refused.
    for (size_t i = start; i <= p.size(); ++i) {
        const bool end = i == p.size();
        if (!end && IsLead(isLead, p[i])) {
            if (i + 1 >= p.size())
                return false; // a cut double-byte character
            ++i;
            continue;
        }
        if (end || p[i] == '\\') {
            const std::string part = p.substr(partBegin, i - partBegin);
            if (part.empty() || part == "." || part == "..")
                return false;
            partBegin = i + 1;
            continue;
        }
        // After the drive prefix a colon is no longer allowed anywhere.
        if (BadCharacter(static_cast<unsigned char>(p[i])) || p[i] == ':')
            return false;
    }
    return true;
}

} // namespace

bool MakePortablePath(const std::string& path, const std::vector<PortableRoot>& roots,
                      LeadBytePredicate isLead, std::string* out) {
    out->clear();
    if (!UsableFullPath(path, isLead))
        return false;
    const PortableRoot* best = nullptr;
    size_t bestLength = 0, bestRest = 0;
    for (const PortableRoot& root : roots) {
        size_t rest = 0;
        // The longest matching folder wins: for "C:\Windows\x.ico", a root at "C:\Windows" (10)
        // beats one at "C:\" (2, its backslash dropped). Between equal lengths the earlier root
        // stays.
        if (Holds(root.folder, path, isLead, &rest) && rest > bestLength) {
            best = &root;
            bestLength = rest;
            bestRest = rest;
        }
    }
    // A path under no root is stored as it is. It begins with a drive letter or a backslash, so
    // expansion cannot mistake it for a "%name%" form.
    if (!best) {
        *out = path;
        return true;
    }
    *out = std::string("%") + best->name + "%" + path.substr(bestRest);
    return true;
}

PortablePath ExpandPortablePath(const std::string& text, const std::vector<PortableRoot>& roots,
                                LeadBytePredicate isLead, std::string* out) {
    out->clear();
    std::string path = text;
    if (!text.empty() && text[0] == '%') {
        const size_t close = text.find('%', 1);
        if (close == std::string::npos || close == 1)
            return PortablePath::Invalid;
        const std::string name = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != '\\')
            return PortablePath::Invalid;
        const PortableRoot* root = nullptr;
        for (const PortableRoot& r : roots)
            if (EqualsNoCase(r.name, name.c_str()))
                root = &r;
        if (!root) {
            // A name this version does not know is still a name, not a path.
            for (char c : name)
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_'))
                    return PortablePath::Invalid;
            return PortablePath::UnknownRoot;
        }
        // A root that is known but has no folder here is reported like an unknown one, not as a
        // malformed text.
        if (root->folder.empty())
            return PortablePath::UnknownRoot;
        // "D:\Windows\" and "D:\Windows" are one folder; a drive's root keeps its
        // backslash when nothing follows.
        std::string folder = root->folder;
        // Since rest brings its own backslash, keeping the folder's would give "D:\\x", whose
        // empty part is refused below. "D:\" with an empty rest stays whole, because "D:" alone is
        // not a full path.
        if (folder.size() > 1 && folder.back() == '\\' &&
            !(folder.size() >= 2 && IsLead(isLead, folder[folder.size() - 2])) &&
            !(folder.size() == 3 && folder[1] == ':' && rest.empty()))
            folder.pop_back();
        path = folder + rest;
    }
    // Checking the joined path also catches ".." parts after the root name and a result that grew
    // beyond the length limit.
    if (!UsableFullPath(path, isLead))
        return PortablePath::Invalid;
    *out = path;
    return PortablePath::Ok;
}

} // namespace pdl::config
