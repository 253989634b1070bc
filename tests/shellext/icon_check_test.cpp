// What check makes of the file an icon location names, its judgement of the
// location, and the repair a broken object gets.
#include "shellext/icon_check.h"

#include "tests/imaging/exe_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdl::check {
namespace {

using test::Bytes;

// The source reads straight from b, so b must stay alive and unchanged until InspectContainer
// returns. The source itself is gone by the time the caller looks at the Container.
Container Inspect(const Bytes& b) {
    imaging::MemorySource source(b.data(), b.size());
    return InspectContainer(source);
}

// Builds a program with three icon groups (resource type 14), one named and two numbered, and a
// single image (type 3) for them to share. Tests expect icons to be 3, so groups are counted, not
// images.
Bytes Program() {
    const Bytes image = test::MakeBitmapImage(16, 16, 4, 1);
    // The entry records the byte size of the image, so the image has to be built first.
    const test::GroupEntryItem entry{16, 16, 4, 1, uint32_t(image.size())};
    std::vector<test::ResourceItem> r;
    r.push_back({14, "NAMED", 0, test::MakeGroupResource({entry})});
    // 101 goes in before 5 although the test expects {5, 101}, so the ascending result does not
    // rest on the order of these calls.
    r.push_back({14, "", 101, test::MakeGroupResource({entry})});
    r.push_back({14, "", 5, test::MakeGroupResource({entry})});
    r.push_back({3, "", 1, image});
    return test::BuildPe(r);
}

// Builds an animated cursor with one frame. The frame chunk holds a complete icon file, not a bare
// bitmap.
Bytes Ani() {
    return test::AniFile(
        {test::AniHeader(1, 1, 5),
         test::AniList("fram", {test::AniChunk("icon", test::MakeIconFile(
                                                           {test::MakeBitmapImage(32, 32, 4)}))})});
}

TEST(IconCheckTest, TellsTheContainerFromItsBytes) {
    const Bytes icon = test::MakeIconFile({test::MakeBitmapImage(32, 32, 4), test::MakePngImage()});
    // Ten bytes come off the last image only. The directory at the front stays whole, so the form
    // is still recognised and only damaged changes.
    Bytes cutIcon(icon.begin(), icon.end() - 10);
    Bytes notAnImage = icon;
    // The images start after a 6-byte header and two 16-byte entries, so this is byte 38. Flipping
    // every bit guarantees a different value, and the length stays the same, so the damage can
    // only be found by looking at the image itself.
    notAnImage[6 + 2 * 16] ^= 0xFF; // the first image's header is no bitmap header any more
    // The 2 is the type word that marks a cursor file; the layout is otherwise that of an icon
    // file.
    const Bytes cursor = test::MakeIconFile({test::MakeBitmapImage(32, 32, 1)}, 2);
    const Bytes ani = Ani();
    const Bytes cutAni(ani.begin(), ani.end() - 20);
    // The lambda is called on the spot, so an option can be set by name while noResources stays
    // const.
    const Bytes noResources = test::BuildPe({}, [] {
        test::PeOptions o;
        o.noResources = true;
        return o;
    }());
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* what;
        Bytes bytes;
        ContainerForm form;
        // An icon file counts as one icon however many images it holds: the first row has two
        // images and expects 1.
        int icons;
        bool damaged;
    };
    const Case cases[] = {
        {"icon file", icon, ContainerForm::IconFile, 1, false},
        {"icon file cut short", cutIcon, ContainerForm::IconFile, 1, true},
        {"icon file with an image that is neither form", notAnImage, ContainerForm::IconFile, 1,
         true},
        {"cursor file", cursor, ContainerForm::CursorFile, 1, false},
        {"animated cursor", ani, ContainerForm::AnimatedCursor, 1, false},
        {"animated cursor cut short", cutAni, ContainerForm::AnimatedCursor, 1, true},
        {"program", Program(), ContainerForm::Program, 3, false},
        {"program without resources", noResources, ContainerForm::Program, 0, false},
        {"MZ and nothing else", {'M', 'Z', 0, 0}, ContainerForm::Program, 0, false},
        {"text", text, ContainerForm::Other, 0, false},
        {"empty file", {}, ContainerForm::Other, 0, false},
    };
    for (const Case& c : cases) {
        // In the empty row data() may be null with a size of 0, and the answer must still be Other
        // without damage.
        const Container got = Inspect(c.bytes);
        EXPECT_EQ(got.form, c.form) << c.what;
        EXPECT_EQ(got.icons, c.icons) << c.what;
        EXPECT_EQ(got.damaged, c.damaged) << c.what;
    }
    // The named group is counted in icons but has no number to list, so ids can be shorter than
    // icons.
    EXPECT_EQ(Inspect(Program()).ids, (std::vector<uint32_t>{5, 101})) << "numbered groups only";
}

