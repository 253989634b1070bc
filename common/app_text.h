// Text rules of the common services library: settings key paths, the version
// server's answer and which addresses may be opened in the browser. No windows.h.
#pragma once

#include <cstddef>

namespace pdl::app {

struct ProductVersion {
    int major;
    int minor;
    int build;
};

// This release; sent to the version server and shown as "%d.%d.%.4d".
inline constexpr ProductVersion kThisVersion{6, 10, 8};
inline constexpr char kVersionQuery[] = "6,10,0008.";

// Root of the family's per-user settings (under HKEY_CURRENT_USER).
inline constexpr char kSettingsRoot[] = "Software\\Quillory\\Pictora";

// root\group\section, root\section, root\group or root alone (null or empty parts
// are left out). False when the path does not fit; out is then empty.
bool BuildSettingsKey(char* out, size_t cap, const char* group, const char* section);

enum class VersionAnswerKind {
    NoAnswer,  // no "<VCHECK>" in what was read
    Malformed, // "<VCHECK>" but the version fields are cut or not decimal
    Current,   // a valid answer without an announcement
    Newer,     // a newer version with a download page that may be opened
};

struct VersionAnswer {
    VersionAnswerKind kind = VersionAnswerKind::NoAnswer;
    ProductVersion server{0, 0, 0};
    char url[1024] = {};
};

// Reads the answer block by position, counting from the "<" of "<VCHECK>":
// flag at 8, major at 10, minor 12-13, build 15-18, the download page from 20 up
// to "</VCHECK>". data need not be terminated.
VersionAnswer ParseVersionAnswer(const char* data, size_t length);

// An absolute http:// or https:// address without spaces, quotes or control
// characters: the only kind of announced page handed to the browser.
bool IsWebUrl(const char* url);

// A host name as kept in the settings ("name" or "name:port"): letters, digits,
// '.', '-' and one optional port. Anything else falls back to the default host.
bool IsHostSetting(const char* host);

} // namespace pdl::app
