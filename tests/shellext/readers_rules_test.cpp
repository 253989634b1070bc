/*
 * Pins down text rules for icon locations, tooltip references, drive icon numbers, commands and
 * file URLs by running each parser over tables of inputs and expected results. The functions under
 * test write into a caller's buffer of a given size, and several take an optional lead-byte
 * predicate so that double-byte characters can be stepped over whole. Many checks fill the output
 * with junk first, to prove that a refusal or a missing part overwrites it. The closing test feeds
 * generated text to the same parsers with buffers of several sizes, checking termination and
 * bounds rather than results.
 */
#include "shellext/readers_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace pdl {
namespace {

// A code page where 0x81-0x9F and 0xE0-0xFC start double-byte characters.
bool ShiftJisLead(unsigned char c) {
    // The parameter has to be unsigned: where plain char is signed, 0x82 would arrive as a
    // negative number and fail both range checks.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Parsing takes an optional sign and the digits after it, then stops, so "7abc" gives 7 and text
// without digits gives 0. Values too large saturate instead of wrapping. The lower bound is
// -INT_MAX, one above INT_MIN, so a result can be negated without overflow.
TEST(ReadersRules, ParseIconIndex) {
    struct Case {
        const char* text;
        int index;
    } cases[] = {
        {"5", 5},
        {"-137", -137},
        {" 12", 12},
        {"+3", 3},
        {"7abc", 7},
        {"", 0},
        {"x", 0},
        {"-", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", -INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIconIndex(c.text), c.index) << c.text;
    EXPECT_EQ(ParseIconIndex(nullptr), 0);
}

// The split happens at the last comma, since a folder name may contain one: "C:\a,b\icons.dll,-12"
// keeps "a,b" in the path and yields -12. Text without a comma is all path, with index 0.
TEST(ReadersRules, SplitIconLocationAtLastComma) {
    struct Case {
        const char* text;
        const char* path;
        int index;
    } cases[] = {
        {"C:\\Windows\\system32\\shell32.dll,5", "C:\\Windows\\system32\\shell32.dll", 5},
        {"C:\\a,b\\icons.dll,-12", "C:\\a,b\\icons.dll", -12},
        {"C:\\cursors\\busy.ani", "C:\\cursors\\busy.ani", 0},
        {"", "", 0},
        {",3", "", 3},
        {"%SystemRoot%\\system32\\imageres.dll,-109", "%SystemRoot%\\system32\\imageres.dll", -109},
    };
    for (const Case& c : cases) {
        char path[260];
        // 77 appears in no row, so a function that left the index alone when the text has no comma
        // would fail here.
        int index = 77;
        // ASSERT rather than EXPECT, because path is uninitialised and must not be compared after
        // a failed call.
        ASSERT_TRUE(SplitIconLocation(c.text, path, sizeof path, &index, nullptr)) << c.text;
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(index, c.index) << c.text;
    }
}

TEST(ReadersRules, SplitIconLocationStepsOverDoubleByteTrailCommas) {
    // 0x82 0x2C is one character whose trail byte is a comma.
    const char text[] = "C:\\\x82,icons.dll";
    char path[260];
    int index = 9;
    // With the predicate, 0x82 and the comma are consumed as one character, so no separator is
    // left and the whole text becomes the path.
    ASSERT_TRUE(SplitIconLocation(text, path, sizeof path, &index, ShiftJisLead));
    EXPECT_STREQ(path, text);
    EXPECT_EQ(index, 0);
    // Without a predicate every byte stands alone, so the same comma now splits the text right
    // after 0x82.
    ASSERT_TRUE(SplitIconLocation(text, path, sizeof path, &index, nullptr));
    EXPECT_STREQ(path, "C:\\\x82");
}

TEST(ReadersRules, SplitIconLocationRefusesOversizedPath) {
    std::string longPath(400, 'a');
    longPath += ",4";
    // The old content shows that a refusal empties the buffer; a path of 400 characters is not cut
    // down to fit 260.
    char path[260] = "old";
    int index = 1;
    EXPECT_FALSE(SplitIconLocation(longPath.c_str(), path, sizeof path, &index, nullptr));
    EXPECT_STREQ(path, "");
}

// An unexpanded form, when given, takes precedence over the entry. Otherwise an entry starting
// with an environment reference, a backslash or a drive is kept as it stands, and any other is
// joined to the folder of the ini file.
TEST(ReadersRules, ResolveEntryPath) {
    const char* ini = "C:\\Data\\Photos\\desktop.ini";
    struct Case {
        const char* entry;
        const char* unexpanded;
        const char* result;
    } cases[] = {
        // The form with environment references wins.
        {"C:\\WINDOWS\\system32\\shell32.dll", "%SystemRoot%\\system32\\shell32.dll",
         "%SystemRoot%\\system32\\shell32.dll"},
        {"%windir%\\x.ico", nullptr, "%windir%\\x.ico"},
        {"desktop3.ico", nullptr, "C:\\Data\\Photos\\desktop3.ico"},
        {"sub\\a.ico", nullptr, "C:\\Data\\Photos\\sub\\a.ico"},
        {"\\\\server\\share\\a.ico", nullptr, "\\\\server\\share\\a.ico"},
        {"\\Icons\\a.ico", nullptr, "\\Icons\\a.ico"},
        {"d:\\Icons\\a.ico", nullptr, "d:\\Icons\\a.ico"},
    };
    for (const Case& c : cases) {
        char out[260];
        ASSERT_TRUE(ResolveEntryPath(c.entry, c.unexpanded, ini, out, sizeof out, nullptr))
            << c.entry;
        EXPECT_STREQ(out, c.result);
    }
    char out[260] = "x";
    EXPECT_FALSE(ResolveEntryPath("", nullptr, ini, out, sizeof out, nullptr));
    EXPECT_STREQ(out, "");
    // The entry alone would fit in 260 bytes. It is the 15 characters of "C:\Data\Photos\" in
    // front that bring it to 265 plus the terminator, so the size check has to cover the joined
    // path.
    std::string longEntry(250, 'b');
    EXPECT_FALSE(ResolveEntryPath(longEntry.c_str(), nullptr, ini, out, sizeof out, nullptr));
    EXPECT_STREQ(out, "");
}

// A reference needs a leading @, a module name and a number after the last comma. The id comes
// back without its sign, so "-22915" gives 22915 and "12" gives 12. 70000 is refused because
// string resource ids are 16-bit values. On refusal the module is emptied and the id set to 0,
// replacing the junk and -1 set before each call.
TEST(ReadersRules, ParseInfoTipReference) {
    struct Case {
        const char* text;
        bool reference;
        const char* module;
        int id;
    } cases[] = {
        {"@%SystemRoot%\\system32\\shell32.dll,-22915", true, "%SystemRoot%\\system32\\shell32.dll",
         22915},
        {"@C:\\a,b\\tips.dll,-7", true, "C:\\a,b\\tips.dll", 7},
        {"@tips.dll,12", true, "tips.dll", 12},
        {"Contains files you deleted", false, "", 0},
        {"@no comma", false, "", 0},
        {"@tips.dll,", false, "", 0},
        {"@tips.dll,-x", false, "", 0},
        {"@,-5", false, "", 0},
        {"@tips.dll,-70000", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        char module[260] = "junk";
        int id = -1;
        EXPECT_EQ(ParseInfoTipReference(c.text, module, sizeof module, &id, nullptr), c.reference)
            << c.text;
        EXPECT_STREQ(module, c.module) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
}

// Description ids 5 to 11 have an icon; 4, 12 and 13 do not. Without vista the numbers are
// positive, with it they are negative. The system drive flag changes the answer for id 8 under
// vista, from -32 to -36, but id 8 without vista stays 8 even with the flag set. A DVD turns id 10
// from -30 into -37 under vista.
TEST(ReadersRules, ShellIconsNumberForDrive) {
    struct Case {
        int descriptionId;
        bool vista, systemDrive, dvd;
        bool found;
        int number;
    } cases[] = {
        {5, false, false, false, true, 6},   {6, false, false, false, true, 5},
        {7, false, false, false, true, 7},   {8, false, true, false, true, 8},
        {9, false, false, false, true, 9},   {10, false, false, true, true, 11},
        {11, false, false, false, true, 12}, {12, false, false, false, false, 0},
        {5, true, false, false, true, -28},  {6, true, false, false, true, -29},
        {7, true, false, false, true, -35},  {8, true, false, false, true, -32},
        {8, true, true, false, true, -36},   {9, true, false, false, true, -33},
        {10, true, false, false, true, -30}, {10, true, false, true, true, -37},
        {11, true, false, false, true, -34}, {12, true, false, false, false, 0},
        {4, true, false, false, false, 0},   {13, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        int number = 0;
        EXPECT_EQ(ShellIconsNumberForDrive(c.descriptionId, c.vista, c.systemDrive, c.dvd, &number),
                  c.found)
            << c.descriptionId << " vista " << c.vista;
        // The 0 in rows that are not found is a filler, so the number is compared only after a
        // successful lookup.
        if (c.found) {
            EXPECT_EQ(number, c.number) << c.descriptionId << " vista " << c.vista;
        }
    }
}

// Modules match regardless of case, and a bare name such as "explorer.exe" matches the last
// component of a full path. A negative current index in the same module counts as default whatever
// the expected number is, as -54 against 31 shows, while a differing positive index does not. An
// empty name on either side never matches.
TEST(ReadersRules, IsDefaultIcon) {
    struct Case {
        const char* current;
        int index;
        const char* module;
        int number;
        bool isDefault;
    } cases[] = {
        {"c:\\windows\\system32\\shell32.dll", 31, "c:\\windows\\system32\\shell32.dll", 31, true},
        {"C:\\WINDOWS\\System32\\SHELL32.DLL", 31, "c:\\windows\\system32\\shell32.dll", 31, true},
        {"c:\\windows\\system32\\shell32.dll", -54, "c:\\windows\\system32\\shell32.dll", 31, true},
        {"c:\\windows\\system32\\shell32.dll", 32, "c:\\windows\\system32\\shell32.dll", 31, false},
        {"c:\\windows\\explorer.exe", 0, "explorer.exe", 0, true},
        {"c:\\store\\sysicon4.ico", 0, "c:\\windows\\system32\\shell32.dll", 0, false},
        {"", 0, "shell32.dll", 0, false},
        {"c:\\windows\\explorer.exe", 0, "", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDefaultIcon(c.current, c.index, c.module, c.number, nullptr), c.isDefault)
            << c.current << "," << c.index << " vs " << c.module << "," << c.number;
}

// A quoted command runs to the closing quote, or to the end of the text if there is none; an
// unquoted one ends at the first space after leading spaces are skipped. The result is lowercased,
// and an empty name counts as not found.
TEST(ReadersRules, CommandExecutable) {
    struct Case {
        const char* command;
        bool found;
        const char* exe;
    } cases[] = {
        {"\"C:\\Program Files\\Outlook\\OUTLOOK.EXE\" /recycle", true,
         "c:\\program files\\outlook\\outlook.exe"},
        {"C:\\WINDOWS\\EXPLORER.EXE /e,::{x}", true, "c:\\windows\\explorer.exe"},
        {"  rundll32.exe shell32.dll", true, "rundll32.exe"},
        {"\"unterminated.exe", true, "unterminated.exe"},
        {"", false, ""},
        {"\"\" x", false, ""},
    };
    for (const Case& c : cases) {
        char exe[260] = "junk";
        EXPECT_EQ(CommandExecutable(c.command, exe, sizeof exe, nullptr), c.found) << c.command;
        EXPECT_STREQ(exe, c.exe) << c.command;
    }
}

// The scheme is matched regardless of case, "localhost" is dropped, and any other host becomes a
// UNC path. The old "C|" spelling turns into "C:". Escapes that are not two hex digits stay
// literal, and so does %00, which if decoded would end the path at "C:\a".
TEST(ReadersRules, FileUrlToPath) {
    struct Case {
        const char* url;
        bool ok;
        const char* path;
    } cases[] = {
        {"file:///C:/Icons/My%20Icon.ico", true, "C:\\Icons\\My Icon.ico"},
        {"FILE://C:/Icons/a.ico", true, "C:\\Icons\\a.ico"},
        {"file://localhost/C:/a.ico", true, "C:\\a.ico"},
        {"file:///C|/a.ico", true, "C:\\a.ico"},
        {"file://server/share/a.ico", true, "\\\\server\\share\\a.ico"},
        {"file:C:\\Icons\\a.ico", true, "C:\\Icons\\a.ico"},
        {"file:///C:/100%/a%zz.ico", true, "C:\\100%\\a%zz.ico"},
        {"file:///C:/a%00b.ico", true, "C:\\a%00b.ico"},
        {"http://example.invalid/favicon.ico", false, ""},
        {"C:\\a.ico", false, ""},
        {"file://", false, ""},
    };
    for (const Case& c : cases) {
        char path[260] = "junk";
        EXPECT_EQ(FileUrlToPath(c.url, path, sizeof path), c.ok) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
    }
    std::string longUrl = "file:///C:/" + std::string(300, 'x');
    char path[260];
    EXPECT_FALSE(FileUrlToPath(longUrl.c_str(), path, sizeof path));
    EXPECT_STREQ(path, "");
}

// Whatever a registry value or ini entry holds, every output stays inside its buffer
// and terminated, also with a double-byte code page and buffers too small for it.
TEST(ReadersRules, HostileTextStaysBounded) {
    // The pieces are chosen to collide when joined: "%4" may end the text as half an escape,
    // "\x81" may end it as a lead byte with no trail byte, and "\xE0\\" hides a backslash inside a
    // character.
    const char* pieces[] = {"file://", "file:",      "@", ",",  ",-", "%",    "%4",
                            "%00",     "\\",         "/", "C:", "|",  "\x81", "\x82,",
                            "\xE0\\",  "9999999999", "-", "a",  "\"", " "};
    // A fixed seed makes each run produce the same texts, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of such a generator repeat after a short
        // cycle.
        return (seed >> 16) & 0x7FFF;
    };
    const LeadBytePredicate leads[] = {nullptr, ShiftJisLead};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int parts = static_cast<int>(next() % 24);
        for (int i = 0; i < parts; ++i)
            text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        const LeadBytePredicate lead = leads[round % 2];
        // A capacity of 1 leaves room for nothing but the terminator.
        for (size_t cap : {size_t{1}, size_t{2}, size_t{7}, size_t{260}}) {
            // The parsers are told about cap bytes only; the 8 extra '#' characters act as a guard
            // that shows any write past the end.
            std::string out(cap + 8, '#');
            int index = 0;
            auto bounded = [&](const char* what) {
                EXPECT_NE(std::memchr(out.data(), '\0', cap), nullptr) << what << ": " << text;
                EXPECT_EQ(out.substr(cap), std::string(8, '#')) << what << ": " << text;
                // Refilling matters: a terminator left by the previous parser would otherwise
                // satisfy the next check even if the next one wrote none.
                out.assign(cap + 8, '#');
            };
            SplitIconLocation(text.c_str(), &out[0], cap, &index, lead);
            bounded("split");
            ResolveEntryPath(text.c_str(), nullptr, "C:\\a\\desktop.ini", &out[0], cap, lead);
            bounded("resolve");
            ParseInfoTipReference(text.c_str(), &out[0], cap, &index, lead);
            bounded("tip");
            CommandExecutable(text.c_str(), &out[0], cap, lead);
            bounded("command");
            FileUrlToPath(text.c_str(), &out[0], cap);
            bounded("url");
        }
        // These two have no output buffer, so they are run just to show that they get through the
        // same text; their results are not compared.
        IsDefaultIcon(text.c_str(), 0, text.c_str(), 0, lead);
        ParseIconIndex(text.c_str());
    }
}

} // namespace
} // namespace pdl
