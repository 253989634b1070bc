// --dry-run for set and restore: the writers run as they would, but every call
// through which they change the registry, a file, an ini entry or a shortcut,
// or tell the shell and the desktop of a change, is printed instead of made.
// The seam is pdltool's own import table: the writers stay as they are.
#pragma once

namespace pdltool {

// Redirects this program's imports of the changing calls; false when the
// import table can't be patched (nothing is changed then either: the caller
// stops). Files under the temporary folder (the picture conversion's scratch
// icons) are written as usual.
bool StartDryRun();
// The number of changes printed so far.
int DryRunChanges();

} // namespace pdltool
