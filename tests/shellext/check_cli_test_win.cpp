// pdltool check from outside: every kind of broken icon under a root is found
// and said, what shows is not; --repair mends each through the writers and one
// undo puts back exactly what was there. Also the link reader against the
// shell's own link object.
#include "config/change_journal_win.h"
#include "config/icon_store_win.h"
#include "shellext/link_file.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/state_dump_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pdl {
namespace {

constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr char kShell32[] = "C:\\windows\\system32\\shell32.dll";
constexpr char kShellIcons[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
constexpr char kCursors[] = "Control Panel\\Cursors";

using test::OutputLines;

void Write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(test::WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end())))
        << path;
}

void SetString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    ASSERT_TRUE(test::SetRegString(root, path, name, text)) << path;
}

// A JSON text field of one line ("" when absent); the texts here have no escapes
// but doubled backslashes.
std::string Field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    std::string out;
    for (size_t i = at + key.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        out += line[i];
    }
    return out;
}

std::string StoreFolder() {
    char store[MAX_PATH] = "";
    return config::UserStoreFolder(store, sizeof store) ? store : "";
}

class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        DeleteJournal();
    }
    void TearDown() override {
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        DeleteJournal();
    }
    static void DeleteJournal() {
        for (const config::JournalPart& part : config::JournalParts())
            ::DeleteFileA(part.path.c_str());
    }

    std::string Folder(const std::string& name, const std::string& ini) {
        const std::string folder = dir_.File(name);
        ::CreateDirectoryA(folder.c_str(), nullptr);
        if (!ini.empty())
            Write(folder + "\\desktop.ini", ini);
        return folder;
    }
    // Both forms: Vista reads IconResource, the systems before it IconFile.
    static std::string IconEntry(const std::string& file, int index) {
        return "[.ShellClassInfo]\r\nIconFile=" + file + "\r\nIconIndex=" + std::to_string(index) +
               "\r\nIconResource=" + file + "," + std::to_string(index) + "\r\n";
    }

    // Object to problem name, for the objects check said are broken under the root.
    std::map<std::string, std::string> Broken(const std::vector<std::string>& args,
                                              unsigned long* code = nullptr) {
        std::vector<std::string> all = {"check"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("--json");
        const test::ChildRun r = test::RunPdltoolCaptured(all);
        if (code)
            *code = r.code;
        std::map<std::string, std::string> out;
        for (const std::string& line : OutputLines(r.out)) {
            const std::string object = Field(line, "object");
            if (object.compare(0, dir_.Path().size(), dir_.Path()) == 0)
                out[object.substr(dir_.Path().size() + 1)] = Field(line, "problem");
        }
        return out;
    }

    test::TempDir dir_;
};

