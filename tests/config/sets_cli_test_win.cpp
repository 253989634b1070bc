// Appearance sets from outside: save-set gathers what this system changed with
// its icons, load-set gives it back through the writers as one change that one
// undo takes back; objects not here are skipped, a damaged or hostile set is
// refused and changes nothing, a dry run changes nothing.
#include "common/base/text.h"
#include "config/appearance_set.h"
#include "config/change_journal_win.h"
#include "config/icon_store_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/state_dump_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace pdl {
namespace {

// Clear deletes this whole tree from HKEY_CURRENT_USER, so a run wipes whatever the account
// running the tests keeps there.
constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr char kShell32[] = "C:\\windows\\system32\\shell32.dll";
constexpr char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr char kShellIcons[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
constexpr char kCursors[] = "Control Panel\\Cursors";
constexpr char kMetrics[] = "Control Panel\\desktop\\WindowMetrics";

using test::OutputLines;

// Makes the key when it is missing. The assertion ends only this helper, so a caller goes on after
// a failure unless it checks for one.
void SetValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data,
              DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}
// The size counts the closing null, which belongs to REG_SZ data. A null name writes the key's
// default value, as the file type in SetUp needs.
void SetString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    SetValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
// A key that cannot be opened is passed over in silence, so the cleanup may run before anything
// was written.
void DeleteValue(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        ::RegDeleteValueA(key, name);
        ::RegCloseKey(key);
    }
}

std::string Folder(int csidl) {
    char path[MAX_PATH] = "";
    ::SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
    return path;
}

// The icon a program's handler record names.
std::string ProgramIcon(const std::string& program) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kProduct) + "\\HandlerData\\exe").c_str(),
                        0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    // Takes the file name without folder and extension: for C:\t\tool.exe the last backslash is at
    // 4 and the size is 13, so 13 - 4 - 5 = 4 characters from position 5 give "tool". The 5 covers
    // the backslash and a four-character extension such as .exe.
    const std::string name =
        program.substr(program.rfind('\\') + 1, program.size() - program.rfind('\\') - 5);
    // The icon path is read at offset 264, which leaves 260 bytes for it. The zeroed buffer makes
    // a record too short to hold a path read as empty, and a record larger than 524 bytes makes
    // the query fail, which gives an empty string too.
    unsigned char data[524] = {};
    DWORD size = sizeof data;
    const LONG rc = ::RegQueryValueExA(key, name.c_str(), nullptr, nullptr, data, &size);
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data + 264)) : "";
}

// The icon a pdltool show says the object has ("current: path,index").
std::string CurrentIcon(const std::string& object) {
    // A program's icon is read straight from its handler record in the registry; the other objects
    // are asked of the tool.
    if (EndsWithNoCase(object.c_str(), ".exe"))
        return ProgramIcon(object);
    const test::ChildRun r = test::RunPdltoolCaptured({"show", object});
    for (const std::string& line : OutputLines(r.out))
        if (line.compare(0, 9, "current: ") == 0) {
            // Nine is the length of "current: ". The cut is at the last comma because a path may
            // hold commas itself: "C:\a,b\x.ico,3" gives "C:\a,b\x.ico".
            std::string path = line.substr(9);
            const size_t comma = path.rfind(',');
            return comma == std::string::npos ? path : path.substr(0, comma);
        }
    return "";
}

