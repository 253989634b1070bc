// Appearance sets: everything a set carries comes back as it went in, and a set
// that is cut, changed or built against the rules is refused with its reason.
#include "config/appearance_set.h"

#include "common/base/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pdl::config::set {
namespace {

// Gives 62 bytes shaped like a one-image icon file: a 6-byte file header, a 16-byte directory
// entry and a 40-byte bitmap header with no pixels after it. A type of 1 marks an icon and 2 a
// cursor. Fields wider than a byte are little-endian, so setting the low byte is enough.
std::string IconBytes(uint8_t fill, uint16_t type = 1) {
    std::string b(22 + 40, '\0');
    b[2] = static_cast<char>(type);
    b[4] = 1;        // one image
    b[6] = b[7] = 1; // 1 x 1
    b[14] = 40;      // its size
    b[18] = 22;      // at offset 22
    b[22] = 40;      // a bitmap header
    // Offset 40 lies 18 bytes into the bitmap header. Different fills give images of equal length
    // but different content, so a mix-up between two icons shows in a byte comparison.
    b[40] = static_cast<char>(fill);
    return b;
}

// The smallest animated-cursor shell: a RIFF header whose size, 4, counts just the ACON form type
// that follows. It is 12 bytes long and holds no frames.
std::string AniBytes() {
    std::string b = "RIFF";
    // The length is given because the size field contains zero bytes; a plain C string would stop
    // after the first byte.
    b += std::string("\x04\x00\x00\x00", 4);
    b += "ACON";
    return b;
}

// A set that fills every optional value and obeys the rules, so tests can break one thing at a
// time. Icon numbers 1, 2 and 7 leave a gap on purpose: objects and cursors refer to an icon by
// its number, not by its position in the list.
AppearanceSet FullSet() {
    AppearanceSet s;
    s.codePage = 1252;
    s.savedAt = 1700000000;
    s.creator = "pdltool 6.10.8";
    s.icons.push_back({1, IconForm::IconFile, IconBytes(1)});
    s.icons.push_back({2, IconForm::AnimatedCursor, AniBytes()});
    s.icons.push_back({7, IconForm::CursorFile, IconBytes(3, 2)});
    s.objects.push_back({static_cast<uint8_t>(ObjectType::Folder), 0, 1, "%DESKTOP%\\Work"});
    // This name appears twice, with tab 1 here and tab 0 next. The pair is accepted, while two
    // entries alike in type, tab and name are refused.
    s.objects.push_back({static_cast<uint8_t>(ObjectType::SpecialItem), 1, 2,
                         "::{645FF040-5081-101B-9F08-00AA002F954E}"});
    s.objects.push_back({static_cast<uint8_t>(ObjectType::SpecialItem), 0, 1,
                         "::{645FF040-5081-101B-9F08-00AA002F954E}"});
    s.objects.push_back({static_cast<uint8_t>(ObjectType::FileType), 0, 1, ".txt"});
    s.objects.push_back({static_cast<uint8_t>(ObjectType::Drive), 0, 1, "D:"});
    s.objects.push_back(
        {static_cast<uint8_t>(ObjectType::Program), 0, 1, "%PROGRAMFILES%\\A\\a.exe"});
    s.systemIcons.push_back({19, false, 1});
    // A negative slot shows whether the sign survives being written and read.
    s.systemIcons.push_back({-28, false, 1});
    s.systemIcons.push_back({29, true, 1});
    s.cursors.push_back({"Arrow", 7});
    s.cursors.push_back({"Wait", 2});
    s.shieldsDown.Set(1);
    s.iconSize.Set(48);
    s.iconDepth.Set(32);
    IconMetrics m;
    m.horizontalSpacing = 75;
    m.verticalSpacing = 80;
    m.titleWrap = 1;
    m.fontHeight = -11;
    m.fontWeight = 700;
    m.fontItalic = 1;
    // 204 does not fit in a signed byte, so a careless conversion would bring it back negative.
    m.fontCharSet = 204;
    m.fontFace = "Tahoma";
    s.metrics.Set(m);
    s.textColors.Set({5, 0xFFFFFF, 0x123456});
    s.dropShadow.Set(1);
    // All four bytes differ, so a swapped or dropped byte changes the value.
    s.animation.Set(0x27100103u);
    return s;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed encoding
// is therefore reported here, yet the caller still goes on with whatever is in the string.
std::string Encoded(const AppearanceSet& s) {
    std::string bytes;
    EXPECT_TRUE(EncodeSet(s, &bytes));
    return bytes;
}

// Passes the bytes with their size, since a set contains zero bytes. Callers interested only in
// the error leave out the result, and a throwaway set takes its place.
SetError Decode(const std::string& bytes, AppearanceSet* out = nullptr,
                std::string* why = nullptr) {
    AppearanceSet ignored;
    return DecodeSet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                     out ? out : &ignored, why);
}

TEST(AppearanceSetTest, EverythingComesBackAsItWentIn) {
    const AppearanceSet s = FullSet();
    AppearanceSet back;
    ASSERT_EQ(Decode(Encoded(s), &back), SetError::None);
    EXPECT_EQ(back.codePage, 1252u);
    EXPECT_EQ(back.savedAt, s.savedAt);
    EXPECT_EQ(back.creator, s.creator);
    // The sizes are asserted, not just expected, because the lines below index into the lists.
    ASSERT_EQ(back.icons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.icons[i].number, s.icons[i].number);
        EXPECT_EQ(back.icons[i].form, s.icons[i].form);
        EXPECT_EQ(back.icons[i].bytes, s.icons[i].bytes);
    }
    ASSERT_EQ(back.objects.size(), s.objects.size());
    for (size_t i = 0; i < s.objects.size(); ++i) {
        EXPECT_EQ(back.objects[i].type, s.objects[i].type);
        EXPECT_EQ(back.objects[i].tab, s.objects[i].tab);
        EXPECT_EQ(back.objects[i].icon, s.objects[i].icon);
        EXPECT_EQ(back.objects[i].name, s.objects[i].name);
    }
    ASSERT_EQ(back.systemIcons.size(), 3u);
    EXPECT_EQ(back.systemIcons[1].slot, -28);
    EXPECT_TRUE(back.systemIcons[2].blank);
    ASSERT_EQ(back.cursors.size(), 2u);
    EXPECT_EQ(back.cursors[0].name, "Arrow");
    EXPECT_EQ(back.cursors[0].icon, 7u);
    EXPECT_EQ(back.shieldsDown.value, 1u);
    EXPECT_EQ(back.iconSize.value, 48);
    EXPECT_EQ(back.iconDepth.value, 32);
    ASSERT_TRUE(back.metrics.has);
    EXPECT_EQ(back.metrics.value.fontFace, "Tahoma");
    EXPECT_EQ(back.metrics.value.fontHeight, -11);
    EXPECT_EQ(back.metrics.value.fontCharSet, 204);
    EXPECT_EQ(back.textColors.value.background, 0x123456u);
    EXPECT_EQ(back.dropShadow.value, 1u);
    EXPECT_EQ(back.animation.value, 0x27100103u);
    EXPECT_EQ(back.FindIcon(7)->form, IconForm::CursorFile);
    // Three icons are present but none is numbered 3, so a lookup by position or count would be
    // caught here.
    EXPECT_EQ(back.FindIcon(3), nullptr);
}

