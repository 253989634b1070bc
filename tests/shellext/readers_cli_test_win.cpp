// pdltool show, set and restore from outside: every change goes through the store
// and the kind's writer, and the next show reads back what the writer left.
#include "common/base/text.h"
#include "tests/shellext/readers_test_registry_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

namespace pdl {
namespace {

// Changes and restores the icons of folders, file types, shortcuts, programs, command files and
// the Recycle Bin by running pdltool as a child process. Pdltool runs the tool and turns its
// output into facts; the fixture's Show, Set and Restore add the checks that a successful run must
// pass. What one run leaves to the next lies in files and the registry, and several tests look
// there directly, so that the tool is not judged by its own word alone. The fixture clears the
// product key, while tests that add file types delete those themselves.
constexpr char kLibrary[] = "C:\\windows\\system32\\shell32.dll";
constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";

struct Result {
    DWORD code = 99;
    std::string out, err;
    // Looking up a name that was not printed gives an empty string, just like a fact printed
    // without a value.
    std::map<std::string, std::string> facts; // the "name: value" lines of out
};

// Runs pdltool.exe and reads its "name: value" lines.
Result Pdltool(const std::vector<std::string>& args) {
    Result r;
    const test::ChildRun run = test::RunPdltoolCaptured(args);
    r.code = run.code;
    r.out = run.out;
    r.err = run.err;
    size_t start = 0;
    // Takes one line per round. A last line without a line break ends at size(), and start then
    // moves past the end and stops the loop.
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        if (end == std::string::npos)
            end = r.out.size();
        std::string l = r.out.substr(start, end - start);
        // The first ": " splits the line, so the value may hold colons of its own: "current:
        // C:\a.ico,0" gives "current" and "C:\a.ico,0". A line that merely ends in a colon becomes
        // a fact with an empty value, and other lines are passed over.
        size_t colon = l.find(": ");
        if (colon != std::string::npos)
            r.facts[l.substr(0, colon)] = l.substr(colon + 2);
        else if (!l.empty() && l.back() == ':')
            r.facts[l.substr(0, l.size() - 1)] = "";
        start = end + 1;
    }
    return r;
}

std::string Lower(std::string s) {
    // Adding 32 turns 'A' (65) into 'a' (97). Bytes outside A to Z, accented letters among them,
    // stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// Folds both sides, because the same Windows path may come back in another case. An empty part is
// found in any text.
bool Contains(const std::string& text, const std::string& part) {
    return Lower(text).find(Lower(part)) != std::string::npos;
}

std::string RegString(HKEY root, const std::string& path, const char* name) {
    char buf[1024] = "";
    // One byte is held back: registry text need not be stored with its terminator, and the one
    // written at buf[size] must fit even when the data fills all 1023 bytes.
    DWORD size = sizeof buf - 1, type = 0;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return "<none>";
    buf[size] = '\0';
    return buf;
}

// The file a location names, environment references expanded.
std::string PathOf(const std::string& location) {
    char expanded[MAX_PATH];
    // Cuts at the last comma, so a comma in the path survives: "C:\a,b.ico,3" gives "C:\a,b.ico".
    // Without a comma the whole text is kept.
    const std::string path = location.substr(0, location.rfind(','));
    DWORD n = ::ExpandEnvironmentStringsA(path.c_str(), expanded, sizeof expanded);
    // The count includes the terminator. Zero means failure and a count above the buffer size
    // means that the text did not fit; in both cases the path is returned unexpanded.
    return n > 0 && n <= sizeof expanded ? expanded : path;
}

// The private copy a location names: one of the store's (or a folder's) numbered files.
bool IsCopy(const std::string& location, const char* prefix) {
    std::string path = PathOf(location);
    // Looks at the file name alone, as a folder on the way, such as the user's Desktop, could hold
    // the prefix too. Without a backslash, npos + 1 wraps to 0 and the whole text is taken. The
    // file must also exist, so a location left pointing at a deleted copy does not count.
    return Contains(path.substr(path.rfind('\\') + 1), prefix) && test::FileExists(path);
}

// The icon location stored in a shortcut ("path,index"; "<none>" when it cannot be read).
std::string LinkIconLocation(const std::string& link) {
    ::CoInitialize(nullptr);
    std::string location = "<none>";
    IShellLinkA* shellLink = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&shellLink)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(
                shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // IPersistFile takes a wide path, so the ANSI one is converted first.
            WCHAR wide[MAX_PATH];
            ::MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
            char path[MAX_PATH] = "";
            int index = 0;
            if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
                SUCCEEDED(shellLink->GetIconLocation(path, sizeof path, &index)))
                location = std::string(path) + "," + std::to_string(index);
            // Both interfaces are released before CoUninitialize, whether or not the link could be
            // loaded.
            file->Release();
        }
        shellLink->Release();
    }
    ::CoUninitialize();
    return location;
}

// Windows names the program class; the Wine prefix may not. True when it was there.
bool EnsureProgramClass() {
    // Callers keep the result until their end and delete ".exe" only when it was missing here, so
    // a registration that Windows made is left in place.
    const bool hadExe = RegString(HKEY_CLASSES_ROOT, ".exe", nullptr) != "<none>";
    if (!hadExe) {
        test::SetRegString(HKEY_CLASSES_ROOT, ".exe", nullptr, "exefile");
        // "%1" as the default icon means that each file of the class shows its own.
        test::SetRegString(HKEY_CLASSES_ROOT, "exefile\\DefaultIcon", nullptr, "%1");
    }
    return hadExe;
}

