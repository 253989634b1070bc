// PDLApp.dll's exports, bound by ordinal as the control panel binds them.
#include "tests/common/dialog_robot_win.h"
#include "tests/common/pdlapp_harness_win.h"
#include "tests/support/test_support.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>

namespace {

using pdl::test::DialogRobot;
using pdl::test::PdlApp;
using pdl::test::PdlAppText;

// Calls the library through PdlApp() and checks return codes, registry contents, texts, fonts,
// dialogs and files against fixed expectations. The registry tests share one key below
// HKEY_CURRENT_USER, and the first-run tests share one folder in the user's documents; their
// fixtures clear these before and after each test. A dialog test builds its DialogRobot first,
// because the export does not return until its dialog is answered, and reads Result() afterwards.
// Tests that touch settings outside those fixtures clean up in their own last lines.
constexpr char kGroup[] = "PdlAppTest";
// Must end in the name held by kGroup. Otherwise the fixture would clear a different key from the
// one the exports write to.
constexpr char kGroupKey[] = "Software\\Quillory\\Pictora\\PdlAppTest";

// Both hooks delete the whole key tree, so each test starts without keys or values and the write
// export has to create what it needs.
class Settings : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on values left by an earlier run.
    void SetUp() override { ASSERT_TRUE(pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, kGroupKey)); }
    void TearDown() override { pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, kGroupKey); }

    // Reads a value directly through the registry API, so stored type and bytes are checked
    // without relying on the library's own reader. The registry's code is returned unchanged. On
    // failure data keeps its former contents, so callers check the result first.
    static LONG Query(const char* key, const char* name, DWORD* type, std::string* data) {
        HKEY h = nullptr;
        LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h);
        if (rc != ERROR_SUCCESS)
            return rc;
        char buf[512];
        // Goes in as the capacity and comes back as the number of bytes stored. A value above 512
        // bytes would give ERROR_MORE_DATA and leave data alone.
        DWORD size = sizeof buf;
        rc = RegQueryValueExA(h, name, nullptr, type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        // Assigning by length keeps zero bytes inside the value as well as a stored terminator,
        // and the tests compare both.
        if (rc == ERROR_SUCCESS)
            data->assign(buf, size);
        return rc;
    }
    // Any failure to open counts as absent, not only a missing key.
    static bool KeyExists(const char* key) {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
};

TEST_F(Settings, WriteStoresTextOrBytesInTheKeyOfGroupAndSection) {
    const auto& app = PdlApp();
    // The last argument decides the form: 0 stores the data as text, while a byte count, as with
    // Flags below, stores it as binary.
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "Name", "Deskline", 0), 0);
    // The zero in the second place would cut the value short if it were handled as text; all four
    // bytes have to come back.
    const unsigned char bytes[] = {1, 0, 2, 0xFF};
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "Flags", bytes, 4), 0);
    // A section alone lies directly below the root.
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(nullptr, "PdlAppTest", "Top", "yes", 0), 0);

    const std::string options = std::string(kGroupKey) + "\\Options";
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(Query(options.c_str(), "Name", &type, &data), 0);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data, std::string("Deskline", 9)); // with its terminator
    ASSERT_EQ(Query(options.c_str(), "Flags", &type, &data), 0);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(bytes), 4));
    ASSERT_EQ(Query(kGroupKey, "Top", &type, &data), 0);
    // Three letters and the terminator make four bytes. The null group placed the value in
    // kGroupKey itself, not in a key below it.
    EXPECT_EQ(data, std::string("yes", 4));

    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, options.c_str(), 0, KEY_READ, &h), 0);
    char className[64] = "";
    DWORD classLength = sizeof className;
    // A key receives its class when it is created, so this holds only because SetUp removed the
    // old key and the export had to create a new one.
    EXPECT_EQ(RegQueryInfoKeyA(h, className, &classLength, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    RegCloseKey(h);
    EXPECT_STREQ(className, "Pictora");
}

TEST_F(Settings, NullDataDeletesTheValueAndCreatesTheKey) {
    const auto& app = PdlApp();
    // The value must exist first, so that the null write below has something to delete and can
    // return 0.
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "Gone", "x", 0), 0);
    EXPECT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "Gone", nullptr, 0), 0);
    DWORD type = 0;
    std::string data;
    const std::string options = std::string(kGroupKey) + "\\Options";
    EXPECT_EQ(Query(options.c_str(), "Gone", &type, &data), ERROR_FILE_NOT_FOUND);

    // A missing key is created; the missing value is the registry's answer.
    EXPECT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Fresh", "None", nullptr, 0),
              ERROR_FILE_NOT_FOUND);
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND, so the code above cannot
    // show that the key was created. This looks for the key itself.
    EXPECT_TRUE(KeyExists((std::string(kGroupKey) + "\\Fresh").c_str()));
}