// An empty set is valid. The has flags are checked because a zero value alone could not tell "not
// named" from "set to 0".
TEST(AppearanceSetTest, WhatTheSetDoesNotNameStaysUnnamed) {
    AppearanceSet s;
    AppearanceSet back;
    ASSERT_EQ(Decode(Encoded(s), &back), SetError::None);
    EXPECT_FALSE(back.shieldsDown.has || back.iconSize.has || back.iconDepth.has ||
                 back.metrics.has || back.textColors.has || back.dropShadow.has ||
                 back.animation.has);
    EXPECT_TRUE(back.objects.empty() && back.icons.empty());
}

TEST(AppearanceSetTest, ACutOrChangedSetIsRefused) {
    const std::string whole = Encoded(FullSet());
    // Tries every shorter length, from the empty string up. A cut that falls neatly between two
    // chunks must fail too, as the closing END chunk is then gone.
    for (size_t n = 0; n < whole.size(); ++n) {
        const SetError e = Decode(whole.substr(0, n));
        EXPECT_TRUE(e == (n < kHeaderSize ? SetError::NotASet : SetError::Damaged))
            << "cut at " << n;
    }
    // A changed byte anywhere after the header: the checksum (or the chunks) say so.
    for (size_t at = kHeaderSize; at < whole.size(); at += 7) {
        std::string changed = whole;
        // The XOR flips one bit, so the byte is sure to differ. Which error results depends on
        // where the byte lies, hence the check for anything but None.
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        EXPECT_NE(Decode(changed), SetError::None) << "changed at " << at;
    }
    EXPECT_EQ(Decode(whole + "x"), SetError::Damaged) << "something after the end";
    std::string newer = whole;
    // Byte 8 is the low byte of the format number, right after the 8-byte signature. The checksum
    // is left stale, so the format has to be judged before it for this error to come out.
    newer[8] = 2;
    EXPECT_EQ(Decode(newer), SetError::NewerFormat);
    std::string notSet = whole;
    notSet[0] = 'X';
    EXPECT_EQ(Decode(notSet), SetError::NotASet);
    // One byte over the limit, with a genuine 16-byte start, so that the size and not the
    // signature is the reason for refusal.
    EXPECT_EQ(Decode(std::string(kMaxSetBytes + 1, '\0').replace(0, 16, whole.substr(0, 16))),
              SetError::TooBig);
}

