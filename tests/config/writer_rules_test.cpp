/*
 * Checks the decisions behind the icon writers as plain functions: which registry key to use, how
 * to refresh the shell, how to spell an icon value, and which choices an object allows. Nothing
 * here touches the registry or the shell; platforms are made-up PlatformInfo values, so the rules
 * for every listed system are tested on whatever machine runs them. Most tests are tables in which
 * one row is one rule.
 */
#include "config/writer_rules.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace pdl::config;

// The arguments are bare flags in the order NT, XP, Vista, 4.71 shell, version 5 shell. Fields not
// listed stay false, and nothing checks that a combination exists in reality.
pdl::PlatformInfo Make(bool nt, bool xp, bool vista, bool shell471, bool shell5) {
    pdl::PlatformInfo p{};
    p.isNT = nt;
    p.isXPFamily = xp;
    p.isVista = vista;
    p.shell471 = shell471;
    p.shell5 = shell5;
    return p;
}

// The key and the follow-up step are chosen by two functions that must agree, so each row checks
// both. On Vista, for instance, a per-user icon goes to the Explorer's key with nothing to follow,
// while a class icon goes to the user's classes and the Explorer's DefaultIcon must then be
// deleted, or it could hide the new one.
TEST(ChooseClassIconKey, PerPlatform) {
    struct Case {
        const char* name;
        pdl::PlatformInfo p;
        // The briefcase flag outranks the platform: on XP it leads to ClassesRoot and drops the
        // mirror that other XP classes get.
        bool briefcase, perUser;
        ClassIconKey key;
        ClassIconFollowUp after;
    } cases[] = {
        {"XP", Make(true, true, false, true, true), false, true, ClassIconKey::UserClasses,
         ClassIconFollowUp::MirrorToExplorerKey},
        {"Vista per user", Make(true, false, true, true, true), false, true,
         ClassIconKey::UserExplorer, ClassIconFollowUp::None},
        {"Vista class", Make(true, false, true, true, true), false, false,
         ClassIconKey::UserClasses, ClassIconFollowUp::DeleteExplorerDefaultIcon},
        {"2000 per user", Make(true, false, false, true, true), false, true,
         ClassIconKey::UserExplorer, ClassIconFollowUp::None},
        {"NT4 with 4.71 shell", Make(true, false, false, true, false), false, true,
         ClassIconKey::UserClasses, ClassIconFollowUp::None},
        {"NT4 plain", Make(true, false, false, false, false), false, true,
         ClassIconKey::ClassesRoot, ClassIconFollowUp::None},
        {"98", Make(false, false, false, true, true), false, true, ClassIconKey::UserClasses,
         ClassIconFollowUp::None},
        {"95", Make(false, false, false, false, false), false, false, ClassIconKey::ClassesRoot,
         ClassIconFollowUp::None},
        {"Briefcase on XP", Make(true, true, false, true, true), true, false,
         ClassIconKey::ClassesRoot, ClassIconFollowUp::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseClassIconKey(c.p, c.briefcase, c.perUser), c.key) << c.name;
        EXPECT_EQ(ChooseClassIconFollowUp(c.p, c.briefcase, c.perUser), c.after) << c.name;
    }
    // Both conditions are needed: NT without the version 5 shell is not enough, and neither is
    // that shell on 9x.
    EXPECT_TRUE(DriveIconsPerUser(Make(true, false, false, true, true)));
    EXPECT_FALSE(DriveIconsPerUser(Make(true, false, false, true, false)));
    EXPECT_FALSE(DriveIconsPerUser(Make(false, false, false, true, true)));
}

// The second argument of ChooseSpecialItemNotify suppresses the notification, as the XP line
// shows. The cache rebuild is chosen separately, so XP still gets one.
TEST(RefreshRules, PerPlatform) {
    const auto vista = Make(true, false, true, true, true);
    const auto xp = Make(true, true, false, true, true);
    // NT with the newer shell but neither XP nor Vista, which is how Windows 2000 looks to these
    // rules.
    const auto nt = Make(true, false, false, true, true);
    const auto nine = Make(false, false, false, true, true);
    EXPECT_EQ(ChooseSpecialItemNotify(vista, false), ItemNotify::UpdateImageAll);
    EXPECT_EQ(ChooseSpecialItemNotify(nt, false), ItemNotify::UpdateDirFlush);
    EXPECT_EQ(ChooseSpecialItemNotify(nine, false), ItemNotify::UpdateDirIdList);
    EXPECT_EQ(ChooseSpecialItemNotify(xp, true), ItemNotify::None);
    EXPECT_EQ(ChooseCacheRebuild(vista), CacheRebuild::NotifyAndReinit);
    EXPECT_EQ(ChooseCacheRebuild(xp), CacheRebuild::StartPanel);
    EXPECT_EQ(ChooseCacheRebuild(nine), CacheRebuild::ToggleIconMetrics);
}