// Works on the real registry, desktop and store folders and runs pdltool as a child process. A
// test takes a snapshot with Everything, lets the tool act, and compares a second snapshot with
// the first, so each test has to begin from the state Clear and SetUp leave.
class SetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first as well as in TearDown removes what a run that was broken off left
        // behind.
        Clear();
        char store[MAX_PATH];
        ASSERT_TRUE(config::UserStoreFolder(store, sizeof store));
        store_ = store;
        ASSERT_TRUE(config::MachineStoreFolder(store, sizeof store));
        machineStore_ = store;
        // A file type of the tests' own, extension to class to DefaultIcon, so no real type on the
        // machine has its icon changed.
        SetString(HKEY_CLASSES_ROOT, ".pdls", nullptr, "pdlsfile");
        SetString(HKEY_CLASSES_ROOT, "pdlsfile\\DefaultIcon", nullptr,
                  "C:\\windows\\notepad.exe,0");
        // The objects live on the desktop, as a user's do.
        work_ = Folder(CSIDL_DESKTOPDIRECTORY) + "\\Set Work";
        ::CreateDirectoryA(work_.c_str(), nullptr);
        link_ = Folder(CSIDL_DESKTOPDIRECTORY) + "\\Set Notes.lnk";
        ASSERT_TRUE(test::MakeLink(link_, "C:\\windows\\notepad.exe"));
        typed_ = dir_.File("letter.pdls");
        // The content does not matter; the object behind this file is its extension.
        test::WriteFileBytes(typed_, {'x'});
        program_ = dir_.File("tool.exe");
        ::CopyFileA("C:\\windows\\notepad.exe", program_.c_str(), FALSE);
        cursor_ = dir_.File("arrow.cur");
        ::CopyFileA(test::SourcePath("fuzz/corpus/fuzz_icon_file/cursor.cur").c_str(),
                    cursor_.c_str(), FALSE);
        setFile_ = sets_.File("look.pdlset");
        // As on a machine where the panel has been used: its store and keys exist.
        ::CreateDirectoryA(machineStore_.substr(0, machineStore_.rfind('\\')).c_str(), nullptr);
        ::CreateDirectoryA(machineStore_.c_str(), nullptr);
        // Keys made here are already in the first snapshot, so a later comparison is about the
        // values in them and not about the keys coming into being. Creating a key that exists just
        // opens it.
        for (const auto& key : {std::make_pair(HKEY_LOCAL_MACHINE, kShellIcons),
                                std::make_pair(HKEY_CURRENT_USER, kCursors)}) {
            HKEY made = nullptr;
            ::RegCreateKeyExA(key.first, key.second, 0, nullptr, 0, KEY_READ, nullptr, &made,
                              nullptr);
            ::RegCloseKey(made);
        }
    }
    void TearDown() override {
        // This runs while the file type and the link still exist, so that undo finds the objects
        // it has to put back.
        Clear();
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdls");
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlsfile");
        ::DeleteFileA(link_.c_str());
        test::RunPdltoolCaptured({"undo", "--all"});
    }
    void Clear() {
        // Undo has to come before the product key and the journal files are deleted, because
        // without the journal the changes can no longer be taken back. Deleting the journal then
        // gives each test an empty history, which the checks on the number of history lines rely
        // on.
        test::RunPdltoolCaptured({"undo", "--all"});
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        for (const config::JournalPart& part : config::JournalParts())
            ::DeleteFileA(part.path.c_str());
        // These values are written by the tests directly or by a load, so they are removed by name
        // in case undo does not know of them.
        DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "19");
        DeleteValue(HKEY_CURRENT_USER, kCursors, "Arrow");
        DeleteValue(HKEY_CURRENT_USER, kCursors, "Wait");
        DeleteValue(HKEY_CURRENT_USER, kMetrics, "Shell Icon Size");
    }

    // Gathers registry values and file contents into one map from name to content. Only the places
    // listed here are compared: a new place the writers touch has to be added, or a leftover there
    // goes unnoticed. The folder for set files is left out on purpose, so saving a set is no
    // difference.
    test::State Everything() const {
        test::State s;
        test::DumpKey(HKEY_CURRENT_USER, "HKCU", kProduct, s);
        for (const char* key : {".pdls", "pdlsfile"})
            test::DumpKey(HKEY_CLASSES_ROOT, "HKCR", key, s);
        test::DumpKey(HKEY_CLASSES_ROOT, "HKCR", std::string("CLSID\\") + kBin, s);
        // HKEY_CLASSES_ROOT shows the user's and the machine's classes merged, so the user's own
        // branch is dumped separately to show which of the two an entry came from.
        test::DumpKey(HKEY_CURRENT_USER, "HKCU", std::string("Software\\Classes\\CLSID\\") + kBin,
                      s);
        test::DumpKey(
            HKEY_CURRENT_USER, "HKCU",
            std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\") + kBin,
            s);
        test::DumpKey(HKEY_LOCAL_MACHINE, "HKLM", kShellIcons, s);
        test::DumpKey(HKEY_CURRENT_USER, "HKCU", kCursors, s);
        test::DumpFiles(store_, s);
        test::DumpFiles(machineStore_, s);
        test::DumpFiles(dir_.Path(), s);
        test::DumpFiles(work_, s);
        // The link lies directly on the desktop, which is not dumped as a whole, so its bytes are
        // added by hand.
        const std::vector<unsigned char> link = test::ReadFileBytes(link_);
        s[link_] = test::Hex(link.data(), static_cast<DWORD>(link.size()));
        return s;
    }

    // Goes through the tool, so the change lands in the journal and undo can take it back. A
    // failed assertion only leaves this helper, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Set(const std::string& object, const std::string& icon, bool full = false) {
        std::vector<std::string> args = {"set", object, icon};
        if (full) {
            args.push_back("--tab");
            args.push_back("full");
        }
        const test::ChildRun r = test::RunPdltoolCaptured(args);
        ASSERT_EQ(r.code, 0u) << object << "\n" << r.out << r.err;
    }

    // The look a user gave this machine: through the writers, and the system-wide
    // values as the control panel writes them.
    void Customise() {
        ASSERT_NO_FATAL_FAILURE(Set(work_, std::string(kShell32) + ",4"));
        ASSERT_NO_FATAL_FAILURE(Set(link_, std::string(kShell32) + ",12"));
        ASSERT_NO_FATAL_FAILURE(Set(typed_, std::string(kShell32) + ",21"));
        ASSERT_NO_FATAL_FAILURE(Set(program_, std::string(kShell32) + ",33"));
        // The leading "::" marks a class id instead of a path, and the full tab is what save-set
        // later reports as "(full)".
        ASSERT_NO_FATAL_FAILURE(Set("::" + std::string(kBin), std::string(kShell32) + ",31", true));
        // Uncustomise deletes this file before the load, so a set that held only its path would
        // point at nothing.
        const std::string stock = machineStore_ + "\\machicon40.ico";
        ASSERT_TRUE(::CopyFileA(test::SourcePath("fuzz/corpus/fuzz_icon_file/two.ico").c_str(),
                                stock.c_str(), FALSE));
        // Written past the tool, so undo knows nothing of this value or those below; Uncustomise
        // has to remove them itself.
        SetString(HKEY_LOCAL_MACHINE, kShellIcons, "19", stock + ",0");
        SetString(HKEY_CURRENT_USER, kCursors, "Arrow", cursor_);
        const DWORD colors[3] = {1, 0x00FFFF, 0};
        SetValue(HKEY_CURRENT_USER, std::string(kProduct) + "\\Desktop", "Text Colors", REG_BINARY,
                 colors, sizeof colors);
        const DWORD animation = 0x27100003;
        SetValue(HKEY_CURRENT_USER, std::string(kProduct) + "\\Animation", nullptr, REG_DWORD,
                 &animation, sizeof animation);
        // A "1" here means the shields are off, and save-set lists it as "Shields" with "off".
        SetString(HKEY_CURRENT_USER, std::string(kProduct) + "\\HandlerData", "ShieldsDown", "1");
    }
    // What Customise wrote outside the journal, taken away again.
    void Uncustomise() {
        ::SetFileAttributesA((machineStore_ + "\\machicon40.ico").c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA((machineStore_ + "\\machicon40.ico").c_str());
        DeleteValue(HKEY_LOCAL_MACHINE, kShellIcons, "19");
        DeleteValue(HKEY_CURRENT_USER, kCursors, "Arrow");
        // Undo runs while the product key still stands; deleting the key afterwards takes the
        // colors, the animation and the shields setting, which were written directly.
        const test::ChildRun undo = test::RunPdltoolCaptured({"undo", "--all"});
        ASSERT_EQ(undo.code, 0u) << undo.err;
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
    }

    // Two folders, because dir_ holds objects and is part of each snapshot, while sets_ holds set
    // files and is not.
    test::TempDir dir_, sets_;
    std::string store_, machineStore_, work_, link_, typed_, program_, cursor_, setFile_;
};