// Set and Restore check with ASSERT, which leaves only the helper itself. Tests therefore call
// them inside ASSERT_NO_FATAL_FAILURE, so that a failed change also stops the test before it
// judges the state left behind.
class PdltoolIconsTest : public ::testing::Test {
protected:
    // The key holds what earlier changes left, among it the program records and the last
    // selection. Cleared on both sides, it can neither influence a test nor outlive it.
    void SetUp() override { test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct); }
    void TearDown() override { test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct); }

    // show, with the checks every reading shares.
    Result Show(const std::string& object) {
        // The checks here are EXPECTs, since ASSERT cannot be used in a function that returns a
        // value. The result comes back even after a failure.
        Result r = Pdltool({"show", object});
        EXPECT_EQ(r.code, 0u) << r.err;
        EXPECT_EQ(r.facts["offered"], "yes");
        return r;
    }
    void Set(const std::string& object, const std::string& location, const char* tab = nullptr) {
        std::vector<std::string> args = {"set", object, location};
        // The option is passed only when a caller names a tab; otherwise the choice is left to the
        // tool.
        if (tab) {
            args.push_back("--tab");
            args.push_back(tab);
        }
        Result r = Pdltool(args);
        ASSERT_EQ(r.code, 0u) << r.out << r.err;
    }
    void Restore(const std::string& object, const char* how) {
        Result r = Pdltool({"restore", object, how});
        ASSERT_EQ(r.code, 0u) << r.out << r.err;
    }
};

// The exit status has three levels: 2 for a command line that cannot be used, such as a set
// without a location, 1 for an object or change that is refused, and 0 for success, which includes
// asking for help.
TEST_F(PdltoolIconsTest, UsageAndUnknownObjects) {
    EXPECT_EQ(Pdltool({"show"}).code, 2u);
    EXPECT_EQ(Pdltool({"set", "C:\\windows"}).code, 2u);
    EXPECT_EQ(Pdltool({"restore", "C:\\windows", "--sideways"}).code, 2u);
    Result help = Pdltool({"set", "--help"});
    EXPECT_EQ(help.code, 0u);
    EXPECT_NE(help.out.find("CONTAINER[,INDEX]"), std::string::npos);
    // A file without an extension is not offered: said on stdout and in the status.
    test::TempDir dir;
    ASSERT_TRUE(test::WriteFileBytes(dir.File("README"), {'x'}));
    Result none = Pdltool({"show", dir.File("README")});
    EXPECT_EQ(none.code, 1u);
    EXPECT_EQ(none.facts["offered"], "no");
    EXPECT_NE(Pdltool({"show", "C:\\no\\such\\thing.txt"}).code, 0u);
}

