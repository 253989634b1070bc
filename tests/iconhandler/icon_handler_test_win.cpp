// PDLIcon.dll under Wine, called through COM as the shell calls it: Load, then
// GetIconLocation, then Extract, on real programs, icon files and records.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winternl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/base/class_ids.h"
#include "common/base/scoped_win.h"
#include "config/handler_record.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/test_support.h"
#include "tests/support/window_shot_win.h"

namespace pdl {
namespace {

using test::BinaryPath;

// Tests the icon handler DLL from outside, through its two exported functions and the COM objects
// they lead to. Handler loads the DLL, makes objects and reports a failure if one is still alive
// when it is destroyed, so interface pointers must go before their Handler. Records, switches and
// call marks live in the registry below kProduct, which the fixture wipes around each test.
// Expected images come from the system's own loader and are compared pixel by pixel. The later
// tests leave a call unfinished, by registry values or by a killed process, and then run eight
// threads while counting leaked objects.
constexpr char kProduct[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr char kRecords[] = "Software\\Quillory\\Pictora\\Deskline\\HandlerData\\exe";
constexpr char kIntegrity[] = "Software\\Quillory\\Pictora\\Deskline\\HandlerData\\$integrity$";
constexpr char kNotepad[] = "C:\\windows\\notepad.exe";
// The large size, 32, is in the low word and the small size, 16, in the high word, as IExtractIcon
// expects them.
constexpr UINT kSizes = 32 | (16 << 16);

// True for any NT system with major version 6, so 6.1 and later 6.x versions count here too.
bool Vista() {
    OSVERSIONINFOA v = {sizeof v};
    GetVersionExA(&v);
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 6;
}

std::string SystemFile(const char* name) {
    char dir[MAX_PATH];
    GetSystemDirectoryA(dir, sizeof dir);
    return std::string(dir) + "\\" + name;
}

// A failed ASSERT in this void helper returns from the helper only; the test that called it goes
// on, marked as failed.
void SetString(const char* path, const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
}

std::string GetString(const char* path, const char* name) {
    char text[600] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, path, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return "<none>";
    return text;
}

// The type can be chosen so that a test can store the right bytes under the wrong registry type.
void SetBinary(const char* path, const char* name, const void* data, DWORD size,
               DWORD type = REG_BINARY) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

// A record as the context-menu extension writes it.
void WriteRecord(const char* name, const std::string& program, const std::string& icon,
                 const char* key = kRecords) {
    // The record is a block of fixed size, and the whole block is stored whatever the length of
    // the two texts.
    unsigned char data[config::kHandlerRecordSize];
    ASSERT_TRUE(config::EncodeHandlerRecord(program.c_str(), icon.c_str(), data));
    SetBinary(key, name, data, sizeof data);
}

// An icon file of 32-bit images, one per size, each filled with one color.
std::vector<unsigned char> IconFileBytes(const std::vector<int>& sizes, uint32_t color) {
    std::vector<unsigned char> out;
    // The file format is little-endian, so the low byte goes first; put32 builds on this and
    // writes the low word first.
    auto put16 = [&out](unsigned v) {
        out.push_back(v & 0xFF);
        out.push_back((v >> 8) & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(0);
    put16(1);
    put16(static_cast<unsigned>(sizes.size()));
    // The images follow the 6-byte header and one 16-byte directory entry per size. With two sizes
    // the first image starts at 6 + 32 = 38.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
    std::vector<uint32_t> lengths;
    for (int s : sizes) {
        // The mask has one bit per pixel, with rows padded to 4 bytes. For size 16 that is 4 * 16
        // = 64 bytes, for size 48 it is 8 * 48 = 384. An image of size 16 therefore takes 40 +
        // 1024 + 64 = 1128 bytes.
        const uint32_t mask = ((s + 31) / 32 * 4) * s;
        const uint32_t length = 40 + s * s * 4 + mask;
        // Width and height have one byte each in the directory, so the sizes passed in must stay
        // below 256.
        out.push_back(static_cast<unsigned char>(s));
        out.push_back(static_cast<unsigned char>(s));
        out.push_back(0);
        out.push_back(0);
        put16(1);
        put16(32);
        put32(length);
        put32(offset);
        offset += length;
        lengths.push_back(length);
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i];
        put32(40);
        put32(s);
        // The height in an icon's bitmap header counts the color rows and the mask rows together,
        // hence twice the size.
        put32(s * 2);
        put16(1);
        put16(32);
        // Six zero fields complete the 40-byte header, after the 16 bytes written above.
        for (int k = 0; k < 6; ++k)
            put32(0);
        // With 0xFF102030 the image of size 16 is filled with 0xFF102040 and that of size 32 with
        // 0xFF102050. A test can thus tell whether the right image was taken or another one was
        // scaled.
        for (int p = 0; p < s * s; ++p)
            put32(color + static_cast<uint32_t>(s)); // each size its own color
        // Zero mask bits make each pixel opaque.
        out.insert(out.end(), ((s + 31) / 32 * 4) * s, 0);
    }
    return out;
}

// The pixels of an icon (color then mask, 32-bit rows) and its width.
std::vector<uint32_t> Pixels(HICON icon, int* width = nullptr) {
    // An icon that is null or cannot be read gives an empty vector, so a test should check the
    // result code before it compares pixels.
    std::vector<uint32_t> px;
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return px;
    BITMAP bm = {};
    GetObjectA(info.hbmMask, sizeof bm, &bm);
    // An icon without a color bitmap keeps two halves stacked in its mask bitmap, so the real
    // height is half of the mask's.
    const int w = bm.bmWidth, h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (width)
        *width = w;
    HDC dc = GetDC(nullptr);
    for (HBITMAP b : {info.hbmColor, info.hbmMask}) {
        if (!b)
            continue;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height asks for rows from top to bottom.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
        GetDIBits(dc, b, 0, h, rows.data(), &bi, DIB_RGB_COLORS);
        px.insert(px.end(), rows.begin(), rows.end());
    }
    ReleaseDC(nullptr, dc);
    // GetIconInfo hands out new bitmaps that the caller must delete. Leaving them would also spoil
    // the GDI count in the thread test.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return px;
}

// Carries the search through the enumeration callback. name stays null when the module has too few
// groups; for a named group it points into text of the same object, so the struct must not be
// copied once it is filled.
struct GroupSearch {
    int wanted, at;
    LPSTR name;
    char text[260];
};

BOOL CALLBACK TakeGroup(HMODULE, LPCSTR, LPSTR name, LONG_PTR p) {
    auto* s = reinterpret_cast<GroupSearch*>(p);
    // Counts the groups as they come. For wanted = 2 the first two calls return TRUE to go on, and
    // the third takes its group and stops the enumeration.
    if (s->at++ != s->wanted)
        return TRUE;
    // A numeric id is held in the pointer value itself and can be kept as it is. A string is
    // copied, so that it is still there when the enumeration has ended.
    if (IS_INTRESOURCE(name)) {
        s->name = name;
    } else {
        lstrcpynA(s->text, name, sizeof s->text);
        s->name = s->text;
    }
    return FALSE;
}

// The icon of group `position` of a module at `size`, as the system makes it.
std::vector<uint32_t> GroupPixels(const std::string& file, int position, int size) {
    GroupSearch s = {position, 0, nullptr, {}};
    // Loaded as data only: its resources can be read, but none of its code runs.
    ScopedModule module(LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module)
        return {};
    EnumResourceNamesA(module.Get(), RT_GROUP_ICON, TakeGroup, reinterpret_cast<LONG_PTR>(&s));
    // The result is judged by name and not by the enumeration's return value, which is FALSE also
    // when the callback stopped it on purpose.
    if (!s.name)
        return {};
    // Without the shared flag LoadImage makes a new icon, which has to be destroyed after use.
    ScopedIcon icon(
        static_cast<HICON>(LoadImageA(module.Get(), s.name, IMAGE_ICON, size, size, 0)));
    return Pixels(icon.Get());
}

// The loader chooses the image in the file that best fits the size, which gives the reference for
// what the handler should return.
std::vector<uint32_t> FilePixels(const std::string& ico, int size) {
    ScopedIcon icon(static_cast<HICON>(
        LoadImageA(nullptr, ico.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE)));
    return Pixels(icon.Get());
}

// The start values differ from what the tests expect of a good call, so an output the handler
// never wrote shows up.
struct Location {
    HRESULT hr = E_FAIL;
    std::string file;
    int index = -99;
    UINT flags = 0xFFFF;
};

struct Icons {
    HRESULT hr = E_FAIL;
    ScopedIcon large, small;
};

// One load of PDLIcon.dll, as the shell makes and uses its objects.
class Handler {
public:
    // A DLL that fails to load or lacks an export is not reported here; Loaded() tells whether
    // both functions were found.
    explicit Handler(const std::string& dll = BinaryPath("iconhandler/PDLIcon.dll"))
        : module_(LoadLibraryA(dll.c_str())) {
        get_ = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(module_.Get(), "DllGetClassObject")));
        canUnload_ = reinterpret_cast<CanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(module_.Get(), "DllCanUnloadNow")));
    }
    // This body runs before the member module_ is destroyed, so canUnload_ still points into
    // loaded code.
    ~Handler() {
        // The module is unloaded as the system would: only when no object lives.
        if (canUnload_ && canUnload_() != S_OK)
            ADD_FAILURE() << "objects still live at unload";
    }
    bool Loaded() const { return get_ && canUnload_; }
    HRESULT GetClassObjectFor(REFCLSID clsid, REFIID iid, void** out) const {
        return get_(clsid, iid, out);
    }
    HRESULT CanUnload() const { return canUnload_(); }