TEST_F(Settings, ReadGivesTheValueOrAnEmptyBuffer) {
    const auto& app = PdlApp();
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "Name", "Deskline", 0), 0);
    // Stored without a terminator, as other programs may write it.
    HKEY h = nullptr;
    const std::string options = std::string(kGroupKey) + "\\Options";
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, options.c_str(), 0, KEY_SET_VALUE, &h), 0);
    // The length of 4 leaves out the terminator, so the reader has to add one: a 5-byte buffer is
    // enough and a 4-byte buffer is not.
    ASSERT_EQ(RegSetValueExA(h, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcd"), 4), 0);
    RegCloseKey(h);

    // Each row gives the arguments of one read and its outcome. "Deskline" needs 8 characters and
    // a terminator, so 9 is the smallest size that succeeds. Every failing row expects an empty
    // text, not a part of the value.
    const struct {
        const char* name;
        const char* group;
        const char* section;
        const char* value;
        // The size told to the export; it must not exceed the 64 bytes of the real buffer.
        DWORD size;
        LONG rc;
        const char* text;
    } cases[] = {
        {"present", kGroup, "Options", "Name", 64, 0, "Deskline"},
        {"exact fit", kGroup, "Options", "Name", 9, 0, "Deskline"},
        {"buffer too small", kGroup, "Options", "Name", 4, ERROR_MORE_DATA, ""},
        {"missing value", kGroup, "Options", "Nothing", 64, ERROR_FILE_NOT_FOUND, ""},
        {"missing key", kGroup, "NoSuchSection", "Name", 64, ERROR_FILE_NOT_FOUND, ""},
        {"unterminated, room left", kGroup, "Options", "Bare", 5, 0, "abcd"},
        {"unterminated, no room", kGroup, "Options", "Bare", 4, ERROR_MORE_DATA, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[64];
        // With no zero byte in the buffer beforehand, an empty result proves that the export wrote
        // a terminator. If a failed read left the buffer alone, the row with size 4 would yield
        // "xxxx".
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(app.ReadPDLRegistryCurrentUser(c.group, c.section, c.value, buf, c.size), c.rc);
        // The bounded length keeps the check inside the given size even when the export wrote no
        // terminator.
        EXPECT_EQ(std::string(buf, strnlen(buf, c.size)), c.text);
        // Only a smaller size leaves a byte behind it to inspect: size 4 checks buf[4], while size
        // 64 would point past the array.
        if (c.size < sizeof buf) {
            EXPECT_EQ(buf[c.size], 'x') << "wrote past the given size";
        }
    }
}

TEST_F(Settings, DeleteRemovesOnlyTheNamedValue) {
    const auto& app = PdlApp();
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "A", "1", 0), 0);
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(kGroup, "Options", "B", "2", 0), 0);
    // A null group with kGroup as the section names the parent key of Options, so the fixture's
    // cleanup covers this value too.
    ASSERT_EQ(app.WritePDLRegistryCurrentUser(nullptr, kGroup, "C", "3", 0), 0);
    EXPECT_EQ(app.DeletePDLRegistryCurrentUser(kGroup, "Options", "A"), 0);
    // Deleting twice is reported, not ignored; a missing section gives the same code on the next
    // line.
    EXPECT_EQ(app.DeletePDLRegistryCurrentUser(kGroup, "Options", "A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(app.DeletePDLRegistryCurrentUser(kGroup, "NoSuchSection", "A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(app.DeletePDLRegistryCurrentUser(nullptr, kGroup, "C"), 0);
    char buf[16];
    // B shares its key with A, so reading it shows that the deletion took the value and not the
    // key.
    EXPECT_EQ(app.ReadPDLRegistryCurrentUser(kGroup, "Options", "B", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "2");
    EXPECT_EQ(app.ReadPDLRegistryCurrentUser(nullptr, kGroup, "C", buf, sizeof buf),
              ERROR_FILE_NOT_FOUND);
}

TEST(Texts, StringsComeFromTheLibrary) {
    const auto& app = PdlApp();
    // Text 24 is expected with its %s still in place. The color depth dialog test checks the
    // sentence with the depth filled in.
    const struct {
        UINT id;
        const char* text;
    } cases[] = {
        {24, "The maximum color setting must be increased to %s to access all of the images."},
        {25, "greater than 256 colors"},
        {26, "True Color (24 bit)"},
        {27, "True Color (32 bit)"},
        {64, "Checking internet connection..."},
        {65, "Requesting current version information..."},
        {66, "An error occurred while attempting to access the internet.\n\nPlease check your "
             "connection to the internet and try again."},
        {67, "Could not access internet connection.\n\nPlease verify your connection to the "
             "internet and try again."},
        {85, "6.10.8"},
        {128, "PDLAppEntry(): Initialization failed."},
        {129, "Version Check"},
    };
    for (const auto& c : cases) {
        char buf[512];
        // The result counts characters without the terminator, hence the comparison with strlen.
        EXPECT_EQ(app.GetPDLString(c.id, buf, sizeof buf), static_cast<int>(std::strlen(c.text)))
            << c.id;
        EXPECT_STREQ(buf, c.text) << c.id;
    }
    // Eight bytes hold seven characters and a terminator, so "Version Check" is cut to "Version"
    // and the result is the shortened length.
    char small[8];
    EXPECT_EQ(app.GetPDLString(129, small, sizeof small), 7);
    EXPECT_STREQ(small, "Version");
    char none[8] = "x";
    // An id without a text gives 0, and so does a null buffer of size 0 on the next line.
    EXPECT_EQ(app.GetPDLString(60000, none, sizeof none), 0);
    EXPECT_EQ(app.GetPDLString(129, nullptr, 0), 0);
}

TEST(Texts, MultibyteRuleFollowsTheCodePage) {
    // The test entry states which code page Wine runs with.
    const char* expect = std::getenv("PDL_EXPECT_MBCS");
    // Only a leading '1' expects a multibyte code page. An unset variable or any other text
    // expects 0.
    const int expected = expect && expect[0] == '1' ? 1 : 0;
    EXPECT_EQ(PdlApp().IsMBCSEnvironment(), expected) << "ANSI code page " << GetACP();
}

TEST(Fonts, IconTitleFontAndStockControlFont) {
    const auto& app = PdlApp();
    app.GetLocalFonts(nullptr, nullptr); // nothing asked, nothing done

    // Both start as null, so the check on icon shows that the call filled it.
    HFONT control = nullptr, icon = nullptr;
    app.GetLocalFonts(&control, &icon);
    ASSERT_NE(icon, nullptr);
    LOGFONTA expected{}, got{};
    // The expected font is asked from the system at run time, because face and height depend on
    // the user's settings.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof expected, &expected, 0));
    ASSERT_GT(GetObjectA(icon, sizeof got, &got), 0);
    EXPECT_STREQ(got.lfFaceName, expected.lfFaceName);
    EXPECT_EQ(got.lfHeight, expected.lfHeight);
    DeleteObject(icon);
    // With a single-byte code page the control font is a stock object, which needs no
    // DeleteObject. The multibyte case has its own test below.
    if (!PdlApp().IsMBCSEnvironment()) {
        EXPECT_EQ(control, GetStockObject(ANSI_VAR_FONT));
    }

    // Each pointer may be null by itself; the other font is still delivered.
    HFONT onlyIcon = nullptr;
    app.GetLocalFonts(nullptr, &onlyIcon);
    EXPECT_NE(onlyIcon, nullptr);
    DeleteObject(onlyIcon);
}

TEST(Fonts, MultibyteControlFontTakesTheFontPackageFace) {
    if (!PdlApp().IsMBCSEnvironment())
        GTEST_SKIP() << "single-byte code page: the control font is the stock font";
    const char* key = "System\\CurrentControlSet\\control\\FontAssoc\\Associated DefaultFonts";
    LOGFONTA iconTitle{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof iconTitle, &iconTitle, 0));
    // The first row stores a package and expects its face. The second removes the value and
    // expects the face and charset of the icon title font.
    const struct {
        const char* package; // null: no value
        const char* face;
        BYTE charset;
    } cases[] = {
        {"DejaVu Sans", "DejaVu Sans", DEFAULT_CHARSET},
        {nullptr, iconTitle.lfFaceName, iconTitle.lfCharSet},
    };
    for (const auto& c : cases) {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &h, nullptr),
                  0);
        if (c.package)
            RegSetValueExA(h, "FontPackage", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.package),
                           static_cast<DWORD>(strlen(c.package) + 1));
        else
            RegDeleteValueA(h, "FontPackage");
        HFONT control = nullptr;
        // The registry value differs between the two rounds, so this passes only if the export
        // reads it on each call and keeps no earlier answer.
        PdlApp().GetLocalFonts(&control, nullptr);
        ASSERT_NE(control, nullptr);
        LOGFONTA got{};
        ASSERT_GT(GetObjectA(control, sizeof got, &got), 0);
        EXPECT_STREQ(got.lfFaceName, c.face);
        EXPECT_EQ(got.lfCharSet, c.charset);
        if (c.package) {
            EXPECT_EQ(got.lfWidth, 0);
            // The low two bits hold the pitch and the higher bits the font family, so the mask
            // leaves the family out of the comparison.
            EXPECT_EQ(got.lfPitchAndFamily & 3, VARIABLE_PITCH);
        }
        DeleteObject(control);
        // Ends each round without the value, so the test leaves no package setting behind. In the
        // second round it is already gone and the result does not matter.
        RegDeleteValueA(h, "FontPackage");
        RegCloseKey(h);
    }
}