// A message the dialog would show in a box arrives on stderr, and the status says
// that nothing was changed.
TEST_F(PdltoolIconsTest, WriterMessagesGoToStderr) {
    test::TempDir dir;
    const std::string notIcons = dir.File("notes.txt");
    // At 600 bytes the file is not turned away for its length, as the 5-byte one in the next test
    // is, so it is the content that gets refused.
    ASSERT_TRUE(test::WriteFileBytes(notIcons, std::vector<unsigned char>(600, 'x')));
    Result r = Pdltool({"set", dir.Path(), notIcons + ",0"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_NE(r.err.find("The file is not a valid icon file container."), std::string::npos)
        << r.err;
    // The status alone could hide a half-finished change, so the folder is read again: no current
    // icon, and no desktop.ini created.
    Result after = Show(dir.Path());
    EXPECT_EQ(after.facts["current"], "");
    EXPECT_FALSE(test::FileExists(dir.File("desktop.ini")));
}

// What is wrong with an object or a container is said, naming the file; nothing
// is written, and no container message of the dialog (2053) stands in for it.
TEST_F(PdltoolIconsTest, BadObjectsAndContainersSayWhatIsWrong) {
    test::TempDir dir;
    const std::string folder = dir.Path();
    const std::string shortFile = dir.File("tiny.ico");
    // An icon file starts with a 6-byte header; these 5 bytes begin like one and then stop.
    ASSERT_TRUE(test::WriteFileBytes(shortFile, {0, 0, 1, 0, 1}));
    const std::string sub = dir.File("sub");
    ASSERT_TRUE(::CreateDirectoryA(sub.c_str(), nullptr));
    const std::string library = std::string(kLibrary);
    // The last case alone expects status 2: a comma with no index behind it cannot be read as a
    // location. The others are well formed but name something that is missing or unsuitable, which
    // gives 1.
    struct Case {
        std::vector<std::string> args;
        DWORD code;
        std::string said; // part of stderr
    } cases[] = {
        // Wine's shell crashed on these inside ParseDisplayName.
        {{"show", "/tmp"}, 1, "/tmp: a Unix path"},
        {{"set", "/tmp", library + ",5"}, 1, "/tmp: a Unix path"},
        {{"restore", "/tmp", "--default"}, 1, "/tmp: a Unix path"},
        {{"classify", "/tmp"}, 1, "/tmp: a Unix path"},
        {{"show", "C:\\no\\such\\thing.txt"},
         1,
         "C:\\no\\such\\thing.txt: its folder does not exist"},
        {{"show", dir.File("absent.txt")}, 1, dir.File("absent.txt") + ": no such file or folder"},
        {{"set", folder, dir.File("absent.ico")}, 1, dir.File("absent.ico") + ": no such file"},
        {{"set", folder, sub}, 1, sub + ": a folder, not an icon container"},
        {{"set", folder, shortFile + ",0"},
         1,
         shortFile + ": too short to be an icon container (5 bytes)"},
        {{"set", folder, library + ",999"}, 1, ": has no icon 999 (it holds "},
        {{"set", folder, "shell32.dll,abc"}, 1, "shell32.dll: has no icon named abc"},
        {{"set", folder, library + ","}, 2, "not a container and an icon"},
    };
    for (const Case& c : cases) {
        // The trace reads two arguments without a check, so a case needs at least those; the third
        // is added when there is one.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        Result r = Pdltool(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Contains(r.err, "pdltool " + c.args[0] + ": ")) << r.err;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_FALSE(Contains(r.err, "not a valid icon file container")) << r.err;
        // Checked after every case, so a set that wrote something before it failed is traced to
        // the case that did it.
        EXPECT_FALSE(test::FileExists(dir.File("desktop.ini")));
    }
    // The table's entry for icon 999 checks only the words after the file name, so the name itself
    // is checked here.
    EXPECT_TRUE(Contains(Pdltool({"set", folder, library + ",999"}).err, "shell32.dll"));
}

// Each restore choice does what it says for the kind, or is refused; a restore of
// an object that was never changed changes nothing and says so.
TEST_F(PdltoolIconsTest, RestoreChoicesDoWhatTheySayOrAreRefused) {
    test::TempDir dir;
    const std::string folder = dir.File("Plain");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const DWORD folderAttrs = ::GetFileAttributesA(folder.c_str());
    const bool hadExe = EnsureProgramClass();
    const std::string program = dir.File("tool.exe");
    ASSERT_TRUE(::CopyFileA("C:\\windows\\notepad.exe", program.c_str(), FALSE));
    // A folder with a desktop.ini of the user's own, which this system never changed.
    const std::string own = dir.File("Own");
    ASSERT_TRUE(::CreateDirectoryA(own.c_str(), nullptr));
    // Carries an entry that has nothing to do with icons, too, so the comparison below also shows
    // whether unrelated settings survive.
    const std::string ownText = "[.ShellClassInfo]\r\nIconFile=C:\\windows\\notepad.exe\r\n"
                                "IconIndex=0\r\nIconResource=C:\\windows\\notepad.exe,0\r\n"
                                "ConfirmFileOp=0\r\n";
    const std::vector<unsigned char> ownBytes(ownText.begin(), ownText.end());
    ASSERT_TRUE(test::WriteFileBytes(own + "\\desktop.ini", ownBytes));
    // A file type this system never changed.
    const std::string typed = dir.File("plain.pdlu");
    ASSERT_TRUE(test::WriteFileBytes(typed, {'x'}));
    test::SetRegString(HKEY_CLASSES_ROOT, ".pdlu", nullptr, "pdlufile");
    test::SetRegString(HKEY_CLASSES_ROOT, "pdlufile\\DefaultIcon", nullptr,
                       "C:\\windows\\notepad.exe,0");
    const std::string bin = "::{645FF040-5081-101B-9F08-00AA002F954E}";
    const std::string binKey = "Software\\Classes\\CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}";
    // Without this, an "Empty" value from an earlier run could be mistaken for one written by the
    // refused restore.
    test::DeleteKeyTree(HKEY_CURRENT_USER, binKey.c_str());
    // For the first four objects there is nothing to undo. The Recycle Bin and the program are
    // refused for another reason: the choice does not fit their kind, and the message names the
    // one that does.
    struct Case {
        std::string object;
        const char* how;
        std::string said;
    } cases[] = {
        {folder, "--default", "nothing changed"},
        {folder, "--original", "nothing changed"},
        {own, "--original", "nothing changed"},
        {typed, "--default", "nothing changed"},
        {bin, "--original", "no original icon apart from the system's default; use --default"},
        {program, "--default", "its own first image; use --original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object + " " + c.how);
        Result r = Pdltool({"restore", c.object, c.how});
        EXPECT_EQ(r.code, 1u) << r.err;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
    }
    // Nothing was written: no desktop.ini, the folder's attributes as they were,
    // no per-user bin icon, no program record.
    EXPECT_FALSE(test::FileExists(folder + "\\desktop.ini"));
    EXPECT_EQ(::GetFileAttributesA(folder.c_str()), folderAttrs);
    // Compares byte for byte, so even rewriting the file with the same entries in another layout
    // would be noticed.
    EXPECT_EQ(test::ReadFileBytes(own + "\\desktop.ini"), ownBytes);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "pdlufile\\DefaultIcon", nullptr),
              "C:\\windows\\notepad.exe,0");
    // A changed file type keeps its former icon in this value, so its absence shows that no change
    // was even begun.
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "pdlufile\\DefaultIcon", "OriginalIcon"), "<none>");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlu");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlufile");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, binKey + "\\DefaultIcon", "Empty"), "<none>");
    // Program records are named after the file without its extension: "tool" for tool.exe.
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, std::string(kProduct) + "\\HandlerData\\exe", "tool"),
              "<none>");

    // A program's original is its own image: the record and the copy go.
    ASSERT_NO_FATAL_FAILURE(Set(program, std::string(kLibrary) + ",5"));
    // Read before the restore, because this is where the path of the private copy can still be
    // learnt. Afterwards it serves to check that the copy was deleted.
    Result set = Show(program);
    ASSERT_NO_FATAL_FAILURE(Restore(program, "--original"));
    EXPECT_FALSE(test::FileExists(PathOf(set.facts["current"])));
    EXPECT_EQ(Show(program).facts["loads from file"], "1");
    if (!hadExe)
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".exe");
}

