/*
 * Checks the rules that turn a path, a description code and a class identifier into a decision
 * about one shell object, with no Windows call in the tests themselves. The first tests pin the
 * helpers for names, extensions, type flags, network codes and drive codes. The later ones go
 * through Decide, which feeds DecideKind the results of PathExtension and TypeFlagsForPath and a
 * special item table built for the chosen platform, so a slip in a helper can fail them too. The
 * platforms are shared constants derived from version numbers, which lets several Windows versions
 * be tried on one machine.
 */
#include "shellext/classify_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pdl {
namespace {

// The test states only version numbers and lets PlatformFromFacts derive the flags, so the
// decisions below also depend on that derivation. The shell build is the same for each platform,
// so no expectation here rests on a difference in builds.
PlatformInfo Make(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t shellMajor,
                  uint32_t shellMinor) {
    VersionFacts f = {};
    f.platformId = platformId;
    f.major = major;
    f.minor = minor;
    f.shellMajor = shellMajor;
    f.shellMinor = shellMinor;
    f.shellBuild = 3000;
    return PlatformFromFacts(f);
}

const PlatformInfo kWin95 = Make(1, 4, 0, 4, 0); // shell older than 4.71
// Shell 4.72 lies just past the 4.71 limit but is still older than Shell5, which is what the
// program group and floppy rows need.
const PlatformInfo kWin98 = Make(1, 4, 10, 4, 72);
const PlatformInfo kWin2000 = Make(2, 5, 0, 5, 0);
const PlatformInfo kWinXP = Make(2, 5, 1, 6, 0);
// Vista has the same shell version here as XP, 6.0, so only the system's major version, 6 against
// 5, tells the two apart.
const PlatformInfo kVista = Make(2, 6, 0, 6, 0);

// A function that returns a value cannot use ASSERT, so text that does not parse marks the test as
// failed and the caller goes on with whatever the identifier then holds.
ClassId Id(const char* text) {
    ClassId id = {};
    EXPECT_TRUE(ParseClassId(text, &id)) << text;
    return id;
}

// Only the whole name counts: "C:\" is a root, while one more character, even a second backslash,
// makes it something else. The first character must be a letter, so "1:\" is refused.
TEST(DriveRootName, LetterColonAndAnOptionalBackslash) {
    const struct {
        const char* name;
        bool root;
    } cases[] = {{"C:", true},    {"c:\\", true},     {"C:\\x", false}, {"C:\\\\", false},
                 {"1:\\", false}, {"\\\\srv", false}, {"", false},      {"::{20D04FE0}", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsDriveRootName(c.name), c.root) << c.name;
    EXPECT_FALSE(IsDriveRootName(nullptr));
}

// The length returned includes the dot, so ".exe" gives 4 and a name ending in a bare dot gives 1.
// Zero means that there is no dot in the last name.
TEST(PathExtension, TakenFromTheLastNameOnly) {
    const struct {
        const char* path;
        const char* ext;
        size_t length;
    } cases[] = {
        {"C:\\a\\notepad.exe", ".exe", 4},
        {"C:\\a\\archive.tar.gz", ".gz", 3},
        {"C:\\my.dir\\README", "", 0}, // a dot in a folder name is no extension
        {"C:\\a\\file.", ".", 1},
        {"C:\\a\\data.abcdefghi", ".abcdefghi", 10},
        {"plain", "", 0},
    };
    for (const auto& c : cases) {
        // The longest extension in the table takes 10 characters and a terminator, so none of
        // these rows is cut.
        char ext[16];
        EXPECT_EQ(PathExtension(c.path, nullptr, ext, sizeof ext), c.length) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    // A small buffer cuts the text but not the result: four bytes hold ".ab" and the terminator,
    // while the return value is still 7, the dot and six letters. A caller can compare the two to
    // notice the cut.
    char small[4];
    EXPECT_EQ(PathExtension("x.abcdef", nullptr, small, sizeof small), 7u);
    EXPECT_STREQ(small, ".ab");
}

// The whole extension has to match: ".lnkx" starts like a shortcut and ".ex" like a program, and
// both give 0. The folder named "x.lnk" shows that a match in an earlier part of the path does not
// count.
TEST(TypeFlagsForPath, FourCharacterExtensionsWithoutCase) {
    const struct {
        const char* path;
        uint32_t flags;
    } cases[] = {
        {"C:\\x\\a.lnk", kTypeShortcut},
        {"C:\\x\\A.LNK", kTypeShortcut},
        {"C:\\x\\a.Url", kTypeInternetShortcut},
        {"C:\\x\\a.scr", kTypeScreenSaver},
        {"C:\\x\\a.scf", kTypeExplorerCommand},
        {"C:\\x\\a.exe", kTypeApplication},
        {"C:\\x\\a.lnkx", 0},
        {"C:\\x\\a.ex", 0},
        {"C:\\x\\a.txt", 0},
        {"C:\\x.lnk\\folder", 0},
        {"C:\\x\\Folder\\TARGET.LNK", kTypeShortcut},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeFlagsForPath(c.path, nullptr), c.flags) << c.path;
}

// A double-byte code page: 0x81 starts a character whose second byte may be "\".
bool ShiftJisLead(unsigned char c) {
    // The backslash, 0x5C, is in neither range, so it can only be told from a separator by knowing
    // whether the byte before it began a character. That is why a path has to be read from its
    // start.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

TEST(PathExtension, StepsOverDoubleByteCharacters) {
    // "\x81\x5C" is one character; the only real separator is the first "\".
    const char path[] = "C:\\dir\x81\x5C.txt";
    char ext[16];
    EXPECT_EQ(PathExtension(path, ShiftJisLead, ext, sizeof ext), 4u);
    EXPECT_STREQ(ext, ".txt");
    // Here the lead byte takes the dot as its second byte. Read byte by byte the name would end in
    // ".b" with length 2; read by characters it has no extension.
    const char dotted[] = "C:\\a\x81.b";
    EXPECT_EQ(PathExtension(dotted, ShiftJisLead, ext, sizeof ext), 0u);
}

// The shell's code is NetServer in each row and only the type byte changes. It can confirm the
// code, turn it into NdsTree (0x4A) or reduce it to UnknownNetObject. 0x41 is accepted but 0x31 is
// not, so the low digit alone does not settle it.
TEST(NetworkCodes, TypeByteConfirmsTheShellsCode) {
    const struct {
        unsigned char type;
        DescriptionId expected;
    } cases[] = {
        {0x41, DescriptionId::NetServer},        {0x42, DescriptionId::NetServer},
        {0x46, DescriptionId::NetServer},        {0x47, DescriptionId::NetServer},
        {0xC3, DescriptionId::NetServer},        {0x4A, DescriptionId::NdsTree},
        {0x31, DescriptionId::UnknownNetObject}, {0x00, DescriptionId::UnknownNetObject},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkCodeFromTypeByte(DescriptionId::NetServer, c.type), c.expected)
            << int(c.type);
}

// The result and the identifier say different things: types 3, 4 and 5 are known and still map to
// UnknownNetObject, while from 7 on the type itself is unknown and the function returns false.
TEST(NetworkCodes, DisplayTypesOfNetworkResources) {
    const struct {
        uint32_t displayType;
        bool known;
        DescriptionId id;
    } cases[] = {
        {0, true, DescriptionId::OtherNetObject},   {1, true, DescriptionId::NetDomain},
        {2, true, DescriptionId::NetServer},        {3, true, DescriptionId::UnknownNetObject},
        {4, true, DescriptionId::UnknownNetObject}, {5, true, DescriptionId::UnknownNetObject},
        {6, true, DescriptionId::EntireNetwork},    {7, false, DescriptionId::None},
        {0xFFFFFFFF, false, DescriptionId::None},
    };
    for (const auto& c : cases) {
        // Set to None beforehand, which is also the value expected for an unknown type, so a
        // function that leaves the output alone on failure passes.
        DescriptionId id = DescriptionId::None;
        EXPECT_EQ(NetDisplayTypeToDescription(c.displayType, &id), c.known) << c.displayType;
        EXPECT_EQ(id, c.id) << c.displayType;
    }
}

TEST(DriveCodes, DriveTypesAndFloppyFormats) {
    // For type 2 the answer is the second argument, so the caller has to work out the floppy kind
    // first. The other types are asked with None.
    EXPECT_EQ(DescriptionFromDriveType(2, DescriptionId::Floppy35), DescriptionId::Floppy35);
    EXPECT_EQ(DescriptionFromDriveType(3, DescriptionId::None), DescriptionId::FixedDrive);
    EXPECT_EQ(DescriptionFromDriveType(4, DescriptionId::None), DescriptionId::NetworkDrive);
    EXPECT_EQ(DescriptionFromDriveType(5, DescriptionId::None), DescriptionId::CdRomDrive);
    EXPECT_EQ(DescriptionFromDriveType(6, DescriptionId::None), DescriptionId::RamDisk);
    EXPECT_EQ(DescriptionFromDriveType(0, DescriptionId::None), DescriptionId::None);
    EXPECT_EQ(DescriptionFromDriveType(1, DescriptionId::None), DescriptionId::None);
    for (uint32_t m : {2u, 3u, 4u, 5u})
        EXPECT_EQ(FloppyFromMediaType(m), DescriptionId::Floppy35) << m;
    for (uint32_t m : {1u, 6u, 7u, 8u, 9u, 10u})
        EXPECT_EQ(FloppyFromMediaType(m), DescriptionId::Floppy525) << m;
    // These values lie on both sides of the listed formats, 0 below and 11 upwards above. A format
    // in neither list still counts as a removable drive instead of giving None.
    for (uint32_t m : {0u, 11u, 12u, 19u})
        EXPECT_EQ(FloppyFromMediaType(m), DescriptionId::RemovableDrive) << m;
    for (uint32_t t : {0u, 1u})
        EXPECT_EQ(FloppyFromDeviceType(t), DescriptionId::Floppy525) << t;
    for (uint32_t t : {2u, 7u, 9u})
        EXPECT_EQ(FloppyFromDeviceType(t), DescriptionId::Floppy35) << t;
    for (uint32_t t : {3u, 5u, 8u})
        EXPECT_EQ(FloppyFromDeviceType(t), DescriptionId::RemovableDrive) << t;
}

// One row for Decide. The description, class, path, platform and the two program flags are input;
// offered, kind, row and text are the expected result, which Decide never reads.
struct Case {
    const char* name;
    DescriptionId description;
    const char* classId; // null: none
    const char* path;
    // Points at one of the constants above, which live as long as the program, so the rows can
    // share them.
    const PlatformInfo* platform;
    bool offered;
    ObjectKind kind;
    int row;
    int text;
    // These two are input although they follow the expected values: with their defaults at the
    // end, a row that is not about program groups can leave them out.
    bool programs = false;
    bool commonPrograms = false;
};

// Derives the extension, its length and the type flags from the one path, so a row cannot
// contradict itself. The table is built anew for the row's own platform, and nothing carries over
// from one case to the next.
KindDecision Decide(const Case& c) {
    SpecialItemTable table = BuildSpecialItemTable(*c.platform);
    // Zeroed first, so a row without a class passes an empty identifier.
    KindInput in = {};
    in.description = c.description;
    if (c.classId)
        in.classId = Id(c.classId);
    char ext[16];
    // DecideKind gets the full length beside the text, and the length is what separates
    // ".abcdefgh" (9, offered) from ".abcdefghi" (10, refused).
    in.extensionLength = PathExtension(c.path, nullptr, ext, sizeof ext);
    in.extension = ext;
    in.typeFlags = TypeFlagsForPath(c.path, nullptr);
    in.insidePrograms = c.programs;
    in.insideCommonPrograms = c.commonPrograms;
    return DecideKind(in, *c.platform, table);
}

const char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";
const char kComputer[] = "{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
const char kBriefcase[] = "{85BBD920-42A0-1069-A2E4-08002B30309D}";
const char kTasks[] = "{D6277990-4C6A-11CF-8D87-00AA0060F5BF}";
const char kFolderShortcut[] = "{0AFACED1-E828-11D1-9187-B532F1E9575D}";
// Well formed, so Id accepts it, but expected to match no row of the table. It separates having a
// class from having a class that is listed.
const char kUnknownClass[] = "{12345678-0000-0000-0000-000000000000}";

// The kind and the offer are separate answers. A folder before 4.71 is still K::Folder, and a
// server on Vista still K::ObjectClass with its row and text, yet neither is offered, so code that
// uses the decision must test offered and not the kind.
TEST(DecideKind, TableOfDecisions) {
    using D = DescriptionId;
    using K = ObjectKind;
    // Neighbouring rows differ in one input to mark a limit. An extension counts from 2 to 9
    // characters with its dot: ".c" and ".abcdefgh" pass, "." and ".abcdefghi" do not. The all
    // users' program group shares the row of the user's own group on Shell5, has its own row on
    // the older shell, and on Vista even the user's group is a plain folder.
    const Case cases[] = {
        {"special item", D::RootRegItem, kBin, "::{645FF040}", &kWinXP, true, K::SpecialItem,
         kRowRecycleBin, 0},
        {"unlisted root item", D::RootRegItem, kUnknownClass, "::{1}", &kWinXP, false, K::None,
         kNoSpecialRow, 0},
        {"file type", D::File, nullptr, "C:\\a\\b.txt", &kWinXP, true, K::FileType, kNoSpecialRow,
         kTextFileOfType},
        {"one character extension", D::File, nullptr, "C:\\a\\b.c", &kWinXP, true, K::FileType,
         kNoSpecialRow, kTextFileOfType},
        {"eight characters after the dot", D::File, nullptr, "C:\\a\\b.abcdefgh", &kWinXP, true,
         K::FileType, kNoSpecialRow, kTextFileOfType},
        {"nine characters after the dot", D::File, nullptr, "C:\\a\\b.abcdefghi", &kWinXP, false,
         K::None, kNoSpecialRow, 0},
        {"no extension", D::File, nullptr, "C:\\a\\README", &kWinXP, false, K::None, kNoSpecialRow,
         0},
        {"a lone dot", D::File, nullptr, "C:\\a\\README.", &kWinXP, false, K::None, kNoSpecialRow,
         0},
        {"shortcut", D::File, nullptr, "C:\\a\\b.lnk", &kWinXP, true, K::Shortcut, kNoSpecialRow,
         kTextShortcut},
        {"internet shortcut", D::File, nullptr, "C:\\a\\b.URL", &kWinXP, true, K::Shortcut,
         kNoSpecialRow, kTextInternetShortcut},
        {"explorer command", D::File, nullptr, "C:\\a\\b.scf", &kWinXP, true, K::FileType,
         kNoSpecialRow, kTextExplorerCommand},
        {"program", D::File, nullptr, "C:\\a\\b.exe", &kWinXP, true, K::FileType, kNoSpecialRow,
         kTextFileOfType},
        {"folder", D::Folder, nullptr, "C:\\a", &kWinXP, true, K::Folder, kNoSpecialRow, 0},
        {"folder on a shell before 4.71", D::Folder, nullptr, "C:\\a", &kWin95, false, K::Folder,
         kNoSpecialRow, 0},
        {"folder with an unlisted class before 4.71", D::Folder, kUnknownClass, "C:\\a", &kWin95,
         true, K::Folder, kNoSpecialRow, 0},
        {"folder shortcut", D::Folder, kFolderShortcut, "C:\\a", &kWinXP, true, K::FolderShortcut,
         kNoSpecialRow, kTextFolderShortcut},
        {"folder with a listed class", D::Folder, kComputer, "::{20D04FE0}", &kWinXP, true,
         K::SpecialItem, kRowMyComputer, 0},
        {"program group", D::Folder, nullptr, "C:\\p", &kWinXP, true, K::ObjectClass, kRowPrograms,
         0, true, false},
        {"all users' program group, Shell5", D::Folder, nullptr, "C:\\p", &kWin2000, true,
         K::ObjectClass, kRowPrograms, 0, false, true},
        {"all users' program group, older shell", D::Folder, nullptr, "C:\\p", &kWin98, true,
         K::ObjectClass, kRowCommonPrograms, 0, false, true},
        {"program group on Vista is a folder", D::Folder, nullptr, "C:\\p", &kVista, true,
         K::Folder, kNoSpecialRow, 0, true, false},
        {"fixed drive", D::FixedDrive, nullptr, "C:\\", &kWinXP, true, K::Drive, kNoSpecialRow, 0},
        {"3.5 inch floppy", D::Floppy35, nullptr, "A:\\", &kWin98, true, K::Drive, kNoSpecialRow,
         0},
        {"other drive", D::OtherDrive, nullptr, "Z:\\", &kWinXP, true, K::Drive, kNoSpecialRow, 0},
        {"domain", D::NetDomain, nullptr, "WORKGROUP", &kWinXP, true, K::ObjectClass, kRowNetDomain,
         kTextDomain},
        {"server", D::NetServer, nullptr, "\\\\S", &kWin2000, true, K::ObjectClass, kRowNetServer,
         kTextServer},
        {"entire network", D::EntireNetwork, nullptr, "E", &kWinXP, true, K::ObjectClass,
         kRowEntireNetwork, kTextEntireNetwork},
        {"network connection", D::OtherNetObject, nullptr, "N", &kWinXP, true, K::ObjectClass,
         kRowOtherNetObject, kTextNetConnection},
        {"NDS tree", D::NdsTree, nullptr, "T", &kWinXP, true, K::ObjectClass, kRowOtherNetObject,
         kTextNdsTree},
        {"server on Vista", D::NetServer, nullptr, "\\\\S", &kVista, false, K::ObjectClass,
         kRowNetServer, kTextServer},
        {"domain on Vista", D::NetDomain, nullptr, "W", &kVista, false, K::ObjectClass,
         kRowNetDomain, kTextDomain},
        {"network share", D::NetShare, nullptr, "\\\\S\\x", &kWinXP, false, K::None, kNoSpecialRow,
         0},
        {"code 4", static_cast<D>(4), nullptr, "x", &kWinXP, false, K::None, kNoSpecialRow, 0},
        {"code 18", static_cast<D>(18), nullptr, "x", &kWinXP, false, K::None, kNoSpecialRow, 0},
        {"unknown network object", D::UnknownNetObject, nullptr, "x", &kWinXP, false, K::None,
         kNoSpecialRow, 0},
    };
    for (const Case& c : cases) {
        // Names the row in each failure message, as the checks below print only values.
        SCOPED_TRACE(c.name);
        KindDecision d = Decide(c);
        EXPECT_EQ(d.offered, c.offered);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.specialRow, c.row);
        EXPECT_EQ(d.kindTextId, c.text);
    }
}

TEST(DecideKind, FlagsThatFollowTheDecision) {
    using D = DescriptionId;
    // The expected values at the end only fill the structure; the checks below look at flags that
    // Case has no member for.
    Case fileType = {
        "", D::File, nullptr, "C:\\a\\b.txt", &kWinXP, true, ObjectKind::FileType, kNoSpecialRow,
        0};
    KindDecision d = Decide(fileType);
    EXPECT_TRUE(d.storeExtension);
    EXPECT_TRUE(d.textTakesExtension);
    EXPECT_FALSE(d.writeTest);

    // Still a FileType like the text file above, but its extension is not stored, so the kind
    // alone does not decide this flag.
    Case command = {
        "", D::File, nullptr, "C:\\a\\b.scf", &kWinXP, true, ObjectKind::FileType, kNoSpecialRow,
        0};
    EXPECT_FALSE(Decide(command).storeExtension);

    // The path "C:\a" has no extension and so yields no type flags of its own. The shortcut flag
    // has to come from the decision, together with the request to append the name of the target
    // link.
    Case folderShortcut = {"",
                           D::Folder,
                           kFolderShortcut,
                           "C:\\a",
                           &kVista,
                           true,
                           ObjectKind::FolderShortcut,
                           kNoSpecialRow,
                           0};
    d = Decide(folderShortcut);
    EXPECT_TRUE(d.appendTargetLink);
    EXPECT_EQ(d.addTypeFlags, static_cast<uint32_t>(kTypeShortcut));
    EXPECT_TRUE(d.writeTest);

    // Write tests (the elevation mark) only on Vista.
    const struct {
        D description;
        const char* path;
        const PlatformInfo* platform;
        bool writeTest;
    } writes[] = {
        {D::File, "C:\\a.lnk", &kVista, true}, {D::File, "C:\\a.lnk", &kWinXP, false},
        {D::File, "C:\\a.url", &kVista, true}, {D::Folder, "C:\\a", &kVista, true},
        {D::Folder, "C:\\a", &kWinXP, false},  {D::File, "C:\\a.txt", &kVista, false},
    };
    // The platform alone is not enough: on Vista the shortcuts and the folder ask for the test,
    // while the text file does not.
    for (const auto& w : writes) {
        Case c = {"", w.description, nullptr, w.path, w.platform, true, ObjectKind::None, 0, 0};
        EXPECT_EQ(Decide(c).writeTest, w.writeTest) << w.path;
    }
}

TEST(DecideKind, DesktopAnimationAndCacheRefresh) {
    using D = DescriptionId;
    // Two pairs keep the class and change the platform: the Recycle Bin loses its animation on
    // Vista, and Scheduled Tasks needs a refresh on XP but not on 2000.
    const struct {
        const char* name;
        D description;
        const char* classId;
        const PlatformInfo* platform;
        bool animation;
        bool refresh;
        bool programs;
    } cases[] = {
        {"my computer", D::RootRegItem, kComputer, &kWinXP, true, false, false},
        {"recycle bin on 98", D::RootRegItem, kBin, &kWin98, true, false, false},
        {"recycle bin on Vista", D::RootRegItem, kBin, &kVista, false, false, false},
        {"briefcase", D::Folder, kBriefcase, &kWin98, false, true, false},
        {"scheduled tasks on XP", D::Folder, kTasks, &kWinXP, false, true, false},
        {"scheduled tasks on 2000", D::Folder, kTasks, &kWin2000, false, false, false},
        {"program group", D::Folder, nullptr, &kWinXP, false, true, true},
        {"domain", D::NetDomain, nullptr, &kWinXP, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for all rows and has no extension, so only the class, the
        // description, the platform and the program flag can make a difference.
        Case k = {"",   c.description,    c.classId, "C:\\x", c.platform,
                  true, ObjectKind::None, 0,         0,       c.programs};
        KindDecision d = Decide(k);
        EXPECT_EQ(d.animationCapable, c.animation);
        EXPECT_EQ(d.cacheRefresh, c.refresh);
    }
}

TEST(StartMenuClasses, TheSevenClassesOfTheXPStartMenu) {
    SpecialItemTable t = BuildSpecialItemTable(kWinXP);
    int count = 0;
    // Asks about each row's class in turn, so an eighth class added to the Start menu set or one
    // dropped from it changes the count.
    for (const auto& row : t.rows)
        count += IsStartMenuClass(t, row.classId) ? 1 : 0;
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(IsStartMenuClass(t, t.rows[kRowMyDocuments].classId));
    EXPECT_TRUE(IsStartMenuClass(t, t.rows[kRowNetworkConnections].classId));
    EXPECT_FALSE(IsStartMenuClass(t, t.rows[kRowRecycleBin].classId));
    // A default identifier, which is what an item without a class carries, must not be taken for a
    // member of the set.
    EXPECT_FALSE(IsStartMenuClass(t, ClassId{}));
}

} // namespace
} // namespace pdl