TEST(Fonts, SystemLogfontReadsWindowMetrics) {
    const char* key = "Control Panel\\desktop\\WindowMetrics";
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr),
              0);
    unsigned char font[92];
    // Bytes 0 to 91 all differ, so a shifted, swapped or shortened copy fails the comparison.
    for (size_t i = 0; i < sizeof font; ++i)
        font[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(RegSetValueExA(h, "PdlTestFont", 0, REG_BINARY, font, sizeof font), 0);

    // The export is given no buffer size, so the caller has to provide enough room; this is far
    // more than the 92 bytes stored.
    unsigned char buf[1024] = {};
    EXPECT_EQ(PdlApp().GetSystemLogfont("PdlTestFont", buf), 0);
    EXPECT_EQ(std::memcmp(buf, font, sizeof font), 0);
    EXPECT_EQ(PdlApp().GetSystemLogfont("PdlNoSuchFont", buf), ERROR_FILE_NOT_FOUND);
    // A null buffer is refused with an error code, even though the value exists.
    EXPECT_EQ(PdlApp().GetSystemLogfont("PdlTestFont", nullptr), ERROR_INVALID_PARAMETER);
    RegDeleteValueA(h, "PdlTestFont");
    RegCloseKey(h);
}

// The dialogs of the library: found as the user sees them and answered.
void ExpectCentred(const pdl::test::DialogSeen& seen) {
    const int width = seen.window.right - seen.window.left;
    const int height = seen.window.bottom - seen.window.top;
    // The left edge is rounded to the nearest multiple of 8. With a screen 1024 wide and a window
    // 426 wide, half the rest is 299; adding 4 gives 303, and clearing the low three bits gives
    // 296. The top edge is not rounded.
    EXPECT_EQ(seen.window.left, ((GetSystemMetrics(SM_CXSCREEN) - width) / 2 + 4) & ~7);
    EXPECT_EQ(seen.window.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
}

// The About picture's color at a point, read from the library's own bitmap.
COLORREF AboutPicturePixel(int x, int y) {
    // LR_CREATEDIBSECTION keeps the bitmap in its own color format; without it the picture would
    // be converted to suit the display.
    HBITMAP picture = static_cast<HBITMAP>(LoadImageA(
        pdl::test::PdlAppModule(), MAKEINTRESOURCEA(34), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!picture)
        return CLR_INVALID;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, picture);
    const COLORREF color = GetPixel(memory, x, y);
    // The bitmap has to leave the device context before it is deleted, since one that is still
    // selected cannot be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
    return color;
}

TEST(Dialogs, AboutBoxShowsTheVersionOverItsPicture) {
    // The same coordinates serve the dialog and the bitmap, so the comparison also requires the
    // picture to be drawn unscaled from the client area's corner.
    const std::vector<POINT> probes = {{10, 100}, {400, 290}, {200, 40}};
    // One picture of the box, from the XP run (5.1), kept as an artifact.
    const bool xp = LOWORD(GetVersion()) == 0x0105;
    // Has to exist before the call below, which returns only when the box is closed. The caption
    // contains the product name passed to the export.
    DialogRobot robot("Pictora Deskline 6.10.0008", {IDOK}, IDOK, pdl::test::kHungMs, {}, probes,
                      xp ? "about_box.png" : "");
    EXPECT_EQ(PdlApp().DisplayAboutBox(nullptr, "Deskline"), IDOK);
    const auto& seen = robot.Result();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.Text(IDOK), "OK");
    EXPECT_EQ(seen.client.right, 420);
    EXPECT_EQ(seen.client.bottom, 304);
    ExpectCentred(seen);
    // The counts must agree before the loop uses one index for both lists.
    ASSERT_EQ(seen.pixels.size(), probes.size());
    for (size_t i = 0; i < probes.size(); ++i) {
        const COLORREF want = AboutPicturePixel(probes[i].x, probes[i].y);
        // Without this check, two failed readings would both be CLR_INVALID and compare as equal.
        ASSERT_NE(want, CLR_INVALID);
        EXPECT_EQ(seen.pixels[i], want) << "background at " << probes[i].x << "," << probes[i].y;
    }
}

