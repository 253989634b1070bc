// The change journal's lines: every byte survives a round trip, a cut or damaged
// line is dropped alone (and kept as it was when a part is written anew), and
// the diff keeps exactly what changed.
#include "config/change_journal.h"

#include <gtest/gtest.h>

namespace pdl::config::journal {
namespace {

State Present(uint32_t type, const std::string& data) {
    State s;
    s.present = true;
    s.type = type;
    s.data = data;
    return s;
}

// The entry is made hard to encode: four items of different kinds whose states range from present
// but empty to binary and unknown. They go in as move, key, value, file, so a decoder that
// regrouped them would fail the comparison by index.
Entry Sample() {
    Entry e;
    e.time = 1700000000;
    e.kind = "FileType";
    e.object = "C:\\My Files\\letter.txt";
    Item key;
    key.type = ItemType::Key;
    key.root = kClassesRoot;
    key.path = "txtfile\\DefaultIcon";
    key.after.present = true;
    Item value;
    value.root = kClassesRoot;
    value.path = "txtfile\\DefaultIcon";
    // The count 23 takes in 21 characters, the written NUL and the literal's own closing NUL, so
    // the data ends in two NULs that a plain C string would lose.
    value.before = Present(2, std::string("%SystemRoot%\\a.dll,-5\0", 23));
    value.after = Present(1, "C:\\store\\sysicon1.ico,0");
    Item file;
    file.type = ItemType::File;
    file.path = "C:\\x\\desktop.ini";
    // Six bytes a line cannot carry as they are: NUL, 0xff, line feed, space, carriage return and
    // a dot. A raw space would read as a field border, and the dot is the mark that closes an
    // entry.
    file.before = Present(0x26, std::string("\0\xff\n \r.", 6));
    file.after.known = false;
    Item renamed;
    renamed.type = ItemType::Move;
    renamed.path = "C:\\x\\Old name.lnk";
    renamed.name = "C:\\x\\New name.lnk";
    e.items = {renamed, key, value, file};
    return e;
}

// Compares time, kind, object and items but not members, which is why the group test calls it once
// for each member.
void ExpectSameEntry(const Entry& a, const Entry& b) {
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.object, b.object);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        const Item &x = a.items[i], &y = b.items[i];
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.root, y.root);
        EXPECT_EQ(x.path, y.path);
        EXPECT_EQ(x.name, y.name);
        for (auto pair : {std::make_pair(x.before, y.before), std::make_pair(x.after, y.after)}) {
            EXPECT_EQ(pair.first.present, pair.second.present);
            EXPECT_EQ(pair.first.known, pair.second.known);
            EXPECT_EQ(pair.first.type, pair.second.type);
            EXPECT_EQ(pair.first.data, pair.second.data);
        }
    }
}

TEST(ChangeJournal, EntryRoundTripsEveryByte) {
    const Entry e = Sample();
    const std::string line = EncodeEntry(e);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    Entry back;
    ASSERT_TRUE(DecodeEntry(line, &back));
    ExpectSameEntry(e, back);
    // back still holds the four items decoded above, so this also shows that DecodeEntry clears
    // its output and does not append to it.
    Entry empty;
    ASSERT_TRUE(DecodeEntry(EncodeEntry(empty), &back));
    EXPECT_TRUE(back.items.empty());
}

// A write cut anywhere loses only its own line; damaged lines are dropped and counted.
TEST(ChangeJournal, CutAndDamagedLinesAreDroppedAlone) {
    const std::string first = EncodeEntry(Sample());
    Entry other = Sample();
    other.object = "::{645FF040-5081-101B-9F08-00AA002F954E}";
    const std::string second = EncodeEntry(other);
    // Runs from no bytes up to the whole line without its line feed. That last cut is dropped too,
    // so an entry counts only once its line feed is there; a cut of 0 leaves nothing to drop.
    for (size_t cut = 0; cut < second.size(); ++cut) {
        size_t dropped = 0;
        const std::vector<Entry> read = DecodeJournal(first + second.substr(0, cut), &dropped);
        ASSERT_EQ(read.size(), 1u) << cut;
        EXPECT_EQ(dropped, cut ? 1u : 0u) << cut;
        EXPECT_EQ(read[0].object, Sample().object);
    }
    std::string damaged = second;
    damaged[damaged.size() / 2] = 'Z';
    // Among the rules broken here: the closing dot is absent, text follows it, two items are
    // promised and none given, a hex text holds half a byte, a path or new name is empty. A bare
    // line feed counts as a damaged line too.
    const std::vector<std::string> bad = {damaged,
                                          "E 1 x x 0\n",
                                          "E 1 x x 0 . extra\n",
                                          "E 1 x x 2 .\n",
                                          "E 1 x0 x 0 .\n",
                                          "E 1 x x 1 V 9 x61 x - - .\n",
                                          "E 1 x x 1 F x - - .\n",
                                          "E 1 x x 1 M x61 x .\n",
                                          "E 1 x x 1 M x61 .\n",
                                          "\n"};
    for (const std::string& line : bad) {
        size_t dropped = 0;
        const std::vector<Entry> read = DecodeJournal(first + line + second, &dropped);
        EXPECT_EQ(read.size(), 2u) << line;
        EXPECT_EQ(dropped, 1u) << line;
    }
}

