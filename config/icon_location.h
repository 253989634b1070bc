// Icon location texts as the writers store them, and the names of the private
// icon copies they own. No windows.h.
#pragma once

#include <cstddef>

#include "common/base/text.h"

namespace pdl::config {

// The three stored forms: "path,index", "path,indexText" and "path,0". False when
// the result did not fit (the buffer then holds an empty text, never a cut path).
bool FormatIconLocation(char* out, size_t cap, const char* path, int index);
bool FormatIconLocationText(char* out, size_t cap, const char* path, const char* indexText);

// Prefixes of the copies this system makes (and made in earlier versions).
constexpr const char kSystemCopyPrefix[] = "sysicon";
constexpr const char kMachineCopyPrefix[] = "machicon";
constexpr const char kFolderCopyPrefix[] = "desktop";
constexpr const char kOldFolderCopyPrefix[] = "pcfolder";
constexpr const char kOldDriveCopyPrefix[] = "pcdrive";

// True when the file name of `path` (after its last "\" or "/") is one of our copies:
// the prefix, at least one digit, then "." and an extension (case ignored). Only such
// a file may be deleted as a copy that is no longer used; a user's own file whose
// folder happens to contain the prefix ("...\Desktop\x.ico") never matches.
bool IsPrivateCopy(const char* path, const char* prefix, LeadBytePredicate isLead);

// The file name part of a path (after the last "\"); the path itself without one.
const char* FileNamePart(const char* path, LeadBytePredicate isLead);

} // namespace pdl::config

namespace pdl::config {

// The program of a command line: the quoted first word without its quotes, or the
// text up to the first space; lower-cased (ASCII). False when empty or cut.
bool CommandProgram(const char* command, char* out, size_t cap);

// An info tip in its stored form: "@module,-id" for a string resource, else the text.
bool FormatInfoTip(char* out, size_t cap, const char* module, int id, const char* text);

} // namespace pdl::config