TEST(Dialogs, ColorDepthAdviceNamesTheNeededDepth) {
    // 16 stands for a number without a text of its own: it gets the same advice as 2048.
    const struct {
        int colors;
        const char* depth;
    } cases[] = {
        {256, "greater than 256 colors"},
        {1024, "True Color (24 bit)"},
        {2048, "True Color (32 bit)"},
        {16, "True Color (32 bit)"},
    };
    for (const auto& c : cases) {
        DialogRobot robot("Pictora", {1050, 1051}, IDOK);
        EXPECT_EQ(PdlApp().HelpUserCheckColorDepth(nullptr, c.colors), 1);
        const auto& seen = robot.Result();
        ASSERT_TRUE(seen.found) << c.colors;
        EXPECT_EQ(seen.Text(1050), std::string("The maximum color setting must be increased to ") +
                                       c.depth + " to access all of the images.");
        EXPECT_EQ(seen.Text(1051), "Display Settings...");
        ExpectCentred(seen);
    }
}

TEST(Dialogs, DisplaySettingsStartsTheControlPanelOfThePlatform) {
    // The control panel program is replaced by a recorder for the test; NT keeps
    // it in the system folder, the Windows 9x family in the Windows folder.
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = sizeof os;
    ASSERT_TRUE(GetVersionExA(&os));
    char folder[MAX_PATH];
    if (os.dwPlatformId == VER_PLATFORM_WIN32_NT)
        GetSystemDirectoryA(folder, sizeof folder);
    else
        GetWindowsDirectoryA(folder, sizeof folder);
    const std::string control = std::string(folder) + "\\control.exe";
    // Held in memory to be written back at the end. It is empty if there was no such program, and
    // then nothing is restored.
    const std::vector<unsigned char> original = pdl::test::ReadFileBytes(control);
    const std::string sink = pdl::test::BinaryPath("tests/common/pdlapp_url_sink.exe");
    // The harness hard-links the system programs of every prefix to one file: the
    // link is removed, never written through.
    DeleteFileA(control.c_str());
    ASSERT_TRUE(CopyFileA(sink.c_str(), control.c_str(), FALSE)) << control;
    // Wine prefers its built-in programs in the system folder over the file there.
    HKEY overrides = nullptr;
    if (pdl::test::UnderWine() &&
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &overrides, nullptr) == 0) {
        // Seven bytes are the six letters of "native" and the terminator.
        RegSetValueExA(overrides, "control.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>("native"),
                       7);
    }
    pdl::test::TempDir temp;
    const std::string record = temp.File("started.txt");
    // A started program inherits this process's environment, so the variable has to be set before
    // the dialog starts the recorder.
    SetEnvironmentVariableA("PDL_URL_SINK", record.c_str());

    // 1051 is the "Display Settings..." button read in the test above; pressing it is what starts
    // the control panel.
    DialogRobot robot("Pictora", {1050}, IDOK, pdl::test::kHungMs, {1051});
    EXPECT_EQ(PdlApp().HelpUserCheckColorDepth(nullptr, 256), 1);
    EXPECT_TRUE(robot.Result().found);
    std::string started;
    // Another process writes the record, so a read may find it missing or half written. Only a
    // text ending in a line break is taken as complete.
    pdl::test::PollUntil([&] {
        const auto bytes = pdl::test::ReadFileBytes(record);
        started.assign(bytes.begin(), bytes.end());
        return started.size() >= 2 && started.compare(started.size() - 2, 2, "\r\n") == 0;
    });
    EXPECT_EQ(started, "control.exe desk.cpl,,3\r\n");

    SetEnvironmentVariableA("PDL_URL_SINK", nullptr);
    // Set only if the key was opened under Wine. Just the value is removed; the key may hold other
    // overrides.
    if (overrides) {
        RegDeleteValueA(overrides, "control.exe");
        RegCloseKey(overrides);
    }
    // The recorder may still be running and hold its file for a moment.
    EXPECT_TRUE(pdl::test::PollUntil([&] {
        DeleteFileA(control.c_str());
        return original.empty() || pdl::test::WriteFileBytes(control, original);
    }));
}