// A group (a set loaded, a repair) is one line holding its changes in order.
TEST(ChangeJournal, GroupRoundTripsItsMembersInOrder) {
    Entry group;
    group.time = 1700000100;
    group.kind = "AppearanceSet";
    group.object = "C:\\sets\\look.pdlset";
    Entry second = Sample();
    second.kind = "SystemLook";
    second.object = "";
    group.members = {Sample(), second};
    const std::string line = EncodeEntry(group);
    EXPECT_EQ(line.compare(0, 2, "G "), 0);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    Entry back;
    ASSERT_TRUE(DecodeEntry(line, &back));
    EXPECT_EQ(back.kind, group.kind);
    EXPECT_EQ(back.object, group.object);
    EXPECT_EQ(back.time, group.time);
    EXPECT_TRUE(back.items.empty());
    ASSERT_EQ(back.members.size(), 2u);
    ExpectSameEntry(back.members[0], Sample());
    ExpectSameEntry(back.members[1], second);

    const std::string plain = EncodeEntry(Sample());
    // Starts at 1 because a cut of 0 would leave nothing to drop. Some cuts come after a complete
    // first member, yet none of the group is returned and it counts as one dropped line: a group
    // is taken whole or not at all.
    for (size_t cut = 1; cut < line.size(); ++cut) {
        size_t dropped = 0;
        const std::vector<Entry> read = DecodeJournal(plain + line.substr(0, cut), &dropped);
        ASSERT_EQ(read.size(), 1u) << cut;
        EXPECT_EQ(dropped, 1u) << cut;
    }
    // The smallest valid entry, without its line feed, as it stands inside a group. Its dot closes
    // only the member; the group needs one of its own, so a good group of one reads "G 1 x x 1 E 1
    // x x 0 . .".
    const std::string member = "E 1 x x 0 .";
    const std::vector<std::string> bad = {
        "G 1 x x 0 .\n",                               // a group of nothing
        "G 1 x x 2 " + member + " .\n",                // fewer members than it says
        "G 1 x x 1 " + member + " " + member + " .\n", // more
        "G 1 x x 1 G 1 x x 1 " + member + " . .\n",    // a group inside a group
        "G 1 x x 1 " + member + " . extra\n",
        "G 1 x x 1 " + member + "\n", // no end
    };
    for (const std::string& text : bad) {
        size_t dropped = 0;
        const std::vector<Entry> read = DecodeJournal(plain + text + plain, &dropped);
        EXPECT_EQ(read.size(), 2u) << text;
        EXPECT_EQ(dropped, 1u) << text;
    }
    // A group starts like a journal, and its members keep the writer's bounds.
    EXPECT_TRUE(StartsLikeAJournal(line.data(), line.size()));
    EXPECT_FALSE(DecodeEntry("G 253402300800 x x 1 " + member + " .\n", &back));
    EXPECT_FALSE(DecodeEntry("G 1 x x 1 E 1 x x 16385 . .\n", &back));
}

