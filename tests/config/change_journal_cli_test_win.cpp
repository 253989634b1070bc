// The change journal from outside: pdltool set, then history and undo, per kind
// of object Wine can classify. Undo gives back every registry value and file
// byte the change touched; a deleted object is skipped and said.
#include "common/record/appearance_context_win.h"
#include "config/change_journal_win.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/writer_messages_win.h"
#include "tests/config/writer_test_support_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/state_dump_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pdl {
namespace {

constexpr char kLibrary[] = "C:\\windows\\system32\\shell32.dll";
constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr char kMyComputer[] = "{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr char kMyDocuments[] = "{450D8FBA-AD25-11D0-98A8-0800361B1103}";
// A class of the test's own that a folder's desktop.ini names.
constexpr char kFolderClass[] = "{3D8F2A61-7C4B-4E19-B5A2-91F0C6D3E7A8}";

using test::DumpFiles;
using test::DumpKey;
using test::Differences;
using test::Hex;
using test::State;

std::string StoreFolder() {
    char store[MAX_PATH] = "";
    return config::UserStoreFolder(store, sizeof store) ? store : "";
}

void SetString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
    ::RegCloseKey(key);
}

// A writer's message box would wait for a click: the test takes the text instead.
std::vector<std::string>& WriterMessages() {
    static std::vector<std::string> messages;
    return messages;
}
int KeepWriterMessage(HWND, UINT, const char* text, const char*, UINT) {
    WriterMessages().push_back(text ? text : "");
    return IDOK;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class ChangeJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        char path[MAX_PATH];
        ASSERT_TRUE(config::JournalPath(path, sizeof path));
        journal_ = path;
        DeleteJournal();
        // Start from a store that exists, as on any machine where the product changed
        // icons (UndoAllTakesAwayTheStoreItMade starts without one).
        const std::string store = StoreFolder();
        ::CreateDirectoryA(store.substr(0, store.rfind('\\')).c_str(), nullptr);
        ::CreateDirectoryA(store.c_str(), nullptr);
        // A file type with an icon of its own, and one that names no class yet.
        SetString(HKEY_CLASSES_ROOT, ".pdlj", nullptr, "pdljfile");
        SetString(HKEY_CLASSES_ROOT, "pdljfile\\DefaultIcon", nullptr, "C:\\windows\\notepad.exe,0");
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlk");
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlkfile");
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_CLASSES_ROOT, ".pdlk", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr);
        ::RegCloseKey(key);
        SetString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kFolderClass, nullptr,
                  "Pictora Test Folder");
        SetString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kFolderClass + "\\DefaultIcon",
                  nullptr, "C:\\windows\\system32\\shell32.dll,4");
        hadExe_ = false;
        HKEY exe = nullptr;
        if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, ".exe", 0, KEY_READ, &exe) == ERROR_SUCCESS) {
            hadExe_ = true;
            ::RegCloseKey(exe);
        } else {
            SetString(HKEY_CLASSES_ROOT, ".exe", nullptr, "exefile");
            SetString(HKEY_CLASSES_ROOT, "exefile\\DefaultIcon", nullptr, "%1");
        }
    }
    void TearDown() override {
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        for (const char* key : {".pdlj", "pdljfile", ".pdlk", "pdlkfile"})
            test::DeleteKeyTree(HKEY_CLASSES_ROOT, key);
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kFolderClass).c_str());
        test::DeleteKeyTree(HKEY_CURRENT_USER,
                            (std::string("Software\\Classes\\CLSID\\") + kFolderClass).c_str());
        if (!hadExe_) {
            test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".exe");
            test::DeleteKeyTree(HKEY_CLASSES_ROOT, "exefile");
        }
        DeleteJournal();
    }
    // Every part, and any being written anew.
    static void DeleteJournal() {
        for (const config::JournalPart& part : config::JournalParts()) {
            ::DeleteFileA(part.path.c_str());
            ::DeleteFileA((part.path.substr(0, part.path.size() - 3) + "tmp").c_str());
        }
    }

    // Everything the writers of these kinds may touch, and the objects' files.
    State Everything() const {
        State s;
        DumpKey(HKEY_CURRENT_USER, "HKCU", kProduct, s);
        for (const char* key : {".pdlj", "pdljfile", ".pdlk", "pdlkfile", ".exe", "exefile",
                                ".url", "InternetShortcut", "lnkfile"})
            DumpKey(HKEY_CLASSES_ROOT, "HKCR", key, s);
        for (const char* id : {kBin, kMyComputer, kMyDocuments, kFolderClass}) {
            DumpKey(HKEY_CLASSES_ROOT, "HKCR", std::string("CLSID\\") + id, s);
            DumpKey(HKEY_CURRENT_USER, "HKCU", std::string("Software\\Classes\\CLSID\\") + id, s);
            DumpKey(HKEY_CURRENT_USER, "HKCU",
                    std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\") +
                        id,
                    s);
        }
        // Drive C: (a folder of the prefix).
        DumpKey(HKEY_LOCAL_MACHINE, "HKLM",
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\C", s);
        DumpKey(HKEY_CURRENT_USER, "HKCU", "Software\\Classes\\Applications\\Explorer.exe\\Drives\\C",
                s);
        DumpKey(HKEY_CLASSES_ROOT, "HKCR", "Applications\\Explorer.exe\\Drives\\C", s);
        const std::vector<unsigned char> autorun = test::ReadFileBytes("C:\\autorun.inf");
        s["C:\\autorun.inf"] = std::to_string(::GetFileAttributesA("C:\\autorun.inf")) + " " +
                                Hex(autorun.data(), static_cast<DWORD>(autorun.size()));
        DumpKey(HKEY_LOCAL_MACHINE, "HKLM",
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons", s);
        DumpFiles(StoreFolder(), s);
        DumpFiles(dir_.Path(), s);
        return s;
    }

    void Set(const std::string& object, const std::string& location) {
        const test::ChildRun r = test::RunPdltoolCaptured({"set", object, location});
        ASSERT_EQ(r.code, 0u) << object << "\n" << r.out << r.err;
    }

    std::vector<std::string> History() {
        const test::ChildRun r = test::RunPdltoolCaptured({"history"});
        EXPECT_EQ(r.code, 0u) << r.err;
        return Lines(r.out);
    }

    // The objects: a name for the trace and how to make it.
    struct Kind {
        const char* name;
        std::function<std::string()> make; // the object pdltool is given; "" where there is none
    };
    std::vector<Kind> Kinds() {
        return {
            {"folder",
             [this] {
                 const std::string f = dir_.File("Plain");
                 ::CreateDirectoryA(f.c_str(), nullptr);
                 return f;
             }},
            {"file type",
             [this] {
                 test::WriteFileBytes(dir_.File("letter.pdlj"), {'x'});
                 return dir_.File("letter.pdlj");
             }},
            {"file type without a class",
             [this] {
                 test::WriteFileBytes(dir_.File("note.pdlk"), {'y'});
                 return dir_.File("note.pdlk");
             }},
            {"program",
             [this] {
                 ::CopyFileA("C:\\windows\\notepad.exe", dir_.File("tool.exe").c_str(), FALSE);
                 return dir_.File("tool.exe");
             }},
            {"shortcut",
             [this] {
                 test::MakeLink(dir_.File("notes.lnk"), "C:\\windows\\notepad.exe");
                 return dir_.File("notes.lnk");
             }},
            {"internet shortcut",
             [this] {
                 const std::string text = "[InternetShortcut]\r\nURL=http://example.com/\r\n";
                 test::WriteFileBytes(dir_.File("site.url"),
                                      std::vector<unsigned char>(text.begin(), text.end()));
                 return dir_.File("site.url");
             }},
            {"Recycle Bin", [] { return std::string("::") + kBin; }},
            {"My Computer", [] { return std::string("::") + kMyComputer; }},
            // Vista offers no My Documents item on the desktop: nothing to change.
            {"My Documents",
             [] {
                 return LOBYTE(LOWORD(::GetVersion())) >= 6 ? std::string()
                                                            : std::string("::") + kMyDocuments;
             }},
            {"Explorer command file",
             [this] {
                 const std::string text = "[Shell]\r\nCommand=2\r\nIconFile=explorer.exe,3\r\n"
                                          "[Taskbar]\r\nCommand=ToggleDesktop\r\n";
                 test::WriteFileBytes(dir_.File("desk.scf"),
                                      std::vector<unsigned char>(text.begin(), text.end()));
                 return dir_.File("desk.scf");
             }},
            {"folder whose desktop.ini names a class",
             [this] {
                 const std::string f = dir_.File("Classy");
                 ::CreateDirectoryA(f.c_str(), nullptr);
                 const std::string text =
                     std::string("[.ShellClassInfo]\r\nCLSID=") + kFolderClass + "\r\n";
                 test::WriteFileBytes(f + "\\desktop.ini",
                                      std::vector<unsigned char>(text.begin(), text.end()));
                 return f;
             }},
        };
    }

    test::TempDir dir_;
    std::string journal_;
    bool hadExe_ = false;
};

TEST_F(ChangeJournalTest, UndoGivesBackExactlyWhatWasThere) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string object = kind.make();
        if (object.empty())
            continue;
        const State before = Everything();
        ASSERT_NO_FATAL_FAILURE(Set(object, std::string(kLibrary) + ",5"));
        const std::vector<std::string> history = History();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].compare(0, 2, "1 "), 0) << history[0];
        EXPECT_NE(history[0].find(" " + object), std::string::npos) << history[0];
        EXPECT_NE(Differences(Everything(), before), "") << "the set changed nothing";
        const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
        EXPECT_EQ(undo.code, 0u) << undo.err;
        EXPECT_EQ(undo.err, "");
        EXPECT_EQ(Differences(Everything(), before), "");
        EXPECT_TRUE(History().empty());
    }
}