TEST(Dialogs, DestinationsConnectWaitsForAChoice) {
    DialogRobot robot("Pictora on the Internet", {IDOK, 1040, 1041, 1042, 1043}, IDCANCEL);
    // Leaving with Cancel gives 0; the online tests expect 1 after Connect.
    EXPECT_EQ(PdlApp().NetOptions(nullptr), 0);
    const auto& seen = robot.Result();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.Text(IDOK), "Connect");
    // Connect stays disabled while no destination is selected. The online tests select one first
    // and then press it.
    EXPECT_FALSE(seen.enabled.at(IDOK));
    EXPECT_EQ(seen.Text(1040), "Home Page");
    EXPECT_EQ(seen.Text(1041), "Online Shopping Mart");
    EXPECT_EQ(seen.Text(1042), "Technical Support");
    EXPECT_EQ(seen.Text(1043), "Customer Service");
}

TEST(Dialogs, LanguageOptionsDescribeTheBuiltInEnglish) {
    DialogRobot robot("Language Options", {1070, 1071, 1072, 1073, 1074, 1076}, IDOK);
    // 0 means that no language was changed; the pack tests expect 1 after an install or uninstall.
    EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
    const auto& seen = robot.Result();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.Text(1070), "English (U.S.)");
    EXPECT_EQ(seen.Text(1071), "Internal");
    EXPECT_EQ(seen.Text(1072), "Quillory, Inc.");
    EXPECT_EQ(seen.Text(1073), "July 12, 2007");
    EXPECT_FALSE(seen.enabled.at(1074));
    // The pack tests use 1076 to uninstall a pack. With the built-in English there is nothing to
    // remove.
    EXPECT_FALSE(seen.enabled.at(1076));
}

