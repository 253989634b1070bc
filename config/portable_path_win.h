// This machine's folders for the names of portable object paths
// (config/portable_path.h), from the shell's special folders.
#pragma once

#include <vector>

#include "config/portable_path.h"

namespace pdl::config {

// Every name docs/appearance-sets.md lists, with this user's folder for it ("" where
// the system has none, as 9x has no user profile).
std::vector<PortableRoot> ThisMachinesRoots();

} // namespace pdl::config