TEST_F(SetsTest, LoadGivesTheLookBackAndOneUndoTakesItAllBack) {
    // Taken before any change; the state after Uncustomise and the state after the final undo are
    // both held against it.
    const test::State clean = Everything();
    ASSERT_NO_FATAL_FAILURE(Customise());
    // What each object shows, byte for byte.
    const std::vector<std::string> objects = {work_, link_, typed_, program_};
    // Contents are kept rather than paths, since the load may store its copies under other names
    // and the present files go away with Uncustomise.
    std::vector<std::vector<unsigned char>> shown;
    for (const std::string& o : objects) {
        const std::string icon = CurrentIcon(o);
        ASSERT_FALSE(icon.empty()) << o;
        shown.push_back(test::ReadFileBytes(icon));
    }
    const test::ChildRun save = test::RunPdltoolCaptured({"save-set", setFile_});
    ASSERT_EQ(save.code, 0u) << save.out << save.err;
    // The program's path lies in a temporary folder that differs from run to run, so only its
    // label is looked for.
    for (const char* expected :
         {"Folder\t%DESKTOP%\\Set Work", "Shortcut\t%DESKTOP%\\Set Notes.lnk", "FileType\t.pdls",
          "Program\t", "SpecialItem\t::{645FF040-5081-101B-9F08-00AA002F954E} (full)",
          "SystemIcon\t19", "Cursor\tArrow", "CaptionColors", "Animation", "Shields\toff"})
        EXPECT_NE(save.out.find(expected), std::string::npos) << expected << "\n" << save.out;

    ASSERT_NO_FATAL_FAILURE(Uncustomise());
    // Without this check, something left over from Customise could pass for the work of the load.
    ASSERT_EQ(test::Differences(Everything(), clean), "") << "not clean before the load";

    const test::ChildRun load = test::RunPdltoolCaptured({"load-set", setFile_});
    ASSERT_EQ(load.code, 0u) << load.out << load.err;
    EXPECT_NE(load.out.find("load-set: "), std::string::npos) << load.out;
    // The space before the zero keeps "10 failed" from matching.
    EXPECT_NE(load.out.find(" 0 failed"), std::string::npos) << load.out;
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::string icon = CurrentIcon(objects[i]);
        // The object must now point to a copy the product keeps for it, not to the shell32.dll the
        // user first chose; the next check shows that this copy has the same bytes as before the
        // save.
        EXPECT_TRUE(config::IsOwnCopy(icon.c_str(), objects[i].c_str()))
            << objects[i] << ": " << icon;
        EXPECT_EQ(test::ReadFileBytes(icon), shown[i]) << objects[i];
    }
    char cursor[MAX_PATH] = "";
    LONG size = sizeof cursor;
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, kCursors, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, bytes = sizeof cursor;
    ::RegQueryValueExA(key, "Arrow", nullptr, &type, reinterpret_cast<BYTE*>(cursor), &bytes);
    ::RegCloseKey(key);
    (void)size;
    // The source cursor still exists, so equal bytes alone would not show that a copy was made. No
    // object path is given, as the cursor is a system-wide setting.
    EXPECT_TRUE(config::IsOwnCopy(cursor, nullptr)) << cursor;
    EXPECT_EQ(test::ReadFileBytes(cursor), test::ReadFileBytes(cursor_));
    // No last choice names the set's passing files.
    test::State product;
    // The dump holds values as hex, so the name is turned into hex the same way before the search;
    // its 11 characters go in without the closing null.
    test::DumpKey(HKEY_CURRENT_USER, "HKCU", std::string(kProduct) + "\\LastSelection", product);
    for (const auto& item : product)
        EXPECT_EQ(item.second.find(test::Hex(reinterpret_cast<const BYTE*>("pdltool-set"), 11)),
                  std::string::npos)
            << item.first;

    const std::vector<std::string> history = OutputLines(test::RunPdltoolCaptured({"history"}).out);
    // The earlier single changes were undone in Uncustomise and no longer count, so the one line
    // left is the load.
    ASSERT_EQ(history.size(), 1u) << "one change for the whole load";
    EXPECT_NE(history[0].find(" AppearanceSet " + setFile_), std::string::npos) << history[0];
    // Without --all only the latest change is taken back, so a return to the clean state proves
    // that the whole load was that one change.
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_EQ(test::Differences(Everything(), clean), "");
}

