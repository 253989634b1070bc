// Numbering of installed icon copies: which number a new copy takes. No windows.h.
#pragma once

namespace pdl::config {

// Copy numbers run from 0 to this value.
constexpr int kLastCopyNumber = 999;

// Tells whether number n is taken (some file "<prefix><n>.*" exists).
using CopyNumberTaken = bool (*)(int n, void* context);

// Finds the first free number from `counter` on. Past the last number the search
// restarts once at 1, unless the store folder was just created. Returns -1 when
// no number is free. A counter outside the range (a damaged ini file) counts as
// having run past the end, so numbers never leave 0..999.
int FindFreeCopyNumber(int counter, bool storeIsNew, CopyNumberTaken taken, void* context);

} // namespace pdl::config
