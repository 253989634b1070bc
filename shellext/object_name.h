// The forms of an object name given from outside (a command line, "-obj:"): the
// shell parses only full Windows paths and "::{CLSID}" names reliably, and Wine's
// shell crashes on a Unix path, so a name is looked at before it is parsed.
// No windows.h: built natively too.
#pragma once

namespace pdl {

enum class ObjectNameForm {
    Empty,
    ShellName, // "::{...}" and other names that begin with "::"
    FullPath,  // "C:\..." or "\\server\share..."
    Relative,  // anything else a full path can be made of ("notes.txt", "\windows", "C:x")
    UnixPath,  // begins with "/": never a Windows name
    TooLong,   // does not fit a path buffer
};

ObjectNameForm ClassifyObjectName(const char* name);

} // namespace pdl
