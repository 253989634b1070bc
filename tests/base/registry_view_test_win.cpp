// Registry views as the product opens keys: on 64-bit Windows a key that has two
// views is opened in the shell's (64-bit) one by a program of either width, and
// the 32-bit programs' view is reached on purpose only; elsewhere nothing changes.
// Run in a 32-bit prefix, in a 64-bit one natively and in a 64-bit one under WoW64.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "common/base/wow64_win.h"
#include "tests/support/test_support.h"

namespace pdl {
namespace {

// Whether the key exists in the view the flag names (0: this process's own).
bool ExistsIn(HKEY root, const char* path, REGSAM view) {
    ScopedKey key;
    return ::RegOpenKeyExA(root, path, 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS;
}

bool OnWindows64() {
#ifdef _WIN64
    return true;
#else
    BOOL wow = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow) && wow;
#endif
}

TEST(RegistryView, WhichKeysHaveTwoViews) {
    const bool split = OnWindows64();
    EXPECT_EQ(split, IsWindows64());
    const struct {
        HKEY root;
        const char* path;
        bool twoViews;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons", true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE", true},
        {HKEY_LOCAL_MACHINE, "software\\Classes\\CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}", true},
        {HKEY_CLASSES_ROOT, "CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon", true},
        {HKEY_CLASSES_ROOT, "clsid", true},
        // File types are one for both widths.
        {HKEY_CLASSES_ROOT, ".txt", false},
        {HKEY_CLASSES_ROOT, "CLSIDfile\\DefaultIcon", false},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\txtfile\\DefaultIcon", false},
        {HKEY_LOCAL_MACHINE, "SoftwareX\\Probe", false},
        // The tray program's Run entry stays where the 32-bit setup writes it.
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control", false},
        {HKEY_CURRENT_USER, "Software\\Quillory\\Pictora\\Deskline", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(split && c.twoViews, IsRedirectedKey(c.root, c.path));
        const REGSAM shell = ViewAccess(c.root, c.path, RegView::Shell);
        const REGSAM wow64 = ViewAccess(c.root, c.path, RegView::Wow64);
        EXPECT_EQ(split && c.twoViews ? static_cast<REGSAM>(KEY_WOW64_64KEY) : 0, shell);
        EXPECT_EQ(split && c.twoViews ? static_cast<REGSAM>(KEY_WOW64_32KEY) : 0, wow64);
    }
}

// A key made, found and deleted in each view, never in the other.
TEST(RegistryView, EachViewMadeFoundAndDeletedOnItsOwn) {
    const struct {
        HKEY root;
        const char* parent;
        const char* path;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Quillory", "Software\\Quillory\\ViewProbe"},
        {HKEY_CLASSES_ROOT, "CLSID\\{5E0A7C1D-4B6F-4F1A-9C2E-3D8B7A6F5E41}",
         "CLSID\\{5E0A7C1D-4B6F-4F1A-9C2E-3D8B7A6F5E41}\\DefaultIcon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (RegView view : {RegView::Shell, RegView::Wow64}) {
            const REGSAM self = view == RegView::Shell ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
            const REGSAM other = view == RegView::Shell ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
            ScopedKey made;
            ASSERT_EQ(ERROR_SUCCESS, CreateRegKey(c.root, c.path, KEY_SET_VALUE, made.Put(), view));
            made.Reset();
            ScopedKey opened;
            EXPECT_EQ(ERROR_SUCCESS, OpenRegKey(c.root, c.path, KEY_READ, opened.Put(), view));
            opened.Reset();
            if (OnWindows64()) {
                EXPECT_TRUE(ExistsIn(c.root, c.path, self));
                EXPECT_FALSE(ExistsIn(c.root, c.path, other)) << "the other view stays as it was";
            } else {
                EXPECT_TRUE(ExistsIn(c.root, c.path, 0)); // one view: the flags change nothing
            }
            EXPECT_EQ(ERROR_SUCCESS, DeleteRegKey(c.root, c.path, view));
            EXPECT_FALSE(ExistsIn(c.root, c.path, OnWindows64() ? self : 0));
            EXPECT_EQ(ERROR_SUCCESS, DeleteRegKey(c.root, c.parent, view));
        }
    }
}

// A 32-bit program opens a system32 file as the shell names it only while asked to.
TEST(RegistryView, ShellFileSystemOnlyWhileAsked) {
    char system[MAX_PATH];
    ASSERT_TRUE(::GetSystemDirectoryA(system, sizeof system));
    const std::string probe = std::string(system) + "\\pdl_view_probe.txt";
    const bool wow64 = IsWow64();
    std::string native = probe;
    if (wow64) {
        char windows[MAX_PATH];
        ::GetWindowsDirectoryA(windows, sizeof windows);
        native = std::string(windows) + "\\Sysnative\\pdl_view_probe.txt";
    }
    {
        ScopedShellFileSystem shellView;
        ScopedHandle file(::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.Valid());
    }
    // Made in the real system32; outside the scope this program's system32 is its own.
    EXPECT_TRUE(test::FileExists(native));
    EXPECT_EQ(!wow64, test::FileExists(probe));
    {
        ScopedShellFileSystem shellView;
        EXPECT_TRUE(::DeleteFileA(probe.c_str()));
    }
}

} // namespace
} // namespace pdl