// The original of a shortcut is its own empty location (the target's icon), never
// the icon of the program that opens the target.
TEST_F(PdltoolIconsTest, ShortcutToADocumentRestoresItsOwnLocation) {
    test::TempDir dir;
    // A document type opened by a program with icons.
    test::SetRegString(HKEY_CLASSES_ROOT, ".pdld", nullptr, "pdldfile");
    // Gives the document type a program with icons, the wrong candidate that a restore could pick
    // by mistake.
    test::SetRegString(HKEY_CLASSES_ROOT, "pdldfile\\Shell\\Open\\Command", nullptr,
                       "\"C:\\windows\\notepad.exe\" \"%1\"");
    const std::string document = dir.File("letter.pdld");
    ASSERT_TRUE(test::WriteFileBytes(document, {'h', 'i'}));
    const std::string link = dir.File("letter.lnk");
    ASSERT_TRUE(test::MakeLink(link, document));
    // Taken from the link itself before any change, so the final comparison does not depend on
    // what pdltool reports.
    const std::string untouched = LinkIconLocation(link);
    ASSERT_NO_FATAL_FAILURE(Set(link, std::string(kLibrary) + ",5"));
    Result set = Show(link);
    EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.out;
    // While the custom icon is set, show names the opening program's icon as the original. The
    // restore must not write that into the link, which the comparison with the untouched location
    // below makes sure of.
    EXPECT_TRUE(Contains(set.facts["original"], "notepad.exe")) << set.out;
    ASSERT_NO_FATAL_FAILURE(Restore(link, "--original"));
    Result back = Show(link);
    EXPECT_EQ(back.facts["current"], "") << back.out;
    EXPECT_EQ(back.facts["custom icon"], "no") << back.out;
    EXPECT_EQ(LinkIconLocation(link), untouched);
    EXPECT_FALSE(test::FileExists(PathOf(set.facts["current"])));
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdld");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdldfile");
}

TEST_F(PdltoolIconsTest, FolderRoundTrip) {
    test::TempDir dir;
    const std::string folder = dir.Path();
    const std::string ini = dir.File("desktop.ini");
    Result fresh = Show(folder);
    EXPECT_EQ(fresh.facts["kind"], "Folder (2)");
    EXPECT_EQ(fresh.facts["current"], "");
    EXPECT_EQ(fresh.facts["original"], "");

    // For a folder without an icon entry of its own, both choices must end in the same state. The
    // second round also shows that a restored folder can be changed again.
    for (const char* how : {"--original", "--default"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",5"));
        Result set = Show(folder);
        // The folder now shows its private copy; the chosen container is remembered.
        EXPECT_TRUE(IsCopy(set.facts["current"], "desktop")) << set.facts["current"];
        // The remembered container comes without its index: the path of shell32.dll, not that path
        // with ",5".
        EXPECT_TRUE(EqualsNoCase(set.facts["previous"].c_str(), kLibrary)) << set.facts["previous"];
        EXPECT_EQ(set.facts["original"], "%"); // it had no icon entry before
        EXPECT_EQ(set.facts["ini has icon"], "1");
        EXPECT_EQ(set.facts["ini has original"], "1");
        const std::string copy = PathOf(set.facts["current"]);
        // IsCopy comes first for a reason: for a missing file GetFileAttributesA returns all bits
        // set, and the hidden bit would seem to be there.
        EXPECT_NE(::GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        EXPECT_TRUE(test::FileExists(ini));

        // A second change continues from what the first left: the old copy goes.
        ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",7"));
        Result again = Show(folder);
        EXPECT_TRUE(IsCopy(again.facts["current"], "desktop"));
        // The second copy gets a new name instead of overwriting the first, so the old file has to
        // be deleted separately.
        EXPECT_NE(again.facts["current"], set.facts["current"]);
        EXPECT_FALSE(test::FileExists(copy));
        // Still the mark for "no entry before": the second change must not take the first private
        // copy for the folder's original.
        EXPECT_EQ(again.facts["original"], "%");

        ASSERT_NO_FATAL_FAILURE(Restore(folder, how));
        Result back = Show(folder);
        EXPECT_EQ(back.facts["current"], "");
        EXPECT_EQ(back.facts["original"], "");
        EXPECT_EQ(back.facts["ini has icon"], "0");
        // Checks the second copy, the one in use when the restore ran; the first went with the
        // second change.
        EXPECT_FALSE(test::FileExists(PathOf(again.facts["current"])));
        EXPECT_FALSE(test::FileExists(ini)); // nothing else was in it
    }
}

