// The icon of a shell link read from its bytes: the string data, the environment
// block the shell prefers, and links cut short or lying about their lengths.
#include "shellext/link_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdl {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first and drops everything above 16 bits: 0x12345 becomes 45 23.
void Add16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 0x4C becomes 4C 00 00 00. Tests that patch single bytes of a link
// rely on this order.
void Add32(Bytes& b, uint32_t v) {
    Add16(b, v & 0xFFFF);
    Add16(b, v >> 16);
}

// Describes a link for MakeLink, which does not check it: strings must hold exactly one entry for
// each string flag in flags, or the parser reads the following bytes as the wrong structure.
struct LinkSpec {
    uint32_t flags = 0;
    int32_t index = 0;
    // These set their own flag bits in MakeLink, so flags need not contain 0x1 or 0x2.
    bool idList = false, linkInfo = false;
    std::vector<std::string> strings; // one per string flag set, in order
    std::string expAnsi;              // an icon environment block when not empty
    std::u16string expWide;
    bool terminal = true;
};

// A link as the format lays it out: header, id list, link info, strings, extra data.
Bytes MakeLink(const LinkSpec& s) {
    Bytes b;
    Add32(b, 0x4C);
    const uint8_t linkClass[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    b.insert(b.end(), linkClass, linkClass + 16);
    // The flags stand ahead of the structures they announce, so they must be complete before
    // anything after the header is written.
    uint32_t flags = s.flags;
    if (s.idList)
        flags |= 0x1;
    if (s.linkInfo)
        flags |= 0x2;
    if (!s.expAnsi.empty() || !s.expWide.empty())
        flags |= 0x4000;
    // Size and class id take 4 + 16 bytes, which puts the flags at offset 20.
    Add32(b, flags);
    // Zeroes the header fields between the flags and the icon index, which belongs at offset 56.
    b.resize(56, 0);
    Add32(b, static_cast<uint32_t>(s.index));
    b.resize(0x4C, 0);
    if (s.idList) {
        // The size does not count its own two bytes, so the whole list takes 6.
        Add16(b, 4);
        Add32(b, 0); // one empty item id
    }
    if (s.linkInfo) {
        // Unlike the id list, this size includes its own field, hence the 4 taken off below.
        Add32(b, 0x1C);
        b.resize(b.size() + 0x1C - 4, 0);
    }
    const bool wide = (flags & 0x80) != 0;
    for (const std::string& text : s.strings) {
        // The length counts characters, not bytes, and no terminator follows: a wide "name" stores
        // 4 and then 8 bytes.
        Add16(b, static_cast<uint32_t>(text.size()));
        for (char c : text) {
            b.push_back(static_cast<uint8_t>(c));
            if (wide)
                b.push_back(0);
        }
    }
    if (!s.expAnsi.empty() || !s.expWide.empty()) {
        const size_t start = b.size();
        // 0x314 is 788: 8 bytes of size and signature, 260 for the ANSI target and 520 for the
        // Unicode one, which therefore starts at 268.
        Add32(b, 0x314);
        Add32(b, 0xA0000007);
        // Zero filling terminates both targets and makes an unset one read as empty. Each text
        // must stay under 260 characters to keep its terminator and its own field.
        b.resize(start + 0x314, 0);
        for (size_t i = 0; i < s.expAnsi.size(); ++i)
            b[start + 8 + i] = static_cast<uint8_t>(s.expAnsi[i]);
        for (size_t i = 0; i < s.expWide.size(); ++i) {
            b[start + 268 + 2 * i] = static_cast<uint8_t>(s.expWide[i]);
            b[start + 268 + 2 * i + 1] = static_cast<uint8_t>(s.expWide[i] >> 8);
        }
    }
    if (s.terminal)
        Add32(b, 0);
    return b;
}

// Brings either form of the text to one comparable string. Characters outside ASCII turn into '?',
// so an unexpected one shows up as a mismatch.
std::string Ansi(const LinkText& t) {
    if (!t.wide)
        return t.ansi;
    std::string s;
    for (char16_t c : t.utf16)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

TEST(LinkFileTest, ReadsTheIconTheShellShows) {
    struct Case {
        const char* what;
        LinkSpec spec;
        bool hasLocation;
        const char* location;
        bool environmentForm;
    };
    LinkSpec ansi;
    ansi.flags = 0x40 | 0x4; // name and icon location
    ansi.index = 7;
    ansi.idList = ansi.linkInfo = true;
    ansi.strings = {"A name", "C:\\icons\\a.dll"};
    LinkSpec wide = ansi;
    wide.flags |= 0x80;
    // Built on the link with Unicode strings but given only an ANSI target, so the block must fall
    // back to that when its Unicode target is empty.
    LinkSpec env = wide;
    env.expAnsi = "%SystemRoot%\\x.dll";
    // Built on the ANSI link, which shows that the choice of target inside the block does not
    // depend on the string flag 0x80.
    LinkSpec envWide = ansi;
    envWide.expAnsi = "%A%\\ansi.dll";
    envWide.expWide = u"%W%\\wide.dll";
    LinkSpec envOnly;
    envOnly.expAnsi = "%SystemRoot%\\only.dll";
    LinkSpec none;
    none.flags = 0x4 | 0x20; // a name and arguments, no icon
    none.strings = {"n", "-x"};
    // The flag promises an icon location, but its length is zero, and that must count as having
    // none.
    LinkSpec emptyIcon;
    emptyIcon.flags = 0x40;
    emptyIcon.strings = {""};
    LinkSpec noTerminal = ansi;
    noTerminal.terminal = false;
    const Case cases[] = {
        {"ANSI strings", ansi, true, "C:\\icons\\a.dll", false},
        {"Unicode strings", wide, true, "C:\\icons\\a.dll", false},
        {"the environment block wins", env, true, "%SystemRoot%\\x.dll", true},
        {"its Unicode target before its ANSI one", envWide, true, "%W%\\wide.dll", true},
        {"a block alone", envOnly, true, "%SystemRoot%\\only.dll", true},
        {"no icon: the target's", none, false, "", false},
        {"an empty icon location", emptyIcon, false, "", false},
        {"no terminal block", noTerminal, true, "C:\\icons\\a.dll", false},
    };
    for (const Case& c : cases) {
        const Bytes b = MakeLink(c.spec);
        LinkIcon icon;
        // ASSERT, because the fields checked below mean nothing after a failed parse.
        ASSERT_EQ(ParseLinkIcon(b.data(), b.size(), &icon), LinkParse::Ok) << c.what;
        EXPECT_EQ(icon.hasLocation, c.hasLocation) << c.what;
        EXPECT_EQ(Ansi(icon.location), c.location) << c.what;
        EXPECT_EQ(icon.environmentForm, c.environmentForm) << c.what;
        // The index comes from the header, so it is expected even where there is no location.
        EXPECT_EQ(icon.index, c.spec.index) << c.what;
    }
}

TEST(LinkFileTest, AnEnvironmentBlockWithoutItsFlagIsNotRead) {
    LinkSpec s;
    s.flags = 0x40;
    s.strings = {"C:\\plain.ico"};
    s.expAnsi = "%X%\\other.ico";
    Bytes b = MakeLink(s);
    // MakeLink sets the flag whenever a target is given, so it has to be cleared in the bytes.
    // 0x4000 is bit 0x40 of the second flag byte; the block itself stays in place.
    b[20 + 1] &= static_cast<uint8_t>(~0x40); // clear HasExpIcon
    LinkIcon icon;
    ASSERT_EQ(ParseLinkIcon(b.data(), b.size(), &icon), LinkParse::Ok);
    EXPECT_EQ(Ansi(icon.location), "C:\\plain.ico");
}

TEST(LinkFileTest, InstallerShortcutsAreSaid) {
    LinkSpec s;
    // No string or extra block accompanies the flag, so the flag alone must be enough.
    s.flags = 0x1000;
    const Bytes b = MakeLink(s);
    LinkIcon icon;
    ASSERT_EQ(ParseLinkIcon(b.data(), b.size(), &icon), LinkParse::Ok);
    EXPECT_TRUE(icon.installer);
}

TEST(LinkFileTest, RefusesWhatIsNoLinkOrIsCutShort) {
    LinkSpec s;
    s.flags = 0x40 | 0x4 | 0x80;
    s.idList = s.linkInfo = true;
    s.strings = {"name", "C:\\a.ico"};
    s.expAnsi = "%A%\\b.ico";
    const Bytes whole = MakeLink(s);
    LinkIcon icon;
    // Every cut inside the structures is damage, never a read past the end.
    const size_t terminalStart = whole.size() - 4;
    // Here 76 bytes of header, 6 of id list, 28 of link info and 10 + 18 of strings give 138; the
    // block then runs to 926.
    const size_t stringsEnd = terminalStart - 0x314;
    // Below 76 bytes the header is incomplete, so the data is no link at all. From 142 on, the
    // block's size can be read but its 788 bytes are not all there. Cuts inside the terminal block
    // are not tried, since every structure is whole by then.
    for (size_t n = 0; n < terminalStart; ++n) {
        // A copy of exactly n bytes, so that a read past the cut leaves the vector instead of
        // quietly finding the rest of the link.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        const LinkParse r = ParseLinkIcon(cut.data(), cut.size(), &icon);
        // Right after the strings the extra data may end (under 4 bytes: no block).
        const LinkParse expected = n < 0x4C                                  ? LinkParse::NotALink
                                   : (n >= stringsEnd && n < stringsEnd + 4) ? LinkParse::Ok
                                                                             : LinkParse::Damaged;
        EXPECT_EQ(r, expected) << "cut at " << n;
    }
    Bytes badSize = whole;
    badSize[0] = 0x4D;
    EXPECT_EQ(ParseLinkIcon(badSize.data(), badSize.size(), &icon), LinkParse::NotALink);
    Bytes badClass = whole;
    // The last byte of the class id, so a comparison that stops early would miss it.
    badClass[19] = 0x47;
    EXPECT_EQ(ParseLinkIcon(badClass.data(), badClass.size(), &icon), LinkParse::NotALink);
    // Link info shorter than its own size field.
    Bytes shortInfo = whole;
    // The id list takes 6 bytes after the header, so link info starts here. Its size becomes 2,
    // less than the 4 bytes of the field itself.
    shortInfo[0x4C + 6] = 2;
    shortInfo[0x4C + 7] = shortInfo[0x4C + 8] = shortInfo[0x4C + 9] = 0;
    EXPECT_EQ(ParseLinkIcon(shortInfo.data(), shortInfo.size(), &icon), LinkParse::Damaged);
    // An icon environment block of another size.
    Bytes badBlock = whole;
    const size_t block = whole.size() - 4 - 0x314;
    // Changes the size from 0x314 to 0x10. Sixteen bytes fit easily in what is left, so the
    // refusal must come from the wrong size and not from running out of data.
    badBlock[block] = 0x10;
    badBlock[block + 1] = 0;
    EXPECT_EQ(ParseLinkIcon(badBlock.data(), badBlock.size(), &icon), LinkParse::Damaged);
}

} // namespace
} // namespace pdl