    // Each call asks the DLL for a factory again. The returned pointer keeps the module busy until
    // it is released.
    ComPtr<IClassFactory> Factory() const {
        ComPtr<IClassFactory> factory;
        if (FAILED(get_(kClsidPdlIcon, IID_IClassFactory, factory.PutVoid())))
            ADD_FAILURE() << "no class factory";
        return factory;
    }

    // A new object loaded with `path`, seen through IExtractIconA.
    ComPtr<IExtractIconA> For(const std::string& path) const {
        // Stays null when no factory or object could be made, and the callers then return their
        // failure defaults.
        ComPtr<IExtractIconA> extract;
        ComPtr<IClassFactory> factory = Factory();
        ComPtr<IPersistFile> file;
        if (!factory ||
            FAILED(factory->CreateInstance(nullptr, IID_IPersistFile, file.PutVoid())) || !file)
            return extract;
        std::wstring wide(MAX_PATH * 2, L'\0');
        // The length -1 converts the terminating zero as well, so wide ends with an extra zero.
        // That does no harm, because only c_str() is passed on.
        wide.resize(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0],
                                        static_cast<int>(wide.size())));
        EXPECT_EQ(file->Load(wide.c_str(), STGM_READ), S_OK);
        // The second interface holds its own reference, so the object lives on when file is
        // released at the end of this method.
        file->QueryInterface(IID_IExtractIconA, extract.PutVoid());
        return extract;
    }

    Location Locate(const std::string& path, UINT cap = MAX_PATH) const {
        Location l;
        ComPtr<IExtractIconA> extract = For(path);
        if (!extract)
            return l;
        // The buffer is one byte larger than the size told to the handler and is filled with "#",
        // so nothing in it looks like a terminated answer beforehand.
        std::vector<char> buffer(cap + 1, '#');
        l.hr = extract->GetIconLocation(GIL_FORSHELL, buffer.data(), cap, &l.index, &l.flags);
        // The text is read only after S_OK; after a refusal file stays empty.
        if (l.hr == S_OK)
            l.file = buffer.data();
        return l;
    }

    Icons Extract(const std::string& file, UINT index, UINT sizes = kSizes) const {
        Icons icons;
        // The object is loaded with the same file that is then passed to Extract, unlike in the
        // shell, where the location found before may name a different file.
        ComPtr<IExtractIconA> extract = For(file);
        if (!extract)
            return icons;
        // Neither output starts as null, so a test that finds both empty after a failure knows
        // that the handler cleared them.
        HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
        icons.hr = extract->Extract(file.c_str(), index, &large, &small, sizes);
        icons.large.Reset(large);
        icons.small.Reset(small);
        return icons;
    }

private:
    using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(__stdcall*)();
    ScopedModule module_;
    GetClassObject get_ = nullptr;
    CanUnloadNow canUnload_ = nullptr;
};

// The build's program without icons, copied under `name`.
std::string CopyNoIcons(const test::TempDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(CopyFileA(test::Win32BinaryPath("tests/iconhandler/pdl_icon_no_icons.exe").c_str(),
                          path.c_str(), FALSE));
    return path;
}

class IconHandlerTest : public testing::Test {
protected:
    // Wiping before each test as well as after it removes what an interrupted run may have left
    // behind, such as a set "HandlerDisabled" that would make each call fail.
    void SetUp() override { test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct); }
    void TearDown() override { test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct); }

    std::string StockFile() const { return SystemFile(Vista() ? "imageres.dll" : "shell32.dll"); }
    // The position belongs to the file named by StockFile, so the two must change together: 10 in
    // imageres.dll, 2 in shell32.dll.
    int StockIndex() const { return Vista() ? 10 : 2; }
    test::TempDir dir_;
};