// Chunks put together by hand, with a right checksum: what only the rules refuse.
class RawSet {
public:
    RawSet() {
        // Signature, then format 1, then code page E4 04 00 00, which is 0x04E4 or 1252. Explicit
        // lengths keep the zero bytes.
        bytes_ = std::string("PDLASET\x1A", 8) + std::string("\x01\x00\x00\x00\xE4\x04\x00\x00", 8);
    }
    // Writes tag, payload length and payload, without padding. Exactly four characters are read
    // from the tag, so shorter names need trailing spaces, as in "OBJ ".
    RawSet& Chunk(const char* tag, const std::string& payload) {
        bytes_.append(tag, 4);
        Add32(bytes_, static_cast<uint32_t>(payload.size()));
        bytes_ += payload;
        return *this;
    }
    // The checksum covers the header and all chunks before END, but not END's own tag and length.
    // Working on a copy leaves the builder unchanged.
    std::string Done() const {
        std::string out = bytes_;
        std::string crc;
        Add32(crc, pdl::Crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
        out.append("END ", 4);
        Add32(out, 4);
        return out + crc;
    }
    // Lowest byte first: 1252 becomes E4 04 00 00.
    static void Add32(std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>(v >> (8 * i));
    }
    // An unknown form such as 9 still gets good icon bytes, leaving the form as the one thing
    // wrong.
    static std::string Icon(uint32_t number, uint8_t form = 1) {
        std::string p;
        Add32(p, number);
        p += static_cast<char>(form);
        return p + (form == 2 ? AniBytes() : IconBytes(0, form == 3 ? 2 : 1));
    }
    // Eight bytes of fields come before the name: type, tab, four for the icon number and two for
    // the name length. "C:\\x" thus makes a 12-byte payload.
    static std::string Object(uint8_t type, uint8_t tab, uint32_t icon, const std::string& name) {
        std::string p;
        p += static_cast<char>(type);
        p += static_cast<char>(tab);
        Add32(p, icon);
        p += static_cast<char>(name.size());
        p += static_cast<char>(name.size() >> 8);
        return p + name;
    }
    static std::string Word(uint32_t v) {
        std::string p;
        Add32(p, v);
        return p;
    }

private:
    std::string bytes_;
};

TEST(AppearanceSetTest, RecordsAgainstTheRulesAreRefused) {
    const std::string bin = "::{645FF040-5081-101B-9F08-00AA002F954E}";
    struct Case {
        const char* what;
        std::string bytes;
        SetError error;
    };
    // Cases that need an icon add it first, so a refusal comes from the rule being tested. Cutting
    // an icon to 5 bytes keeps its number and form, and animated-cursor bytes then contradict form
    // 1. Cutting an object to 9 bytes leaves one character of a name declared as four long.
    const Case cases[] = {
        {"a good hand-made set",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(2, 0, 1, "C:\\x"))
             .Done(),
         SetError::None},
        {"a newer chunk is skipped", RawSet().Chunk("NEWX", "whatever").Done(), SetError::None},
        {"a newer object kind is kept",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(40, 0, 1, "x"))
             .Done(),
         SetError::None},
        {"icon numbered twice",
         RawSet().Chunk("ICON", RawSet::Icon(1)).Chunk("ICON", RawSet::Icon(1)).Done(),
         SetError::BadRecord},
        {"icon 0", RawSet().Chunk("ICON", RawSet::Icon(0)).Done(), SetError::BadRecord},
        {"icon of no known form", RawSet().Chunk("ICON", RawSet::Icon(1, 9)).Done(),
         SetError::BadRecord},
        {"icon bytes of another form",
         RawSet().Chunk("ICON", RawSet::Icon(1, 1).substr(0, 5) + AniBytes()).Done(),
         SetError::BadRecord},
        {"object naming no icon", RawSet().Chunk("OBJ ", RawSet::Object(2, 0, 3, "C:\\x")).Done(),
         SetError::BadRecord},
        {"class name not a class",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(1, 0, 1, "::{nothing}"))
             .Done(),
         SetError::BadRecord},
        {"extension that is a key path",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(4, 0, 1, ".a\\b"))
             .Done(),
         SetError::BadRecord},
        {"drive that is no letter",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(3, 0, 1, "1:"))
             .Done(),
         SetError::BadRecord},
        {"a folder with a second icon",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(2, 1, 1, "C:\\x"))
             .Done(),
         SetError::BadRecord},
        {"an object twice",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(1, 0, 1, bin))
             .Chunk("OBJ ", RawSet::Object(1, 0, 1, bin))
             .Done(),
         SetError::BadRecord},
        {"a path with a control character",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(2, 0, 1, "C:\\a\nb"))
             .Done(),
         SetError::BadRecord},
        {"an object's name running past its chunk",
         RawSet()
             .Chunk("ICON", RawSet::Icon(1))
             .Chunk("OBJ ", RawSet::Object(2, 0, 1, "C:\\x").substr(0, 9))
             .Done(),
         SetError::BadRecord},
        {"shields twice",
         RawSet().Chunk("SHLD", RawSet::Word(1)).Chunk("SHLD", RawSet::Word(1)).Done(),
         SetError::BadRecord},
        {"shields neither on nor off", RawSet().Chunk("SHLD", RawSet::Word(2)).Done(),
         SetError::BadRecord},
        {"icon size out of range", RawSet().Chunk("ISIZ", RawSet::Word(9000)).Done(),
         SetError::BadRecord},
        {"color depth of no kind", RawSet().Chunk("IBPP", RawSet::Word(12)).Done(),
         SetError::BadRecord},
        {"a chunk with no tag",
         RawSet().Chunk(std::string("\x01\x02\x03\x04", 4).c_str(), "").Done(), SetError::Damaged},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(Decode(c.bytes, nullptr, &why), c.error) << c.what << ": " << why;
        // Each refusal must also explain itself in words, not just return an error code.
        if (c.error != SetError::None) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

TEST(AppearanceSetTest, TheEncoderKeepsToTheSameRules) {
    AppearanceSet s = FullSet();
    s.objects.push_back(s.objects[0]); // twice
    // Starts with junk to show that a failed encoding empties the output and leaves no stale bytes
    // for a caller to save.
    std::string bytes = "junk";
    EXPECT_FALSE(EncodeSet(s, &bytes));
    EXPECT_TRUE(bytes.empty());
    // Starts afresh, otherwise the duplicate object would cause the refusal and hide whether the
    // cursor name is checked. Icon 1 exists, so the space in the name is the only fault.
    s = FullSet();
    s.cursors.push_back({"No Name", 1}); // a cursor name is one word
    EXPECT_FALSE(EncodeSet(s, &bytes));
}

} // namespace
} // namespace pdl::config::set