// The pair holds the icon sizes to set one after the other. Normally it is one below the current
// size and then the size itself: "48" gives 47, 48. For 31 and 47 it is the next size up alone,
// with 0 meaning no second step. Empty, null, non-numeric and zero texts count as 32, and "99999"
// comes out as 9999.
TEST(IconSizeToggle, Cases) {
    struct Case {
        const char* text;
        int first, second;
    } cases[] = {{"", 31, 32},  {nullptr, 31, 32}, {"48", 47, 48}, {"31", 32, 0},
                 {"47", 48, 0}, {"abc", 31, 32},   {"0", 31, 32},  {"99999", 9998, 9999}};
    for (const Case& c : cases) {
        int first = 0, second = 0;
        IconSizeToggle(ParseShellIconSize(c.text), &first, &second);
        EXPECT_EQ(first, c.first) << (c.text ? c.text : "null");
        EXPECT_EQ(second, c.second) << (c.text ? c.text : "null");
    }
}

// The index is passed as text and appended after a comma. The first flag marks an animated cursor,
// whose value is the path alone; the second asks for the index even so, as the Recycle Bin needs.
TEST(ClassIconValue, Forms) {
    char out[64];
    ASSERT_TRUE(ClassIconValue(out, sizeof out, "C:\\a.ico", "-3", false, false));
    EXPECT_STREQ(out, "C:\\a.ico,-3");
    ASSERT_TRUE(ClassIconValue(out, sizeof out, "C:\\a.ani", "0", true, false));
    EXPECT_STREQ(out, "C:\\a.ani");
    ASSERT_TRUE(ClassIconValue(out, sizeof out, "C:\\a.ani", "0", true, true));
    EXPECT_STREQ(out, "C:\\a.ani,0");
    // With no path there is no location to index, so the result is empty rather than ",5".
    ASSERT_TRUE(ClassIconValue(out, sizeof out, "", "5", false, false));
    EXPECT_STREQ(out, "");
}

} // namespace

namespace {

// The original icon is offered for folders, file types and shortcuts, but not for special items,
// object classes or drives. An application loses the default and keeps the other two. An object of
// kind None gets nothing, and a choice of 0 is refused even for a folder.
TEST(ChoiceOffered, AsTheDialogOffersThem) {
    using pdl::ObjectKind;
    constexpr int C = pdl::kChoiceCustom, D = pdl::kChoiceDefault, O = pdl::kChoiceOriginal;
    struct Case {
        ObjectKind kind;
        uint32_t flags;
        int choice;
        bool offered;
    } cases[] = {
        {ObjectKind::SpecialItem, 0, C, true},
        {ObjectKind::SpecialItem, 0, D, true},
        {ObjectKind::SpecialItem, 0, O, false},
        {ObjectKind::ObjectClass, 0, O, false},
        {ObjectKind::Drive, 0, D, true},
        {ObjectKind::Drive, 0, O, false},
        {ObjectKind::Folder, 0, D, true},
        {ObjectKind::Folder, 0, O, true},
        {ObjectKind::FileType, 0, O, true},
        {ObjectKind::FileType, 0, D, true}, // the class's icon from before
        {ObjectKind::FileType, pdl::kTypeExplorerCommand, D, true},
        {ObjectKind::FileType, pdl::kTypeApplication, O, true},
        {ObjectKind::FileType, pdl::kTypeApplication, D, false},
        {ObjectKind::FileType, pdl::kTypeApplication, C, true},
        {ObjectKind::Shortcut, pdl::kTypeShortcut, O, true},
        {ObjectKind::FolderShortcut, pdl::kTypeShortcut, D, true},
        {ObjectKind::None, 0, C, false},
        {ObjectKind::Folder, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoiceOffered(c.kind, c.flags, c.choice), c.offered)
            << static_cast<int>(c.kind) << " " << c.flags << " " << c.choice;
}

} // namespace
