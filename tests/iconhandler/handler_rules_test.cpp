// The icon handler's decisions without Windows: record names, record ownership,
// manifest shield flags (with the token's split state as a plain input).
#include "iconhandler/handler_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pdl::iconhandler {
namespace {

// Checks the handler's decision functions on plain strings, records and bytes, with no registry,
// file or COM object behind them. The tests follow one lookup: a path becomes a record name, a
// record is matched against the path that was asked for, and a manifest text gives shield flags.
// Record and Manifest build the inputs. Refused input is tested as closely as accepted input,
// because the handler must then fall back instead of serving a wrong icon.
TEST(HandlerRulesTest, RecordNameOnlyForDrivePathsWithThreeLetterExtensions) {
    struct Case {
        const char* path;
        bool has;
        const char* extension;
        const char* name;
    } cases[] = {
        {"C:\\tools\\notepad.exe", true, "exe", "notepad"},
        {"C:\\tools\\my tool.exe", true, "exe", "my!tool"},
        {"D:\\a b c.scr", true, "scr", "a!b!c"},
        {"C:\\x.exe", true, "exe", "x"},
        {"C:\\.exe", false, "", ""},                    // no name
        {"\\\\server\\share\\tool.exe", false, "", ""}, // UNC
        {"C:\\tools\\tool.exee", false, "", ""},        // four letters
        {"C:\\tools\\tool.ex", false, "", ""},
        {"C:\\tools.x\\ab", false, "", ""}, // the "extension" crosses a folder
        {"tool.exe", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start as "?", so the empty strings expected for a refused path prove that
        // the function clears them and does not just leave them alone.
        char extension[kExtensionChars] = "?";
        char name[200] = "?";
        EXPECT_EQ(CustomRecordName(c.path, extension, sizeof extension, name, sizeof name, nullptr),
                  c.has);
        EXPECT_STREQ(extension, c.extension);
        EXPECT_STREQ(name, c.name);
    }
}

// Besides the length limits, the last check offers 3 bytes for the extension, one too few for
// "exe" and its terminating zero.
TEST(HandlerRulesTest, RecordNameOfLongPathsIsBounded) {
    char extension[kExtensionChars], name[200];
    // A path of 259 characters has a name (cut to the writer's 119), 260 is no path.
    std::string path = "C:\\" + std::string(251, 'n') + ".exe";
    // 3 characters of "C:\", 251 of name and 4 of ".exe" make 258. Each insert at position 3
    // lengthens the name by one, giving 259 and then 260.
    ASSERT_EQ(path.size(), 258u);
    path.insert(3, "a");
    ASSERT_TRUE(
        CustomRecordName(path.c_str(), extension, sizeof extension, name, sizeof name, nullptr));
    // The name buffer has room for 200 bytes, so the cut comes from the limit on value names and
    // not from the buffer.
    EXPECT_EQ(std::strlen(name), config::kHandlerValueNameChars);
    path.insert(3, "b");
    EXPECT_FALSE(
        CustomRecordName(path.c_str(), extension, sizeof extension, name, sizeof name, nullptr));
    // Small output buffers are refused, not overrun.
    EXPECT_FALSE(CustomRecordName("C:\\x.exe", extension, 3, name, sizeof name, nullptr));
}

// Starts from a zeroed record and copies both texts without a length check, so callers must pass
// texts that fit the fields.
config::HandlerRecord Record(const char* program, const char* icon) {
    config::HandlerRecord r = {};
    r.size = config::kHandlerRecordSize;
    std::strcpy(r.programPath, program);
    std::strcpy(r.iconLocation, icon);
    return r;
}

// The path comparison ignores case, a same-named program in another folder does not match, and a
// location that is empty or starts with "0" counts as no custom icon.
TEST(HandlerRulesTest, RecordCountsOnlyForItsOwnPathAndARealLocation) {
    struct Case {
        const char* program;
        const char* icon;
        const char* asked;
        const char* expected;
    } cases[] = {
        {"C:\\a\\tool.exe", "C:\\store\\sysicon1.ico", "C:\\a\\tool.exe",
         "C:\\store\\sysicon1.ico"},
        {"C:\\a\\tool.exe", "C:\\store\\sysicon1.ico", "c:\\A\\TOOL.EXE",
         "C:\\store\\sysicon1.ico"},
        {"C:\\a\\tool.exe", "C:\\store\\sysicon1.ico", "C:\\b\\tool.exe", nullptr},
        {"C:\\a\\tool.exe", "0:\\store\\sysicon1.ico", "C:\\a\\tool.exe", nullptr},
        {"C:\\a\\tool.exe", "", "C:\\a\\tool.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const char* got = CustomIconOf(Record(c.program, c.icon), c.asked);
        if (c.expected)
            EXPECT_STREQ(got, c.expected);
        else
            EXPECT_EQ(got, nullptr);
    }
}

// A manifest text padded with spaces to `size` bytes.
std::vector<unsigned char> Manifest(const std::string& level, size_t size) {
    // The fixed part before the level element is 73 characters long. A size below the full length
    // cuts the text, so at 100 bytes it ends before the level's value, which would start at offset
    // 105.
    std::string text =
        "<?xml version=\"1.0\"?><assembly><trustInfo><security><requestedPrivileges>";
    if (!level.empty())
        text += "<requestedExecutionLevel level=\"" + level + "\" uiAccess=\"false\"/>";
    text += "</requestedPrivileges></security></trustInfo></assembly>";
    if (text.size() < size)
        text.append(size - text.size(), ' ');
    return std::vector<unsigned char>(text.begin(), text.begin() + size);
}

// Only "highestAvailable" depends on the token: with a split token it asks for the shield, without
// one it forces the shield off. The sizes show that a manifest of 100 or 9000 bytes is ignored
// even when it names an administrator level.
TEST(HandlerRulesTest, ShieldFlagsFromManifest) {
    struct Case {
        const char* name;
        std::vector<unsigned char> manifest;
        uint32_t split, unsplit;
    } cases[] = {
        {"requireAdministrator", Manifest("requireAdministrator", 600), kShieldFlag, kShieldFlag},
        {"case does not matter", Manifest("REQUIREADMINISTRATOR", 600), kShieldFlag, kShieldFlag},
        {"highestAvailable", Manifest("highestAvailable", 600), kShieldFlag, kForceNoShieldFlag},
        {"asInvoker", Manifest("asInvoker", 600), 0, 0},
        {"no level", Manifest("", 600), 0, 0},
        {"100 bytes", Manifest("requireAdministrator", 100), 0, 0},
        {"128 bytes", Manifest("", 128), 0, 0},
        {"8192 bytes", Manifest("requireAdministrator", 8192), kShieldFlag, kShieldFlag},
        {"9000 bytes", Manifest("requireAdministrator", 9000), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShieldFlagsFromManifest(c.manifest.data(), c.manifest.size(), true), c.split);
        EXPECT_EQ(ShieldFlagsFromManifest(c.manifest.data(), c.manifest.size(), false), c.unsplit);
    }
    // The level counts only behind "requestedExecutionLevel", and the text ends at a zero.
    std::string before(300, ' ');
    // Each count equals the length of the word put in, so the buffer stays 300 bytes long and the
    // level word stands before the element name.
    before.replace(0, 20, "requireAdministrator");
    before.replace(100, 23, "requestedExecutionLevel");
    EXPECT_EQ(ShieldFlagsFromManifest(reinterpret_cast<const unsigned char*>(before.data()),
                                      before.size(), true),
              0u);
    std::vector<unsigned char> cut = Manifest("requireAdministrator", 600);
    // The element name fills offsets 74 to 96, so a zero at 80 ends the text in the middle of it
    // and the level behind it is never reached.
    cut[80] = 0; // inside "requestedExecutionLevel"
    EXPECT_EQ(ShieldFlagsFromManifest(cut.data(), cut.size(), true), 0u);
    EXPECT_EQ(ShieldFlagsFromManifest(nullptr, 600, true), 0u);
}

TEST(HandlerRulesTest, IconFileHeaderAndSizes) {
    // The second 16-bit word tells the kinds apart: 1 is an icon file, 2 a cursor file. A module
    // starts with "MZ" instead, and 3 bytes are too few to decide.
    const unsigned char icon[] = {0, 0, 1, 0, 2, 0}, cursor[] = {0, 0, 2, 0, 1, 0},
                        module[] = {'M', 'Z', 0x90, 0};
    EXPECT_TRUE(IsIconFileHeader(icon, sizeof icon));
    EXPECT_FALSE(IsIconFileHeader(cursor, sizeof cursor));
    EXPECT_FALSE(IsIconFileHeader(module, sizeof module));
    EXPECT_FALSE(IsIconFileHeader(icon, 3));
    // One number carries both sizes, the large one in the low word and the small one in the high
    // word.
    EXPECT_EQ(LargeIconSize(32u | (16u << 16)), 32u);
    EXPECT_EQ(SmallIconSize(32u | (16u << 16)), 16u);
}

} // namespace
} // namespace pdl::iconhandler
