// Object names as a command line gives them, before the shell parses them.
#include "shellext/object_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pdl {
namespace {

// The form follows from the text alone. A drive letter counts as a full path only with a colon and
// a backslash after it, and two backslashes need something behind them.
TEST(ClassifyObjectName, Forms) {
    // At 303 characters this exceeds MAX_PATH. It also starts like a full path, so TooLong must
    // win over FullPath. The string has to outlive the table, which keeps only its pointer.
    const std::string longName = "C:\\" + std::string(300, 'a');
    struct Case {
        const char* name;
        ObjectNameForm form;
    } cases[] = {
        {nullptr, ObjectNameForm::Empty},
        {"", ObjectNameForm::Empty},
        {"::{645FF040-5081-101B-9F08-00AA002F954E}", ObjectNameForm::ShellName},
        {"C:\\windows", ObjectNameForm::FullPath},
        {"z:\\tmp\\x.txt", ObjectNameForm::FullPath},
        {"\\\\server\\share\\x", ObjectNameForm::FullPath},
        {"/tmp", ObjectNameForm::UnixPath},
        {"/", ObjectNameForm::UnixPath},
        {"//server/share", ObjectNameForm::UnixPath},
        {"notes.txt", ObjectNameForm::Relative},
        {"./notes.txt", ObjectNameForm::Relative},
        {"\\windows", ObjectNameForm::Relative},
        {"C:windows", ObjectNameForm::Relative},
        {"C:/windows", ObjectNameForm::Relative},
        {"\\\\", ObjectNameForm::Relative},
        {longName.c_str(), ObjectNameForm::TooLong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyObjectName(c.name), c.form) << (c.name ? c.name : "(null)");
}

} // namespace
} // namespace pdl
