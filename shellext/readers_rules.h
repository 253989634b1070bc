// Text rules of the current icon readers: how stored icon locations, ini entries,
// info tips and shortcut icon URLs are read back. No windows.h: built natively too.
#pragma once

#include "common/base/text.h"

#include <cstddef>

namespace pdl {

// Splits "path,index" at its last comma; without a comma the whole text is the path and
// the index is 0. False (path empty) when the path does not fit.
bool SplitIconLocation(const char* text, char* path, size_t pathCap, int* index,
                       LeadBytePredicate isLead);

// The icon file named by an ini entry, as the writers expect to find it again.
// `unexpanded` is the entry written with environment references, or null when it
// cannot be written so. False (out empty) when the entry is empty or the result does
// not fit.
bool ResolveEntryPath(const char* entry, const char* unexpanded, const char* iniPath, char* out,
                      size_t cap, LeadBytePredicate isLead);

// "@module,-id": the module text (unexpanded, as stored) and the positive string id.
// False for any other text, which is then the tip itself.
bool ParseInfoTipReference(const char* text, char* module, size_t moduleCap, int* id,
                           LeadBytePredicate isLead);

// "Shell Icons" number of a drive by its description code; false for codes without one.
bool ShellIconsNumberForDrive(int descriptionId, bool isVista, bool onSystemDrive, bool isDvd,
                              int* number);

// Whether an icon in use is the system's default: the expanded path contains the default
// module's file name (case-insensitive) and the index is the default number or a
// resource id (negative).
bool IsDefaultIcon(const char* currentPathExpanded, int currentIndex, const char* defaultModule,
                   int defaultNumber, LeadBytePredicate isLead);

// The executable of a shell command: its first word, quotes removed, lower case.
bool CommandExecutable(const char* command, char* out, size_t cap, LeadBytePredicate isLead);

// True when text begins with prefix, ASCII case ignored.
bool StartsWithNoCase(const char* text, const char* prefix);

// A shortcut's "file:" icon URL as a path: "file:" is cut; after "file://" slashes
// become backslashes and %XX escapes are decoded. False when the text is not a file URL
// or the path does not fit.
bool FileUrlToPath(const char* url, char* out, size_t cap);

// Lower-cases ASCII letters in place, stepping over double-byte characters.
void LowerInPlace(char* text, LeadBytePredicate isLead);

} // namespace pdl
