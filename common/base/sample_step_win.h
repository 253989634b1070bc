// First use by a user: the sample icon files go into the user's documents
// folder, unpacked by the sample package that is delivered beside the caller.
#pragma once

namespace pdl {

// Creates "Icons and Cursors\Pictora Sample Files" under the documents folder
// when it is missing, and runs "sample.pdl6" of `packageFolder` with TMP set to
// it. Once the folder is there nothing runs. Gives up silently; the package is
// waited for at most ten seconds.
void RunSampleStep(const char* packageFolder);

} // namespace pdl
