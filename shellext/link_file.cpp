/*
 * Reads the icon out of a shell link by walking its bytes once, front to back. ParseLinkIcon
 * checks the fixed header, whose flags tell which optional parts follow, and then steps one
 * position over them in file order, because a part can be found only by measuring those before it.
 * ReadString skips the unneeded strings and keeps the icon location; EnvironmentTarget may later
 * replace that location from an extra block. The caller must look at the result first, since a
 * damaged link can leave the output partly filled.
 */
#include "shellext/link_file.h"

#include <cstring>

namespace pdl {

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlags : uint32_t {
    kHasTargetIdList = 0x1,
    kHasLinkInfo = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingDir = 0x10,
    kHasArguments = 0x20,
    kHasIconLocation = 0x40,
    kIsUnicode = 0x80,
    kHasDarwinId = 0x1000,
    kHasExpIcon = 0x4000,
};

constexpr uint32_t kIconEnvironmentSignature = 0xA0000007;
constexpr uint32_t kEnvironmentBlockSize = 0x314;
constexpr size_t kTargetAnsiOffset = 8, kTargetAnsiBytes = 260;
constexpr size_t kTargetUnicodeOffset = 268, kTargetUnicodeChars = 260;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A counted string of the string data; false when it runs past the end.
bool ReadString(const uint8_t* data, size_t size, size_t& pos, bool wide, LinkText* out) {
    // pos never passes size, so the subtraction cannot wrap; comparing with what is left also
    // avoids adding a length from the file to pos.
    if (size - pos < 2)
        return false;
    const size_t count = U16(data + pos);
    pos += 2;
    // The count is in characters: 5 takes 10 bytes in a Unicode link and 5 in an ANSI one.
    const size_t bytes = count * (wide ? 2 : 1);
    if (size - pos < bytes)
        return false;
    if (out) {
        out->wide = wide;
        if (wide) {
            out->utf16.clear();
            for (size_t i = 0; i < count; ++i)
                out->utf16.push_back(static_cast<char16_t>(U16(data + pos + 2 * i)));
        } else {
            out->ansi.assign(reinterpret_cast<const char*>(data + pos), count);
        }
    }
    pos += bytes;
    return true;
}

// The block's target: the Unicode one when it holds anything, else the ANSI one;
// each ends at its first zero within its field.
void EnvironmentTarget(const uint8_t* block, LinkText* out) {
    *out = LinkText();
    // The fields are read without a size check here: they end at 268 + 2 * 260 = 788 bytes, which
    // is 0x314, the block size the caller insists on.
    for (size_t i = 0; i < kTargetUnicodeChars; ++i) {
        const uint16_t c = U16(block + kTargetUnicodeOffset + 2 * i);
        if (!c)
            break;
        out->utf16.push_back(static_cast<char16_t>(c));
    }
    if (!out->utf16.empty()) {
        out->wide = true;
        return;
    }
    const char* ansi = reinterpret_cast<const char*>(block + kTargetAnsiOffset);
    size_t n = 0;
    while (n < kTargetAnsiBytes && ansi[n])
        ++n;
    out->ansi.assign(ansi, n);
}

} // namespace

LinkParse ParseLinkIcon(const uint8_t* data, size_t size, LinkIcon* out) {
    *out = LinkIcon();
    // The size tests come first so that the header reads after them stay inside the buffer.
    if (!data || size < kHeaderSize || size > kMaxLinkFileSize || U32(data) != kHeaderSize ||
        std::memcmp(data + 4, kLinkClass, sizeof kLinkClass) != 0)
        return LinkParse::NotALink;
    const uint32_t flags = U32(data + 20);
    out->index = static_cast<int32_t>(U32(data + 56));
    out->installer = (flags & kHasDarwinId) != 0;
    size_t pos = kHeaderSize;
    if (flags & kHasTargetIdList) {
        if (size - pos < 2)
            return LinkParse::Damaged;
        // This length leaves out its own two bytes, while the link info's length below counts its
        // own four.
        const size_t n = U16(data + pos);
        pos += 2;
        if (size - pos < n)
            return LinkParse::Damaged;
        pos += n;
    }
    if (flags & kHasLinkInfo) {
        if (size - pos < 4)
            return LinkParse::Damaged;
        const size_t n = U32(data + pos);
        if (n < 4 || size - pos < n)
            return LinkParse::Damaged;
        pos += n;
    }
    const bool wide = (flags & kIsUnicode) != 0;
    for (uint32_t bit : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments}) {
        if ((flags & bit) && !ReadString(data, size, pos, wide, nullptr))
            return LinkParse::Damaged;
    }
    if (flags & kHasIconLocation) {
        if (!ReadString(data, size, pos, wide, &out->location))
            return LinkParse::Damaged;
        // A location string of length zero counts as no location.
        out->hasLocation = !out->location.Empty();
    }
    // Extra data: blocks of at least 8 bytes until one whose size is below 4.
    while (size - pos >= 4) {
        const size_t blockSize = U32(data + pos);
        if (blockSize < 4)
            break;
        if (blockSize < 8 || size - pos < blockSize)
            return LinkParse::Damaged;
        const uint32_t signature = U32(data + pos + 4);
        // Without its flag in the header the block is stepped over like an unknown one.
        if (signature == kIconEnvironmentSignature && (flags & kHasExpIcon)) {
            if (blockSize != kEnvironmentBlockSize)
                return LinkParse::Damaged;
            LinkText target;
            EnvironmentTarget(data + pos, &target);
            if (!target.Empty()) {
                out->location = target;
                out->hasLocation = true;
                out->environmentForm = true;
            }
        }
        pos += blockSize;
    }
    // Fewer than 4 bytes left also end the walk, so a link without a closing block is accepted.
    return LinkParse::Ok;
}

} // namespace pdl