// A change the journal cannot write down (its file blocked by a folder) is still
// made, and pdltool says that undo cannot give it back; a recorded one says nothing.
TEST_F(ChangeJournalTest, AChangeTheJournalCannotRecordIsMadeAndSaysSo) {
    const std::string object = Kinds()[0].make();
    ASSERT_FALSE(object.empty());
    ASSERT_TRUE(::CreateDirectoryA(journal_.c_str(), nullptr));
    const test::ChildRun blocked =
        test::RunPdltoolCaptured({"set", object, std::string(kLibrary) + ",5"});
    ::RemoveDirectoryA(journal_.c_str());
    EXPECT_EQ(blocked.code, 0u) << blocked.err;
    EXPECT_NE(blocked.err.find("could not record it"), std::string::npos) << blocked.err;
    const test::ChildRun recorded =
        test::RunPdltoolCaptured({"set", object, std::string(kLibrary) + ",4"});
    EXPECT_EQ(recorded.code, 0u) << recorded.err;
    EXPECT_EQ(recorded.err, "");
    EXPECT_EQ(History().size(), 1u);
    // The unrecorded change's copies stay behind: the next test starts from an empty store.
    for (const std::string& name : test::FilesIn(StoreFolder())) {
        const std::string file = StoreFolder() + "\\" + name;
        ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(file.c_str());
    }
}

