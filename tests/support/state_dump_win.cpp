/*
 * Flattens registry trees and folders into one sorted map from path to text, so that two moments
 * can be compared as plain strings. Both dumpers recurse and add to the map they are given, so one
 * state can hold several keys and folders. The comparison then walks the two maps and reports what
 * differs.
 */
#include "tests/support/state_dump_win.h"

#include "tests/support/test_support.h"

#include <cstring>
#include <vector>

namespace pdl::test {

// High half of the byte first, two digits for each: the bytes 0x3f 0x0a give "3f0a".
std::string Hex(const BYTE* data, DWORD size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// A key that can't be opened adds nothing, so a missing key shows up as missing entries and not as
// an error.
void DumpKey(HKEY root, const char* rootName, const std::string& path, State& out) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string where = std::string(rootName) + "\\" + path;
    // The key has an entry of its own, so that making or deleting a key without values is noticed.
    out[where] = "key";
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[4096];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        out[where + " :" + name] = std::to_string(type) + " " + Hex(data, dataSize);
    }
    // The names are gathered first and the key closed before going down, so no handle stays open
    // during the recursion.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (::RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    ::RegCloseKey(key);
    for (const std::string& sub : subkeys)
        DumpKey(root, rootName, path + "\\" + sub, out);
}

void DumpFiles(const std::string& folder, State& out) {
    // A missing folder is still entered, as 4294967295 (INVALID_FILE_ATTRIBUTES), so its creation
    // later reads as a change.
    out[folder] = std::to_string(::GetFileAttributesA(folder.c_str()));
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        // Matched by the first eight characters in any case, at every depth, and for folders as
        // well as files.
        if (name == "." || name == ".." || _strnicmp(name.c_str(), "journal.", 8) == 0)
            continue;
        const std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DumpFiles(path, out);
            continue;
        }
        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        out[path] = std::to_string(found.dwFileAttributes) + " " +
                    Hex(bytes.data(), static_cast<DWORD>(bytes.size()));
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
}

bool SetRegString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating null, which belongs to the stored data of a REG_SZ value.
    const bool ok =
        ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

// Equal states give an empty string. New and changed entries come first in path order, then those
// that are gone.
std::string Differences(const State& now, const State& was) {
    std::string out;
    // Only the printed text is cut, the comparison uses whole values. A 40-byte file with
    // attributes 32 is 83 characters long and shows its first 60 and "...".
    auto cut = [](const std::string& v) { return v.size() > 60 ? v.substr(0, 60) + "..." : v; };
    for (const auto& n : now) {
        auto w = was.find(n.first);
        if (w == was.end())
            out += "made: " + n.first + " = " + cut(n.second) + "\n";
        else if (w->second != n.second)
            out +=
                "changed: " + n.first + " = " + cut(n.second) + " (was " + cut(w->second) + ")\n";
    }
    for (const auto& w : was)
        if (!now.count(w.first))
            out += "gone: " + w.first + "\n";
    return out;
}

} // namespace pdl::test
