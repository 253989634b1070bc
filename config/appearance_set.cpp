/*
 * Turns an AppearanceSet into a file of tagged chunks and back. EncodeSet checks the set, then
 * writes a header, one chunk per record or present setting, and a closing END chunk with a
 * checksum of everything before it. DecodeSet walks the chunks in any order, giving each payload
 * to a Reader that cannot run past it, and collects the records in a local set. Both run the same
 * CheckSet, so the rules for writing and reading stay equal. On failure both leave the caller's
 * output empty.
 */
#include "config/appearance_set.h"
#include "common/base/text.h"

#include "common/base/crc32.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace pdl::config::set {

namespace {

// Has no terminator, so it is copied and compared by sizeof, 8 bytes.
constexpr char kMagic[8] = {'P', 'D', 'L', 'A', 'S', 'E', 'T', 0x1A};
// Four tag bytes and a four-byte payload length; the length does not count these eight bytes.
constexpr size_t kChunkHead = 8;

// Chunk tags.
constexpr char kInfo[] = "INFO", kIcon[] = "ICON", kObject[] = "OBJ ", kSystemIcon[] = "SYSI",
               kCursor[] = "CURS", kShields[] = "SHLD", kIconSize[] = "ISIZ", kIconDepth[] = "IBPP",
               kMetrics[] = "IMET", kTextColors[] = "TXTC", kShadow[] = "SHAD",
               kAnimation[] = "ANIM", kEnd[] = "END ";

constexpr int32_t kMaxSlot = 1000; // "Shell Icons" numbers, negative on Vista
constexpr size_t kMaxCursorName = 32;

// ---- writing

void PutU8(std::string& out, uint8_t v) {
    out += static_cast<char>(v);
}
// Low byte first: 0x1234 goes out as 34 12. The wider writers build on this one, so the file is
// little-endian on any host.
void PutU16(std::string& out, uint16_t v) {
    PutU8(out, static_cast<uint8_t>(v));
    PutU8(out, static_cast<uint8_t>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}
// The cast keeps the bit pattern: -2 is written as FE FF FF FF, and Reader::I32 turns it back.
void PutI32(std::string& out, int32_t v) {
    PutU32(out, static_cast<uint32_t>(v));
}
void PutU64(std::string& out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}
// The length prefix has 16 bits and no terminator follows. CheckSet's text limits must stay at or
// below 65535, or the prefix would no longer match the bytes appended.
void PutText(std::string& out, const std::string& text) {
    PutU16(out, static_cast<uint16_t>(text.size()));
    out += text;
}
// Copies exactly four tag characters, which is why the shorter tags are padded with a space.
void PutChunk(std::string& out, const char* tag, const std::string& payload) {
    out.append(tag, 4);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out += payload;
}

// ---- reading

class Reader {
public:
    // Borrows the bytes, which must outlive the reader. pos_ never passes size_, so the
    // subtraction size_ - pos_ in the checks below cannot wrap.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool U8(uint8_t* v) {
        if (size_ - pos_ < 1)
            return false;
        *v = data_[pos_++];
        return true;
    }
    // A failed read leaves both the value and the position as they were.
    bool U16(uint16_t* v) {
        if (size_ - pos_ < 2)
            return false;
        *v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        uint16_t lo = 0, hi = 0;
        // Asks for all four bytes first, so a payload with only two or three left fails before the
        // low half is consumed.
        if (size_ - pos_ < 4 || !U16(&lo) || !U16(&hi))
            return false;
        *v = lo | (static_cast<uint32_t>(hi) << 16);
        return true;
    }
    bool I32(int32_t* v) {
        uint32_t u = 0;
        if (!U32(&u))
            return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    bool U64(uint64_t* v) {
        uint32_t lo = 0, hi = 0;
        if (size_ - pos_ < 8 || !U32(&lo) || !U32(&hi))
            return false;
        *v = lo | (static_cast<uint64_t>(hi) << 32);
        return true;
    }
    bool Text(std::string* out) {
        uint16_t n = 0;
        // When the text itself is cut short, its length has already been consumed. DecodeSet gives
        // up on the chunk after a failed read, so the position no longer matters.
        if (!U16(&n) || size_ - pos_ < n)
            return false;
        out->assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    // The rest of the chunk.
    void Rest(std::string* out) {
        // Takes what is left, possibly nothing. Icon bytes carry no length of their own; the
        // chunk's length bounds them.
        out->assign(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// ---- rules

bool PlainText(const std::string& text, size_t maxBytes, bool mayBeEmpty) {
    // The limit counts bytes, not characters, which differ in a double-byte code page.
    if (text.size() > maxBytes || (!mayBeEmpty && text.empty()))
        return false;
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and fail the
    // test, refusing all non-ASCII text. Zero bytes, tabs and line breaks are refused.
    for (unsigned char c : text)
        if (c < 0x20)
            return false;
    return true;
}

bool HexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "::{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
bool ClassName(const std::string& n) {
    // 40 is 3 for "::{", 36 for the digits and dashes, and 1 for the closing brace.
    if (n.size() != 40 || n.compare(0, 3, "::{") != 0 || n.back() != '}')
        return false;
    for (size_t i = 3; i < 39; ++i) {
        // The first group fills 3 to 10, so its dash is at 11; each group of four then puts the
        // next dash five further on, at 16, 21 and 26.
        const bool dash = i == 11 || i == 16 || i == 21 || i == 26;
        if (dash ? n[i] != '-' : !HexDigit(n[i]))
            return false;
    }
    return true;
}

// Exactly a letter and a colon, as in "C:"; a trailing backslash makes the name invalid.
bool DriveName(const std::string& n) {
    return n.size() == 2 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z')) &&
           n[1] == ':';
}

// ".ext": letters, digits and the few marks extensions carry; never a key path.
bool ExtensionName(const std::string& n) {
    // The length includes the dot, leaving 1 to 14 characters after it.
    if (n.size() < 2 || n.size() > 15 || n[0] != '.')
        return false;
    for (size_t i = 1; i < n.size(); ++i) {
        const char c = n[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || std::strchr("_-~$!#&+=@", c) != nullptr;
        // strchr also finds the terminator of its list, so a zero byte comes out as ok and needs
        // its own test. A second dot or a backslash is not listed and fails.
        if (!ok || c == '\0')
            return false;
    }
    return true;
}

bool CursorName(const std::string& n) {
    if (n.empty() || n.size() > kMaxCursorName)
        return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Picks the name rule by type. Folders, programs, shortcuts and type values outside the
// enumeration share the default: non-empty plain text.
bool ObjectNameFits(const Object& o) {
    switch (static_cast<ObjectType>(o.type)) {
    case ObjectType::SpecialItem:
        return ClassName(o.name);
    case ObjectType::Drive:
        return DriveName(o.name);
    case ObjectType::FileType:
        return ExtensionName(o.name);
    default:
        return PlainText(o.name, kMaxTextBytes, false);
    }
}

// Returns false so that a check can report and leave in one statement. EncodeSet passes null
// because it needs no reason.
bool Fail(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return false;
}

// Every rule of the format that the chunks alone do not enforce.
bool CheckSet(const AppearanceSet& s, std::string* why) {
    // Counts come first, so the loops and sets below work on a bounded number of records.
    if (s.icons.size() > kMaxIcons || s.objects.size() > kMaxObjects ||
        s.systemIcons.size() > kMaxObjects || s.cursors.size() > kMaxObjects)
        return Fail(why, "more records than a set may hold");
    if (!PlainText(s.creator, kMaxTextBytes, true))
        return Fail(why, "the creator text breaks the text rules");
    // Filled before the other records are checked, since objects, system icons and cursors refer
    // to icons by number. An icon that nothing refers to is still accepted.
    std::set<uint32_t> numbers;
    for (const Icon& icon : s.icons) {
        // insert answers false for a number already present, so one call both tests and records
        // it.
        if (icon.number == 0 || !numbers.insert(icon.number).second)
            return Fail(why, "icon " + std::to_string(icon.number) + " is numbered twice or 0");
        if (icon.bytes.size() > kMaxIconBytes || !IconBytesLookRight(icon.form, icon.bytes))
            return Fail(why, "icon " + std::to_string(icon.number) +
                                 " is not the kind of file it says it is");
    }
    auto known = [&](uint32_t n) { return numbers.count(n) != 0; };
    std::set<std::pair<std::string, int>> objects;
    for (const Object& o : s.objects) {
        const std::string what = std::string(ObjectTypeName(o.type)) + " " + o.name;
        if (!ObjectNameFits(o))
            return Fail(why, "an object's name breaks the rules of its kind: " + what);
        // Tab 0 is allowed for every type, tab 1 for special items alone.
        if (o.tab > 1 || (o.tab == 1 && o.type != static_cast<uint8_t>(ObjectType::SpecialItem)))
            return Fail(why, "only a special item has a second icon: " + what);
        if (!known(o.icon))
            return Fail(why, what + " names icon " + std::to_string(o.icon) +
                                 ", which the set does not hold");
        // The key is the lower-cased name with the type appended, plus the tab. "C:" and "c:" as
        // drives collide, while a special item may appear once for tab 0 and once for tab 1.
        if (!objects.insert({AsciiLower(o.name) + char(o.type), o.tab}).second)
            return Fail(why, what + " is named twice");
    }
    std::set<int32_t> slots;
    for (const SystemIcon& icon : s.systemIcons) {
        // Both ends are allowed, and the sign counts: 3 and -3 are different slots.
        if (icon.slot < -kMaxSlot || icon.slot > kMaxSlot || !slots.insert(icon.slot).second)
            return Fail(why,
                        "system icon " + std::to_string(icon.slot) + " is out of range or twice");
        if (!known(icon.icon))
            return Fail(why, "system icon " + std::to_string(icon.slot) + " names icon " +
                                 std::to_string(icon.icon) + ", which the set does not hold");
    }
    std::set<std::string> cursors;
    for (const Cursor& c : s.cursors) {
        if (!CursorName(c.name) || !cursors.insert(AsciiLower(c.name)).second)
            return Fail(why, "a cursor name breaks the rules or is named twice: " + c.name);
        if (!known(c.icon))
            return Fail(why, "cursor " + c.name + " names icon " + std::to_string(c.icon) +
                                 ", which the set does not hold");
    }
    // Optional settings are checked only when present; an absent one is never an error.
    if (s.shieldsDown.has && s.shieldsDown.value > 1)
        return Fail(why, "the shield setting is neither 0 nor 1");
    if (s.iconSize.has && (s.iconSize.value < 16 || s.iconSize.value > 256))
        return Fail(why, "the icon size is out of range");
    if (s.iconDepth.has && s.iconDepth.value != 4 && s.iconDepth.value != 8 &&
        s.iconDepth.value != 16 && s.iconDepth.value != 24 && s.iconDepth.value != 32)
        return Fail(why, "the icon color depth is not 4, 8, 16, 24 or 32");
    if (s.metrics.has) {
        const IconMetrics& m = s.metrics.value;
        // Font height may be negative but not 0; spacing runs from 0 to 4096, and the face name
        // must not be empty.
        if (m.horizontalSpacing < 0 || m.horizontalSpacing > 4096 || m.verticalSpacing < 0 ||
            m.verticalSpacing > 4096 || m.titleWrap < 0 || m.titleWrap > 1 ||
            m.fontHeight < -1000 || m.fontHeight > 1000 || m.fontHeight == 0 || m.fontWeight < 0 ||
            m.fontWeight > 1000 || m.fontItalic > 1 || !PlainText(m.fontFace, kMaxFaceBytes, false))
            return Fail(why, "the icon metrics are out of range");
    }
    if (s.dropShadow.has && s.dropShadow.value > 1)
        return Fail(why, "the drop shadow setting is neither 0 nor 1");
    // Text colors and the animation value have no range rule, so any value passes.
    return true;
}

// The tag in the file has no terminator, so the length is given.
std::string TagText(const uint8_t* tag) {
    return std::string(reinterpret_cast<const char*>(tag), 4);
}

// Space counts as printable because padded tags such as "END " contain it.
bool Printable(const uint8_t* tag) {
    for (int i = 0; i < 4; ++i)
        if (tag[i] < 0x20 || tag[i] > 0x7E)
            return false;
    return true;
}

} // namespace

// Relies on SpecialItem being the lowest value and CommandFile the highest, with no gaps; a type
// added at either end must move the bound.
bool KnownObjectType(uint8_t type) {
    return type >= static_cast<uint8_t>(ObjectType::SpecialItem) &&
           type <= static_cast<uint8_t>(ObjectType::CommandFile);
}

// Takes the raw byte, so CheckSet can name an object in its messages even when the value is
// outside the enumeration.
const char* ObjectTypeName(uint8_t type) {
    switch (static_cast<ObjectType>(type)) {
    case ObjectType::SpecialItem:
        return "SpecialItem";
    case ObjectType::Folder:
        return "Folder";
    case ObjectType::Drive:
        return "Drive";
    case ObjectType::FileType:
        return "FileType";
    case ObjectType::Program:
        return "Program";
    case ObjectType::Shortcut:
        return "Shortcut";
    case ObjectType::FolderShortcut:
        return "FolderShortcut";
    case ObjectType::CommandFile:
        return "CommandFile";
    }
    return "unknown";
}

// Linear search. The pointer leads into icons and is good only until that container changes; null
// when the number is absent.
const Icon* AppearanceSet::FindIcon(uint32_t number) const {
    for (const Icon& icon : icons)
        if (icon.number == number)
            return &icon;
    return nullptr;
}

const char* SetErrorText(SetError error) {
    switch (error) {
    case SetError::None:
        return "a readable appearance set";
    case SetError::NotASet:
        return "not an appearance set";
    case SetError::NewerFormat:
        return "an appearance set of a newer format than this version reads";
    case SetError::TooBig:
        return "larger than an appearance set may be";
    case SetError::Damaged:
        return "a damaged appearance set";
    case SetError::BadRecord:
        return "an appearance set with a record that breaks the format";
    }
    return "?";
}

// Looks at the leading bytes only; the images behind them are not examined. A form outside the
// enumeration gives false.
bool IconBytesLookRight(IconForm form, const std::string& b) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.data());
    switch (form) {
    case IconForm::IconFile:
    case IconForm::CursorFile:
        // 22 bytes are the 6-byte header and one 16-byte directory entry. Type 1 is an icon, 2 a
        // cursor, and the image count in bytes 4 and 5 must not be 0. The size test comes first to
        // keep the indexing in range.
        return b.size() >= 22 && p[0] == 0 && p[1] == 0 &&
               p[2] == (form == IconForm::IconFile ? 1 : 2) && p[3] == 0 && (p[4] | p[5]);
    case IconForm::AnimatedCursor:
        // Bytes 4 to 7 hold the RIFF size, which is not compared; the form type follows at 8.
        return b.size() >= 12 && std::memcmp(p, "RIFF", 4) == 0 &&
               std::memcmp(p + 8, "ACON", 4) == 0;
    }
    return false;
}

// Cleared before any check, so a false return always comes with an empty output.
bool EncodeSet(const AppearanceSet& s, std::string* out) {
    out->clear();
    if (!CheckSet(s, nullptr))
        return false;
    std::string file(kMagic, sizeof kMagic);
    PutU16(file, kFormatMajor);
    PutU16(file, kFormatMinor);
    PutU32(file, s.codePage);
    std::string p;
    // A negative time is stored as 0: the field is unsigned, and DecodeSet refuses values above
    // INT64_MAX, which a negative one would become.
    PutU64(p, static_cast<uint64_t>(s.savedAt < 0 ? 0 : s.savedAt));
    PutText(p, s.creator);
    PutChunk(file, kInfo, p);
    for (const Icon& icon : s.icons) {
        p.clear();
        PutU32(p, icon.number);
        PutU8(p, static_cast<uint8_t>(icon.form));
        // The icon bytes go last and without a length, because the reader takes the rest of the
        // chunk.
        p += icon.bytes;
        PutChunk(file, kIcon, p);
    }
    for (const Object& o : s.objects) {
        p.clear();
        PutU8(p, o.type);
        PutU8(p, o.tab);
        PutU32(p, o.icon);
        PutText(p, o.name);
        PutChunk(file, kObject, p);
    }
    for (const SystemIcon& icon : s.systemIcons) {
        p.clear();
        PutI32(p, icon.slot);
        PutU8(p, icon.blank ? 1 : 0);
        PutU32(p, icon.icon);
        PutChunk(file, kSystemIcon, p);
    }
    for (const Cursor& c : s.cursors) {
        p.clear();
        PutU32(p, c.icon);
        PutText(p, c.name);
        PutChunk(file, kCursor, p);
    }
    // Writes a four-byte chunk for a present setting. An absent one gets no chunk, and DecodeSet
    // then leaves it unset. It reuses p, so p must hold nothing still needed.
    auto word = [&](const char* tag, bool has, uint32_t v) {
        if (!has)
            return;
        p.clear();
        PutU32(p, v);
        PutChunk(file, tag, p);
    };
    word(kShields, s.shieldsDown.has, s.shieldsDown.value);
    word(kIconSize, s.iconSize.has, static_cast<uint32_t>(s.iconSize.value));
    word(kIconDepth, s.iconDepth.has, static_cast<uint32_t>(s.iconDepth.value));
    if (s.metrics.has) {
        const IconMetrics& m = s.metrics.value;
        p.clear();
        PutI32(p, m.horizontalSpacing);
        PutI32(p, m.verticalSpacing);
        PutI32(p, m.titleWrap);
        PutI32(p, m.fontHeight);
        PutI32(p, m.fontWeight);
        PutU8(p, m.fontItalic);
        PutU8(p, m.fontCharSet);
        PutText(p, m.fontFace);
        PutChunk(file, kMetrics, p);
    }
    if (s.textColors.has) {
        p.clear();
        PutU32(p, s.textColors.value.flags);
        PutU32(p, s.textColors.value.text);
        PutU32(p, s.textColors.value.background);
        PutChunk(file, kTextColors, p);
    }
    word(kShadow, s.dropShadow.has, s.dropShadow.value);
    word(kAnimation, s.animation.has, s.animation.value);
    p.clear();
    // Must be computed before the END chunk is appended: it covers the header and all earlier
    // chunks, the same range DecodeSet checks.
    PutU32(p, Crc32(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    PutChunk(file, kEnd, p);
    // Measured on the finished file, END chunk included, so a set that passes here also passes
    // DecodeSet's size test.
    if (file.size() > kMaxSetBytes)
        return false;
    *out = std::move(file);
    return true;
}

SetError DecodeSet(const uint8_t* data, size_t size, AppearanceSet* out, std::string* detail) {
    *out = AppearanceSet();
    // The single way out on failure: fills detail if wanted and empties the output. On success
    // detail is left untouched.
    auto damaged = [&](SetError error, const std::string& why) {
        if (detail)
            *detail = why;
        *out = AppearanceSet();
        return error;
    };
    // The size test precedes memcmp and the fixed offsets read below, so a short buffer is never
    // overrun.
    if (!data || size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return damaged(SetError::NotASet, "no set header");
    const uint16_t major = static_cast<uint16_t>(data[8] | (data[9] << 8));
    // Only the major number decides. The minor one is not read, since chunks it may add are
    // skipped by tag.
    if (major != kFormatMajor)
        return damaged(major > kFormatMajor ? SetError::NewerFormat : SetError::Damaged,
                       "format " + std::to_string(major));
    // Comes after the version test, so a large file of a newer major format is reported as newer,
    // not as too big.
    if (size > kMaxSetBytes)
        return damaged(SetError::TooBig, std::to_string(size) + " bytes");
    AppearanceSet s;
    // Each byte is widened before shifting; as a plain int, a high byte of 0x80 or more shifted by
    // 24 would not fit.
    s.codePage = static_cast<uint32_t>(data[12]) | (static_cast<uint32_t>(data[13]) << 8) |
                 (static_cast<uint32_t>(data[14]) << 16) | (static_cast<uint32_t>(data[15]) << 24);
    std::set<std::string> singles;
    bool ended = false;
    size_t pos = kHeaderSize;
    while (pos < size) {
        const std::string at = " at byte " + std::to_string(pos);
        if (size - pos < kChunkHead)
            return damaged(SetError::Damaged, "cut short" + at);
        const uint8_t* tag = data + pos;
        const size_t length =
            static_cast<size_t>(data[pos + 4]) | (static_cast<size_t>(data[pos + 5]) << 8) |
            (static_cast<size_t>(data[pos + 6]) << 16) | (static_cast<size_t>(data[pos + 7]) << 24);
        if (!Printable(tag))
            return damaged(SetError::Damaged, "no chunk" + at);
        // Subtracts rather than adding length to pos, which could wrap where size_t has 32 bits.
        // With size 100 and pos 16, the longest payload allowed is 76.
        if (length > size - pos - kChunkHead)
            return damaged(SetError::Damaged, "chunk " + TagText(tag) + at + " is cut short");
        const std::string name = TagText(tag);
        Reader r(data + pos + kChunkHead, length);
        const std::string where = "chunk " + name + at;
        bool ok = true;
        if (name == kEnd) {
            uint32_t crc = 0;
            // END must hold just the checksum and finish exactly at the end of the data, so
            // trailing bytes are refused.
            if (!r.U32(&crc) || length != 4 || pos + kChunkHead + length != size)
                return damaged(SetError::Damaged, where + " is not the set's last 12 bytes");
            // Checked only here, after the other chunks were parsed, so a record that cannot be
            // read is reported before a wrong checksum.
            if (crc != Crc32(data, pos))
                return damaged(SetError::Damaged, "the checksum does not match the contents");
            ended = true;
        } else if (name == kIcon) {
            Icon icon;
            uint8_t form = 0;
            // The range is tested on the raw byte; an icon with another form is dropped at the !ok
            // test below.
            ok = r.U32(&icon.number) && r.U8(&form) && form >= 1 && form <= 3;
            icon.form = static_cast<IconForm>(form);
            r.Rest(&icon.bytes);
            if (ok) {
                // Tested before each push, so a file with too many records stops early instead of
                // filling memory until CheckSet.
                if (s.icons.size() >= kMaxIcons)
                    return damaged(SetError::BadRecord, "more icons than a set may hold");
                s.icons.push_back(std::move(icon));
            }
        } else if (name == kObject) {
            Object o;
            // Fields must be read in the order EncodeSet writes them; && stops at the first one
            // that fails.
            ok = r.U8(&o.type) && r.U8(&o.tab) && r.U32(&o.icon) && r.Text(&o.name);
            if (ok) {
                if (s.objects.size() >= kMaxObjects)
                    return damaged(SetError::BadRecord, "more objects than a set may hold");
                s.objects.push_back(std::move(o));
            }
        } else if (name == kSystemIcon) {
            SystemIcon icon;
            uint8_t form = 0;
            // The byte is the blank flag, and only 0 and 1 are accepted.
            ok = r.I32(&icon.slot) && r.U8(&form) && form <= 1 && r.U32(&icon.icon);
            icon.blank = form == 1;
            if (ok) {
                if (s.systemIcons.size() >= kMaxObjects)
                    return damaged(SetError::BadRecord, "more system icons than a set may hold");
                s.systemIcons.push_back(icon);
            }
        } else if (name == kCursor) {
            Cursor c;
            ok = r.U32(&c.icon) && r.Text(&c.name);
            if (ok) {
                if (s.cursors.size() >= kMaxObjects)
                    return damaged(SetError::BadRecord, "more cursors than a set may hold");
                s.cursors.push_back(std::move(c));
            }
        } else if (name == kInfo || name == kShields || name == kIconSize || name == kIconDepth ||
                   name == kMetrics || name == kTextColors || name == kShadow ||
                   name == kAnimation) {
            // These chunks set one value each, so a second one would silently replace the first.
            if (!singles.insert(name).second)
                return damaged(SetError::BadRecord, where + " comes twice");
            uint32_t v = 0;
            int32_t i = 0;
            if (name == kInfo) {
                uint64_t t = 0;
                // savedAt is signed, so a time above INT64_MAX is refused rather than turned
                // negative.
                ok = r.U64(&t) && r.Text(&s.creator) && t <= uint64_t(INT64_MAX);
                s.savedAt = static_cast<int64_t>(t);
            } else if (name == kShields) {
                ok = r.U32(&v);
                // Set runs even after a failed read; the !ok test then discards the whole set,
                // here and in the branches below.
                s.shieldsDown.Set(v);
            } else if (name == kIconSize) {
                ok = r.I32(&i);
                s.iconSize.Set(i);
            } else if (name == kIconDepth) {
                ok = r.I32(&i);
                s.iconDepth.Set(i);
            } else if (name == kMetrics) {
                IconMetrics m;
                ok = r.I32(&m.horizontalSpacing) && r.I32(&m.verticalSpacing) &&
                     r.I32(&m.titleWrap) && r.I32(&m.fontHeight) && r.I32(&m.fontWeight) &&
                     r.U8(&m.fontItalic) && r.U8(&m.fontCharSet) && r.Text(&m.fontFace);
                s.metrics.Set(m);
            } else if (name == kTextColors) {
                TextColors c;
                ok = r.U32(&c.flags) && r.U32(&c.text) && r.U32(&c.background);
                s.textColors.Set(c);
            } else if (name == kShadow) {
                ok = r.U32(&v);
                s.dropShadow.Set(v);
            } else {
                // Reached only by the animation tag, the last one in the outer condition. A tag
                // added to that condition needs its own branch before this one.
                ok = r.U32(&v);
                s.animation.Set(v);
            }
        }
        // Any other tag is a part of a newer minor version: skipped.
        if (!ok)
            return damaged(SetError::BadRecord, where + " is too short for its fields");
        // Steps by the stated length, not by what the reader consumed, so unread bytes cannot
        // shift the next chunk.
        pos += kChunkHead + length;
        if (ended)
            break;
    }
    // Catches a file cut exactly between two chunks, where every chunk seen so far was whole.
    if (!ended)
        return damaged(SetError::Damaged, "cut short: the set has no end");
    std::string why;
    // Runs once all chunks are in, so an object may come before the icon it names. The caller's
    // set is filled only after this passes.
    if (!CheckSet(s, &why))
        return damaged(SetError::BadRecord, why);
    *out = std::move(s);
    return SetError::None;
}

} // namespace pdl::config::set