TEST(Resources, WithoutAPackTextsStayTheLibrarysOwn) {
    const auto& app = PdlApp();
    EXPECT_EQ(app.LoadPDLAppResources(nullptr, 0), 0);
    // With 1 the call hands back the library's own module and texts can still be read; with 0, at
    // the end, it returns null. The text is therefore read between the two calls.
    EXPECT_EQ(app.FreePDLAppResources(1), pdl::test::PdlAppModule());
    EXPECT_EQ(PdlAppText(129), "Version Check");
    EXPECT_EQ(app.FreePDLAppResources(0), nullptr);
}

// First use: the sample package runs once, with TMP pointing at the sample folder.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        char documents[MAX_PATH] = "";
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), S_OK);
        parent_ = std::string(documents) + "\\Icons and Cursors";
        folder_ = parent_ + "\\Pictora Sample Files";
        // Runs after both paths are set, since it builds its file name from them. It clears what
        // an aborted run left behind.
        RemoveAll();
    }
    void TearDown() override { RemoveAll(); }
    // The order matters because RemoveDirectoryA removes only empty folders: first the file, then
    // the inner folder, then the outer. If the user keeps other files in the outer folder, it
    // stays. Results are ignored because the items are often absent.
    void RemoveAll() {
        DeleteFileA((folder_ + "\\sample-extracted.txt").c_str());
        RemoveDirectoryA(folder_.c_str());
        RemoveDirectoryA(parent_.c_str());
    }
    std::string parent_, folder_;
};