// Walks through one object's life: a foreign class is refused, the factory refuses aggregation and
// unknown interfaces, and the object answers for both of its interfaces. The unload state is
// checked before, during and after.
TEST_F(IconHandlerTest, ServesOnlyItsClassAndTheShellsInterfaces) {
    Handler h;
    ASSERT_TRUE(h.Loaded());
    // Starts as a non-null value to show that a refused request sets the output to null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(h.GetClassObjectFor(kClsidPdlSys, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(h.CanUnload(), S_OK);
    {
        ComPtr<IClassFactory> factory = h.Factory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(h.CanUnload(), S_FALSE) << "a live factory keeps the module";
        // The lock is never taken back in this test, and still the module must report S_OK at the
        // end, so only live objects are expected to hold it.
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        // Any non-null outer object turns the next call into a request for aggregation; the
        // factory's own IUnknown will do.
        ComPtr<IUnknown> outer;
        factory->QueryInterface(IID_IUnknown, outer.PutVoid());
        ComPtr<IUnknown> made;
        EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, made.PutVoid()),
                  CLASS_E_NOAGGREGATION);
        // An object made for this request must not outlive the refusal, or the unload check at the
        // end would fail.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellFolder, made.PutVoid()),
                  E_NOINTERFACE);

        ComPtr<IPersistFile> file;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersistFile, file.PutVoid()), S_OK);
        CLSID clsid = {};
        EXPECT_EQ(file->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, kClsidPdlIcon));
        EXPECT_EQ(file->Load(nullptr, 0), E_INVALIDARG);
        EXPECT_EQ(file->IsDirty(), E_NOTIMPL);
        EXPECT_EQ(file->Save(nullptr, TRUE), E_NOTIMPL);
        EXPECT_EQ(file->SaveCompleted(nullptr), E_NOTIMPL);
        LPOLESTR current = nullptr;
        EXPECT_EQ(file->GetCurFile(&current), E_NOTIMPL);
        // IUnknown is the IPersistFile view; IExtractIconA is the other base.
        ComPtr<IUnknown> unknown;
        ComPtr<IExtractIconA> extract;
        ASSERT_EQ(file->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
        EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(file.Get()));
        ASSERT_EQ(unknown->QueryInterface(IID_IExtractIconA, extract.PutVoid()), S_OK);
        EXPECT_NE(static_cast<void*>(extract.Get()), static_cast<void*>(file.Get()));
        ComPtr<IShellFolder> none;
        EXPECT_EQ(extract->QueryInterface(IID_IShellFolder, none.PutVoid()), E_NOINTERFACE);
    }
    EXPECT_EQ(h.CanUnload(), S_OK) << "every object released";
}

// Registered as the installation registers it, the shell's road creates it too.
TEST_F(IconHandlerTest, CreatedByClassIdThroughCom) {
    const std::string key = std::string("CLSID\\") + kClsidPdlIconText + "\\InprocServer32";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    const std::string dll = BinaryPath("iconhandler/PDLIcon.dll");
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                   static_cast<DWORD>(dll.size() + 1));
    // 10 bytes are the nine letters of "Apartment" and the terminating zero.
    RegSetValueExA(k, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10);
    RegCloseKey(k);
    // Puts this thread into a single-threaded apartment, which fits the registered model, so the
    // object is created directly in it.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        // The inner scope releases both interfaces before CoUninitialize, after which the DLL may
        // be unloaded.
        ComPtr<IPersistFile> file;
        ASSERT_EQ(CoCreateInstance(kClsidPdlIcon, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                   file.PutVoid()),
                  S_OK);
        ASSERT_EQ(file->Load(L"C:\\windows\\notepad.exe", STGM_READ), S_OK);
        ComPtr<IExtractIconA> extract;
        ASSERT_EQ(file->QueryInterface(IID_IExtractIconA, extract.PutVoid()), S_OK);
        char where[MAX_PATH] = {};
        int index = -1;
        UINT flags = 0;
        EXPECT_EQ(extract->GetIconLocation(0, where, sizeof where, &index, &flags), S_OK);
        EXPECT_STREQ(where, kNotepad);
    }
    CoUninitialize();
    // The fixture cleans only the current user's product key, so the class registration has to be
    // removed here.
    test::DeleteKeyTree(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsidPdlIconText).c_str());
}

TEST_F(IconHandlerTest, ProgramsWithAndWithoutIcons) {
    Handler h;
    // A Wine program with icons: its own first icon.
    Location own = h.Locate(kNotepad);
    EXPECT_EQ(own.hr, S_OK);
    EXPECT_EQ(own.file, kNotepad);
    EXPECT_EQ(own.index, 0);
    Icons icons = h.Extract(kNotepad, 0);
    ASSERT_EQ(icons.hr, S_OK);
    EXPECT_EQ(Pixels(icons.large.Get()), GroupPixels(kNotepad, 0, 32));
    EXPECT_EQ(Pixels(icons.small.Get()), GroupPixels(kNotepad, 0, 16));
    // A later group by its position.
    const std::string regedit = "C:\\windows\\regedit.exe";
    // The index counts icon groups from zero, so 2 means the third group in the module and not a
    // resource id.
    Icons third = h.Extract(regedit, 2);
    ASSERT_EQ(third.hr, S_OK);
    EXPECT_EQ(Pixels(third.large.Get()), GroupPixels(regedit, 2, 32));
    // Shows that the comparison above means something: the first and the third group do not look
    // alike.
    EXPECT_NE(Pixels(third.large.Get()), GroupPixels(regedit, 0, 32));
    // An index past the last group is refused; it does not fall back to another icon.
    EXPECT_EQ(h.Extract(regedit, 500).hr, S_FALSE);

    // A program without icons: the stock application icon of the system.
    const std::string bare = CopyNoIcons(dir_, "bare.exe");
    Location stock = h.Locate(bare);
    EXPECT_EQ(stock.hr, S_OK);
    EXPECT_TRUE(EqualsNoCase(stock.file.c_str(), StockFile().c_str())) << stock.file;
    EXPECT_EQ(stock.index, StockIndex());
    EXPECT_EQ(stock.flags, 0u);
}