// A folder whose desktop.ini the user wrote: the writers keep the user's entry as
// the original, and restoring it brings that entry back.
TEST_F(PdltoolIconsTest, FolderWithOwnEntryRoundTrip) {
    test::TempDir dir;
    const std::string folder = dir.Path();
    const std::string ini = dir.File("desktop.ini");
    const std::string own = "[.ShellClassInfo]\r\nIconFile=C:\\windows\\notepad.exe\r\n"
                            "IconIndex=0\r\nIconResource=C:\\windows\\notepad.exe,0\r\n";
    ASSERT_TRUE(test::WriteFileBytes(ini, std::vector<unsigned char>(own.begin(), own.end())));
    Result fresh = Show(folder);
    EXPECT_TRUE(Contains(fresh.facts["original"], "notepad.exe")) << fresh.facts["original"];
    // An icon the user entered by hand counts as the original and not as a current custom icon, so
    // this stays empty until the first set.
    EXPECT_EQ(fresh.facts["current"], "");
    ASSERT_NO_FATAL_FAILURE(Set(folder, std::string(kLibrary) + ",5"));
    Result set = Show(folder);
    EXPECT_TRUE(IsCopy(set.facts["current"], "desktop"));
    EXPECT_TRUE(Contains(set.facts["original"], "notepad.exe")) << set.facts["original"];
    ASSERT_NO_FATAL_FAILURE(Restore(folder, "--original"));
    Result back = Show(folder);
    EXPECT_TRUE(Contains(back.facts["original"], "notepad.exe")) << back.facts["original"];
    // The file still holds the user's entry and so must stay, whereas in the round trip before it
    // was left empty and went.
    EXPECT_TRUE(test::FileExists(ini));
}

// Icon files of the user's own that happen to carry the names of private copies:
// changing the icon keeps them, and the original names them as they stood.
TEST_F(PdltoolIconsTest, SetKeepsTheUsersOwnIconFiles) {
    // These bytes are no icon, which does not matter here: the pictures come from shell32.dll, and
    // these files only have to survive unchanged.
    const std::vector<unsigned char> mine = {'m', 'y', ' ', 'i', 'c', 'o', 'n'};
    test::TempDir dir;

    // A folder whose desktop.ini the user wrote, naming a file beside it.
    const std::string folder = dir.File("Album");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string ini = folder + "\\desktop.ini";
    const std::string own = folder + "\\desktop1.ico";
    ASSERT_TRUE(test::WriteFileBytes(own, mine));
    ::WritePrivateProfileStringA(".ShellClassInfo", "IconFile", "desktop1.ico", ini.c_str());
    ::WritePrivateProfileStringA(".ShellClassInfo", "IconIndex", "0", ini.c_str());
    ::WritePrivateProfileStringA(".ShellClassInfo", "IconResource", "desktop1.ico,0", ini.c_str());
    auto entry = [&](const char* key) {
        char value[MAX_PATH] = "";
        ::GetPrivateProfileStringA(".ShellClassInfo", key, "<none>", value, sizeof value,
                                   ini.c_str());
        return std::string(value);
    };

    // A file type whose DefaultIcon is the user's "sysicon7.ico".
    const std::string icons = dir.File("icons");
    ASSERT_TRUE(::CreateDirectoryA(icons.c_str(), nullptr));
    const std::string typeIcon = icons + "\\sysicon7.ico";
    ASSERT_TRUE(test::WriteFileBytes(typeIcon, mine));
    const std::string file = dir.File("sample.pdlk");
    ASSERT_TRUE(test::WriteFileBytes(file, {'x'}));
    // Clears what an interrupted earlier run may have left, such as an OriginalIcon value that
    // would pass for this run's.
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlk");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlkfile");
    test::SetRegString(HKEY_CLASSES_ROOT, ".pdlk", nullptr, "pdlkfile");
    test::SetRegString(HKEY_CLASSES_ROOT, "pdlkfile\\DefaultIcon", nullptr, typeIcon.c_str());

    // An Explorer command file whose icon is the user's "sysicon5.ico".
    const std::string scfIcon = icons + "\\sysicon5.ico";
    ASSERT_TRUE(test::WriteFileBytes(scfIcon, mine));
    const std::string scf = dir.File("tool.scf");
    const std::string scfText = "[Shell]\r\nCommand=2\r\nIconFile=" + scfIcon + ",0\r\n";
    ASSERT_TRUE(
        test::WriteFileBytes(scf, std::vector<unsigned char>(scfText.begin(), scfText.end())));

    // Two changes are needed. The first replaces the user's icon with a private copy, the second
    // replaces that copy and deletes it. At either step a file named like a copy could be mistaken
    // for one and removed.
    for (const std::string& object : {folder, file, scf}) {
        SCOPED_TRACE(object);
        ASSERT_NO_FATAL_FAILURE(Set(object, std::string(kLibrary) + ",5"));
        ASSERT_NO_FATAL_FAILURE(Set(object, std::string(kLibrary) + ",6"));
    }
    for (const std::string& path : {own, typeIcon, scfIcon}) {
        EXPECT_TRUE(test::FileExists(path)) << path;
        // Existence alone would not show that a new copy had been written over the user's file, so
        // the content is compared too.
        EXPECT_EQ(test::ReadFileBytes(path), mine) << path;
    }
    // The originals name them as they stood.
    EXPECT_EQ(entry("OriginalIcon"), "desktop1.ico,0");
    EXPECT_TRUE(
        EqualsNoCase(RegString(HKEY_CLASSES_ROOT, "pdlkfile\\DefaultIcon", "OriginalIcon").c_str(),
                     typeIcon.c_str()))
        << RegString(HKEY_CLASSES_ROOT, "pdlkfile\\DefaultIcon", "OriginalIcon");

    // Restoring brings each back exactly, and only the private copies go.
    Result folderSet = Show(folder);
    EXPECT_TRUE(IsCopy(folderSet.facts["current"], "desktop")) << folderSet.out;
    ASSERT_NO_FATAL_FAILURE(Restore(folder, "--original"));
    // One of the two entries is the platform's; the other was never touched.
    EXPECT_EQ(entry("IconFile"), "desktop1.ico");
    // (Wine's folder settings call, made on Vista, writes it again without its index.)
    const std::string resource = entry("IconResource");
    EXPECT_TRUE(resource == "desktop1.ico,0" || (test::UnderWine() && resource == "desktop1.ico"))
        << resource;
    const std::string copy = PathOf(folderSet.facts["current"]);
    // The user's desktop1.ico already holds that name, so the copy must have been given another.
    // That also makes the next check meaningful, since the file expected to be gone is not the
    // user's.
    EXPECT_FALSE(EqualsNoCase(copy.c_str(), own.c_str())) << folderSet.out;
    EXPECT_FALSE(test::FileExists(copy)) << copy;
    // Here --default is used where the folder took --original: for a type that had an icon before
    // the change, it must bring that icon back as well.
    ASSERT_NO_FATAL_FAILURE(Restore(file, "--default"));
    EXPECT_TRUE(EqualsNoCase(RegString(HKEY_CLASSES_ROOT, "pdlkfile\\DefaultIcon", nullptr).c_str(),
                             typeIcon.c_str()));
    for (const std::string& path : {own, typeIcon, scfIcon})
        EXPECT_TRUE(test::FileExists(path)) << path;
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlk");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdlkfile");
}

