// PDLApp's own language pack: loaded beside the host program, used only when it
// was made for this version, freed again on request.
#include "tests/common/dialog_robot_win.h"
#include "tests/common/pdlapp_harness_win.h"
#include "tests/support/test_support.h"

namespace {

using pdl::test::DialogRobot;
using pdl::test::PdlApp;

// Cutting at the last backslash leaves the test program's folder without a trailing one, so
// callers add their own.
std::string HostFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.rfind('\\'));
}

// Reads through PDLApp's export, so the result follows the pack that is loaded, unlike PdlAppText,
// which reads the DLL's own string table.
std::string Text(UINT id) {
    char buf[256] = "";
    PdlApp().GetPDLString(id, buf, sizeof buf);
    return buf;
}

class LanguagePack : public ::testing::Test {
protected:
    void SetUp() override { pack_ = HostFolder() + "\\PDLapp.lpk"; }
    void TearDown() override {
        // Freed first, because Windows does not delete a file that is still mapped as a module,
        // and a leftover pack would be found by the next test.
        PdlApp().FreePDLAppResources(0);
        DeleteFileA(pack_.c_str());
    }
    void Install(const char* fixture) {
        const std::string from =
            pdl::test::BinaryPath(std::string("tests/common/packs/") + fixture);
        // FALSE lets the copy replace a pack that is already there.
        ASSERT_TRUE(CopyFileA(from.c_str(), pack_.c_str(), FALSE)) << from;
    }
    std::string pack_;
};

TEST_F(LanguagePack, PackForThisVersionGivesTheTextsUntilFreed) {
    Install("pdlapp_pack_current.dll");
    EXPECT_EQ(PdlApp().LoadPDLAppResources(nullptr, 0), 1);
    EXPECT_EQ(Text(129), "Versionskontrolle");
    // The DLL itself has a text 66, so the empty result shows that nothing is filled in from there
    // while a pack is loaded.
    EXPECT_EQ(Text(66), "") << "GetPDLString reads the pack alone";

    // The library's own dialogs and the pack's texts in them.
    DialogRobot robot("Language Options", {1070, 1071, 1072, 1073, 1074}, IDOK);
    // The call is modal and returns only when the dialog closes, which is why the robot is created
    // before it.
    EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
    const auto& seen = robot.Result();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.Text(1070), "Deutsch");
    EXPECT_EQ(seen.Text(1071), "Testquelle");
    EXPECT_EQ(seen.Text(1072), "Pack-Autor");
    EXPECT_EQ(seen.Text(1073), "1. Mai 2008");
    EXPECT_TRUE(seen.enabled.at(1074));

    // With 1 the call hands back the library's own module, and text 129 is English again.
    HINSTANCE own = PdlApp().FreePDLAppResources(1);
    EXPECT_EQ(own, pdl::test::PdlAppModule());
    EXPECT_EQ(Text(129), "Version Check");
}

TEST_F(LanguagePack, OutdatedPackIsNotUsed) {
    Install("pdlapp_pack_outdated.dll");
    // The offer of an updated pack (text 86), declined.
    DialogRobot robot("Pictora", {0xFFFF}, IDCANCEL);
    // 0 reports that no pack was taken into use.
    EXPECT_EQ(PdlApp().LoadPDLAppResources(nullptr, 0), 0);
    ASSERT_TRUE(robot.Result().found);
    EXPECT_EQ(robot.Result().Text(0xFFFF), pdl::test::PdlAppText(86));
    EXPECT_EQ(Text(129), "Version Check");
    // Not held open either, and removed with the other packs.
    EXPECT_FALSE(pdl::test::FileExists(pack_));
}

TEST_F(LanguagePack, PackWithoutDialogsFallsBackToTheLibrarysOwn) {
    Install("pdlapp_pack_texts_only.dll");
    ASSERT_EQ(PdlApp().LoadPDLAppResources(nullptr, 1), 1);
    DialogRobot robot("Language Options", {1070, 1071}, IDOK);
    EXPECT_EQ(PdlApp().DisplayLanguageFeatures(nullptr), 0);
    const auto& seen = robot.Result();
    ASSERT_TRUE(seen.found) << "the dialog did not open";
    EXPECT_EQ(seen.Text(1070), "Nur Texte");
    // Dialogs fill a gap in the pack from the library, whereas GetPDLString leaves it empty.
    EXPECT_EQ(seen.Text(1071), "Internal") << "a text the pack lacks";
}

TEST_F(LanguagePack, NoPackFileMeansOwnTexts) {
    EXPECT_EQ(PdlApp().LoadPDLAppResources(nullptr, 0), 0);
    // Freeing with nothing loaded gives the same handle as freeing a real pack.
    EXPECT_EQ(PdlApp().FreePDLAppResources(1), pdl::test::PdlAppModule());
    EXPECT_EQ(Text(129), "Version Check");
}

} // namespace
