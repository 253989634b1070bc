// pdltool check's walk over many folders and shortcuts, timed under Wine against
// the floor: the same tree walked and every desktop.ini and shortcut file read
// whole, nothing else. Half the objects are folders, half shortcuts; their icons
// name a few shared containers (shell32.dll at many indexes, one icon file), a
// tenth name a missing file, a tenth an index past the end, and a tenth of the
// folders carry this system's own copy (read whole to tell it is not damaged).
// Rounds alternate the two, each check round with nothing cached.
//   check_bench [objects] [rounds]
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock_win.h"
#include "config/icon_store_win.h"
#include "shellext/icon_check_win.h"

namespace {

using pdl::bench::Median;
using pdl::bench::Now;

// Creates or replaces the file. A write that stops short counts as a failure too, so a full disk
// can't leave a cut-off desktop.ini that passes for a good one.
bool WriteText(const std::string& path, const std::string& text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD wrote = 0;
    const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
                    wrote == text.size();
    CloseHandle(f);
    return ok;
}

// The library that seven tenths of the objects name: cases 4 to 9 with an index below 150, case 1
// with one from 9000 up.
const char kShell32[] = "C:\\windows\\system32\\shell32.dll";

// The icon of object i: a location and index as the mix above says.
void IconOf(int i, const std::string& root, std::string* file, int* index) {
    // Even i are folders and odd i shortcuts in MakeTree, so the last digit also fixes the kind:
    // the missing file (0) falls on folders alone, the index past the end (1) on shortcuts alone,
    // and shared.ico on one of each (2 and 3).
    switch (i % 10) {
    case 0:
        *file = root + "\\gone.ico";
        *index = 0;
        break;
    case 1:
        *file = kShell32;
        *index = 9000 + i % 7;
        // Seven indexes take turns here: i = 11 gives 9004, i = 21 gives 9000.
        break;
    case 2:
    case 3:
        *file = root + "\\shared.ico";
        *index = 0;
        break;
    default:
        *file = kShell32;
        *index = i % 150;
        // The indexes come round again after 150 objects: i = 154 asks for index 4, as i = 4 does.
        break;
    }
}

// Builds the tree ReadAll and the checker walk: root, groups of 100 objects, then one folder or
// .lnk per object. COM must be initialized on this thread first, since the shortcuts are written
// through the shell's own link object.
bool MakeTree(const std::string& root, int objects, const std::string& icon) {
    CreateDirectoryA(root.c_str(), nullptr);
    if (!CopyFileA(icon.c_str(), (root + "\\shared.ico").c_str(), FALSE))
        return false;
    IShellLinkA* link = nullptr;
    IPersistFile* persist = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))))
        return false;
    // One link object serves every shortcut. The target is set once and stays; only the icon
    // location changes before each save.
    link->SetPath("C:\\windows\\notepad.exe");
    for (int i = 0; i < objects; ++i) {
        const std::string group = root + "\\group" + std::to_string(i / 100);
        // Called for every object, so it fails for all but the first of a group because the folder
        // is already there; the result is ignored for that reason.
        CreateDirectoryA(group.c_str(), nullptr);
        std::string file;
        int index = 0;
        IconOf(i, root, &file, &index);
        if (i % 2 == 0) {
            const std::string folder = group + "\\folder" + std::to_string(i);
            CreateDirectoryA(folder.c_str(), nullptr);
            std::string ini = "[.ShellClassInfo]\r\n";
            // One folder in ten: 4, 24, 44 and so on. These all fall in IconOf's default case, so
            // for i = 24 IconFile names desktop24.ico in the folder itself while IconResource
            // below still names shell32.dll, index 24.
            if (i % 20 == 4) { // this system's copy, with the original it kept
                const std::string copy = "desktop" + std::to_string(i) + ".ico";
                if (!CopyFileA(icon.c_str(), (folder + "\\" + copy).c_str(), FALSE))
                    return false;
                ini += "IconFile=" + copy + "\r\nIconIndex=0\r\nOriginalIcon=%\r\n";
            } else {
                ini += "IconFile=" + file + "\r\nIconIndex=" + std::to_string(index) + "\r\n";
            }
            ini += "IconResource=" + file + "," + std::to_string(index) + "\r\n";
            if (!WriteText(folder + "\\desktop.ini", ini))
                return false;
        } else {
            link->SetIconLocation(file.c_str(), index);
            WCHAR wide[MAX_PATH];
            // IPersistFile takes a wide path even when the link was made through the ANSI
            // interface. The length of -1 converts the terminating null as well.
            MultiByteToWideChar(CP_ACP, 0, (group + "\\link" + std::to_string(i) + ".lnk").c_str(),
                                -1, wide, MAX_PATH);
            if (FAILED(persist->Save(wide, TRUE)))
                return false;
        }
    }
    persist->Release();
    link->Release();
    return true;
}

