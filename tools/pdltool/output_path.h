// Where the file commands write: a folder that is named but missing is made, and
// one that exists is written into (as icotool's -o does).
#pragma once

#include <string>

namespace pdltool {

bool IsFolder(const std::string& path);
// "out/" (and "out\" on Windows) names a folder even before it exists.
bool NamesFolder(const std::string& path);
// Makes the folder and the folders above it; false when it is no folder then.
bool MakeFolders(const std::string& folder);
// The folder part of a file's path, "" when it has none.
std::string FolderOf(const std::string& path);
// The file's name without its folder: "C:\x\shell32.dll" is "shell32.dll".
std::string FileNameOf(const std::string& path);
// The same without the extension: "shell32".
std::string StemOf(const std::string& path);
// `name` inside `folder`.
std::string InFolder(const std::string& folder, const std::string& name);

// Makes the folder of the output file `path` when it is missing; false (said)
// when it can't be made.
bool MakeOutputFolder(const char* command, const std::string& path);

} // namespace pdltool
