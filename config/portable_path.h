// Object paths that mean the same on another machine: a path under one of the
// user's or the system's special folders is written from that folder's name on
// ("%DESKTOP%\Projects"), anything else stays a full path. The names and their
// folders on this machine come from the caller (the shell's special folders).
// No windows.h.
#pragma once

#include <string>
#include <vector>

#include "common/base/text.h"

namespace pdl::config {

struct PortableRoot {
    const char* name;   // "DESKTOP": written as "%DESKTOP%"
    std::string folder; // this machine's folder; empty when it has none
};

// The portable form of a full path ("X:\..." or "\\server\share\..."): the
// deepest root that holds it names the start. False when `path` is not a usable
// full path (see ExpandPortablePath).
bool MakePortablePath(const std::string& path, const std::vector<PortableRoot>& roots,
                      LeadBytePredicate isLead, std::string* out);

enum class PortablePath {
    Ok,
    UnknownRoot, // a "%NAME%" this machine has no folder for
    Invalid,     // not a portable or full path, or one no object here can have
};

// A portable form back into this machine's path. Whatever the source, the result
// is a full path of fewer than 260 characters with no "." or ".." parts, no empty
// parts and no characters a file name cannot hold.
PortablePath ExpandPortablePath(const std::string& text, const std::vector<PortableRoot>& roots,
                                LeadBytePredicate isLead, std::string* out);

} // namespace pdl::config
