/*
 * Checks how the panel's command line turns into a start mode and an object path. A table covers
 * the precedence of the switches and the quoting after -obj, and a second test takes path lengths
 * across the limit of 260.
 */
#include "panel/command_line.h"

#include <gtest/gtest.h>
#include <string>

namespace pdl::panel {
namespace {

// The expected path is empty wherever the mode is not HostObject.
struct ModeCase {
    const char* line;
    StartMode mode;
    const char* path;
};

TEST(CommandLineTest, PicksModeAndObject) {
    // The path runs from the quote after -obj: to the next quote, or to the end of the line if
    // none follows. An empty path counts as no object, which leaves HostNone.
    const ModeCase cases[] = {
        {nullptr, StartMode::Normal, ""},
        {"", StartMode::Normal, ""},
        {"PDLPanel.exe", StartMode::Normal, ""},
        {"-cm", StartMode::HostNone, ""},
        {"-cm -obj:C:\\a.txt", StartMode::HostNone, ""}, // no opening quote
        {"-cm -obj:\"\"", StartMode::HostNone, ""},
        {"-cm -obj:\"C:\\Program Files\\x.exe\"", StartMode::HostObject,
         "C:\\Program Files\\x.exe"},
        {"-cm -obj:\"C:\\open ended", StartMode::HostObject, "C:\\open ended"},
        {"\"C:\\p\\PDLPanel.exe\" -obj:\"C:\\x\" -cm", StartMode::HostObject, "C:\\x"},
        // "-cm" wins over the others; "-ani" over "-rc"
        {"-cm -ani -rc", StartMode::HostNone, ""},
        {"-rc -ani", StartMode::Animation, ""},
        {"-rc", StartMode::Rebuild, ""},
        {"-ani", StartMode::Animation, ""},
        // case-sensitive substrings
        {"-CM -ANI -RC", StartMode::Normal, ""},
        {"-cmd", StartMode::HostNone, ""},
        {"x-rcx", StartMode::Rebuild, ""},
    };
    for (const ModeCase& c : cases) {
        // The null line is a case of its own, but the trace needs a real string.
        SCOPED_TRACE(c.line ? c.line : "(null)");
        const StartOptions o = ParseCommandLine(c.line);
        EXPECT_EQ(o.mode, c.mode) << StartModeName(o.mode);
        EXPECT_STREQ(o.objectPath, c.path);
        EXPECT_FALSE(o.objectPathCut);
    }
}

// A path cut at 260 characters could name a different object that exists (a
// shorter file of the same folder); an overlong path hosts nothing.
TEST(CommandLineTest, PathBeyond260IsRefusedNotCut) {
    for (size_t len : {1u, 259u, 260u, 261u, 1000u}) {
        SCOPED_TRACE(len);
        const std::string path(len, 'p');
        // The trailing -rc must neither join the path nor win when the path is refused: at 261
        // characters the mode is HostNone, not Rebuild.
        const std::string line = "-cm -obj:\"" + path + "\" -rc";
        const StartOptions o = ParseCommandLine(line.c_str());
        const bool fits = len <= 260;
        EXPECT_EQ(o.mode, fits ? StartMode::HostObject : StartMode::HostNone);
        EXPECT_EQ(std::string(o.objectPath), fits ? path : "");
        // HostNone also results when no object is given; this flag tells a refused path from that.
        EXPECT_EQ(o.objectPathCut, !fits);
    }
}

} // namespace
} // namespace pdl::panel