// The floor: the walk, and each desktop.ini and shortcut read whole.
size_t ReadAll(const std::string& folder, std::vector<char>& buffer, size_t* bytes) {
    size_t files = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    // Subfolders are kept for after FindClose, so only one search handle is open at a time however
    // deep the tree goes.
    std::vector<std::string> subfolders;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            subfolders.push_back(path);
            continue;
        }
        // Case is ignored, as Windows file names do. The size test keeps the pointer to the last
        // four characters inside the name. Icon files are passed over: reading them is work the
        // floor leaves out.
        const bool wanted =
            lstrcmpiA(name.c_str(), "desktop.ini") == 0 ||
            (name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".lnk") == 0);
        if (!wanted)
            continue;
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            continue;
        DWORD read = 0;
        // A single read into the buffer all levels of the recursion share; the tree's files are
        // far smaller than its 64 KB.
        if (ReadFile(f, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            *bytes += read;
        CloseHandle(f);
        // Counts files that were opened. With one desktop.ini per folder and one .lnk per
        // shortcut, the total matches the number of objects.
        ++files;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    for (const std::string& sub : subfolders)
        files += ReadAll(sub, buffer, bytes);
    return files;
}

} // namespace

int main(int argc, char** argv) {
    const int objects = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    CoInitialize(nullptr);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA's result ends in a backslash, so the name is appended directly.
    const std::string root = std::string(temp) + "check_bench";
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof module);
    std::string icon = module;
    // The icon that is copied through the tree has to lie beside the program.
    icon = icon.substr(0, icon.rfind('\\')) + "\\check_bench.ico";
    const double made = Now();
    // A tree that is already there is used as it stands, and is left in place at the end. To run
    // with another object count, delete the folder first.
    if (GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !MakeTree(root, objects, icon)) {
        std::fprintf(stderr, "cannot make the tree under %s (icon %s)\n", root.c_str(),
                     icon.c_str());
        return 1;
    }
    std::printf("tree: %d objects (%d folders, %d shortcuts) under %s, made in %.1f s\n", objects,
                (objects + 1) / 2, objects / 2, root.c_str(), Now() - made);

    std::vector<char> buffer(64 * 1024);
    std::vector<double> floors, checks;
    size_t files = 0, bytes = 0, found = 0, broken = 0, containers = 0;
    for (int r = 0; r < rounds; ++r) {
        double start = Now();
        bytes = 0;
        files = ReadAll(root, buffer, &bytes);
        // Seconds per file here and per object for the check below; as each object has one such
        // file, the two can be divided.
        floors.push_back((Now() - start) / static_cast<double>(files));
        start = Now();
        // Made after the clock starts, so its construction is part of the time; it is destroyed
        // only after the time is taken.
        pdl::check::IconChecker checker; // nothing cached
        found = broken = 0;
        checker.Walk(root.c_str(), [&](const pdl::check::WalkedObject& object) {
            ++found;
            if (checker.JudgeWalked(object).problem != pdl::check::Problem::None)
                ++broken;
        });
        checks.push_back((Now() - start) / static_cast<double>(found));
        containers = checker.ContainersRead();
    }
    // The places outside the roots, once (what a whole pdltool check adds).
    const double placesStart = Now();
    // A new checker again, so nothing the rounds read shortens this time.
    pdl::check::IconChecker checker;
    std::vector<pdl::check::Finding> places;
    checker.CheckFileTypes(places);
    checker.CheckSpecialItems(places);
    checker.CheckDrives(places);
    checker.CheckProgramRecords(places);
    checker.CheckSystemIcons(places);
    checker.CheckCursors(places);
    const double placesTime = Now() - placesStart;

    std::printf("rounds: %d (alternating), files read by the floor: %zu (%zu bytes)\n", rounds,
                files, bytes);
    std::printf("check: %zu objects, %zu broken, %zu containers read\n", found, broken, containers);
    std::printf("%-34s %10s %10s\n", "per object (us)", "best", "median");
    std::printf("%-34s %10.1f %10.1f\n", "floor: walk + read each file",
                *std::min_element(floors.begin(), floors.end()) * 1e6, Median(floors) * 1e6);
    std::printf("%-34s %10.1f %10.1f\n", "check: walk + read + judge",
                *std::min_element(checks.begin(), checks.end()) * 1e6, Median(checks) * 1e6);
    // The best ratio sets the fastest check against the fastest floor, which may come from
    // different rounds.
    std::printf("ratio check / floor: best %.2f, median %.2f (goal: at most 2)\n",
                *std::min_element(checks.begin(), checks.end()) /
                    *std::min_element(floors.begin(), floors.end()),
                Median(checks) / Median(floors));
    std::printf("places outside the roots (file types, special items, drives, records, system "
                "icons, cursors): %zu looked at in %.0f ms\n",
                places.size(), placesTime * 1e3);
    // Succeeds only if the last round's walk reported exactly the number of objects asked for; the
    // ratio's goal doesn't affect the exit code.
    return found == static_cast<size_t>(objects) ? 0 : 1;
}