// Wine has no imageres.dll; a stand-in (a copy of shell32.dll) shows both roads:
// without it only Vista names it, with it every system does, and Extract's
// fallback for a file that is no module takes the stock icon of either.
TEST_F(IconHandlerTest, StockIconFollowsImageres) {
    const std::string imageres = SystemFile("imageres.dll");
    ASSERT_EQ(GetFileAttributesA(imageres.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the prefix has no imageres.dll of its own";
    const std::string bare = CopyNoIcons(dir_, "bare.exe");
    const std::string text = dir_.File("notes.txt");
    ASSERT_TRUE(test::WriteFileBytes(text, std::vector<unsigned char>(64, 'x')));
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "imageres.dll present" : "no imageres.dll");
        if (present) {
            ASSERT_TRUE(CopyFileA(SystemFile("shell32.dll").c_str(), imageres.c_str(), FALSE));
        }
        {
            Handler h; // the module looks once per load
            const bool named = present || Vista();
            Location l = h.Locate(bare);
            EXPECT_EQ(l.hr, S_OK);
            EXPECT_TRUE(EqualsNoCase(l.file.c_str(),
                                     SystemFile(named ? "imageres.dll" : "shell32.dll").c_str()))
                << l.file;
            EXPECT_EQ(l.index, named ? 10 : 2);
            Icons icons = h.Extract(text, 0);
            if (named && !present) {
                EXPECT_EQ(icons.hr, S_FALSE) << "Wine: Vista names imageres.dll, which Wine lacks";
            } else {
                ASSERT_EQ(icons.hr, S_OK);
                EXPECT_EQ(Pixels(icons.large.Get()),
                          GroupPixels(SystemFile("shell32.dll"), named ? 10 : 2, 32));
            }
        }
    }
    DeleteFileA(imageres.c_str());
}

TEST_F(IconHandlerTest, CustomRecordsByNameAndPath) {
    // Loaded before any record is written. The records are still found, so the handler cannot
    // depend on what it read at load.
    Handler h;
    const std::string tool = CopyNoIcons(dir_, "my tool.exe");
    const std::string alpha = CopyNoIcons(dir_, "alpha.exe");
    CreateDirectoryA(dir_.File("other").c_str(), nullptr);
    // The record name is made from the file name alone, so this program leads to the record of the
    // other alpha.exe. Only the full path inside the record tells them apart.
    const std::string sameName = CopyNoIcons(dir_, "other\\alpha.exe");
    const std::string beta = CopyNoIcons(dir_, "beta.exe");
    const std::string zero = CopyNoIcons(dir_, "zero.exe");
    const std::string zeroOwn = dir_.File("zeroown.exe");
    // This copy has icons of its own, so the fallback from its "0" record gives the program itself
    // and not the stock file.
    ASSERT_TRUE(CopyFileA(kNotepad, zeroOwn.c_str(), FALSE));
    WriteRecord("my!tool", tool, "C:\\store\\sysicon1.ico");
    WriteRecord("alpha", alpha, "C:\\store\\sysicon2.ico");
    WriteRecord("beta", beta, "C:\\store\\sysicon3.ico");
    WriteRecord("zeroown", zeroOwn, "0C:\\store\\sysicon4.ico");

    struct Case {
        std::string path;
        std::string expected; // empty: not custom
    } cases[] = {
        {tool, "C:\\store\\sysicon1.ico"},  // spaces as "!"
        {alpha, "C:\\store\\sysicon2.ico"}, // two records under one key
        {beta, "C:\\store\\sysicon3.ico"},
        {sameName, ""}, // same name, another folder
        {zeroOwn, ""},  // a location starting with "0"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Location l = h.Locate(c.path);
        EXPECT_EQ(l.hr, S_OK);
        if (!c.expected.empty()) {
            EXPECT_EQ(l.file, c.expected);
            EXPECT_EQ(l.index, 0);
        } else {
            EXPECT_NE(l.file.find(".ico"), 0u);
            EXPECT_EQ(l.file.find("sysicon"), std::string::npos) << l.file;
        }
    }
    // The "0" record falls back to the program's own icon.
    EXPECT_EQ(h.Locate(zeroOwn).file, zeroOwn);

    // A location longer than the shell's buffer is not cut.
    EXPECT_EQ(h.Locate(tool, 10).hr, S_FALSE);
    EXPECT_EQ(h.Locate(tool, 22).hr, S_OK); // 21 characters and the terminator
    // 21 characters leave no room for the terminating zero, so the call is refused as a whole.
    EXPECT_EQ(h.Locate(tool, 21).hr, S_FALSE);
}

TEST_F(IconHandlerTest, NeverCustomForUncPathsAndOtherExtensions) {
    Handler h;
    // The record holds exactly this path, so a lookup that reached it would match. Only the form
    // of the path keeps the custom icon away.
    const std::string unc = "\\\\pdlserver\\share\\tool.exe";
    WriteRecord("tool", unc, "C:\\store\\sysicon1.ico");
    const std::string four = dir_.File("tool.exee");
    ASSERT_TRUE(CopyFileA(kNotepad, four.c_str(), FALSE));
    // "xee" is what the last three letters of the extension would give, and "exee" is the whole
    // extension. With a record under both, either wrong way to build the key would find one and
    // fail the test.
    const std::string fourKey = std::string(kProduct) + "\\HandlerData\\xee";
    WriteRecord("tool", four, "C:\\store\\sysicon1.ico", fourKey.c_str());
    const std::string fourKey2 = std::string(kProduct) + "\\HandlerData\\exee";
    WriteRecord("tool", four, "C:\\store\\sysicon1.ico", fourKey2.c_str());
    for (const std::string& path : {unc, four}) {
        SCOPED_TRACE(path);
        Location l = h.Locate(path);
        // A path without a custom icon is no error: the call succeeds with an ordinary location.
        EXPECT_EQ(l.hr, S_OK);
        EXPECT_EQ(l.file.find("sysicon"), std::string::npos) << l.file;
    }
}