TEST_F(PdltoolIconsTest, FileTypeRoundTrip) {
    test::TempDir dir;
    const std::string file = dir.File("sample.pdlt");
    ASSERT_TRUE(test::WriteFileBytes(file, {'x'}));
    // The test depends on a type with neither a class nor an icon, so leftovers of both are
    // removed first.
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlt");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdltfile");
    Result fresh = Show(file);
    EXPECT_EQ(fresh.facts["kind"], "FileType (4)");
    EXPECT_EQ(fresh.facts["current"], "");

    ASSERT_NO_FATAL_FAILURE(Set(file, std::string(kLibrary) + ",5"));
    // A type without a class gets one named after the extension.
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, ".pdlt", nullptr), "pdltfile");
    // Kept as raw registry text. Later it is compared through PathOf on both sides, which drops
    // the index and expands any environment reference, and after the restore it tells which file
    // must be gone.
    const std::string stored = RegString(HKEY_CLASSES_ROOT, "pdltfile\\DefaultIcon", nullptr);
    Result set = Show(file);
    EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.facts["current"];
    EXPECT_TRUE(EqualsNoCase(PathOf(set.facts["current"]).c_str(), PathOf(stored).c_str()));
    EXPECT_TRUE(EqualsNoCase(set.facts["previous"].c_str(), kLibrary)) << set.facts["previous"];

    ASSERT_NO_FATAL_FAILURE(Restore(file, "--original"));
    // The type had no icon to go back to, so it ends with "%1", each file showing its own. show
    // reports this as "loads from file".
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "pdltfile\\DefaultIcon", nullptr), "%1");
    Result back = Show(file);
    EXPECT_EQ(back.facts["loads from file"], "1");
    EXPECT_FALSE(test::FileExists(PathOf(stored)));
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".pdlt");
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, "pdltfile");
}

TEST_F(PdltoolIconsTest, ShortcutRoundTrip) {
    test::TempDir dir;
    const std::string link = dir.File("note.lnk");
    ASSERT_TRUE(test::MakeLink(link, "C:\\windows\\notepad.exe"));
    Result fresh = Show(link);
    EXPECT_EQ(fresh.facts["kind"], "Shortcut (6)");
    EXPECT_EQ(fresh.facts["current"], "");
    // With no icon of its own the link shows its target's, so the target is named as the default.
    EXPECT_TRUE(Contains(fresh.facts["default"], "notepad.exe"));

    ASSERT_NO_FATAL_FAILURE(Set(link, std::string(kLibrary) + ",5"));
    Result set = Show(link);
    EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.facts["current"];
    EXPECT_TRUE(EqualsNoCase(set.facts["previous"].c_str(), kLibrary)) << set.facts["previous"];
    // The link must still be found under its old name after the change.
    EXPECT_TRUE(test::FileExists(link)); // never renamed

    ASSERT_NO_FATAL_FAILURE(Restore(link, "--default"));
    Result back = Show(link);
    EXPECT_EQ(back.facts["current"], "");
    // An empty "current" and this fact together show that the link has gone back to the target's
    // icon, not to some other stored one.
    EXPECT_EQ(back.facts["custom icon"], "no");
    EXPECT_FALSE(test::FileExists(PathOf(set.facts["current"])));
}

