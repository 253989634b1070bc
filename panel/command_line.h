// The panel's command line: which mode the process runs in. Pure: no windows.h.
#pragma once

#include <cstddef>

namespace pdl::panel {

enum class StartMode {
    Normal,     // the frame with its pages
    HostObject, // "-cm -obj:\"path\"": host the Appearance dialog for one object, then exit
    HostNone,   // "-cm" without an object (or with one too long to be whole): exit at once
    Animation,  // "-ani": normal start, then the Desktop animation settings
    Rebuild,    // "-rc": rebuild the icon cache quietly, then exit
};

constexpr size_t kObjectPathMax = 260;

struct StartOptions {
    StartMode mode = StartMode::Normal;
    char objectPath[kObjectPathMax + 1] = {}; // only for HostObject
    bool objectPathCut = false;               // the quoted path ran beyond the limit: refused
};

// Options are substrings of the whole command line, case-sensitive, tried in the
// order "-cm", "-ani", "-rc". A null line is a normal start.
StartOptions ParseCommandLine(const char* commandLine);

const char* StartModeName(StartMode mode);

} // namespace pdl::panel