TEST_F(FirstRun, InstallsSamplesOnceAndKeepsTheCallersTmp) {
    const auto& app = PdlApp();
    // Starts empty, so an unset TMP reads as empty both before and after the call, and the
    // comparison still works.
    char tmpBefore[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", tmpBefore, sizeof tmpBefore);

    EXPECT_EQ(app.CheckFirstRun(0), 1);
    const std::string marker = folder_ + "\\sample-extracted.txt";
    EXPECT_TRUE(pdl::test::FileExists(marker)) << "the sample package did not run in " << folder_;
    char tmpAfter[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", tmpAfter, sizeof tmpAfter);
    EXPECT_STREQ(tmpAfter, tmpBefore);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The path from GetTempPathA already ends in a backslash, so the name is added directly. The
    // package must be gone from there after it has run.
    EXPECT_FALSE(pdl::test::FileExists(std::string(temp) + "PDLUSER.EXE"));

    // Second call: the folder is there, nothing runs.
    ASSERT_TRUE(DeleteFileA(marker.c_str()));
    EXPECT_EQ(app.CheckFirstRun(0), 1);
    EXPECT_FALSE(pdl::test::FileExists(marker));
}

TEST_F(FirstRun, AnExistingFolderRunsNothing) {
    // CreateDirectoryA makes one level at a time, so the parent comes first.
    ASSERT_TRUE(CreateDirectoryA(parent_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    EXPECT_EQ(PdlApp().CheckFirstRun(0), 1);
    EXPECT_FALSE(pdl::test::FileExists(folder_ + "\\sample-extracted.txt"));
}

} // namespace
