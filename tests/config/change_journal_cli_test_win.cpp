// The change journal from outside: pdltool set, then history and undo, per kind
// of object Wine can classify. Undo gives back every registry value and file
// byte the change touched; a deleted object is skipped and said.
#include "config/change_journal_win.h"
#include "config/icon_store_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pdl {
namespace {

constexpr char kLibrary[] = "C:\\windows\\system32\\shell32.dll";
constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr char kBin[] = "{645FF040-5081-101B-9F08-00AA002F954E}";

using State = std::map<std::string, std::string>;

std::string Hex(const BYTE* data, DWORD size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Every key and value under `path`, with types and bytes.
void DumpKey(HKEY root, const char* rootName, const std::string& path, State& out) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string where = std::string(rootName) + "\\" + path;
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

// Every file under `folder` (and the folder), with attributes and bytes; the
// journal's own files left out.
void DumpFiles(const std::string& folder, State& out) {
    out[folder] = std::to_string(::GetFileAttributesA(folder.c_str()));
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == ".." || name == "journal.txt" || name == "journal.tmp")
            continue;
        const std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DumpFiles(path, out);
            continue;
        }
        const std::vector<unsigned char> bytes = test::ReadFileBytes(path);
        out[path] = std::to_string(found.dwFileAttributes) + " " +
                    Hex(bytes.data(), static_cast<DWORD>(bytes.size()));
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
}

// What differs between two states, one line each, values cut short.
std::string Differences(const State& now, const State& was) {
    std::string out;
    auto cut = [](const std::string& v) { return v.size() > 60 ? v.substr(0, 60) + "..." : v; };
    for (const auto& n : now) {
        auto w = was.find(n.first);
        if (w == was.end())
            out += "made: " + n.first + " = " + cut(n.second) + "\n";
        else if (w->second != n.second)
            out += "changed: " + n.first + " = " + cut(n.second) + " (was " + cut(w->second) + ")\n";
    }
    for (const auto& w : was)
        if (!now.count(w.first))
            out += "gone: " + w.first + "\n";
    return out;
}

std::string StoreFolder() {
    char store[MAX_PATH] = "";
    config::UserStoreFolder(store, sizeof store);
    return store;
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
        ::DeleteFileA(journal_.c_str());
        ::DeleteFileA((StoreFolder() + "\\journal.tmp").c_str());
        // The journal lives in the store, so an undo cannot take the store away; start
        // from a store that exists, as on any machine where the product changed icons.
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
        if (!hadExe_) {
            test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".exe");
            test::DeleteKeyTree(HKEY_CLASSES_ROOT, "exefile");
        }
        ::DeleteFileA(journal_.c_str());
    }

    // Everything the writers of these kinds may touch, and the objects' files.
    State Everything() const {
        State s;
        DumpKey(HKEY_CURRENT_USER, "HKCU", kProduct, s);
        for (const char* key : {".pdlj", "pdljfile", ".pdlk", "pdlkfile", ".exe", "exefile",
                                ".url", "InternetShortcut", "lnkfile"})
            DumpKey(HKEY_CLASSES_ROOT, "HKCR", key, s);
        DumpKey(HKEY_CLASSES_ROOT, "HKCR", std::string("CLSID\\") + kBin, s);
        DumpKey(HKEY_CURRENT_USER, "HKCU", std::string("Software\\Classes\\CLSID\\") + kBin, s);
        DumpKey(HKEY_CURRENT_USER, "HKCU",
                std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\") +
                    kBin,
                s);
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
        std::function<std::string()> make; // the object pdltool is given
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
    ASSERT_TRUE(::DeleteFileA(link.c_str()));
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
// a line of its own.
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
    EXPECT_EQ(test::RunPdltoolCaptured({"undo", "2"}).code, 0u);
    EXPECT_EQ(Differences(Everything(), before), "");
}

} // namespace
} // namespace pdl