// Changes over changes of the same and other objects all go back, newest first.
TEST_F(ChangeJournalTest, UndoAllGivesBackSeveralChanges) {
    const std::vector<Kind> kinds = Kinds();
    const std::string folder = kinds[0].make();
    const std::string typed = kinds[1].make();
    const std::string bin = kinds[6].make();
    const State before = Everything();
    ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",5"));
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",7"));
    ASSERT_NO_FATAL_FAILURE(Set(bin, std::string(kLibrary) + ",8"));
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",9"));
    ASSERT_EQ(History().size(), 5u);
    // One step back gives the state after the fourth change.
    const test::ChildRun one = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(one.code, 0u) << one.err;
    EXPECT_EQ(History().size(), 4u);
    const test::ChildRun all = test::RunPdltoolCaptured({"undo", "--all"});
    EXPECT_EQ(all.code, 0u) << all.err;
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_TRUE(History().empty());
    // Nothing left to give back: nothing happens.
    EXPECT_EQ(test::RunPdltoolCaptured({"undo", "--all"}).code, 0u);
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_EQ(test::RunPdltoolCaptured({"undo", "0"}).code, 2u);
    EXPECT_EQ(test::RunPdltoolCaptured({"undo", "x"}).code, 2u);
}

TEST_F(ChangeJournalTest, UndoSkipsAnObjectDeletedSinceAndGoesOn) {
    const std::vector<Kind> kinds = Kinds();
    const std::string typed = kinds[1].make();
    const std::string link = kinds[4].make();
    const State before = Everything();
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    ASSERT_NO_FATAL_FAILURE(Set(link, std::string(kLibrary) + ",5"));
    ::SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The shell may still be reading the shortcut after the change's notice.
    const DWORD start = ::GetTickCount();
    while (!::DeleteFileA(link.c_str()) && ::GetTickCount() - start < test::kHungMs)
        ::Sleep(50);
    ASSERT_EQ(::GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES) << "still there: " << link;
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo", "--all"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_NE(undo.err.find("pdltool undo: " + link + ": skipped: it no longer exists"),
              std::string::npos)
        << undo.err;
    // The file type is back; the shortcut's copy in the store is gone with the rest.
    State expected = before;
    expected.erase(link);
    EXPECT_EQ(Differences(Everything(), expected), "");
    EXPECT_TRUE(History().empty());
}

