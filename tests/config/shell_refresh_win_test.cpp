#include "config/icon_writers_win.h"

#include "common/record/platform.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

constexpr char kMetrics[] = "Control Panel\\desktop\\WindowMetrics";

// A null text removes the value, to stand for a user who never set a size.
void SetIconSize(const char* text) {
    HKEY key;
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, kMetrics, &key), ERROR_SUCCESS);
    if (text)
        ::RegSetValueExA(key, "Shell Icon Size", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         static_cast<DWORD>(strlen(text) + 1));
    else
        ::RegDeleteValueA(key, "Shell Icon Size");
    ::RegCloseKey(key);
}

// Systems before XP rebuild the icon cache by toggling the icon size and deleting
// the cache file; the size the user had comes back, and a size never set stays unset.
TEST(RefreshShellIcons, TogglesTheIconSizeBack) {
    const PlatformInfo& p = Platform();
    if (p.isXPFamily || p.isVista)
        GTEST_SKIP() << "this system rebuilds the cache another way";
    char windows[MAX_PATH];
    ::GetWindowsDirectoryA(windows, sizeof windows);
    const std::string cache = std::string(windows) + "\\ShellIconCache";
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"32", "32"}, {nullptr, "<none>"}, {"31", "32"}, {"48", "48"}};
    for (const Case& c : cases) {
        SetIconSize(c.before);
        WriteFileBytes(cache, {1, 2, 3});
        config::RefreshShellIcons();
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, kMetrics, "Shell Icon Size"), c.after)
            << (c.before ? c.before : "missing");
        EXPECT_EQ(Attributes(cache), INVALID_FILE_ATTRIBUTES);
    }
}

} // namespace
} // namespace pdl::test
