/*
 * Sorts a name by its leading characters only, without touching the file system; length is tested
 * before form, so an overlong name is TooLong whatever it starts with.
 */
#include "shellext/object_name.h"

#include <cstring>

namespace pdl {

namespace {

constexpr size_t kNameCap = 260;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

ObjectNameForm ClassifyObjectName(const char* name) {
    if (!name || !*name)
        return ObjectNameForm::Empty;
    // The cap counts the terminator: 259 characters pass, 260 do not.
    if (std::strlen(name) >= kNameCap)
        return ObjectNameForm::TooLong;
    if (name[0] == ':' && name[1] == ':')
        return ObjectNameForm::ShellName;
    if (name[0] == '/')
        return ObjectNameForm::UnixPath;
    if (IsLetter(name[0]) && name[1] == ':' && name[2] == '\\')
        return ObjectNameForm::FullPath;
    if (name[0] == '\\' && name[1] == '\\' && name[2] && name[2] != '\\')
        return ObjectNameForm::FullPath;
    return ObjectNameForm::Relative;
}

} // namespace pdl
