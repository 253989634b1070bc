#include "panel/command_line.h"

#include <cstring>

namespace pdl::panel {

StartOptions ParseCommandLine(const char* commandLine) {
    StartOptions options;
    if (!commandLine)
        return options;
    if (std::strstr(commandLine, "-cm")) {
        const char* obj = std::strstr(commandLine, "-obj:\"");
        if (!obj) {
            options.mode = StartMode::HostNone;
            return options;
        }
        // The path runs to the next quote, or to the end when the caller left it open.
        const char* p = obj + 6;
        size_t n = 0;
        while (p[n] && p[n] != '"')
            ++n;
        if (n > kObjectPathMax) {
            // A cut path may name another object that exists: host nothing.
            options.objectPathCut = true;
            options.mode = StartMode::HostNone;
            return options;
        }
        std::memcpy(options.objectPath, p, n);
        options.objectPath[n] = '\0';
        // An empty path names no object: nothing to host.
        options.mode = n ? StartMode::HostObject : StartMode::HostNone;
        return options;
    }
    if (std::strstr(commandLine, "-ani"))
        options.mode = StartMode::Animation;
    else if (std::strstr(commandLine, "-rc"))
        options.mode = StartMode::Rebuild;
    return options;
}

const char* StartModeName(StartMode mode) {
    switch (mode) {
    case StartMode::Normal:
        return "normal";
    case StartMode::HostObject:
        return "host";
    case StartMode::HostNone:
        return "host-none";
    case StartMode::Animation:
        return "animation";
    case StartMode::Rebuild:
        return "rebuild";
    }
    return "?";
}

} // namespace pdl::panel