// An Internet shortcut keeps its icon in the .url file; every other entry stays.
TEST_F(PdltoolIconsTest, InternetShortcutRoundTrip) {
    test::TempDir dir;
    const std::string url = dir.File("site.url");
    // The hot key and the foreign section are there to be kept: they show whether the writer
    // changes single entries or replaces the whole file.
    const std::string text = "[InternetShortcut]\r\nURL=http://example.invalid/page\r\n"
                             "HotKey=0\r\n[Extra]\r\nNote=kept\r\n";
    ASSERT_TRUE(test::WriteFileBytes(url, std::vector<unsigned char>(text.begin(), text.end())));
    auto entry = [&](const char* section, const char* key) {
        char value[MAX_PATH] = "";
        ::GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, url.c_str());
        return std::string(value);
    };
    // Called after each set and each restore, so a lost entry is traced to the step that dropped
    // it.
    auto othersKept = [&] {
        EXPECT_EQ(entry("InternetShortcut", "URL"), "http://example.invalid/page");
        EXPECT_EQ(entry("InternetShortcut", "HotKey"), "0");
        EXPECT_EQ(entry("Extra", "Note"), "kept");
    };
    Result fresh = Show(url);
    EXPECT_EQ(fresh.facts["kind"], "Shortcut (6)");
    EXPECT_EQ(fresh.facts["current"], "");
    EXPECT_EQ(fresh.facts["custom icon"], "no");
    EXPECT_EQ(fresh.facts["default"], "http://example.invalid/page,0");

    struct Case {
        // Both choices leave IconFile naming url.dll. --default must give it with its system32
        // folder, while for --original the file name is enough.
        const char* how;
        const char* storedPart; // what IconFile holds afterwards
    } cases[] = {{"--original", "url.dll"}, {"--default", "system32\\url.dll"}};
    // The second round starts from the url.dll entry that the first one left, not from a file
    // without an icon, so both starting points are covered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(Set(url, std::string(kLibrary) + ",5"));
        Result set = Show(url);
        EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.facts["current"];
        EXPECT_EQ(set.facts["custom icon"], "yes");
        EXPECT_TRUE(EqualsNoCase(set.facts["previous"].c_str(), kLibrary)) << set.facts["previous"];
        EXPECT_TRUE(EqualsNoCase(PathOf(set.facts["current"]).c_str(),
                                 entry("InternetShortcut", "IconFile").c_str()))
            << entry("InternetShortcut", "IconFile");
        // The index counts within the private copy and not within the library: icon 5 was chosen,
        // yet 0 is stored.
        EXPECT_EQ(entry("InternetShortcut", "IconIndex"), "0");
        othersKept();

        ASSERT_NO_FATAL_FAILURE(Restore(url, c.how));
        Result back = Show(url);
        EXPECT_EQ(back.facts["current"], "");
        EXPECT_EQ(back.facts["custom icon"], "no");
        EXPECT_TRUE(Contains(back.facts["original"], "url.dll")) << back.facts["original"];
        EXPECT_TRUE(Contains(entry("InternetShortcut", "IconFile"), c.storedPart))
            << entry("InternetShortcut", "IconFile");
        // The path was read before the restore, as IconFile now names url.dll instead of the copy.
        EXPECT_FALSE(test::FileExists(PathOf(set.facts["current"])));
        othersKept();
    }

    // An icon named by a file: URL reads as the file it names.
    ::WritePrivateProfileStringA("InternetShortcut", "IconFile",
                                 "file:///C:/windows/system32/shell32.dll", url.c_str());
    ::WritePrivateProfileStringA("InternetShortcut", "IconIndex", "12", url.c_str());
    Result fileUrl = Show(url);
    EXPECT_TRUE(
        EqualsNoCase(fileUrl.facts["current"].c_str(), (std::string(kLibrary) + ",12").c_str()))
        << fileUrl.facts["current"];
    // The url.dll icon stands for the target's: its original.
    EXPECT_TRUE(Contains(fileUrl.facts["original"], "system32\\url.dll"))
        << fileUrl.facts["original"];
}

TEST_F(PdltoolIconsTest, ProgramRoundTrip) {
    const bool hadExe = EnsureProgramClass();
    test::TempDir dir;
    // The space in the name is needed for the check of the record's name below.
    const std::string program = dir.File("my tool.exe");
    ASSERT_TRUE(::CopyFileA("C:\\windows\\notepad.exe", program.c_str(), FALSE));
    Result fresh = Show(program);
    EXPECT_EQ(fresh.facts["loads from file"], "1");

    ASSERT_NO_FATAL_FAILURE(Set(program, std::string(kLibrary) + ",5"));
    const std::string record = std::string(kProduct) + "\\HandlerData\\exe";
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, record.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0;
    // The record is named after the program without its extension, with "!" in place of the space:
    // "my tool.exe" gives "my!tool". With no data buffer the call returns just the size.
    EXPECT_EQ(::RegQueryValueExA(key, "my!tool", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 524u);
    ::RegCloseKey(key);
    Result set = Show(program);
    // Goes from 1 to 0 because the icon no longer comes from the program's own file but from the
    // private copy. The restore must turn it back to 1.
    EXPECT_EQ(set.facts["loads from file"], "0");
    EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.facts["current"];

    ASSERT_NO_FATAL_FAILURE(Restore(program, "--original"));
    Result back = Show(program);
    EXPECT_EQ(back.facts["loads from file"], "1");
    EXPECT_EQ(back.facts["current"], "");
    if (!hadExe)
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".exe");
}