TEST_F(IconHandlerTest, RecordsOfTheWrongShapeAreIgnored) {
    Handler h;
    const std::string program = dir_.File("shaped.exe");
    ASSERT_TRUE(CopyFileA(kNotepad, program.c_str(), FALSE));
    // 100 bytes larger than a record, so that the "longer" case can store its bytes without
    // reading past the array.
    unsigned char data[config::kHandlerRecordSize + 100] = {};
    ASSERT_TRUE(config::EncodeHandlerRecord(program.c_str(), "C:\\store\\sysicon1.ico", data));
    struct Case {
        const char* name;
        DWORD size;
        DWORD type;
    } cases[] = {
        {"shorter", config::kHandlerRecordSize - 1, REG_BINARY},
        {"longer", config::kHandlerRecordSize + 100, REG_BINARY},
        {"text", config::kHandlerRecordSize, REG_SZ},
        {"empty", 0, REG_BINARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same value, so exactly one record, with one wrong size or
        // type, is present at the lookup.
        SetBinary(kRecords, "shaped", data, c.size, c.type);
        Location l = h.Locate(program);
        EXPECT_EQ(l.hr, S_OK);
        EXPECT_EQ(l.file, program);
    }
    // The same bytes with the right size and type are accepted, which proves that the shape was
    // the only reason for the refusals.
    SetBinary(kRecords, "shaped", data, config::kHandlerRecordSize);
    EXPECT_EQ(h.Locate(program).file, "C:\\store\\sysicon1.ico");
}

TEST_F(IconHandlerTest, PathsAtTheLimit) {
    Handler h;
    // 259 characters is the longest path; a longer name is refused by Load.
    std::string longest = dir_.Path() + "\\";
    // Fills up to exactly 259: if the folder and its backslash take 41 characters, 259 - 41 - 4 =
    // 214 letters are added, and ".exe" completes the length.
    longest += std::string(259 - longest.size() - 4, 'l') + ".exe";
    ASSERT_EQ(longest.size(), 259u);
    Location l = h.Locate(longest); // no such file: the stock icon
    EXPECT_EQ(l.hr, S_OK);
    EXPECT_EQ(l.index, StockIndex());

    ComPtr<IPersistFile> file;
    // The factory is released at the end of this statement, and the object must go on working
    // without it.
    ASSERT_EQ(h.Factory()->CreateInstance(nullptr, IID_IPersistFile, file.PutVoid()), S_OK);
    // 3 + 300 + 4 = 307 characters, well past the limit, and Load refuses them instead of cutting
    // the name.
    std::wstring tooLong = L"C:\\" + std::wstring(300, L'x') + L".exe";
    EXPECT_EQ(file->Load(tooLong.c_str(), 0), E_INVALIDARG);

    ComPtr<IExtractIconA> extract = h.For(kNotepad);
    HICON large = nullptr, small = nullptr;
    const std::string longFile = "C:\\" + std::string(300, 'x') + ".ico";
    // A name that is too long, empty or null is refused each time, and both icons must still be
    // null after all three calls.
    EXPECT_EQ(extract->Extract(longFile.c_str(), 0, &large, &small, kSizes), S_FALSE);
    EXPECT_EQ(extract->Extract("", 0, &large, &small, kSizes), S_FALSE);
    EXPECT_EQ(extract->Extract(nullptr, 0, &large, &small, kSizes), S_FALSE);
    // Null output pointers are refused as well and must not be written through.
    EXPECT_EQ(extract->GetIconLocation(0, nullptr, MAX_PATH, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(large, nullptr);
    EXPECT_EQ(small, nullptr);
}

TEST_F(IconHandlerTest, ExtractFromAnIconFileIgnoresTheIndex) {
    Handler h;
    const std::string ico = dir_.File("two sizes.ico");
    ASSERT_TRUE(test::WriteFileBytes(ico, IconFileBytes({16, 32, 48}, 0xFF102030u)));
    // An icon file holds a single icon in several sizes, so an index into it has no meaning, and
    // even 1000 must give the same result as 0.
    for (UINT index : {0u, 5u, 1000u}) {
        SCOPED_TRACE(index);
        Icons icons = h.Extract(ico, index);
        ASSERT_EQ(icons.hr, S_OK);
        int w = 0;
        // Each size has its own color, so equal pixels show that the 32 image was used and not a
        // neighbor scaled to 32.
        EXPECT_EQ(Pixels(icons.large.Get(), &w), FilePixels(ico, 32));
        EXPECT_EQ(w, 32);
        EXPECT_EQ(Pixels(icons.small.Get(), &w), FilePixels(ico, 16));
        EXPECT_EQ(w, 16);
    }
    // Only what is asked is made.
    ComPtr<IExtractIconA> extract = h.For(ico);
    HICON large = nullptr;
    // A null pointer for the small icon means that it is not wanted, and the call must succeed
    // without it. The low word asks for 48 this time.
    ASSERT_EQ(extract->Extract(ico.c_str(), 0, &large, nullptr, 48 | (16 << 16)), S_OK);
    int w = 0;
    Pixels(large, &w);
    EXPECT_EQ(w, 48);
    // The caller owns an extracted icon, and this one is held as a bare handle.
    DestroyIcon(large);

    // Short and missing files fail with both outputs cleared.
    const std::string stub = dir_.File("stub.ico");
    // The header is a valid one and announces one image, but the file ends before the directory
    // entry, so the header check alone would accept it.
    ASSERT_TRUE(test::WriteFileBytes(stub, {0, 0, 1, 0, 1, 0}));
    for (const std::string& bad : {stub, dir_.File("missing.ico")}) {
        Icons none = h.Extract(bad, 0);
        EXPECT_EQ(none.hr, S_FALSE);
        EXPECT_FALSE(none.large);
        EXPECT_FALSE(none.small);
    }
}

// The end-to-end road: pdltool writes the record and the copy, the handler serves
// the copy; restoring the original brings the program's own icon back.
TEST_F(IconHandlerTest, ServesTheCopyThatPdltoolSets) {
    // Remembered so that the cleanup removes ".exe" only when this test added it.
    const bool hadExe =
        RegQueryValueA(HKEY_CLASSES_ROOT, ".exe", nullptr, nullptr) == ERROR_SUCCESS;
    if (!hadExe) { // Windows names the program class; the Wine prefix may not
        // The sizes 7 and 2 are the text lengths without the terminating zero, which is how
        // RegSetValue counts.
        RegSetValueA(HKEY_CLASSES_ROOT, ".exe", REG_SZ, "exefile", 7);
        RegSetValueA(HKEY_CLASSES_ROOT, "exefile\\DefaultIcon", REG_SZ, "%1", 2);
    }
    const std::string program = dir_.File("end to end.exe");
    ASSERT_TRUE(CopyFileA(kNotepad, program.c_str(), FALSE));
    const std::string library = SystemFile("shell32.dll");
    // The number behind the comma picks the icon by position, which the comparison with group 5
    // below relies on.
    ASSERT_EQ(test::RunPdltoolCaptured({"set", program, library + ",5"}).code, 0u);
    {
        Handler h;
        Location l = h.Locate(program);
        ASSERT_EQ(l.hr, S_OK);
        // The location names the stored copy, and its index is 0 because an icon file holds just
        // one icon.
        EXPECT_NE(l.file.find("sysicon"), std::string::npos) << l.file;
        EXPECT_EQ(l.index, 0);
        Icons icons = h.Extract(l.file, static_cast<UINT>(l.index));
        ASSERT_EQ(icons.hr, S_OK);
        EXPECT_EQ(Pixels(icons.large.Get()), FilePixels(l.file, 32));
        EXPECT_EQ(Pixels(icons.small.Get()), FilePixels(l.file, 16));
        // Closes the chain: what the handler serves equals the library's icon, so nothing was lost
        // when the copy was made.
        EXPECT_EQ(Pixels(icons.large.Get()), GroupPixels(library, 5, 32));
    }
    ASSERT_EQ(test::RunPdltoolCaptured({"restore", program, "--original"}).code, 0u);
    {
        // A new load follows the restore, and the program must again be its own icon source.
        Handler h;
        Location l = h.Locate(program);
        EXPECT_EQ(l.hr, S_OK);
        EXPECT_EQ(l.file, program);
        EXPECT_EQ(l.index, 0);
    }
    if (!hadExe)
        test::DeleteKeyTree(HKEY_CLASSES_ROOT, ".exe");
}

// Copies the program without icons and gives it a manifest of `size` bytes.
std::string WithManifest(const test::TempDir& dir, const std::string& name,
                         const std::string& level, size_t size) {
    const std::string path = CopyNoIcons(dir, name);
    // Size 0 leaves the copy as it is, with no manifest added.
    if (size == 0)
        return path;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
        "<trustInfo><security><requestedPrivileges>";
    if (!level.empty())
        text += "<requestedExecutionLevel level=\"" + level + "\"/>";
    text += "</requestedPrivileges></security></trustInfo></assembly>";
    // Pads with spaces or cuts to the exact size. At 100 bytes the text ends before the level
    // element.
    text.resize(size, ' ');
    // FALSE keeps the resources that are already in the program.
    HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
    EXPECT_TRUE(update);
    EXPECT_TRUE(UpdateResourceA(update, RT_MANIFEST, MAKEINTRESOURCEA(1),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), &text[0],
                                static_cast<DWORD>(text.size())));
    // Here FALSE means write the change; TRUE would throw it away.
    EXPECT_TRUE(EndUpdateResourceA(update, FALSE));
    return path;
}

bool SplitTokenHere() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
    CloseHandle(token);
    // The default type means that the token has no linked second token. A failed query also counts
    // as not split.
    return ok && type != TokenElevationTypeDefault;
}

TEST_F(IconHandlerTest, ShieldFlagsFromTheManifest) {
    // The token's split state is a plain input of the manifest rule, tested both
    // ways natively; here it is whatever the system gives (Wine: a full token).
    const bool split = SplitTokenHere();
    struct Case {
        const char* name;
        const char* level;
        size_t size;
        UINT flags;
    } cases[] = {
        {"admin.exe", "requireAdministrator", 600, GIL_SHIELD},
        {"highest.exe", "highestAvailable", 600,
         static_cast<UINT>(split ? GIL_SHIELD : GIL_FORCENOSHIELD)},
        {"invoker.exe", "asInvoker", 600, 0},
        {"none.exe", "", 0, 0},
        {"small.exe", "requireAdministrator", 100, 0},
        {"large.exe", "requireAdministrator", 9000, 0},
    };
    {
        // One load serves all the cases, so the flags must follow the program asked for and
        // nothing kept from the case before.
        Handler h;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string program = WithManifest(dir_, c.name, c.level, c.size);
            Location l = h.Locate(program);
            EXPECT_EQ(l.hr, S_OK);
            // On other systems the flags must be 0 even for a program that needs an administrator.
            EXPECT_EQ(l.flags, Vista() ? c.flags : 0u) << "shields only on Vista";
        }
    }
    // "ShieldsDown" = "1": no shields at all.
    SetString("Software\\Quillory\\Pictora\\Deskline\\HandlerData", "ShieldsDown", "1");
    // A new load after the value is set, so the check does not depend on a loaded module noticing
    // the change.
    Handler h;
    EXPECT_EQ(h.Locate(WithManifest(dir_, "admin2.exe", "requireAdministrator", 600)).flags, 0u);
}

