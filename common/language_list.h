// Text rules of the language packs: the language server's list, the list's request
// path, the "[rename]" lines of wininit.ini, and how a download ended. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdl::app {

// One pack offered by the language server. digest is the SHA-256 of the pack
// installer in lower-case hex, or empty when the record carries none.
struct LanguageRecord {
    std::string name;
    std::string date;
    std::string author;
    std::string file;
    std::string digest;
};

// The language server reads at most this much in one piece.
inline constexpr size_t kLanguageListLimit = 12000;

// The digest field follows a record's four fields; older lists have none.
inline constexpr char kDigestPrefix[] = "sha256:";

// Parses the part between "<LPACK>" and "</LPACK>": fields ended by "^", four per
// record, optionally followed by a "sha256:<64 hex>" field. False when either
// marker is missing (no list, no error). A trailing incomplete record is dropped;
// a record whose file name could leave the server's pack folder is dropped too.
bool ParseLanguageList(const char* data, size_t length, std::vector<LanguageRecord>* out);

// "/langpack/pdl/pdl60.asp?x" + primary language + sublanguage, two lower-case hex
// digits each, from a Windows language identifier.
std::string LanguageListPath(unsigned languageId);

// A pack file name as the server may name it: a plain file name of letters,
// digits, '.', '-' and '_' (it becomes part of an FTP path and a local name).
bool IsPackFileName(const std::string& name);

// Inserts `line` into the "[rename]" section of a wininit.ini text: after the last
// character of the section (trailing control characters stepped back over), or as
// a new section at the end; a missing file (empty `ini`, exists=false) becomes
// "[rename]\r\n<line>\r\n".
std::string InsertRenameLine(const std::string& ini, bool exists, const std::string& line);

// A (possibly translated) progress text with its one "%d" filled; nothing else of
// it is read as a format, so a damaged pack text cannot upset the caller.
std::string FillCount(const std::string& format, unsigned long count);

// How a pack download ended.
enum class DownloadEnd {
    Done,         // the server ended the transfer after the bytes counted
    OpenFailed,   // the file could not be asked for (no connection, no such file)
    CreateFailed, // the file on this computer could not be made
    WriteFailed,  // nor written whole
    ReadFailed,   // the transfer broke off
    TooLarge,     // more arrived than any pack installer holds
    TimedOut,     // nothing arrived for the time limit
    Cancelled,    // the user ended it
};

// The error text the user is shown for a download that ended so with `bytes`
// arrived (a download of `smallest` bytes or fewer counts as none), or 0: none
// (a good download, or one the user cancelled).
unsigned DownloadErrorText(DownloadEnd end, uint64_t bytes, uint64_t smallest);

// The time limit of the network steps, in milliseconds, from the setting in
// seconds; a missing or unreasonable setting gives kDefaultNetworkTimeout.
inline constexpr uint32_t kDefaultNetworkTimeout = 30;
inline constexpr uint32_t kLongestNetworkTimeout = 600;
uint32_t NetworkTimeoutMs(bool present, uint32_t seconds);

} // namespace pdl::app
