// The broken-icon check on the machine: the folders and shortcuts under given
// roots read straight from their desktop.ini and link bytes (one read each, for
// many thousands of objects), and the places the writers keep every other icon
// (file types, special items, drives, program records, "Shell Icons", the
// cursor scheme). Each location is judged against its file (shellext/icon_check.h),
// every file read once. Reads only.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "shellext/icon_check.h"

namespace pdl::check {

// An object found under a root, with the icon location it keeps.
struct WalkedObject {
    CheckedKind kind = CheckedKind::Folder;
    std::string path;     // the folder, the shortcut file, or a folder shortcut's folder
    std::string location; // the icon file as stored; empty: none of its own
    int index = 0;
    std::string baseFolder;      // a relative location lies here (a folder's own)
    bool unreadable = false;     // a shortcut file that cannot be read as one
    bool iniHasOriginal = false; // desktop.ini keeps an original: its copies may be ours
};

struct Finding {
    CheckedKind kind = CheckedKind::Folder;
    std::string object; // as pdltool names it: a path, "::{CLSID}", ".ext", "C:", a slot, a cursor
    int tab = 0;        // the Recycle Bin's full icon is tab 1
    std::string location; // "path,index" as stored (the path alone for cursors)
    std::string file;     // the file it names here (expanded, found)
    Problem problem = Problem::None;
    bool ownCopy = false;
};

class IconChecker {
public:
    IconChecker();
    IconChecker(const IconChecker&) = delete;
    IconChecker& operator=(const IconChecker&) = delete;

    // Every folder with an icon entry and every shortcut under `root` (the root
    // included), in the order met; false when the root cannot be listed. Folders
    // reached through reparse points are not entered.
    template <typename Visit> bool Walk(const char* root, Visit visit);

    // The judgement of a walked object's location.
    Finding JudgeWalked(const WalkedObject& object);
    // A location ("path,index" or a path) of an icon, or a cursor file.
    Problem JudgeLocation(const char* location, Use use, const char* baseFolder,
                          const char* ownFolder, std::string* file, bool* ownCopy);
    // One path and index as they stand (path not yet expanded or found).
    Problem JudgeFile(const char* path, int index, Use use, const char* baseFolder,
                      const char* ownFolder, std::string* file, bool* ownCopy);

    // The places outside the roots, each finding broken or not.
    void CheckFileTypes(std::vector<Finding>& out);
    void CheckSpecialItems(std::vector<Finding>& out);
    void CheckDrives(std::vector<Finding>& out);
    void CheckProgramRecords(std::vector<Finding>& out);
    void CheckSystemIcons(std::vector<Finding>& out);
    void CheckCursors(std::vector<Finding>& out);

    // The same object read and judged again (after a repair); files are read
    // anew. A finding whose object no longer keeps an icon of its own (or is gone)
    // comes back with no problem.
    Finding Recheck(const Finding& earlier);
    // Forgets every file read: the next judgements read them again.
    void ForgetFiles();

    size_t ContainersRead() const { return containers_.size(); }

private:
    bool FileTypeFinding(const char* extension, Finding* out);
    bool DriveFinding(char letter, Finding* out);
    bool ProgramFinding(const char* program, const char* iconLocation, Finding* out);
    bool ValueFinding(CheckedKind kind, const char* name, Finding* out);
    bool ReadFolderEntry(const std::string& folder, WalkedObject* out, bool* folderShortcut);
    bool ReadShortcut(const std::string& path, CheckedKind kind, WalkedObject* out);
    const Container& ContainerOf(const std::string& file);
    bool OwnCopy(const std::string& file, const char* ownFolder);
    // Dispatches one listed folder: calls visit, returns the subfolders.
    bool ListFolder(const std::string& folder, std::vector<std::string>* subfolders,
                    std::vector<WalkedObject>* found);

    std::unordered_map<std::string, Container> containers_;
    std::unordered_map<std::string, std::string> found_; // bare names found on the path
    bool vista_ = false;
};

template <typename Visit> bool IconChecker::Walk(const char* root, Visit visit) {
    std::vector<std::string> pending = {root};
    std::vector<int> depths = {0};
    bool listed = false, first = true;
    constexpr int kMaxDepth = 64;
    std::vector<std::string> subfolders;
    std::vector<WalkedObject> found;
    while (!pending.empty()) {
        const std::string folder = pending.back();
        const int depth = depths.back();
        pending.pop_back();
        depths.pop_back();
        subfolders.clear();
        found.clear();
        const bool ok = ListFolder(folder, &subfolders, &found);
        if (first)
            listed = ok;
        first = false;
        for (const WalkedObject& object : found)
            visit(object);
        if (depth >= kMaxDepth)
            continue;
        // Reversed, so that the folders come off the stack in their listed order.
        for (size_t i = subfolders.size(); i-- > 0;) {
            pending.push_back(subfolders[i]);
            depths.push_back(depth + 1);
        }
    }
    return listed;
}

} // namespace pdl::check