// One undo takes the whole load back or nothing of it: a folder the user edited
// since keeps the load's other objects as they are too, until it is put back.
TEST_F(SetsTest, UndoOfALoadIsWholeOrNothing) {
    ASSERT_NO_FATAL_FAILURE(Set(work_, std::string(kShell32) + ",4"));
    ASSERT_NO_FATAL_FAILURE(Set(typed_, std::string(kShell32) + ",21"));
    ASSERT_NO_FATAL_FAILURE(Set(link_, std::string(kShell32) + ",12"));
    ASSERT_EQ(test::RunPdltoolCaptured({"save-set", setFile_}).code, 0u);
    // Takes the three changes back one by one, so that the load below is the only entry in the
    // history.
    ASSERT_EQ(test::RunPdltoolCaptured({"undo", "--all"}).code, 0u);
    const test::State clean = Everything();
    const test::ChildRun load = test::RunPdltoolCaptured({"load-set", setFile_});
    ASSERT_EQ(load.code, 0u) << load.out << load.err;
    const std::string ini = work_ + "\\desktop.ini";
    // The bytes are kept in memory, so that the same content can be written back exactly later on.
    std::vector<unsigned char> edited = test::ReadFileBytes(ini);
    const std::string line = "InfoTip=the user's own\r\n";
    edited.insert(edited.end(), line.begin(), line.end());
    ::SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Writing a file anew can be refused while it is hidden or a system file, so the attributes
    // are dropped first and set again once the user's line is gone.
    ASSERT_TRUE(test::WriteFileBytes(ini, edited));
    // Taken after the edit, so it includes the user's line. If the refused undo gave back the file
    // type or the link before it met the edited folder, the comparison would show it.
    const test::State loaded = Everything();
    const test::ChildRun refused = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(refused.code, 1u);
    EXPECT_NE(refused.err.find("AppearanceSet " + setFile_ + ": kept"), std::string::npos)
        << refused.err;
    EXPECT_EQ(test::Differences(Everything(), loaded), "") << "nothing given back";
    // A refused undo keeps its history entry, which is what lets the second undo below succeed.
    EXPECT_EQ(OutputLines(test::RunPdltoolCaptured({"history"}).out).size(), 1u);
    // The user's line gone again, the whole load goes back.
    edited.resize(edited.size() - line.size());
    ASSERT_TRUE(test::WriteFileBytes(ini, edited));
    ::SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_EQ(test::Differences(Everything(), clean), "");
}

