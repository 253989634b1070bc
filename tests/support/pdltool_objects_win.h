// What tests of pdltool share: running it, and objects for it to work on.
//
// Runs the built pdltool.exe as a child, its output in files (no pipe can fill
// up and stall it), and gives back its exit code and output, "\r" removed.
#pragma once

#include <string>
#include <vector>

namespace pdl::test {

struct ChildRun {
    unsigned long code = 99; // 99: it could not be started or did not end
    std::string out, err;
};

// Together: standard error goes into `out` too, in the order written.
enum class ErrorOutput { Apart, Together };
ChildRun RunPdltoolCaptured(const std::vector<std::string>& args,
                            ErrorOutput errors = ErrorOutput::Apart);

// The lines of a run's output that are not empty.
std::vector<std::string> OutputLines(const std::string& text);

// A shortcut to `target` saved through the shell's link object, with an icon
// location of its own when `iconPath` is given; false when it fails.
bool MakeLink(const std::string& link, const std::string& target, const char* iconPath = nullptr,
              int iconIndex = 0);

} // namespace pdl::test