// A journal write cut short (a crash) loses that line only; the next change starts
// a line of its own, and undo keeps the cut line as it is and says so.
TEST_F(ChangeJournalTest, CutLastLineLosesOnlyItself) {
    const std::vector<Kind> kinds = Kinds();
    const std::string folder = kinds[0].make();
    const std::string typed = kinds[1].make();
    const State before = Everything();
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    std::vector<unsigned char> bytes = test::ReadFileBytes(journal_);
    ASSERT_FALSE(bytes.empty());
    const std::string cut = "E 1700000000 x466f6c646572 x43";
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    ASSERT_TRUE(test::WriteFileBytes(journal_, bytes));
    const test::ChildRun history = test::RunPdltoolCaptured({"history"});
    EXPECT_EQ(history.code, 0u);
    EXPECT_EQ(Lines(history.out).size(), 1u) << history.out;
    EXPECT_NE(history.err.find("1 damaged or unfinished line(s) left out"), std::string::npos)
        << history.err;
    ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",5"));
    const std::vector<std::string> lines = History();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(folder), std::string::npos);
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo", "2"});
    EXPECT_EQ(undo.code, 1u) << "a change the journal holds cannot be given back";
    EXPECT_NE(undo.err.find("1 damaged or unfinished line(s) kept as they are"), std::string::npos)
        << undo.err;
    EXPECT_EQ(Differences(Everything(), before), "");
    const std::string kept = cut + "\n";
    EXPECT_EQ(test::ReadFileBytes(journal_), std::vector<unsigned char>(kept.begin(), kept.end()))
        << "the cut line stays, ended";
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Adds to a file or cuts it back to `size`, keeping its attributes, as an editor
// that saves in place does.
void EditInPlace(const std::string& path, const std::string& added, long size = -1) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    if (size >= 0) {
        ::SetFilePointer(file, size, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
    } else {
        DWORD wrote = 0;
        ::SetFilePointer(file, 0, nullptr, FILE_END);
        ::WriteFile(file, added.data(), static_cast<DWORD>(added.size()), &wrote, nullptr);
    }
    ::CloseHandle(file);
    ::SetFileAttributesA(path.c_str(), attributes);
}

std::string RegText(HKEY root, const std::string& path) {
    char text[MAX_PATH] = "";
    LONG size = sizeof text;
    return ::RegQueryValueA(root, path.c_str(), text, &size) == ERROR_SUCCESS ? text : "<none>";
}