// Fields are taken only as far as the writer writes them: a time past the year
// 9999 (19 digits would wrap to a negative number), texts and states past their
// bounds, more items than two snapshots hold.
TEST(ChangeJournal, FieldsBeyondWhatTheWriterWritesAreDamage) {
    // Two hex digits make one byte, so this text is exactly one byte longer than kMaxTextBytes;
    // hugeState is over kMaxFileBytes by the same one byte.
    const std::string hugeText = "x" + std::string(2 * (kMaxTextBytes + 1), '6');
    const std::string hugeState = "x" + std::string(2 * (kMaxFileBytes + 1), '6');
    struct Case {
        std::string line;
        bool whole;
    } cases[] = {
        {"E 253402300799 x x 0 .\n", true},
        {"E 253402300800 x x 0 .\n", false},
        {"E 9999999999999999999 x x 0 .\n", false},
        {"E 1 " + hugeText + " x 0 .\n", false},
        {"E 1 x x 1 F " + hugeText + " - - .\n", false},
        {"E 1 x x 1 F x61 1 " + hugeState + " - .\n", false},
        {"E 1 x x 16385 .\n", false},
    };
    for (const Case& c : cases) {
        Entry e;
        EXPECT_EQ(DecodeEntry(c.line, &e), c.whole) << c.line.substr(0, 40);
        if (c.whole)
            EXPECT_EQ(e.time, kMaxTime);
    }
}

// A part read as lines and joined again is the same bytes, whatever its lines
// hold; a part is no journal only when no line is or even begins like an entry.
TEST(ChangeJournal, LinesKeepEveryByteAndTellForeignBytes) {
    const std::string good = EncodeEntry(Sample());
    std::string damaged = good;
    damaged[damaged.size() / 2] = 'Z';
    // The length is given because the bytes hold a NUL; without it the string would stop after 9
    // of its 16 bytes. The line feed inside makes it two lines, the second with no end.
    const std::string garbage("\x01\xfe junk\r\n\0\xff tail", 16);
    for (const std::string& text :
         {good + damaged + good, good + "E 1 x4", garbage, std::string(), damaged + "\n"}) {
        const std::vector<JournalLine> lines = SplitJournal(text);
        EXPECT_EQ(JoinJournal(lines), text);
    }
    const std::vector<JournalLine> mixed = SplitJournal(good + damaged + good);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_TRUE(mixed[0].whole);
    EXPECT_FALSE(mixed[1].whole);
    EXPECT_EQ(mixed[1].text, damaged);
    EXPECT_EQ(mixed[2].entry.object, Sample().object);
    // The answer is for all lines together: one good line after garbage makes the part a journal,
    // and an empty part is not foreign, though blank lines alone are. An x put before the damaged
    // line makes it foreign, since it no longer begins like an entry.
    struct Case {
        std::string text;
        bool foreign;
    } cases[] = {{garbage, true},      {"\n\n", true},    {"", false},
                 {damaged, false},     {"E 1 x4", false}, {garbage + "\n" + good, false},
                 {"x" + damaged, true}};
    for (const Case& c : cases)
        EXPECT_EQ(NotAJournal(SplitJournal(c.text)), c.foreign) << c.text.substr(0, 20);
    EXPECT_TRUE(StartsLikeAJournal("E 1", 3));
    EXPECT_TRUE(StartsLikeAJournal("", 0));
    EXPECT_FALSE(StartsLikeAJournal("E", 1));
    EXPECT_FALSE(StartsLikeAJournal("\x01\xfe", 2));
}

TEST(ChangeJournal, DiffKeepsWhatChangedWithBothStates) {
    // A snapshot carries its state in before, even when it is the later of the two; DiffSnapshots
    // moves the later one's state into after in its result.
    auto value = [](const std::string& path, const std::string& name, const std::string& data) {
        Item v;
        v.path = path;
        v.name = name;
        v.before = Present(1, data);
        return v;
    };
    // Paths and names pair up whatever their case. A and a with an empty name are one value that
    // went from old to new; Same and same hold equal data and drop out. Gone and Made have no
    // partner, which leaves three items.
    const Snapshot before = {value("A", "", "old"), value("A", "Same", "s"),
                             value("A", "Gone", "g")};
    const Snapshot after = {value("a", "", "new"), value("A", "same", "s"),
                            value("A", "Made", "m")};
    const std::vector<Item> diff = DiffSnapshots(before, after);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff[0].name, "");
    EXPECT_EQ(diff[0].before.data, "old");
    EXPECT_EQ(diff[0].after.data, "new");
    EXPECT_EQ(diff[1].name, "Gone");
    EXPECT_TRUE(diff[1].before.present);
    EXPECT_FALSE(diff[1].after.present);
    EXPECT_EQ(diff[2].name, "Made");
    EXPECT_FALSE(diff[2].before.present);
    EXPECT_EQ(diff[2].after.data, "m");
    EXPECT_TRUE(DiffSnapshots(before, before).empty());
    // A file too big to keep both times tells nothing; once known, it counts.
    Item big;
    big.type = ItemType::File;
    big.path = "C:\\big.ani";
    big.before.known = false;
    EXPECT_TRUE(DiffSnapshots({big}, {big}).empty());
    Item small = big;
    // The whole state is replaced, so small is known while big is not, and that difference alone
    // makes an item in the diff.
    small.before = Present(0x20, "x");
    EXPECT_EQ(DiffSnapshots({big}, {small}).size(), 1u);
}