TEST_F(SetsTest, ObjectsNotHereAreListedAndSkipped) {
    ASSERT_NO_FATAL_FAILURE(Set(work_, std::string(kShell32) + ",4"));
    ASSERT_NO_FATAL_FAILURE(Set(typed_, std::string(kShell32) + ",21"));
    ASSERT_EQ(test::RunPdltoolCaptured({"save-set", setFile_}).code, 0u);
    // Undo also takes desktop.ini out of the folder, and RemoveDirectoryA removes only an empty
    // folder.
    ASSERT_EQ(test::RunPdltoolCaptured({"undo", "--all"}).code, 0u);
    // Another machine: no such folder, no such file type.
    ASSERT_TRUE(::RemoveDirectoryA(work_.c_str()));
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdls");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlsfile");
    const test::State before = Everything();
    const test::ChildRun load = test::RunPdltoolCaptured({"load-set", setFile_});
    // An object that is skipped does not count as a failure, so the exit code stays 0.
    EXPECT_EQ(load.code, 0u) << load.out << load.err;
    EXPECT_NE(load.out.find("Folder\t%DESKTOP%\\Set Work\tskipped: not here"), std::string::npos)
        << load.out;
    EXPECT_NE(load.out.find("FileType\t.pdls\tskipped: no such file type here"), std::string::npos)
        << load.out;
    EXPECT_EQ(::GetFileAttributesA(work_.c_str()), INVALID_FILE_ATTRIBUTES) << "never made";
    test::State after = Everything();
    EXPECT_EQ(after.count("HKCR\\.pdls"), 0u) << "never made";
    // The icon metrics in the set are loaded (their change is journaled, the
    // journal's folder made); nothing else here changed.
    test::State product;
    test::DumpKey(HKEY_CURRENT_USER, "HKCU", kProduct, product);
    test::DumpFiles(store_, product);
    test::State beforeWithout = before;
    // Entries that now exist in the product's key or store are dropped from both sides, whether
    // old or new. One that was there before and has vanished is not in this list, so it still
    // shows up as a difference.
    for (const auto& item : product) {
        after.erase(item.first);
        beforeWithout.erase(item.first);
    }
    EXPECT_EQ(test::Differences(after, beforeWithout), "");
}