// When anything of a change was edited since (the desktop.ini the change wrote,
// the DefaultIcon value), nothing of it is given back: the copy the edited item
// still names stays. Once the item is as the change left it, all goes back.
TEST_F(ChangeJournalTest, AChangeEditedSinceIsKeptWhole) {
    struct Case {
        const char* name;
        std::string object;
        std::string edited;                  // where the note points
        std::function<void()> edit, unedit;
    };
    const std::string folder = dir_.File("Mine");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    test::WriteFileBytes(folder + "\\mine.ico", {0, 0, 1, 0});
    const std::string ini = folder + "\\desktop.ini";
    test::WriteFileBytes(ini, Bytes("[.ShellClassInfo]\r\nIconFile=mine.ico\r\nIconIndex=0\r\n"));
    ::SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string typed = Kinds()[1].make();
    std::string leftValue;
    long leftSize = 0;
    std::vector<Case> cases = {
        {"folder whose desktop.ini the user edited", folder, ini,
         [&] {
             leftSize = static_cast<long>(test::ReadFileBytes(ini).size());
             EditInPlace(ini, "InfoTip=mine\r\n");
         },
         [&] { EditInPlace(ini, "", leftSize); }},
        {"file type whose DefaultIcon the user set", typed, "HKCR\\pdljfile\\DefaultIcon (default)",
         [&] {
             leftValue = RegText(HKEY_CLASSES_ROOT, "pdljfile\\DefaultIcon");
             SetString(HKEY_CLASSES_ROOT, "pdljfile\\DefaultIcon", nullptr, "C:\\mine.ico,0");
         },
         [&] { SetString(HKEY_CLASSES_ROOT, "pdljfile\\DefaultIcon", nullptr, leftValue); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State before = Everything();
        ASSERT_NO_FATAL_FAILURE(Set(c.object, std::string(kLibrary) + ",5"));
        c.edit();
        const State edited = Everything();
        const test::ChildRun kept = test::RunPdltoolCaptured({"undo"});
        EXPECT_EQ(kept.code, 1u);
        EXPECT_NE(kept.err.find(c.edited + ": not given back: it was changed since"),
                  std::string::npos)
            << kept.err;
        EXPECT_NE(kept.err.find(c.object + ": kept: nothing of this change was given back"),
                  std::string::npos)
            << kept.err;
        EXPECT_EQ(Differences(Everything(), edited), "") << "nothing was given back or deleted";
        EXPECT_EQ(History().size(), 1u);
        c.unedit();
        const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
        EXPECT_EQ(undo.code, 0u) << undo.err;
        EXPECT_EQ(Differences(Everything(), before), "");
        EXPECT_TRUE(History().empty());
    }
}

// A damaged line (a digit changed, a time longer than the writer writes) is kept
// byte for byte by every undo and said, with a non-zero exit; the changes around
// it go back. Put right by hand, it is given back too.
TEST_F(ChangeJournalTest, DamagedLinesAreKeptAsTheyAre) {
    const std::vector<Kind> kinds = Kinds();
    std::vector<std::string> objects;
    for (size_t k : {0u, 1u, 2u, 3u, 6u, 9u})
        objects.push_back(kinds[k].make());
    const State before = Everything();
    struct Damage {
        const char* name;
        std::function<std::string(const std::string&)> apply;
    } damages[] = {
        {"a digit",
         [](const std::string& line) {
             std::string out = line;
             out[line.find(" x") + 2] = 'z';
             return out;
         }},
        {"a 19-digit time",
         [](const std::string& line) {
             return "E 9999999999999999999" + line.substr(line.find(' ', 2));
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        for (size_t i = 0; i < objects.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(
                Set(objects[i], std::string(kLibrary) + "," + std::to_string(i + 2)));
        const std::vector<std::string> written = Lines(Text(test::ReadFileBytes(journal_)));
        ASSERT_EQ(written.size(), 6u);
        std::vector<std::string> lines = written;
        lines[1] = d.apply(written[1]);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        ASSERT_TRUE(test::WriteFileBytes(journal_, Bytes(text)));
        const test::ChildRun history = test::RunPdltoolCaptured({"history"});
        EXPECT_EQ(Lines(history.out).size(), 5u);
        EXPECT_NE(history.err.find("1 damaged or unfinished line(s) left out"), std::string::npos);
        // The newest goes back; every other line stays byte for byte.
        const test::ChildRun one = test::RunPdltoolCaptured({"undo"});
        EXPECT_EQ(one.code, 1u);
        EXPECT_NE(one.err.find("1 damaged or unfinished line(s) kept as they are"),
                  std::string::npos)
            << one.err;
        text.resize(text.size() - lines[5].size() - 1);
        EXPECT_EQ(Text(test::ReadFileBytes(journal_)), text);
        EXPECT_EQ(test::RunPdltoolCaptured({"undo", "3"}).code, 1u);
        EXPECT_EQ(Text(test::ReadFileBytes(journal_)), lines[0] + "\n" + lines[1] + "\n");
        // Put right, it goes back with the one before it.
        ASSERT_TRUE(test::WriteFileBytes(journal_, Bytes(written[0] + "\n" + written[1] + "\n")));
        const test::ChildRun rest = test::RunPdltoolCaptured({"undo", "--all"});
        EXPECT_EQ(rest.code, 0u) << rest.err;
        EXPECT_EQ(Differences(Everything(), before), "");
    }
}

// Bytes that are no journal at all are refused by undo, said by history and kept
// as they are; the next change starts a journal of its own beside them.
TEST_F(ChangeJournalTest, AJournalOfGarbageIsRefusedAndKept) {
    std::vector<unsigned char> garbage(5000);
    uint32_t seed = 24;
    for (unsigned char& c : garbage) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<unsigned char>(seed >> 16);
    }
    garbage[0] = 0x97; // not an entry's "E "
    ASSERT_TRUE(test::WriteFileBytes(journal_, garbage));
    for (const char* all : {"", "--all"}) {
        SCOPED_TRACE(all);
        const test::ChildRun undo = test::RunPdltoolCaptured(
            *all ? std::vector<std::string>{"undo", all} : std::vector<std::string>{"undo"});
        EXPECT_EQ(undo.code, 1u);
        EXPECT_NE(undo.err.find(journal_ + ": not a change journal: nothing was given back"),
                  std::string::npos)
            << undo.err;
        EXPECT_EQ(test::ReadFileBytes(journal_), garbage);
    }
    const test::ChildRun history = test::RunPdltoolCaptured({"history"});
    EXPECT_EQ(history.out, "");
    EXPECT_NE(history.err.find("not a change journal"), std::string::npos) << history.err;
    const std::string typed = Kinds()[1].make();
    const State before = Everything();
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    const std::string aside = StoreFolder() + "\\journal.1.txt";
    EXPECT_EQ(test::ReadFileBytes(aside), garbage);
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(test::RunPdltoolCaptured({"undo"}).code, 0u);
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_EQ(test::RunPdltoolCaptured({"undo", "--all"}).code, 1u);
    EXPECT_EQ(test::ReadFileBytes(aside), garbage);
}

// Records pdltool cannot make, prepared as classification and the dialog leave
// them, with the writers run here; undo then runs as everywhere else. The
// dialog's title edit renames a shortcut (a folder shortcut: its folder); Wine
// cannot classify a drive.
class PreparedRecordJournalTest : public ChangeJournalTest {
protected:
    void SetUp() override {
        ChangeJournalTest::SetUp();
        ::CoInitialize(nullptr);
        WriterMessages().clear();
        config::SetWriterMessageSink(KeepWriterMessage);
    }
    void TearDown() override {
        config::SetWriterMessageSink(nullptr);
        ::CoUninitialize();
        ChangeJournalTest::TearDown();
    }
    // A shortcut (or folder shortcut) named `title`, to be renamed `newTitle`.
    AppearanceContext Renaming(const std::string& title, const std::string& newTitle, bool folder,
                               bool icon) {
        AppearanceContext ctx{};
        std::string object;
        if (folder) {
            const std::string place = dir_.File(title);
            ::CreateDirectoryA(place.c_str(), nullptr);
            object = place + "\\TARGET.LNK";
            EXPECT_TRUE(test::MakeLink(object, dir_.Path()));
            ctx.object.kind = ObjectKind::FolderShortcut;
            ctx.object.descriptionId = DescriptionId::Folder;
        } else {
            object = dir_.File(title + ".lnk");
            EXPECT_TRUE(test::MakeLink(object, "C:\\windows\\notepad.exe"));
            ctx.object.kind = ObjectKind::Shortcut;
            ctx.object.descriptionId = DescriptionId::File;
        }
        ctx.object.typeFlags = kTypeShortcut;
        std::strcpy(ctx.object.objectPath, object.c_str());
        std::strcpy(ctx.object.originalTitle, title.c_str());
        std::strcpy(ctx.object.displayName, newTitle.c_str());
        if (icon) {
            ctx.icons.choice[0] = kChoiceCustom;
            ctx.icons.committed[0] = 1;
            std::strcpy(ctx.icons.customPath[0], kLibrary);
            ctx.icons.customIndex[0] = 5;
        }
        return ctx;
    }
};

TEST_F(PreparedRecordJournalTest, UndoGivesARenamedShortcutItsNameBack) {
    struct Case {
        const char* name;
        bool folder, icon;
    } cases[] = {{"shortcut title", false, false},
                 {"shortcut title and icon", false, true},
                 {"folder shortcut title and icon", true, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = "Old " + std::to_string(++n);
        AppearanceContext ctx = Renaming(title, "New " + std::to_string(n), c.folder, c.icon);
        const std::string object = ctx.object.objectPath;
        const State before = Everything();
        ASSERT_EQ(config::ApplyIcon(ctx), 1);
        EXPECT_EQ(::GetFileAttributesA(object.c_str()), INVALID_FILE_ATTRIBUTES);
        const std::vector<std::string> history = History();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_NE(history[0].find(ctx.object.objectPath), std::string::npos) << history[0];
        const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
        EXPECT_EQ(undo.code, 0u) << undo.err;
        EXPECT_EQ(undo.err, "");
        EXPECT_EQ(Differences(Everything(), before), "");
        EXPECT_TRUE(History().empty());
    }
    EXPECT_TRUE(WriterMessages().empty());
}

// Something of the old name made since is never overwritten: the rename stays,
// is said, and waits in the journal for another try.
TEST_F(PreparedRecordJournalTest, UndoNeverRenamesOntoANameTakenSince) {
    AppearanceContext ctx = Renaming("Taken", "Moved", false, true);
    const std::string old = ctx.object.objectPath;
    const State before = Everything();
    ASSERT_EQ(config::ApplyIcon(ctx), 1);
    const std::string renamed = ctx.object.objectPath;
    ASSERT_TRUE(test::WriteFileBytes(old, {'m', 'i', 'n', 'e'}));
    const State taken = Everything();
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(undo.code, 1u);
    EXPECT_NE(undo.err.find(old + ": not given back: it was changed since"), std::string::npos)
        << undo.err;
    EXPECT_EQ(test::ReadFileBytes(old), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    EXPECT_NE(::GetFileAttributesA(renamed.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(History().size(), 1u);
    EXPECT_EQ(Differences(Everything(), taken), "") << "nothing of the change went back";
    // Once the name is free again, the rename and the icon go back.
    ASSERT_TRUE(::DeleteFileA(old.c_str()));
    const test::ChildRun again = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(again.code, 0u) << again.err;
    EXPECT_EQ(Differences(Everything(), before), "");
}

// A renamed shortcut edited since keeps its new name and all the change wrote; once
// it holds what the change left, an undo that stopped after giving the name back
// (a crash) is taken up where it stopped.
TEST_F(PreparedRecordJournalTest, RenamedShortcutEditedSinceIsKeptWholeThenRetried) {
    AppearanceContext ctx = Renaming("Halfway", "There", false, true);
    const std::string old = ctx.object.objectPath;
    const State before = Everything();
    ASSERT_EQ(config::ApplyIcon(ctx), 1);
    const std::string renamed = ctx.object.objectPath;
    const std::vector<unsigned char> written = test::ReadFileBytes(renamed);
    std::vector<unsigned char> edited = written;
    edited.push_back('!');
    ASSERT_TRUE(test::WriteFileBytes(renamed, edited));
    const State editedState = Everything();
    const test::ChildRun first = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(first.code, 1u);
    EXPECT_NE(first.err.find(renamed + ": not given back: it was changed since"), std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find(renamed + ": kept: nothing of this change was given back"),
              std::string::npos)
        << first.err;
    EXPECT_EQ(Differences(Everything(), editedState), "") << "not renamed back, nothing deleted";
    EXPECT_EQ(History().size(), 1u);
    // As the change left it, and under its old name as a stopped undo leaves it.
    ASSERT_TRUE(test::WriteFileBytes(renamed, written));
    ASSERT_TRUE(::MoveFileA(renamed.c_str(), old.c_str()));
    const test::ChildRun again = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(again.code, 0u) << again.err;
    EXPECT_EQ(again.err.find("no longer exists"), std::string::npos) << again.err;
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_TRUE(History().empty());
}

// A journal in parts (as a full one is set aside): history lists them oldest
// first, undo goes newest first across them and deletes each part it empties.
TEST_F(ChangeJournalTest, UndoWalksThePartsNewestFirst) {
    const std::vector<Kind> kinds = Kinds();
    const std::string folder = kinds[0].make();
    const std::string typed = kinds[1].make();
    const std::string bin = kinds[6].make();
    const State before = Everything();
    ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",5"));
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    const std::string older = StoreFolder() + "\\journal.1.txt";
    ASSERT_TRUE(::MoveFileA(journal_.c_str(), older.c_str()));
    ASSERT_NO_FATAL_FAILURE(Set(bin, std::string(kLibrary) + ",8"));
    std::vector<std::string> history = History();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_NE(history[0].find(folder), std::string::npos) << history[0];
    EXPECT_EQ(history[1].compare(0, 2, "2 "), 0) << history[1];
    EXPECT_NE(history[1].find(typed), std::string::npos) << history[1];
    EXPECT_NE(history[2].find(bin), std::string::npos) << history[2];
    const test::ChildRun two = test::RunPdltoolCaptured({"undo", "2"});
    EXPECT_EQ(two.code, 0u) << two.err;
    history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].find(folder), std::string::npos) << history[0];
    EXPECT_EQ(::GetFileAttributesA(journal_.c_str()), INVALID_FILE_ATTRIBUTES);
    const test::ChildRun all = test::RunPdltoolCaptured({"undo", "--all"});
    EXPECT_EQ(all.code, 0u) << all.err;
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_TRUE(config::JournalParts().empty());
}

// A change that would take the journal past its size starts a new part: the full
// one is set aside whole, nothing of it lost.
TEST_F(ChangeJournalTest, AFullPartIsSetAsideWhole) {
    const std::string typed = Kinds()[1].make();
    const State before = Everything();
    // A part nearly full (its one line is a damaged entry: history says it is left out).
    std::vector<unsigned char> full(config::journal::kRotateBytes - 16, 'x');
    full[0] = 'E';
    full[1] = ' ';
    full.back() = '\n';
    ASSERT_TRUE(test::WriteFileBytes(journal_, full));
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    const std::string older = StoreFolder() + "\\journal.1.txt";
    EXPECT_EQ(test::ReadFileBytes(older), full);
    const test::ChildRun history = test::RunPdltoolCaptured({"history"});
    EXPECT_EQ(history.code, 0u);
    ASSERT_EQ(Lines(history.out).size(), 1u) << history.out;
    EXPECT_NE(Lines(history.out)[0].find(typed), std::string::npos);
    EXPECT_NE(history.err.find("journal.1.txt: 1 damaged or unfinished line(s) left out"),
              std::string::npos)
        << history.err;
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_EQ(test::ReadFileBytes(older), full);
}

// The store is made by the first change; once every change is given back, it goes
// too (the journal kept it from going while it was inside).
TEST_F(ChangeJournalTest, UndoAllTakesAwayTheStoreItMade) {
    const std::string typed = Kinds()[1].make();
    const std::string store = StoreFolder();
    const std::string above = store.substr(0, store.rfind('\\'));
    ASSERT_TRUE(test::FilesIn(store).empty()) << "the store holds something: " << store;
    ASSERT_TRUE(::RemoveDirectoryA(store.c_str()));
    ::RemoveDirectoryA(above.c_str()); // when the store was all it held
    const DWORD aboveBefore = ::GetFileAttributesA(above.c_str());
    const State before = Everything();
    ASSERT_NO_FATAL_FAILURE(Set(typed, std::string(kLibrary) + ",3"));
    ASSERT_NE(::GetFileAttributesA(store.c_str()), INVALID_FILE_ATTRIBUTES);
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo", "--all"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_EQ(::GetFileAttributesA(store.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesA(above.c_str()), aboveBefore);
    EXPECT_EQ(Differences(Everything(), before), "");
}

TEST_F(PreparedRecordJournalTest, UndoGivesADriveItsIconBack) {
    AppearanceContext ctx{};
    ctx.object.kind = ObjectKind::Drive;
    ctx.object.descriptionId = DescriptionId::FixedDrive;
    std::strcpy(ctx.object.objectPath, "C:\\");
    ctx.icons.choice[0] = kChoiceCustom;
    ctx.icons.committed[0] = 1;
    std::strcpy(ctx.icons.customPath[0], kLibrary);
    ctx.icons.customIndex[0] = 5;
    const State before = Everything();
    ASSERT_EQ(config::ApplyIcon(ctx), 1);
    EXPECT_NE(Differences(Everything(), before), "") << "the change changed nothing";
    const std::vector<std::string> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].find(" Drive C:\\"), std::string::npos) << history[0];
    const test::ChildRun undo = test::RunPdltoolCaptured({"undo"});
    EXPECT_EQ(undo.code, 0u) << undo.err;
    EXPECT_EQ(undo.err, "");
    EXPECT_EQ(Differences(Everything(), before), "");
    EXPECT_TRUE(WriterMessages().empty());
}

} // namespace
} // namespace pdl