// An Explorer command file keeps its own icon in its "Shell" section.
TEST_F(PdltoolIconsTest, CommandFileRoundTrip) {
    test::TempDir dir;
    const std::string file = dir.File("desk.scf");
    const std::string text = "[Shell]\r\nCommand=2\r\nIconFile=explorer.exe,3\r\n";
    ASSERT_TRUE(test::WriteFileBytes(file, std::vector<unsigned char>(text.begin(), text.end())));
    Result fresh = Show(file);
    EXPECT_EQ(fresh.facts["kind"], "FileType (4)");
    // This format keeps path and index together in the one IconFile entry, unlike a .url file with
    // its separate IconIndex.
    EXPECT_TRUE(Contains(fresh.facts["original"], "explorer.exe,3")) << fresh.facts["original"];
    EXPECT_EQ(fresh.facts["current"], "");

    ASSERT_NO_FATAL_FAILURE(Set(file, std::string(kLibrary) + ",5"));
    Result set = Show(file);
    EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.facts["current"];
    EXPECT_TRUE(Contains(set.facts["original"], "explorer.exe,3")) << set.facts["original"];
    // The set stores the former entry beside the new one. After the restore this must read 0, so
    // the saved entry goes once it has been put back.
    EXPECT_EQ(set.facts["ini has original"], "1");

    ASSERT_NO_FATAL_FAILURE(Restore(file, "--original"));
    Result back = Show(file);
    EXPECT_TRUE(Contains(back.facts["original"], "explorer.exe,3")) << back.facts["original"];
    EXPECT_EQ(back.facts["ini has original"], "0");
    EXPECT_FALSE(test::FileExists(PathOf(set.facts["current"])));
}

TEST_F(PdltoolIconsTest, RecycleBinRoundTrip) {
    // "::" followed by a class id is how the shell names an item that has no file path.
    const std::string bin = "::{645FF040-5081-101B-9F08-00AA002F954E}";
    const std::string userKey = "Software\\Classes\\CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}";
    const std::string explorerKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\"
        "{645FF040-5081-101B-9F08-00AA002F954E}";
    // Which of the two keys is used depends on the Windows version, so both are cleared before the
    // test and again after it.
    test::DeleteKeyTree(HKEY_CURRENT_USER, userKey.c_str());
    test::DeleteKeyTree(HKEY_CURRENT_USER, explorerKey.c_str());
    Result fresh = Show(bin);
    EXPECT_EQ(fresh.facts["kind"], "SpecialItem (1)");

    ASSERT_NO_FATAL_FAILURE(Set(bin, std::string(kLibrary) + ",5"));
    Result set = Show(bin);
    EXPECT_TRUE(IsCopy(set.facts["current"], "sysicon")) << set.facts["current"];
    EXPECT_TRUE(EqualsNoCase(set.facts["previous"].c_str(), kLibrary)) << set.facts["previous"];

    // Where the writer keeps the per-user bin icons on this platform.
    OSVERSIONINFOA version = {sizeof version};
    ::GetVersionExA(&version);
    const bool vista = version.dwMajorVersion == 6;
    const bool win2k = version.dwMajorVersion == 5 && version.dwMinorVersion == 0;
    // Versions 6.x and 5.0 keep the icons under Explorer's own key, the others under
    // Software\Classes. Windows XP, for example, is 5.1 and so gives userKey.
    const std::string iconKey = (vista || win2k ? explorerKey : userKey) + "\\DefaultIcon";
    // The path is followed by ",0" since the index counts within the private copy, not within the
    // library the icon came from.
    EXPECT_TRUE(Contains(RegString(HKEY_CURRENT_USER, iconKey, "Empty"),
                         PathOf(set.facts["current"]) + ",0"))
        << RegString(HKEY_CURRENT_USER, iconKey, "Empty");

    // The bin has an icon for each of its two states, and "full" picks the second. Index 6 differs
    // from the 5 used before, so the two changes can be told apart below.
    ASSERT_NO_FATAL_FAILURE(Set(bin, std::string(kLibrary) + ",6", "full"));
    Result full = Show(bin);
    // The chosen source is remembered, never the empty icon's private copy.
    const std::string last = RegString(
        HKEY_CURRENT_USER,
        std::string(kProduct) + "\\LastSelection\\{645FF040-5081-101B-9F08-00AA002F954E}", nullptr);
    EXPECT_TRUE(EqualsNoCase(last.c_str(), (std::string(kLibrary) + ",6").c_str())) << last;
    EXPECT_TRUE(IsCopy(full.facts["current full"], "sysicon")) << full.facts["current full"];
    // Changing the full icon must leave the empty one as it was, down to the same private copy.
    EXPECT_EQ(full.facts["current"], set.facts["current"]);

    // The bin takes --default only; --original is refused for it, as the test of the restore
    // choices shows.
    ASSERT_NO_FATAL_FAILURE(Restore(bin, "--default"));
    Result back = Show(bin);
    // The stock icon is the default, shown as no custom icon.
    EXPECT_EQ(back.facts["custom icon"], "no");
    EXPECT_FALSE(test::FileExists(PathOf(set.facts["current"])));
    // The restore writes the system's stock icon into the value and does not remove it. Which
    // library and index that is depends on the version, hence the two expectations.
    EXPECT_TRUE(Contains(RegString(HKEY_CURRENT_USER, iconKey, "Empty"),
                         vista ? "imageres.dll,49" : "shell32.dll,31"))
        << RegString(HKEY_CURRENT_USER, iconKey, "Empty");
    test::DeleteKeyTree(HKEY_CURRENT_USER, userKey.c_str());
    test::DeleteKeyTree(HKEY_CURRENT_USER, explorerKey.c_str());
}

} // namespace
} // namespace pdl
