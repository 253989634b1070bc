// The Appearance dialog's rules as tables: menu flags, initial choices, Details
// texts, pending changes, the picker's display paths and the recent-files list.
#include "shellext/appearance_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace pdl::ui {
namespace {

// Each kind weighs the facts differently. A drive starts at custom only when the icon is both
// configured and loaded. A file type that loads its icon from the file starts at original even
// with a custom icon loaded, and a shortcut without a default starts at custom.
TEST(AppearanceRules, InitialChoicePerKind) {
    // Facts left out of the braces are zero or false, so a short row means that nothing else is
    // known about the object.
    const struct {
        const char* name;
        ChoiceFacts facts;
        int32_t expected;
    } cases[] = {
        {"special, custom loaded", {ObjectKind::SpecialItem, 0, true}, kChoiceCustom},
        {"special, none", {ObjectKind::SpecialItem}, kChoiceDefault},
        {"drive, custom configured but not loaded",
         {ObjectKind::Drive, 0, false, false, true}, kChoiceDefault},
        {"drive, loaded but not configured", {ObjectKind::Drive, 0, true}, kChoiceDefault},
        {"drive, both", {ObjectKind::Drive, 0, true, false, true}, kChoiceCustom},
        {"file type loads from file", {ObjectKind::FileType, 0, true, true, false, true},
         kChoiceOriginal},
        {"file type fixed", {ObjectKind::FileType, 0, false, true}, kChoiceCustom},
        {"explorer command, none", {ObjectKind::FileType, kTypeExplorerCommand}, kChoiceOriginal},
        {"explorer command, custom", {ObjectKind::FileType, kTypeExplorerCommand, true},
         kChoiceCustom},
        {"shortcut with default", {ObjectKind::Shortcut, 0, false, true}, kChoiceDefault},
        {"shortcut without default", {ObjectKind::Shortcut}, kChoiceCustom},
        {"folder shortcut, custom", {ObjectKind::FolderShortcut, 0, true, true}, kChoiceCustom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InitialChoice(c.facts), c.expected) << c.name;
}

// The facts build up from step to step, so the order of the lines matters. An original path alone
// gives original; once the original is recorded, it also takes an icon in desktop.ini or at class
// level.
TEST(AppearanceRules, FolderInitialChoice) {
    ChoiceFacts f;
    f.kind = ObjectKind::Folder;
    EXPECT_EQ(InitialChoice(f), kChoiceDefault); // no original known
    f.hasOriginalPath = true;
    EXPECT_EQ(InitialChoice(f), kChoiceOriginal);
    f.originalRecorded = true; // recorded, icon neither class-level nor in desktop.ini
    EXPECT_EQ(InitialChoice(f), kChoiceDefault);
    f.iniHasIcon = true;
    EXPECT_EQ(InitialChoice(f), kChoiceOriginal);
    // Switched off again so that the class-level fact is tested by itself.
    f.iniHasIcon = false;
    f.iconIsClassLevel = true;
    EXPECT_EQ(InitialChoice(f), kChoiceOriginal);
    // A custom icon wins even though every condition for original still holds.
    f.hasCustomIcon = true;
    EXPECT_EQ(InitialChoice(f), kChoiceCustom);
    // An empty path and a lone percent sign both count as no original, but a path that merely
    // starts with a percent sign is a real one.
    EXPECT_TRUE(FolderOriginalHidden(""));
    EXPECT_TRUE(FolderOriginalHidden("%"));
    EXPECT_FALSE(FolderOriginalHidden("%SystemRoot%\\x.ico"));
}

// The network objects share the first text and differ in the noun; the entire network has 0 as its
// second text where the others have 2098.
TEST(AppearanceRules, DetailsTexts) {
    const struct {
        ObjectKind kind;
        DescriptionId id;
        DetailsText expected;
    } cases[] = {
        {ObjectKind::ObjectClass, DescriptionId::NetDomain, {2092, 2095, 2098}},
        {ObjectKind::ObjectClass, DescriptionId::NetServer, {2092, 2094, 2098}},
        {ObjectKind::ObjectClass, DescriptionId::NetShare, {2092, 2096, 2098}},
        {ObjectKind::ObjectClass, DescriptionId::EntireNetwork, {2092, 2097, 0}},
        {ObjectKind::ObjectClass, DescriptionId::OtherNetObject, {2092, 2093, 2098}},
        {ObjectKind::ObjectClass, DescriptionId::Folder, {2091, 0, 2105}},
        {ObjectKind::SpecialItem, DescriptionId::RootRegItem, {2091, 0, 0}},
    };
    for (const auto& c : cases) {
        const DetailsText d = SpecialItemDetails(c.kind, c.id);
        EXPECT_EQ(d.first, c.expected.first);
        EXPECT_EQ(d.noun, c.expected.noun);
        EXPECT_EQ(d.second, c.expected.second);
    }
    // The same variable serves every call. It is true after the 2100 case and must be false after
    // the 2101 case, so false has to be written too, not just true.
    bool hide = false;
    EXPECT_EQ(FileTypeDetails(kTypeExplorerCommand, false, false, &hide), 2104u);
    EXPECT_FALSE(hide);
    EXPECT_EQ(FileTypeDetails(0, false, false, &hide), 2100u);
    EXPECT_TRUE(hide);
    EXPECT_EQ(FileTypeDetails(kTypeApplication, true, false, &hide), 2099u);
    EXPECT_EQ(FileTypeDetails(0, false, true, &hide), 2101u);
    EXPECT_FALSE(hide);
}

// CMF_EXPLORE outweighs CMF_DEFAULTONLY but not CMF_VERBSONLY. Higher flags must not hide the
// command, so testing the whole value for zero would be wrong.
TEST(AppearanceRules, MenuFlagsAndPendingChanges) {
    EXPECT_TRUE(MenuFlagsOfferCommand(0));
    EXPECT_FALSE(MenuFlagsOfferCommand(1));           // CMF_DEFAULTONLY
    EXPECT_TRUE(MenuFlagsOfferCommand(4 | 1));        // CMF_EXPLORE | CMF_DEFAULTONLY
    EXPECT_FALSE(MenuFlagsOfferCommand(4 | 2));       // CMF_EXPLORE | CMF_VERBSONLY
    EXPECT_TRUE(MenuFlagsOfferCommand(0x10 | 0x100)); // high flags alone
    // The last argument counts only while the choice is custom: with default before and after,
    // nothing is pending even when it is true.
    EXPECT_FALSE(TabHasPendingChange(kChoiceDefault, kChoiceDefault, true));
    EXPECT_TRUE(TabHasPendingChange(kChoiceDefault, kChoiceCustom, false));
    EXPECT_TRUE(TabHasPendingChange(kChoiceCustom, kChoiceCustom, true));
    EXPECT_FALSE(TabHasPendingChange(kChoiceCustom, kChoiceCustom, false));
}

// The suffix is matched without regard to case and includes its leading space, which is why
// "profile" stays whole.
TEST(AppearanceRules, TextRules) {
    char out[300];
    TrimTypeSuffix("Text Document FILE", " file", out, sizeof out);
    EXPECT_STREQ(out, "Text Document");
    TrimTypeSuffix("profile", " file", out, sizeof out);
    EXPECT_STREQ(out, "profile");
    // The extension is looked for in the last path part only, so the dot in the folder a.b does
    // not count. A name without one, or with nothing after its dot, gives XXX.
    WarningExtension("C:\\a.b\\icon.ico", out, sizeof out);
    EXPECT_STREQ(out, "ICO");
    WarningExtension("C:\\a.b\\README", out, sizeof out);
    EXPECT_STREQ(out, "XXX");
    WarningExtension("C:\\x\\name.", out, sizeof out);
    EXPECT_STREQ(out, "XXX");
    const struct {
        const char* path;
        const char* expected;
    } paths[] = {
        {"C:\\Work\\Icons\\a.ico", "Icons\\a.ico"},
        {"c:\\work\\b.dll", "b.dll"},
        {"C:\\Workshop\\c.ico", "C:\\Workshop\\c.ico"},
        {"C:\\Program Files\\PD\\icons\\set\\d.icl", "Icons: set\\d.icl"},
        {"D:\\other.exe", "D:\\other.exe"},
    };
    // A folder matches only up to a separator: C:\Workshop begins with c:\work but lies outside it
    // and is shown in full. Paths below the work folder lose that folder, and those below the
    // icons folder get the label in its place.
    for (const auto& p : paths) {
        PickerDisplayPath(p.path, "c:\\work", "C:\\Program Files\\PD\\icons", "Icons: ", out,
                          sizeof out);
        EXPECT_STREQ(out, p.expected) << p.path;
    }
    // Only the final extension decides, in any case. The form .jpeg is not accepted, and a dot in
    // a folder name is ignored.
    EXPECT_EQ(PictureKindOf("a.BMP"), PictureKind::Bmp);
    EXPECT_EQ(PictureKindOf("a.jpg"), PictureKind::Jpeg);
    EXPECT_EQ(PictureKindOf("a.Png"), PictureKind::Png);
    EXPECT_EQ(PictureKindOf("a.jpeg"), PictureKind::None);
    EXPECT_EQ(PictureKindOf("dir.png\\file"), PictureKind::None);
}

// A count is valid from 1 to 4 and must be the whole text. "04" passes because its value is 4,
// while "2a" gives 0.
TEST(AppearanceRules, RecentFiles) {
    const struct {
        const char* text;
        int count;
    } counts[] = {{"1", 1}, {"4", 4}, {"0", 0}, {"5", 0}, {"x", 0}, {"", 0}, {"2a", 0}, {"04", 4}};
    for (const auto& c : counts)
        EXPECT_EQ(ParseRecentCount(c.text), c.count) << c.text;

    // AddRecent returns how many entries from the front have changed, which is also how many would
    // need saving.
    RecentList list; // no valid count: the list becomes the one path
    EXPECT_EQ(AddRecent(list, "a"), 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(AddRecent(list, "b"), 2);
    EXPECT_EQ(AddRecent(list, "c"), 3);
    EXPECT_EQ(AddRecent(list, "d"), 4);
    EXPECT_EQ(list.count, 4);
    // A fifth distinct file pushes the oldest out.
    EXPECT_EQ(AddRecent(list, "e"), 4);
    // The list held d, c, b, a; everything moves down one place and a drops out.
    EXPECT_STREQ(list.paths[0], "e");
    EXPECT_STREQ(list.paths[3], "b");
    // An existing entry moves to the front; entries below it are not rewritten.
    EXPECT_EQ(AddRecent(list, "c"), 3);
    // Before this call the list was e, d, c, b. c stood third, so the first three places change
    // and b stays where it was.
    EXPECT_STREQ(list.paths[0], "c");
    EXPECT_STREQ(list.paths[1], "e");
    EXPECT_STREQ(list.paths[2], "d");
    EXPECT_STREQ(list.paths[3], "b");
    // Moving an entry adds none, so the count stays the same.
    EXPECT_EQ(list.count, 4);
    // Comparison is case-sensitive.
    EXPECT_EQ(AddRecent(list, "C"), 4);
}

} // namespace
} // namespace pdl::ui
