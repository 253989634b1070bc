// PDLApp.dll as its callers see it: loaded by path from the build tree and bound
// by ordinal through the header the control panel uses.
#pragma once

#include "common/pdlapp_ordinals_win.h"

#include <string>

namespace pdl::test {

// Loaded once per test program; fails the calling test when it cannot be bound.
const pdlapp::Exports& PdlApp();
HMODULE PdlAppModule();

// A string of PDLApp's own string table.
std::string PdlAppText(UINT id);

} // namespace pdl::test