// Sets made here by hand, as another tool or a hostile one might write them.
std::string HandMade(const std::vector<config::set::Object>& objects,
                     const std::vector<config::set::Cursor>& cursors = {}) {
    // The product's own encoder writes the bytes, so the set is well formed and any refusal comes
    // from what the entries say.
    config::set::AppearanceSet s;
    s.codePage = ::GetACP();
    const std::vector<unsigned char> icon =
        test::ReadFileBytes(test::SourcePath("fuzz/corpus/fuzz_icon_file/two.ico"));
    s.icons.push_back({1, config::set::IconForm::IconFile, std::string(icon.begin(), icon.end())});
    s.objects = objects;
    s.cursors = cursors;
    std::string bytes;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns nothing.
    EXPECT_TRUE(config::set::EncodeSet(s, &bytes));
    return bytes;
}

TEST_F(SetsTest, ADamagedOrHostileSetChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Set(work_, std::string(kShell32) + ",4"));
    ASSERT_EQ(test::RunPdltoolCaptured({"save-set", setFile_}).code, 0u);
    const std::vector<unsigned char> good = test::ReadFileBytes(setFile_);
    // Makes sure that the cut at a third, the byte in the middle and byte 8 all lie inside the
    // file.
    ASSERT_GT(good.size(), 100u);
    // The folder keeps its changed icon here, so the test also shows that a refused set leaves an
    // existing look and its journal alone.
    const test::State before = Everything();
    const std::vector<unsigned char> text = {'h', 'e', 'l', 'l', 'o'};
    std::vector<unsigned char> flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    std::vector<unsigned char> newer = good;
    // A changed byte in the middle is reported as damage, but this one must be reported as a newer
    // format, so the version has to be judged before the damage check can speak.
    newer[8] = 9;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* said;
    };
    const Case cases[] = {
        {"cut short", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 3),
         "a damaged appearance set"},
        {"a byte changed", flipped, "a damaged appearance set"},
        {"no set at all", text, "not an appearance set"},
        {"a newer format", newer, "newer format"},
    };
    for (const Case& c : cases) {
        const std::string path = sets_.File("bad.pdlset");
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes));
        const test::ChildRun r = test::RunPdltoolCaptured({"load-set", path});
        EXPECT_EQ(r.code, 1u) << c.what;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(test::Differences(Everything(), before), "") << c.what;
    }
    // Well formed, but naming what no object here can be: each refused alone.
    const std::string hostile = HandMade({{2, 0, 1, "%DESKTOP%\\..\\..\\..\\windows"},
                                          {2, 0, 1, "%NOSUCHROOT%\\x"},
                                          {6, 0, 1, "C:\\windows\\notepad.exe"}},
                                         {{"NotACursor", 1}});
    const std::string path = sets_.File("hostile.pdlset");
    ASSERT_TRUE(
        test::WriteFileBytes(path, std::vector<unsigned char>(hostile.begin(), hostile.end())));
    // Each entry is refused for its own reason: one climbs out with "..", one starts from an
    // unknown folder name, and one claims another kind than the object has on this machine. A bad
    // entry is reported in the output instead of making the whole set unreadable.
    const test::ChildRun r = test::RunPdltoolCaptured({"load-set", path});
    EXPECT_NE(r.out.find("skipped: not a path an object here can have"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("skipped: this machine has no such folder"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("skipped: here it is a FileType"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cursor\tNotACursor\tskipped"), std::string::npos) << r.out;
    EXPECT_EQ(test::Differences(Everything(), before), "");
}

TEST_F(SetsTest, DryRunSaysObjectByObjectAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Set(work_, std::string(kShell32) + ",4"));
    ASSERT_NO_FATAL_FAILURE(Set(typed_, std::string(kShell32) + ",21"));
    ASSERT_EQ(test::RunPdltoolCaptured({"save-set", setFile_}).code, 0u);
    ASSERT_EQ(test::RunPdltoolCaptured({"undo", "--all"}).code, 0u);
    // Taken after the undo, so the objects are in their plain state and a real load would have
    // something to change.
    const test::State before = Everything();
    const test::ChildRun r = test::RunPdltoolCaptured({"load-set", setFile_, "--dry-run"});
    EXPECT_EQ(r.code, 0u) << r.out << r.err;
    // A dry run shows the portable path from the set together with the path it stands for here.
    const size_t folder = r.out.find("Folder\t%DESKTOP%\\Set Work -> " + work_ + "\n");
    const size_t type = r.out.find("FileType\t.pdls\n");
    ASSERT_NE(folder, std::string::npos) << r.out;
    ASSERT_NE(type, std::string::npos) << r.out;
    // Each object's changes follow its own line.
    const size_t folderIni = r.out.find("would write " + work_ + "\\desktop.ini", folder);
    // The search began at the folder's line, so a smaller position than the file type's line
    // places the write between the two. A missing line gives npos, the largest value, and fails as
    // well.
    EXPECT_LT(folderIni, type) << r.out;
    EXPECT_NE(r.out.find("would set HKCR\\pdlsfile\\DefaultIcon", type), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("nothing was changed"), std::string::npos);
    EXPECT_EQ(test::Differences(Everything(), before), "");
    // Even a dry run that wrote nothing to the objects would fail here if it left an entry in the
    // journal.
    EXPECT_TRUE(OutputLines(test::RunPdltoolCaptured({"history"}).out).empty());
}

TEST_F(SetsTest, WhatTheSetDoesNotNameIsLeftAlone) {
    // Neither this cursor nor the colors below are named in the set, so a load that reset
    // everything to the set's state would remove them.
    SetString(HKEY_CURRENT_USER, kCursors, "Wait", cursor_);
    const DWORD colors[3] = {2, 0, 0x00FF00};
    SetValue(HKEY_CURRENT_USER, std::string(kProduct) + "\\Desktop", "Text Colors", REG_BINARY,
             colors, sizeof colors);
    // Built by hand, because save-set would gather the cursor and the colors too. The 2 makes the
    // entry a folder, and its full path is used without a special folder's name, so the output
    // repeats it as written.
    const std::string set = HandMade({{2, 0, 1, work_}});
    ASSERT_TRUE(test::WriteFileBytes(setFile_, std::vector<unsigned char>(set.begin(), set.end())));
    // Only the two keys the set does not name are compared, since the load is meant to change the
    // folder and the journal.
    test::State before;
    test::DumpKey(HKEY_CURRENT_USER, "HKCU", kCursors, before);
    test::DumpKey(HKEY_CURRENT_USER, "HKCU", std::string(kProduct) + "\\Desktop", before);
    const test::ChildRun r = test::RunPdltoolCaptured({"load-set", setFile_});
    ASSERT_EQ(r.code, 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("Folder\t" + work_ + "\tchanged"), std::string::npos) << r.out;
    test::State after;
    test::DumpKey(HKEY_CURRENT_USER, "HKCU", kCursors, after);
    test::DumpKey(HKEY_CURRENT_USER, "HKCU", std::string(kProduct) + "\\Desktop", after);
    EXPECT_EQ(test::Differences(after, before), "");
}

} // namespace
} // namespace pdl
