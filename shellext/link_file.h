// The icon a shell link file (.lnk) names, read from its bytes: the header's
// icon index, the icon location string and the environment form of it that the
// shell keeps in an extra data block. Pure and bounded: every length is checked
// against the file before it is used. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdl {

// A text of the link as stored: ANSI bytes, or UTF-16 for a Unicode link.
struct LinkText {
    bool wide = false;
    std::string ansi;
    std::u16string utf16;
    bool Empty() const { return wide ? utf16.empty() : ansi.empty(); }
};

struct LinkIcon {
    // The link names an icon of its own; otherwise the shell shows its target's.
    bool hasLocation = false;
    LinkText location;
    // The location came from the environment block ("%SystemRoot%\..."), which
    // the shell prefers when the link says it has one.
    bool environmentForm = false;
    int32_t index = 0;
    bool installer = false; // a Windows Installer shortcut (its icon is the installer's)
};

enum class LinkParse {
    Ok,
    NotALink, // no shell link header
    Damaged,  // a header, then something cut short or inconsistent
};

// Links are small: a file above this is not read as one.
constexpr size_t kMaxLinkFileSize = 1024 * 1024;

LinkParse ParseLinkIcon(const uint8_t* data, size_t size, LinkIcon* out);

} // namespace pdl