TEST(IconCheckTest, JudgesALocationAgainstItsContainer) {
    // A Container left at its defaults is what Judge must take for a missing file, so a change of
    // the default form breaks these rows.
    Container missing;
    Container folder;
    folder.form = ContainerForm::Folder;
    Container icon;
    icon.form = ContainerForm::IconFile;
    icon.icons = 1;
    // Copied after form and icons are set, so damaged is the only difference between the two.
    Container damagedIcon = icon;
    damagedIcon.damaged = true;
    Container ani;
    ani.form = ContainerForm::AnimatedCursor;
    ani.icons = 1;
    Container program;
    program.form = ContainerForm::Program;
    program.icons = 3;
    // The ids have gaps on purpose: -101 finds 101, while -102 finds nothing although larger ids
    // exist.
    program.ids = {5, 101, 300};
    Container empty;
    empty.form = ContainerForm::Program;
    Container other;
    other.form = ContainerForm::Other;
    struct Case {
        const char* what;
        const Container* c;
        // Zero and up is a position, so three icons allow 0 to 2. A negative value is a resource
        // id with its sign turned round. An animated cursor accepts any position, as the row with
        // 4 shows.
        int index;
        // For our own copy, a missing file becomes CopyMissing, and a damaged or foreign one
        // becomes CopyDamaged. A wrong index is still reported as IndexPastEnd.
        bool own;
        Use use;
        Problem problem;
    };
    // INT32_MIN is there because its negation, 2147483648, does not fit in an int; Judge has to
    // answer NoSuchId for it. The cursor rows show that a missing file is reported as missing
    // before the question of whether it is a cursor arises.
    const Case cases[] = {
        {"missing", &missing, 0, false, Use::Icon, Problem::MissingFile},
        {"our copy missing", &missing, 0, true, Use::Icon, Problem::CopyMissing},
        {"a folder", &folder, 0, false, Use::Icon, Problem::Folder},
        {"icon file", &icon, 0, false, Use::Icon, Problem::None},
        {"icon file, index 1", &icon, 1, false, Use::Icon, Problem::IndexPastEnd},
        {"icon file, an id", &icon, -1, false, Use::Icon, Problem::NoSuchId},
        {"damaged icon file", &damagedIcon, 0, false, Use::Icon, Problem::Damaged},
        {"our damaged copy", &damagedIcon, 0, true, Use::Icon, Problem::CopyDamaged},
        {"our copy asked for a second icon", &icon, 2, true, Use::Icon, Problem::IndexPastEnd},
        {"our copy that is no icon", &other, 0, true, Use::Icon, Problem::CopyDamaged},
        {"animated cursor, any index", &ani, 4, false, Use::Icon, Problem::None},
        {"program, last icon", &program, 2, false, Use::Icon, Problem::None},
        {"program, past the end", &program, 3, false, Use::Icon, Problem::IndexPastEnd},
        {"program, an id it has", &program, -101, false, Use::Icon, Problem::None},
        {"program, an id it lacks", &program, -102, false, Use::Icon, Problem::NoSuchId},
        {"program, the lowest index", &program, INT32_MIN, false, Use::Icon, Problem::NoSuchId},
        {"program without icons", &empty, 0, false, Use::Icon, Problem::NoIcons},
        {"other file", &other, 0, false, Use::Icon, Problem::NoIcons},
        {"cursor: icon file", &icon, 0, false, Use::Cursor, Problem::None},
        {"cursor: animated", &ani, 0, false, Use::Cursor, Problem::None},
        {"cursor: a program", &program, 0, false, Use::Cursor, Problem::NotACursor},
        {"cursor: other", &other, 0, false, Use::Cursor, Problem::NotACursor},
        {"cursor: missing", &missing, 0, false, Use::Cursor, Problem::MissingFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Judge(*c.c, c.index, c.own, c.use), c.problem) << c.what;
}

TEST(IconCheckTest, RepairsTheWayAUserWouldChoose) {
    struct Case {
        const char* what;
        RepairFacts facts;
        Repair repair;
    };
    // The two flags are neighbouring bools, so swapping them still compiles. A row that needs only
    // kept must spell out false for ownCopy.
    auto facts = [](CheckedKind kind, Problem problem, bool ownCopy = false, bool kept = false) {
        RepairFacts f;
        f.kind = kind;
        f.problem = problem;
        f.ownCopyShows = ownCopy;
        f.keptIconShows = kept;
        return f;
    };
    // The kind of object weighs more than the problem. A copy that shows is used for a folder, yet
    // a system icon with the same flag still has its value removed. A file type goes to Default
    // only while its kept icon shows, otherwise to Original. A missing program or an unreadable
    // shortcut is left untouched.
    const Case cases[] = {
        {"nothing broken", facts(CheckedKind::Folder, Problem::None), Repair::None},
        {"folder", facts(CheckedKind::Folder, Problem::MissingFile), Repair::Default},
        {"folder with our copy that shows", facts(CheckedKind::Folder, Problem::MissingFile, true),
         Repair::OwnCopy},
        {"shortcut", facts(CheckedKind::Shortcut, Problem::CopyMissing), Repair::Default},
        {"special item", facts(CheckedKind::SpecialItem, Problem::IndexPastEnd), Repair::Default},
        {"drive", facts(CheckedKind::Drive, Problem::CopyDamaged), Repair::Default},
        {"program: its own image", facts(CheckedKind::Program, Problem::CopyMissing),
         Repair::Original},
        {"program not there: left alone", facts(CheckedKind::Program, Problem::ProgramMissing),
         Repair::None},
        {"file type with its old icon",
         facts(CheckedKind::FileType, Problem::CopyMissing, false, true), Repair::Default},
        {"file type without one", facts(CheckedKind::FileType, Problem::MissingFile),
         Repair::Original},
        {"system icon", facts(CheckedKind::SystemIcon, Problem::CopyMissing, true),
         Repair::RemoveValue},
        {"cursor", facts(CheckedKind::Cursor, Problem::NotACursor), Repair::RemoveValue},
        {"unreadable shortcut", facts(CheckedKind::Shortcut, Problem::LinkUnreadable),
         Repair::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanRepair(c.facts), c.repair) << c.what;
}

} // namespace
} // namespace pdl::check