// A call is marked in memory, not in the registry: calls, failed ones too,
// leave the guard's values as they were.
TEST_F(IconHandlerTest, CallsWriteNothingToTheRegistry) {
    Handler h;
    EXPECT_EQ(h.Locate(kNotepad).hr, S_OK);
    EXPECT_EQ(h.Extract(kNotepad, 0).hr, S_OK);
    EXPECT_EQ(h.Extract(dir_.File("missing.ico"), 0).hr, S_FALSE);
    for (const char* value : {"LastCall", "LastGILObject", "LastGILObjectOK", "LastEXTObject",
                              "LastEXTObjectOK", "HandlerDisabled"})
        EXPECT_EQ(GetString(kIntegrity, value), "<none>") << value;
}

// Closes the handler's message boxes of this process (or of any process) and
// counts them.
class MessageWatcher {
public:
    explicit MessageWatcher(bool anyProcess = false)
        : anyProcess_(anyProcess), thread_([this] { Run(); }) {}
    ~MessageWatcher() {
        stop_ = true;
        thread_.join();
    }
    int Seen() const { return seen_; }
    std::string Text() const { return text_; }

private:
    void Run() {
        while (!stop_) {
            HWND box = nullptr;
            while ((box = FindWindowExA(nullptr, box, "#32770", "Pictora Deskline")) != nullptr) {
                DWORD pid = 0;
                GetWindowThreadProcessId(box, &pid);
                if ((!anyProcess_ && pid != GetCurrentProcessId()) || !IsWindowVisible(box))
                    continue;
                for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    char text[600] = {};
                    GetWindowTextA(c, text, sizeof text);
                    if (std::strlen(text) > 20)
                        text_ = text;
                }
                // The message as shown, kept as a build artifact once a run. Not in
                // 64 bits: there, copying the screen from this thread while the
                // box's own thread runs it can hang Wine on a loaded machine (both
                // threads blocked inside Wine); the 32-bit run keeps the same box.
                static std::atomic<bool> shot{false};
                if (seen_++ == 0 && sizeof(void*) == 4 && !shot.exchange(true))
                    test::SaveWindowShot(box, "pdlicon_disabled_message.png");
                SendMessageA(box, WM_COMMAND, IDOK, 0);
            }
            Sleep(10);
        }
    }
    const bool anyProcess_;
    std::atomic<bool> stop_{false};
    std::atomic<int> seen_{0};
    std::string text_;
    std::thread thread_;
};

