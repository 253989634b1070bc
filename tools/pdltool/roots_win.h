// The folders check and save-set walk: those named on the command line, or by
// default the desktop, the Start menu and the user's documents.
#pragma once

#include <string>
#include <vector>

namespace pdltool {

// argv[first] on: each a folder, made a full path. An option is a usage error
// (exit code 2), a name that is no folder here a failure (1); 0 otherwise.
int ParseRoots(const char* command, int argc, char** argv, int first,
               std::vector<std::string>* roots);

// The default roots that exist, each once (one inside another is walked with it).
std::vector<std::string> DefaultRoots();

} // namespace pdltool
