/*
 * Takes paths apart and joins them as text, and makes missing output folders. The platform block
 * supplies the separator rules and the making of a single folder; the splitting functions all rest
 * on LastSeparator, so they agree on what a separator is. MakeOutputFolder cuts the folder off a
 * file's path and hands it to MakeFolders, which works upwards to a folder that exists and then
 * makes the rest on the way back. No state is kept between calls.
 */
#include "tools/pdltool/output_path.h"

#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif

namespace pdltool {

namespace {

#ifdef _WIN32
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
// The last separator, stepping over double-byte characters (a trail byte may be '\').
size_t LastSeparator(const std::string& path) {
    // The scan has to start at the front: whether a byte is a trail byte depends on the bytes
    // before it, so a search from the end could split a character.
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (IsSeparator(path[i]))
            last = i;
    }
    return last;
}
bool MakeOne(const std::string& folder) {
    return _mkdir(folder.c_str()) == 0;
}
constexpr char kSeparator = '\\';
#else
bool IsSeparator(char c) {
    return c == '/';
}
size_t LastSeparator(const std::string& path) {
    return path.find_last_of('/');
}
bool MakeOne(const std::string& folder) {
    return mkdir(folder.c_str(), 0777) == 0;
}
constexpr char kSeparator = '/';
#endif

// "out//" becomes "out", but "/" and "C:\" stay whole, since "C:" alone means the current folder
// on that drive. Asking LastSeparator as well keeps a trail byte that looks like a separator from
// being cut off.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && IsSeparator(path.back()) && LastSeparator(path) == path.size() - 1 &&
           !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

} // namespace

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(WithoutTrailingSeparators(path).c_str(), &st) == 0 &&
           (st.st_mode & S_IFDIR);
}

bool NamesFolder(const std::string& path) {
    // The empty test matters: for "" size() - 1 wraps round to npos, which equals LastSeparator's
    // answer for nothing found.
    return !IsStdout(path.c_str()) &&
           (IsFolder(path) || (!path.empty() && LastSeparator(path) == path.size() - 1));
}

// For "a/b/c" with only "a" there, the calls go up to "a", then make "a/b" and "a/b/c". A root is
// its own parent, so comparing parent with path ends the recursion. The closing IsFolder decides
// the result, so a file of that name gives false.
bool MakeFolders(const std::string& folder) {
    const std::string path = WithoutTrailingSeparators(folder);
    if (path.empty() || IsFolder(path))
        return !path.empty();
    const std::string parent = FolderOf(path);
    if (!parent.empty() && parent != path && !MakeFolders(parent))
        return false;
    MakeOne(path); // it may have come meanwhile
    return IsFolder(path);
}

std::string FolderOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    if (at == std::string::npos)
        return std::string();
    // "/x" is in "/", "C:\x" in "C:\".
    if (at == 0 || (at == 2 && path[1] == ':'))
        return path.substr(0, at + 1);
    return path.substr(0, at);
}

std::string FileNameOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string StemOf(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A name whose only dot comes first,
    // such as ".ico", is kept whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return LastSeparator(folder) == folder.size() - 1 ? folder + name : folder + kSeparator + name;
}

bool MakeOutputFolder(const char* command, const std::string& path) {
    if (IsStdout(path.c_str()))
        return true;
    const std::string folder = FolderOf(path);
    // No folder part means the current folder, so there is nothing to make.
    if (folder.empty() || IsFolder(folder))
        return true;
    if (MakeFolders(folder))
        return true;
    Fail(command, folder.c_str(), "the folder can't be made");
    return false;
}

} // namespace pdltool