// After a call that did not finish: disabled at the next load with one message,
// silently disabled at every later load.
void ExpectGuardTripped() {
    // Must run before the first object is made: nobody else would answer the message box, and the
    // test would hang.
    MessageWatcher watcher;
    // The first load finds the unfinished call and shows the message. The second finds the handler
    // already disabled, so the count has to stay at 1 in both rounds.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        Handler h;
        ComPtr<IClassFactory> factory = h.Factory(); // the load's first object
        EXPECT_EQ(watcher.Seen(), 1) << "the message shows once";
        // Both calls are refused on a file that works otherwise, so the shell gets S_FALSE and no
        // system call is risked again.
        Location l = h.Locate(kNotepad);
        EXPECT_EQ(l.hr, S_FALSE);
        EXPECT_EQ(h.Extract(kNotepad, 0).hr, S_FALSE);
    }
    EXPECT_NE(watcher.Text().find("disabled the handler"), std::string::npos) << watcher.Text();
    EXPECT_EQ(GetString(kIntegrity, "HandlerDisabled"), "1");
}

TEST_F(IconHandlerTest, UnfinishedCallLeftInTheRegistryDisablesTheHandler) {
    for (const char* value : {"LastGILObjectOK", "LastEXTObjectOK"}) {
        SCOPED_TRACE(value);
        // The round before leaves the handler marked as disabled, and in that state the message
        // would not be shown again.
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        // The character at offset 4 is the "G" of "LastGILObjectOK" or the "E" of
        // "LastEXTObjectOK", which gives the matching name of the call.
        SetString(kIntegrity, "LastCall", value[4] == 'G' ? "GIL" : "EXT");
        // "0" is the state that a call leaves behind when its process dies inside it.
        SetString(kIntegrity, value, "0");
        ExpectGuardTripped();
    }
}

// A helper process calling the handler (guard_helper_win.cpp): mode, file, the
// events it signals and waits on.
ScopedHandle StartHelper(const char* mode, const std::string& file,
                         const std::string& events = "") {
    std::string line = "\"" + BinaryPath("tests/iconhandler/pdl_icon_guard_helper.exe") + "\" \"" +
                       BinaryPath("iconhandler/PDLIcon.dll") + "\" " + mode + " \"" + file + "\"";
    if (!events.empty())
        line += " " + events;
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return ScopedHandle();
    CloseHandle(info.hThread);
    return ScopedHandle(info.hProcess);
}

// A helper that takes longer is hung.
constexpr DWORD kHung = test::kHungMs;

// Waits until the helper has set `event`; false when it ended (or hung) first.
bool WaitUntilSignalled(HANDLE event, HANDLE helper) {
    HANDLE waits[2] = {event, helper};
    return WaitForMultipleObjects(2, waits, FALSE, kHung) == WAIT_OBJECT_0;
}

// The helper's exit code once it has ended; STILL_ACTIVE when it hung.
DWORD ExitCodeOf(HANDLE helper) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(helper, kHung) == WAIT_OBJECT_0)
        GetExitCodeProcess(helper, &code);
    return code;
}

