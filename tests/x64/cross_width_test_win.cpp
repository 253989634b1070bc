// A change made by the 32-bit pdltool on 64-bit Windows, as the 64-bit shell
// sees it: the Recycle Bin's icon where the shell reads it, given back by undo
// with both views of the machine's class untouched; a program's record served by
// the 64-bit icon handler.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "common/base/class_ids.h"
#include "common/base/scoped_win.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/test_support.h"

namespace pdl::test {
namespace {

// The form in which the shell names an object by its class id, given to pdltool as the object to
// change.
constexpr char kRecycleBin[] = "::{645FF040-5081-101B-9F08-00AA002F954E}";
constexpr char kRecycleBinIcon[] =
    "CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon";
// Relative to HKEY_CURRENT_USER, while the path above is relative to HKEY_CLASSES_ROOT.
constexpr char kUserRecycleBinIcon[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\"
                                       "{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon";

// Every value of a key in one view, as "name=type:bytes" lines; "<none>" when
// the key is missing.
std::string KeyValues(HKEY root, const char* path, REGSAM view) {
    ScopedKey key;
    if (::RegOpenKeyExA(root, path, 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS)
        return "<none>";
    std::string out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[2048];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (::RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        // Built from the returned size and not up to the first null, so terminators and embedded
        // nulls take part in the comparison.
        out += std::string(name) + "=" + std::to_string(type) + ":" +
               std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
    }
    return out;
}

std::string DefaultString(HKEY root, const char* path, REGSAM view) {
    char text[MAX_PATH * 2] = {};
    // One byte is held back, so the zeroed buffer still ends the text when the stored string has
    // no terminator.
    DWORD size = sizeof text - 1;
    ScopedKey key;
    if (::RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE | view, key.Put()) != ERROR_SUCCESS ||
        ::RegQueryValueExA(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                           &size) != ERROR_SUCCESS)
        return "<none>";
    return text;
}

// Changes only A to Z, which is enough for the ASCII names searched for here.
std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// COM is started for each test and ended after it. TearDown runs even when the assertion in SetUp
// fails, so the two calls stay paired.
class CrossWidth : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(FileExists(Win32BinaryPath("tools/pdltool/pdltool.exe")))
            << "the 32-bit tree's pdltool";
    }
    void TearDown() override { ::CoUninitialize(); }
    TempDir dir_;
};

// XP x64 and Vista x64 keep the Recycle Bin's icon per user (shared by both
// widths); the machine's class key stays as it was in both views.
TEST_F(CrossWidth, Pdltool32ChangesTheRecycleBinForThe64BitShellAndUndoGivesItBack) {
    const std::string machine64 = KeyValues(HKEY_CLASSES_ROOT, kRecycleBinIcon, KEY_WOW64_64KEY);
    const std::string machine32 = KeyValues(HKEY_CLASSES_ROOT, kRecycleBinIcon, KEY_WOW64_32KEY);
    const std::string user = KeyValues(HKEY_CURRENT_USER, kUserRecycleBinIcon, KEY_WOW64_64KEY);
    ASSERT_NE("<none>", machine64);

    const ChildRun set =
        RunPdltoolCaptured({"set", kRecycleBin, "C:\\windows\\system32\\shell32.dll,5"});
    ASSERT_EQ(0u, set.code) << set.out << set.err;
    // What the 64-bit shell reads names the store's copy now.
    const std::string now = DefaultString(HKEY_CURRENT_USER, kUserRecycleBinIcon, KEY_WOW64_64KEY);
    EXPECT_NE(std::string::npos, LowerCase(now).find("sysicon")) << now;
    // Drops the icon index: "C:\x\a.ico,0" becomes "C:\x\a.ico". Without a comma rfind gives npos
    // and the whole text is kept.
    const std::string copy = now.substr(0, now.rfind(','));
    EXPECT_TRUE(FileExists(copy)) << copy;
    // The set must leave the machine's key alone in both views, so this is checked before undo
    // could hide a difference.
    EXPECT_EQ(machine64, KeyValues(HKEY_CLASSES_ROOT, kRecycleBinIcon, KEY_WOW64_64KEY));
    EXPECT_EQ(machine32, KeyValues(HKEY_CLASSES_ROOT, kRecycleBinIcon, KEY_WOW64_32KEY));

    const ChildRun undo = RunPdltoolCaptured({"undo", "--all"});
    ASSERT_EQ(0u, undo.code) << undo.out << undo.err;
    EXPECT_EQ(user, KeyValues(HKEY_CURRENT_USER, kUserRecycleBinIcon, KEY_WOW64_64KEY));
    EXPECT_EQ(machine64, KeyValues(HKEY_CLASSES_ROOT, kRecycleBinIcon, KEY_WOW64_64KEY));
    EXPECT_EQ(machine32, KeyValues(HKEY_CLASSES_ROOT, kRecycleBinIcon, KEY_WOW64_32KEY));
    EXPECT_FALSE(FileExists(copy)) << "the store's copy goes with the change";
}

// One record passes between the two widths: the 32-bit tool writes it for a program, then the
// 64-bit handler is loaded straight from its file and asked for that program's icon in the steps a
// shell takes.
TEST_F(CrossWidth, RecordFromPdltool32IsServedByThe64BitHandler) {
    // The space in the name also tests that the path survives the command line as one argument.
    const std::string tool = dir_.File("probe tool.exe");
    char windows[MAX_PATH];
    ::GetWindowsDirectoryA(windows, sizeof windows);
    // A copy in the test's own folder, so the record is made for a file that nothing else uses.
    ASSERT_TRUE(::CopyFileA((std::string(windows) + "\\notepad.exe").c_str(), tool.c_str(), FALSE));
    const ChildRun set = RunPdltoolCaptured({"set", tool, "C:\\windows\\system32\\shell32.dll,5"});
    ASSERT_EQ(0u, set.code) << set.out << set.err;

    ScopedModule module(::LoadLibraryA(BinaryPath("iconhandler/PDLIcon.dll").c_str()));
    ASSERT_TRUE(module);
    auto get = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(::GetProcAddress(module.Get(), "DllGetClassObject")));
    ASSERT_TRUE(get);
    {
        // The interfaces live in an inner block so that they are released while the module is
        // still loaded. Their code lies in the module, and releasing them after it was unloaded
        // would crash.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, get(kClsidPdlIcon, IID_IClassFactory, factory.PutVoid()));
        ComPtr<IExtractIconA> extract;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IExtractIconA, extract.PutVoid()));
        ComPtr<IPersistFile> persist;
        ASSERT_EQ(S_OK, extract->QueryInterface(IID_IPersistFile, persist.PutVoid()));
        wchar_t wide[MAX_PATH];
        ::MultiByteToWideChar(CP_ACP, 0, tool.c_str(), -1, wide, MAX_PATH);
        // Load tells the handler which file is meant, so it has to come before the question for
        // the icon's location.
        ASSERT_EQ(S_OK, persist->Load(wide, 0));
        char where[MAX_PATH] = {};
        int index = -1;
        UINT flags = 0;
        ASSERT_EQ(S_OK, extract->GetIconLocation(GIL_FORSHELL, where, sizeof where, &index, &flags));
        EXPECT_NE(std::string::npos, LowerCase(where).find("sysicon")) << where;
        EXPECT_TRUE(FileExists(where)) << where;
        HICON large = nullptr, small = nullptr;
        // The sizes are packed into one number, the large icon in the low word and the small one
        // in the high word: 32 + 16 * 65536 = 1048608.
        EXPECT_EQ(S_OK, extract->Extract(where, index, &large, &small, 32 | (16 << 16)));
        EXPECT_TRUE(large && small);
        // Extract hands the icons over to the caller. Each is checked by itself, since the
        // expectation above lets the test go on when one is missing.
        if (large)
            ::DestroyIcon(large);
        if (small)
            ::DestroyIcon(small);
    }
    // Takes the record away again, so that later tests start without it.
    const ChildRun undo = RunPdltoolCaptured({"undo", "--all"});
    EXPECT_EQ(0u, undo.code) << undo.out << undo.err;
}

} // namespace
} // namespace pdl::test
