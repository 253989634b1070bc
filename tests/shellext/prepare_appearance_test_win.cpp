// The readers' preamble: on first use the sample package beside the module that
// holds the readers runs once, before any object is read.
#include "shellext/readers_win.h"

#include "common/record/platform.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

namespace pdl {
namespace {

class SampleStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        DetectPlatform();
        char documents[MAX_PATH] = "";
        ASSERT_EQ(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), S_OK);
        parent_ = std::string(documents) + "\\Icons and Cursors";
        folder_ = parent_ + "\\Pictora Sample Files";
        marker_ = folder_ + "\\sample-extracted.txt";
        RemoveAll();
    }
    void TearDown() override {
        RemoveAll();
        ::CoUninitialize();
    }
    void RemoveAll() {
        ::DeleteFileA(marker_.c_str());
        ::RemoveDirectoryA(folder_.c_str());
        ::RemoveDirectoryA(parent_.c_str());
    }
    // One Appearance preparation for a plain folder, as before each dialog.
    void Prepare(const std::string& object) {
        auto* ctx = static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ReadObjectByName(object.c_str(), *ctx, nullptr, nullptr), ObjectReading::Ready);
        FreeAppearanceCopy(ctx);
    }
    std::string parent_, folder_, marker_;
};

TEST_F(SampleStepTest, PackageBesideTheReadersRunsOnce) {
    // This program holds the readers; the package was put beside it.
    ASSERT_TRUE(test::FileExists(test::BinaryPath("tests/shellext/sample_step/sample.pdl6")));
    char tmpBefore[MAX_PATH] = "";
    ::GetEnvironmentVariableA("TMP", tmpBefore, sizeof tmpBefore);
    test::TempDir dir;

    ASSERT_NO_FATAL_FAILURE(Prepare(dir.Path()));
    EXPECT_TRUE(test::FileExists(marker_)) << "the sample package did not run in " << folder_;
    char tmpAfter[MAX_PATH] = "";
    ::GetEnvironmentVariableA("TMP", tmpAfter, sizeof tmpAfter);
    EXPECT_STREQ(tmpAfter, tmpBefore);
    char temp[MAX_PATH];
    ::GetTempPathA(sizeof temp, temp);
    EXPECT_FALSE(test::FileExists(std::string(temp) + "PDLUSER.EXE"));

    // The next dialog finds the folder: the package does not run again.
    ASSERT_TRUE(::DeleteFileA(marker_.c_str()));
    ASSERT_NO_FATAL_FAILURE(Prepare(dir.Path()));
    EXPECT_FALSE(test::FileExists(marker_));
}

} // namespace
} // namespace pdl