// A process that dies inside a call leaves its mark counting the call: the next
// load records the call as unfinished and the handler stays off.
TEST_F(IconHandlerTest, HelperKilledInsideACallDisablesTheHandler) {
    const std::string program = CopyNoIcons(dir_, "stuck.exe");
    for (const char* call : {"gil", "ext"}) {
        SCOPED_TRACE(call);
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        const std::string eventName = std::string("pdl-icon-guard-") + call;
        ScopedHandle inside(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
        ScopedHandle process = StartHelper(call, program, eventName);
        ASSERT_TRUE(process);
        ASSERT_TRUE(WaitUntilSignalled(inside.Get(), process.Get()))
            << "the helper ended before it was inside the call";
        TerminateProcess(process.Get(), 1);
        WaitForSingleObject(process.Get(), INFINITE);
        const bool location = call[0] == 'g';
        EXPECT_EQ(GetString(kIntegrity, location ? "LastGILObjectOK" : "LastEXTObjectOK"), "<none>")
            << "nothing in the registry before a load looks";
        ExpectGuardTripped();
        EXPECT_EQ(GetString(kIntegrity, location ? "LastGILObjectOK" : "LastEXTObjectOK"), "0");
        EXPECT_EQ(GetString(kIntegrity, "LastCall"), location ? "GIL" : "EXT");
        EXPECT_EQ(GetString(kIntegrity, location ? "LastGILObject" : "LastEXTObject"), program);
    }
}

// A process can end inside a call in two ways. The call's own thread ends it
// (ExitProcess there, as Windows or a host's crash handler ends a process whose
// call raised an exception nobody handled): that call never returned, and the
// next load keeps the handler off. Another thread ends it normally while a call
// runs: the call was cut off by the exit, which is no crash.
TEST_F(IconHandlerTest, AProcessEndingInsideACallIsACrashOnlyFromThatCall) {
    const std::string program = CopyNoIcons(dir_, "ending.exe");
    const struct {
        const char* mode;
        const char* crashedIn; // "GIL", "EXT", or null: no crash
    } cases[] = {{"end-gil", "GIL"}, {"end-ext", "EXT"}, {"quit", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        test::DeleteKeyTree(HKEY_CURRENT_USER, kProduct);
        const std::string eventName = std::string("pdl-icon-ending-") + c.mode;
        ScopedHandle inside(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
        ScopedHandle process = StartHelper(c.mode, program, eventName);
        ASSERT_TRUE(process);
        const DWORD code = ExitCodeOf(process.Get());
        ASSERT_NE(code, static_cast<DWORD>(STILL_ACTIVE)) << "the helper hung";
        ASSERT_EQ(WaitForSingleObject(inside.Get(), 0), WAIT_OBJECT_0)
            << "the helper ended (" << code << ") before it was inside the call";
        if (c.crashedIn) {
            ExpectGuardTripped();
            EXPECT_EQ(GetString(kIntegrity, "LastCall"), c.crashedIn);
            continue;
        }
        EXPECT_EQ(code, 0u);
        MessageWatcher watcher;
        {
            Handler h;
            EXPECT_EQ(h.Locate(kNotepad).hr, S_OK);
        }
        EXPECT_EQ(watcher.Seen(), 0) << watcher.Text();
        EXPECT_EQ(GetString(kIntegrity, "HandlerDisabled"), "<none>");
    }
}

// A call still running in a live process is no crash. While one process is held
// inside GetIconLocation and another calls the handler in a loop, every process
// that loads the handler meanwhile is served: no S_FALSE, no message, nothing
// disabled. (With one value shared by every process, each of these loads saw the
// held call's "0" and took it for a crash.)
TEST_F(IconHandlerTest, CallsRunningInOtherProcessesAreNoCrash) {
    const std::string held = CopyNoIcons(dir_, "held.exe");
    ScopedHandle inside(CreateEventA(nullptr, TRUE, FALSE, "pdl-icon-held-inside"));
    ScopedHandle release(CreateEventA(nullptr, TRUE, FALSE, "pdl-icon-held-release"));
    ScopedHandle looping(CreateEventA(nullptr, TRUE, FALSE, "pdl-icon-loop-running"));
    ScopedHandle stop(CreateEventA(nullptr, TRUE, FALSE, "pdl-icon-loop-stop"));
    MessageWatcher watcher(true);
    ScopedHandle holder = StartHelper("hold", held, "pdl-icon-held-inside pdl-icon-held-release");
    ASSERT_TRUE(holder);
    ASSERT_TRUE(WaitUntilSignalled(inside.Get(), holder.Get())) << "the holder never got inside";
    ScopedHandle looper = StartHelper("loop", kNotepad, "pdl-icon-loop-running pdl-icon-loop-stop");
    ASSERT_TRUE(looper);
    EXPECT_TRUE(WaitUntilSignalled(looping.Get(), looper.Get())) << "the looper was not served";
    for (int load = 0; load < 5; ++load) {
        SCOPED_TRACE(load);
        ScopedHandle once = StartHelper("once", kNotepad);
        ASSERT_TRUE(once);
        EXPECT_EQ(ExitCodeOf(once.Get()), 0u) << "a load beside live calls was not served";
    }
    {
        Handler h; // this process too
        EXPECT_EQ(h.Locate(kNotepad).hr, S_OK);
    }
    SetEvent(stop.Get());
    SetEvent(release.Get());
    EXPECT_EQ(ExitCodeOf(looper.Get()), 0u) << "the looper was refused a call";
    EXPECT_EQ(ExitCodeOf(holder.Get()), 0u) << "the held call did not finish";
    EXPECT_EQ(watcher.Seen(), 0) << watcher.Text();
    EXPECT_EQ(GetString(kIntegrity, "HandlerDisabled"), "<none>");
    // Ended cleanly, the helpers left nothing that a later load takes for a crash.
    Handler after;
    EXPECT_EQ(after.Locate(kNotepad).hr, S_OK);
    EXPECT_EQ(GetString(kIntegrity, "HandlerDisabled"), "<none>");
}

// The live GDI objects of this process. Windows counts them (GetGuiResources);
// Wine's is a stub, but Wine keeps its process's GDI handles in the shared table
// that the process block points at, where a used entry has its object set. (An
// icon's bitmaps are GDI objects there, so a leaked icon shows as well.)
long GdiObjects() {
    if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return static_cast<long>(n);
    if (!test::UnderWine())
        return -1;
    struct Entry {
        unsigned long long object;
        unsigned owner;
        unsigned short unique;
        unsigned char type, flags;
        unsigned long long user;
    };
    static_assert(sizeof(Entry) == 24, "Wine's GDI handle entry");
    using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(GetCurrentProcess(), 0, &basic, sizeof basic, nullptr) != 0)
        return -1;
    // The table's place in the process block differs by width.
    const size_t tableOffset = sizeof(void*) == 8 ? 0xF8 : 0x94;
    auto* peb = reinterpret_cast<void**>(basic.PebBaseAddress);
    const auto* table = static_cast<const Entry*>(peb[tableOffset / sizeof(void*)]);
    if (!table)
        return -1;
    long n = 0;
    for (int i = 0; i < 65536; ++i)
        if (table[i].type && table[i].object)
            ++n;
    return n;
}

long UserObjects() {
    return static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
}

TEST_F(IconHandlerTest, EightThreadsAtOnce) {
    Handler h;
    const std::string ico = dir_.File("threads.ico");
    ASSERT_TRUE(test::WriteFileBytes(ico, IconFileBytes({16, 32}, 0xFF203040u)));
    const std::string custom = CopyNoIcons(dir_, "custom.exe");
    WriteRecord("custom", custom, ico);
    const std::string bare = CopyNoIcons(dir_, "bare.exe");
    // One kind of request with its expected answers. An empty extractFrom means that only the
    // location is checked.
    struct Job {
        std::string program, location, extractFrom;
        std::vector<uint32_t> large;
    };
    // The expected pixels are computed here, before any thread starts, so the threads only read
    // this list and need no lock.
    std::vector<Job> jobs = {
        {kNotepad, kNotepad, kNotepad, GroupPixels(kNotepad, 0, 32)},
        {custom, ico, ico, FilePixels(ico, 32)},
        {bare, StockFile(), "", {}},
        {"C:\\windows\\regedit.exe", "C:\\windows\\regedit.exe", "C:\\windows\\regedit.exe",
         GroupPixels("C:\\windows\\regedit.exe", 0, 32)},
    };
    auto work = [&](int rounds, std::atomic<int>* wrong) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Eight threads over four jobs: threads 0 and 4 share the first job, 1 and 5 the
                // second, and so on. Equal and different requests thus run at the same time on one
                // loaded module.
                const Job& job = jobs[t % jobs.size()];
                for (int i = 0; i < rounds; ++i) {
                    Location l = h.Locate(job.program);
                    // Mistakes are only counted in the threads and checked once after all of them
                    // have joined.
                    if (l.hr != S_OK || !EqualsNoCase(l.file.c_str(), job.location.c_str()))
                        ++*wrong;
                    if (job.extractFrom.empty())
                        continue;
                    Icons icons = h.Extract(job.extractFrom, 0);
                    if (icons.hr != S_OK || Pixels(icons.large.Get()) != job.large || !icons.small)
                        ++*wrong;
                }
            });
        for (std::thread& t : threads)
            t.join();
    };
    std::atomic<int> wrong{0};
    work(2, &wrong); // the system's own caches settle
    const long gdi = GdiObjects(), user = UserObjects();
    // 8 threads with 40 rounds make 320 location calls and, as two threads skip extraction, 240
    // extractions. A leak of even one object per call would show clearly in the counts.
    work(40, &wrong);
    EXPECT_EQ(wrong.load(), 0);
    // The answers have been checked by now, so skipping gives up the leak check alone.
    if (gdi < 0)
        GTEST_SKIP() << "no GDI object count on this system";
    EXPECT_EQ(GdiObjects(), gdi) << "GDI objects leaked";
    EXPECT_EQ(UserObjects(), user) << "USER objects leaked";
}

} // namespace
} // namespace pdl