TEST_F(CheckTest, FindsEveryIconThatCannotBeShown) {
    const std::string icon = dir_.File("good.ico");
    ASSERT_TRUE(::CopyFileA(test::SourcePath("fuzz/corpus/fuzz_icon_file/two.ico").c_str(),
                            icon.c_str(), FALSE));
    Write(dir_.File("text.ico"), "no icon at all");
    Folder("ok", IconEntry(icon, 0));
    Folder("relative", IconEntry("own.ico", 0));
    ::CopyFileA(icon.c_str(), dir_.File("relative\\own.ico").c_str(), FALSE);
    Folder("environment", IconEntry("%windir%\\system32\\shell32.dll", 3));
    Folder("missing", IconEntry(dir_.File("gone.ico"), 0));
    Folder("past the end", IconEntry(kShell32, 99999));
    Folder("no such id", IconEntry(kShell32, -65000));
    Folder("second icon of an icon file", IconEntry(icon, 1));
    Folder("a text file", IconEntry(dir_.File("text.ico"), 0));
    Folder("a folder", IconEntry(dir_.Path(), 0));
    Folder("no entry", "[.ShellClassInfo]\r\nInfoTip=hello\r\n");
    Folder("deep", "");
    Folder("deep\\er", IconEntry(dir_.File("deeper.ico"), 0));
    // Written by Windows in UTF-16 when a name needs it.
    const std::wstring wide = L"\xFEFF[.ShellClassInfo]\r\nIconFile=C:\\nowhere\\w.ico\r\n"
                              L"IconResource=C:\\nowhere\\w.ico,0\r\n";
    std::vector<unsigned char> bytes(
        reinterpret_cast<const unsigned char*>(wide.data()),
        reinterpret_cast<const unsigned char*>(wide.data() + wide.size()));
    Folder("unicode", "");
    ASSERT_TRUE(test::WriteFileBytes(dir_.File("unicode\\desktop.ini"), bytes));
    ASSERT_TRUE(test::MakeLink(dir_.File("ok.lnk"), "C:\\windows\\notepad.exe", kShell32, 3));
    ASSERT_TRUE(test::MakeLink(dir_.File("target's.lnk"), "C:\\windows\\notepad.exe"));
    ASSERT_TRUE(test::MakeLink(dir_.File("missing.lnk"), "C:\\windows\\notepad.exe",
                               dir_.File("gone.ico").c_str(), 0));
    const std::vector<unsigned char> link = test::ReadFileBytes(dir_.File("ok.lnk"));
    ASSERT_TRUE(test::WriteFileBytes(dir_.File("cut.lnk"),
                                     std::vector<unsigned char>(link.begin(), link.begin() + 90)));
    Write(dir_.File("missing.url"), "[InternetShortcut]\r\nURL=http://example.com/\r\nIconFile=" +
                                        dir_.File("gone.ico") + "\r\nIconIndex=0\r\n");
    Write(dir_.File("web icon.url"), "[InternetShortcut]\r\nURL=http://example.com/\r\n"
                                     "IconFile=http://example.com/favicon.ico\r\nIconIndex=0\r\n");
    Write(dir_.File("missing.scf"),
          "[Shell]\r\nCommand=2\r\nIconFile=" + dir_.File("gone.ico") + ",0\r\n");
    // A folder shortcut: its icon is its target.lnk's.
    Folder("folder shortcut",
           "[.ShellClassInfo]\r\nCLSID2={0AFACED1-E828-11D1-9187-B532F1E9575D}\r\n"
           "CLSID={0AFACED1-E828-11D1-9187-B532F1E9575D}\r\nIconFile=C:\\nowhere.ico\r\n"
           "IconResource=C:\\nowhere.ico,0\r\n");
    ASSERT_TRUE(test::MakeLink(dir_.File("folder shortcut\\target.lnk"), dir_.Path(),
                               dir_.File("gone.ico").c_str(), 0));

    unsigned long code = 0;
    const std::map<std::string, std::string> expected = {
        {"missing", "missing-file"},         {"past the end", "index-past-end"},
        {"no such id", "no-such-id"},        {"second icon of an icon file", "index-past-end"},
        {"a text file", "no-icons"},         {"a folder", "folder"},
        {"deep\\er", "missing-file"},        {"unicode", "missing-file"},
        {"missing.lnk", "missing-file"},     {"cut.lnk", "link-unreadable"},
        {"missing.url", "missing-file"},     {"missing.scf", "missing-file"},
        {"folder shortcut", "missing-file"},
    };
    EXPECT_EQ(Broken({dir_.Path()}, &code), expected);
    EXPECT_EQ(code, 1u);
    // The text form: one tab-separated line per object.
    const test::ChildRun text = test::RunPdltoolCaptured({"check", dir_.Path()});
    EXPECT_NE(text.out.find("Folder\t" + dir_.File("missing") + "\t" + dir_.File("gone.ico") +
                            ",0\tthe file is not there\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.err.find(" broken"), std::string::npos) << text.err;
}

TEST_F(CheckTest, ThisSystemsCopiesGoneOrDamagedAreSaidSo) {
    const std::string gone = Folder("gone copy", "");
    const std::string damaged = Folder("damaged copy", "");
    for (const std::string& folder : {gone, damaged}) {
        const test::ChildRun r =
            test::RunPdltoolCaptured({"set", folder, std::string(kShell32) + ",4"});
        ASSERT_EQ(r.code, 0u) << r.err;
    }
    auto copyOf = [](const std::string& folder) {
        WIN32_FIND_DATAA found;
        HANDLE find = ::FindFirstFileA((folder + "\\desktop*.ico").c_str(), &found);
        EXPECT_NE(find, INVALID_HANDLE_VALUE) << folder;
        ::FindClose(find);
        const std::string path = folder + "\\" + found.cFileName;
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return path;
    };
    ASSERT_TRUE(::DeleteFileA(copyOf(gone).c_str()));
    const std::string copy = copyOf(damaged);
    std::vector<unsigned char> bytes = test::ReadFileBytes(copy);
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(test::WriteFileBytes(copy, bytes));
    // A user's own file of a copy's name is judged as any file.
    Folder("a user's desktop1.ico", IconEntry("desktop1.ico", 0));
    const std::map<std::string, std::string> expected = {{"gone copy", "copy-missing"},
                                                         {"damaged copy", "copy-damaged"},
                                                         {"a user's desktop1.ico", "missing-file"}};
    EXPECT_EQ(Broken({dir_.Path()}), expected);
}

// Break a folder's icon, check, repair, undo: and the same for the other places.
TEST_F(CheckTest, RepairGivesWorkingIconsAndOneUndoPutsBackWhatWasThere) {
    const std::string library = std::string(kShell32) + ",4";
    // Ours, then broken: a folder's copy and a program's copy deleted.
    const std::string folder = Folder("broken copy", "");
    ::CopyFileA("C:\\windows\\notepad.exe", dir_.File("tool.exe").c_str(), FALSE);
    for (const std::string& object : {folder, dir_.File("tool.exe")}) {
        const test::ChildRun r = test::RunPdltoolCaptured({"set", object, library});
        ASSERT_EQ(r.code, 0u) << object << r.err;
    }
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((folder + "\\desktop*.ico").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    ::FindClose(find);
    ::SetFileAttributesA((folder + "\\" + found.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(::DeleteFileA((folder + "\\" + found.cFileName).c_str()));
    char programCopy[MAX_PATH] = "";
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER,
                                  (std::string(kProduct) + "\\HandlerData\\exe").c_str(), 0,
                                  KEY_READ, &key),
                  ERROR_SUCCESS);
        unsigned char data[524];
        DWORD size = sizeof data;
        ASSERT_EQ(::RegQueryValueExA(key, "tool", nullptr, nullptr, data, &size), ERROR_SUCCESS);
        ::RegCloseKey(key);
        std::memcpy(programCopy, data + 264, 260);
    }
    ::SetFileAttributesA(programCopy, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(::DeleteFileA(programCopy));
    // The user's own, broken: a folder's entry, a shortcut, a stock icon, a cursor.
    const std::string usersFolder = Folder("user's entry", IconEntry(dir_.File("gone.ico"), 2));
    const std::string link = dir_.File("broken.lnk");
    ASSERT_TRUE(test::MakeLink(link, "C:\\windows\\notepad.exe", dir_.File("gone.ico").c_str(), 1));
    SetString(HKEY_LOCAL_MACHINE, kShellIcons, "19", dir_.File("gone.ico") + ",0");
    SetString(HKEY_CURRENT_USER, kCursors, "Arrow", dir_.File("gone.cur"));

    auto everything = [&] {
        test::State s;
        test::DumpKey(HKEY_CURRENT_USER, "HKCU", kProduct, s);
        test::DumpKey(HKEY_LOCAL_MACHINE, "HKLM", kShellIcons, s);
        test::DumpKey(HKEY_CURRENT_USER, "HKCU", kCursors, s);
        test::DumpFiles(dir_.Path(), s);
        test::DumpFiles(StoreFolder(), s);
        return s;
    };
    const test::State before = everything();
    const size_t changesBefore = OutputLines(test::RunPdltoolCaptured({"history"}).out).size();

    const test::ChildRun repair = test::RunPdltoolCaptured({"check", dir_.Path(), "--repair"});
    struct Expect {
        std::string object;
        const char* repair;
    };
    const Expect expects[] = {
        {"Folder\t" + folder, "repaired: default"},
        {"Folder\t" + usersFolder, "repaired: default"},
        {"Shortcut\t" + link, "repaired: default"},
        {"Program\t" + dir_.File("tool.exe"), "repaired: original"},
        {"SystemIcon\t19", "repaired: windows-default"},
        {"Cursor\tArrow", "repaired: windows-default"},
    };
    for (const Expect& e : expects) {
        const size_t at = repair.out.find(e.object + "\t");
        ASSERT_NE(at, std::string::npos) << e.object << "\n" << repair.out << repair.err;
        const std::string line = repair.out.substr(at, repair.out.find('\n', at) - at);
        EXPECT_NE(line.find(e.repair), std::string::npos) << line;
    }
    // Nothing of these is broken any more, and every file that was there still is
    // (but the desktop.ini the product made for its own icon, which goes with it).
    EXPECT_TRUE(Broken({dir_.Path()}).empty());
    for (const auto& item : before)
        if (item.first.compare(0, dir_.Path().size(), dir_.Path()) == 0 &&
            item.first != folder + "\\desktop.ini") {
            EXPECT_NE(::GetFileAttributesA(item.first.c_str()), INVALID_FILE_ATTRIBUTES)
                << item.first;
        }
    // One change: one undo gives back what was there, broken as it was.
    const std::vector<std::string> history = OutputLines(test::RunPdltoolCaptured({"history"}).out);
    ASSERT_EQ(history.size(), changesBefore + 1);
    EXPECT_NE(history.back().find(" Repair "), std::string::npos) << history.back();
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_EQ(test::Differences(everything(), before), "");
    EXPECT_EQ(OutputLines(test::RunPdltoolCaptured({"history"}).out).size(), changesBefore);
}

// The first change on a profile that has no store yet (a default restored, which
// makes no copy) is in the journal too.
TEST_F(CheckTest, AFirstRepairWithoutAStoreIsJournaled) {
    // A profile where the product never made a copy: earlier tests' store goes.
    const std::string store = StoreFolder();
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((store + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string path = store + "\\" + found.cFileName;
            ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(store.c_str());
    ASSERT_EQ(::GetFileAttributesA(store.c_str()), INVALID_FILE_ATTRIBUTES) << store;
    const std::string folder = Folder("entry", IconEntry(dir_.File("gone.ico"), 0));
    const std::vector<unsigned char> ini = test::ReadFileBytes(folder + "\\desktop.ini");
    const test::ChildRun repair = test::RunPdltoolCaptured({"check", dir_.Path(), "--repair"});
    EXPECT_EQ(repair.err.find("could not record"), std::string::npos) << repair.err;
    EXPECT_EQ(OutputLines(test::RunPdltoolCaptured({"history"}).out).size(), 1u);
    EXPECT_EQ(test::RunPdltoolCaptured({"undo"}).code, 0u);
    EXPECT_EQ(test::ReadFileBytes(folder + "\\desktop.ini"), ini);
}

TEST_F(CheckTest, ExitsZeroWhenNothingIsBroken) {
    // Wine registers a few icons it cannot show itself: mended first, so that
    // this machine has nothing broken outside the root.
    test::RunPdltoolCaptured({"check", dir_.Path(), "--repair"});
    const test::ChildRun left = test::RunPdltoolCaptured({"check", dir_.Path(), "--json"});
    const std::string working = std::string(kShell32) + ",0";
    for (const std::string& line : OutputLines(left.out)) {
        const std::string object = Field(line, "object");
        if (Field(line, "kind") == "FileType") {
            char fileClass[256] = "";
            LONG size = sizeof fileClass;
            ::RegQueryValueA(HKEY_CLASSES_ROOT, object.c_str(), fileClass, &size);
            SetString(HKEY_CLASSES_ROOT, std::string(fileClass) + "\\DefaultIcon", nullptr,
                      working);
        } else if (Field(line, "kind") == "SpecialItem") {
            // Its default is Wine's too (a library without icons): every class key gets one.
            const std::string id = object.substr(2);
            for (const char* place :
                 {"CLSID\\", "Software\\Classes\\CLSID\\",
                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\"})
                SetString(place[0] == 'C' ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER,
                          std::string(place) + id + "\\DefaultIcon", nullptr, working);
        }
    }
    Folder("fine", IconEntry(std::string(kShell32), 3));
    ASSERT_TRUE(test::MakeLink(dir_.File("fine.lnk"), "C:\\windows\\notepad.exe", kShell32, 3));
    const test::ChildRun clean = test::RunPdltoolCaptured({"check", dir_.Path()});
    EXPECT_EQ(clean.code, 0u) << clean.out << clean.err;
    EXPECT_EQ(clean.out, "");
    EXPECT_NE(clean.err.find(", 0 broken"), std::string::npos) << clean.err;
}

TEST_F(CheckTest, RefusesWhatIsNoFolder) {
    Write(dir_.File("file.txt"), "x");
    EXPECT_EQ(test::RunPdltoolCaptured({"check", dir_.File("file.txt")}).code, 2u);
    EXPECT_EQ(test::RunPdltoolCaptured({"check", dir_.File("nothing")}).code, 1u);
    EXPECT_EQ(test::RunPdltoolCaptured({"check", "--everything"}).code, 2u);
}

// The link reader finds what the shell's own link object gives back.
TEST(LinkFileTest, ReadsWhatTheShellsLinkObjectSaved) {
    ::CoInitialize(nullptr);
    test::TempDir dir;
    struct Case {
        const char* icon;
        int index;
    };
    const Case cases[] = {
        {"C:\\windows\\system32\\shell32.dll", 12},
        {"%windir%\\system32\\shell32.dll", 3},
        {"C:\\Program Files\\A B\\icons.ico", 0},
        {nullptr, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.File("link" + std::to_string(n++) + ".lnk");
        ASSERT_TRUE(test::MakeLink(path, "C:\\windows\\notepad.exe", c.icon, c.index));
        const std::vector<unsigned char> bytes = test::ReadFileBytes(path);
        LinkIcon parsed;
        ASSERT_EQ(ParseLinkIcon(bytes.data(), bytes.size(), &parsed), LinkParse::Ok) << path;
        IShellLinkA* link = nullptr;
        IPersistFile* file = nullptr;
        ASSERT_TRUE(
            SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&link))));
        ASSERT_TRUE(
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        WCHAR wide[MAX_PATH];
        ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        ASSERT_TRUE(SUCCEEDED(file->Load(wide, STGM_READ)));
        char location[MAX_PATH] = "";
        int index = -1;
        link->GetIconLocation(location, sizeof location, &index);
        file->Release();
        link->Release();
        std::string mine = parsed.location.wide ? std::string() : parsed.location.ansi;
        if (parsed.location.wide) {
            char ansi[MAX_PATH] = "";
            const std::wstring w(parsed.location.utf16.begin(), parsed.location.utf16.end());
            ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
            mine = ansi;
        }
        // The shell may hand back the environment form expanded.
        char expandedMine[MAX_PATH], expandedShell[MAX_PATH];
        ::ExpandEnvironmentStringsA(mine.c_str(), expandedMine, sizeof expandedMine);
        ::ExpandEnvironmentStringsA(location, expandedShell, sizeof expandedShell);
        EXPECT_STRCASEEQ(expandedMine, expandedShell) << (c.icon ? c.icon : "no icon");
        EXPECT_EQ(parsed.hasLocation, c.icon != nullptr);
        if (c.icon) {
            EXPECT_EQ(parsed.index, index);
        }
    }
    ::CoUninitialize();
}

} // namespace
} // namespace pdl
