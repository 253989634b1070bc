// The help file as it ships, opened by the system's own HTML Help: every context
// number the product passes names the right page, and the contents open.
//
// Wine's HTML Help draws its window and the contents tree itself; the page pane
// stays blank, as the test prefixes have no HTML engine (nothing is downloaded).
#include "tests/support/test_support.h"
#include "tests/support/window_shot_win.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace pdl::test {

// The compiled help file's storage, as the system's HTML Help opens it. Outside
// the unnamed namespace: there the compiler would see that nothing implements it
// and drop the calls.
struct IITStorage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage**) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD,
                                                                   IStorage**) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes*) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD,
                                                     IStorage**) = 0;
};
namespace {

constexpr UINT kDisplayToc = 0x0001, kDisplayIndex = 0x0002, kHelpContext = 0x000F,
               kCloseAll = 0x0012;
using HtmlHelpFn = HWND(WINAPI*)(HWND, const char*, UINT, DWORD_PTR);

const CLSID kItStorageClass = {0x5d02926a, 0x212e, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};
const IID kItStorageInterface = {0x88cc31de, 0x27ab, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};

std::string ReadStream(IStorage* storage, const wchar_t* name) {
    std::string bytes;
    IStream* stream = nullptr;
    if (FAILED(storage->OpenStream(name, nullptr, STGM_READ, 0, &stream)))
        return bytes;
    char chunk[4096];
    ULONG read = 0;
    while (bytes.size() < (1u << 20) && SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read)
        bytes.append(chunk, read);
    stream->Release();
    return bytes;
}

// The page a context number opens: the alias table (#IVB: pairs of number and
// offset into #STRINGS) of the compiled file, or "" when the number has none.
std::string PageOfContext(const std::string& chm, DWORD context) {
    std::string page;
    IITStorage* its = nullptr;
    if (FAILED(::CoCreateInstance(kItStorageClass, nullptr, CLSCTX_INPROC_SERVER,
                                  kItStorageInterface, reinterpret_cast<void**>(&its))))
        return "(no ITStorage)";
    WCHAR wide[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, chm.c_str(), -1, wide, MAX_PATH);
    IStorage* storage = nullptr;
    if (SUCCEEDED(its->StgOpenStorage(wide, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                      0, &storage))) {
        const std::string map = ReadStream(storage, L"#IVB");
        const std::string strings = ReadStream(storage, L"#STRINGS");
        auto dword = [&](size_t at) {
            DWORD v = 0;
            if (at + 4 <= map.size())
                memcpy(&v, map.data() + at, 4);
            return v;
        };
        const size_t size = dword(0);
        for (size_t at = 4; at + 8 <= map.size() && at + 8 <= 4 + size; at += 8)
            if (dword(at) == context && dword(at + 4) < strings.size())
                page = strings.c_str() + dword(at + 4);
        storage->Release();
    }
    its->Release();
    return page;
}

HWND FindDescendant(HWND window, const char* className) {
    for (HWND child = ::FindWindowExA(window, nullptr, nullptr, nullptr); child;
         child = ::FindWindowExA(window, child, nullptr, nullptr)) {
        char found[64] = "";
        ::GetClassNameA(child, found, sizeof found);
        if (!lstrcmpiA(found, className))
            return child;
        if (HWND inner = FindDescendant(child, className))
            return inner;
    }
    return nullptr;
}

class HelpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        chm_ = BinaryPath("dist/bin/PDLHelp.chm");
        ASSERT_NE(::GetFileAttributesA(chm_.c_str()), INVALID_FILE_ATTRIBUTES) << chm_;
        char system[MAX_PATH];
        ::GetSystemDirectoryA(system, sizeof system);
        library_ = ::LoadLibraryA((std::string(system) + "\\hhctrl.ocx").c_str());
        ASSERT_TRUE(library_);
        help_ = reinterpret_cast<HtmlHelpFn>(
            reinterpret_cast<void*>(::GetProcAddress(library_, "HtmlHelpA")));
        ASSERT_TRUE(help_);
    }
    void TearDown() override {
        if (help_)
            help_(nullptr, nullptr, kCloseAll, 0);
        ::CoUninitialize();
    }
    std::string chm_;
    HMODULE library_ = nullptr;
    HtmlHelpFn help_ = nullptr;
};

// The numbers the Appearance dialog (F1) and the View tab's color dialog ("More
// Info...") pass, with the window type the panel's dialogs name.
TEST_F(HelpFileTest, EveryContextOfTheProductOpensItsPage) {
    struct Case {
        DWORD context;
        const char* file; // as the product formats it
        const char* page;
    };
    const std::string contextWindow = chm_ + ">Context";
    const Case cases[] = {
        {111, chm_.c_str(), "appearance.html"},
        {201, contextWindow.c_str(), "icon_colors.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(PageOfContext(chm_, c.context), c.page);
        HWND window = help_(nullptr, c.file, kHelpContext, c.context);
        EXPECT_TRUE(window) << "HTML Help found no topic for " << c.context;
    }
    // A number nobody maps opens nothing: the table above is what makes them work.
    EXPECT_EQ(PageOfContext(chm_, 112), "");
    EXPECT_FALSE(help_(nullptr, chm_.c_str(), kHelpContext, 112));
}

// "Help Topics" of the panel: the contents, which list every tab and the dialog.
TEST_F(HelpFileTest, ContentsOpenWithEveryTopic) {
    HWND window = help_(nullptr, chm_.c_str(), kDisplayToc, 0);
    ASSERT_TRUE(window);
    char title[256] = "";
    ::GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Pictora Deskline Help");
    // The contents tree is filled from the file's table of contents.
    HWND tree = nullptr;
    const DWORD start = ::GetTickCount();
    while (!(tree = FindDescendant(window, "SysTreeView32")) &&
           ::GetTickCount() - start < kHungMs) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        ::Sleep(10); // the viewer builds its panes as it goes
    }
    ASSERT_TRUE(tree) << "no contents tree";
    // The start page, the Appearance dialog, the picker, the seven tabs and the
    // icon colors.
    EXPECT_EQ(::SendMessageA(tree, 0x1105 /* TVM_GETCOUNT */, 0, 0), 11);
    ::UpdateWindow(window);
    EXPECT_TRUE(SaveWindowShot(window, "help_contents.png"));
}

// The index: every topic found by its keywords, as help users look things up.
TEST_F(HelpFileTest, IndexListsTheKeywords) {
    HWND window = help_(nullptr, chm_.c_str(), kDisplayIndex, 0);
    ASSERT_TRUE(window);
    HWND list = nullptr;
    LRESULT count = 0;
    for (int i = 0; i < 500; ++i) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        list = FindDescendant(window, "SysListView32");
        count = list ? ::SendMessageA(list, 0x1004 /* LVM_GETITEMCOUNT */, 0, 0) : 0;
        if (count > 0)
            break;
        ::Sleep(10); // the viewer builds its panes as it goes
    }
    ASSERT_TRUE(list) << "no index list";
    EXPECT_GE(count, 50) << "the index holds the keywords of every topic";
    ::UpdateWindow(window);
    EXPECT_TRUE(SaveWindowShot(window, "help_index.png"));
}

} // namespace
} // namespace pdl::test