// A rename's after snapshot is put in the places of the before one: only files at
// or under the new name move, whatever their case.
TEST(ChangeJournal, MovePathsRenamesOnlyWhatLiesUnderTheNewName) {
    auto file = [](const std::string& path) {
        Item f;
        f.type = ItemType::File;
        f.path = path;
        return f;
    };
    Item value;
    value.path = "C:\\New Place";
    Snapshot s = {file("C:\\new place\\TARGET.LNK"), file("C:\\New Place"),
                  file("C:\\New Places\\x.lnk"), file("C:\\store\\sysicon1.ico"), value};
    // The old name comes before the new one: paths under the third argument are rewritten to lie
    // under the second. Only the matching front is replaced, so TARGET.LNK keeps its own case
    // while "new place" becomes "Old Place".
    MovePaths(&s, "C:\\Old Place", "C:\\New Place");
    EXPECT_EQ(s[0].path, "C:\\Old Place\\TARGET.LNK");
    EXPECT_EQ(s[1].path, "C:\\Old Place");
    // "New Places" begins with the same letters, but a match must stop at the end of the path or
    // at a backslash.
    EXPECT_EQ(s[2].path, "C:\\New Places\\x.lnk");
    EXPECT_EQ(s[3].path, "C:\\store\\sysicon1.ico");
    EXPECT_EQ(s[4].path, "C:\\New Place"); // registry items keep theirs
}

TEST(ChangeJournal, PartNamesAndWhenANewPartStarts) {
    // A number of -1 means the name is no part. Zero, a leading zero and ten digits are refused;
    // part 1 is journal.1.txt and not journal.01.txt, which JournalPartName would never give back.
    struct Case {
        const char* name;
        int number;
        bool temporary;
    } cases[] = {{"journal.txt", kCurrentPart, false}, {"JOURNAL.TMP", kCurrentPart, true},
                 {"journal.1.txt", 1, false},          {"journal.42.tmp", 42, true},
                 {"journal.0.txt", -1, false},         {"journal.01.txt", -1, false},
                 {"journal.x.txt", -1, false},         {"journal..txt", -1, false},
                 {"journal.1.ini", -1, false},         {"journal.1234567890.txt", -1, false},
                 {"pctdline.ini", -1, false},          {"journal.", -1, false}};
    for (const Case& c : cases) {
        // Set to the wrong answer first, so a call that leaves the flag alone fails the check.
        bool temporary = !c.temporary;
        EXPECT_EQ(JournalPartNumber(c.name, &temporary), c.number) << c.name;
        if (c.number > 0) {
            EXPECT_EQ(temporary, c.temporary) << c.name;
            EXPECT_EQ(JournalPartNumber(JournalPartName(c.number, c.temporary), nullptr), c.number);
        }
    }
    EXPECT_EQ(JournalPartName(kCurrentPart, false), "journal.txt");
    EXPECT_EQ(JournalPartName(3, true), "journal.3.tmp");
    // A line alone always goes where it is; a part never grows past the limit.
    EXPECT_FALSE(StartsNewPart(0, kRotateBytes * 2));
    // The part and the line are added up: ending exactly at kRotateBytes still fits, and one byte
    // more starts a new part.
    EXPECT_FALSE(StartsNewPart(kRotateBytes - 10, 10));
    EXPECT_TRUE(StartsNewPart(kRotateBytes - 10, 11));
    // A part can already be past the limit, since a line of any length may go into an empty one;
    // the next line then starts a new part.
    EXPECT_TRUE(StartsNewPart(kRotateBytes + 1, 1));
}

} // namespace
} // namespace pdl::config::journal
