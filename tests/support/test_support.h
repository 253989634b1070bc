// Helpers shared by the tests of both trees.
#pragma once

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace pdl::test {

// The bound of every wait on another thread, process or window: reaching it means
// the other side hung, never that it should have been done by now. The suite must
// hold on a machine several times slower than an idle one, or on two busy cores.
inline constexpr unsigned long kHungMs = 120000;

// A file of the source tree, as a path the test program can open ("Z:\..." under Wine).
std::string SourcePath(const std::string& relative);
// A file of the build tree.
std::string BinaryPath(const std::string& relative);
// A file of the 32-bit Windows tree: the build tree itself there; beside it for
// the 64-bit tree, whose tests use the programs that stay 32-bit (pdltool, the setup).
std::string Win32BinaryPath(const std::string& relative);
// A Unix path (from a Debian package) as the test program sees it.
std::string HostPath(const std::string& unixPath);
bool FileExists(const std::string& path);
std::vector<unsigned char> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

#ifdef _WIN32
// Null when not under Wine; otherwise Wine's version text.
const char* WineVersion();
inline bool UnderWine() {
    return WineVersion() != nullptr;
}

// A fresh folder under the prefix's temp folder, deleted with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// A visible top-level window of the process with that class and, unless null,
// that caption (an HWND); null when there is none.
void* FindShownWindow(unsigned long pid, const char* windowClass, const char* caption = nullptr);

// Deletes a registry key with all its subkeys; true when it is gone.
bool DeleteKeyTree(void* root, const char* path);

// Waits on a child process's handle until it ends (at most kHungMs) and gives its
// exit code. A child still running then is ended and the answer is false: its
// exit code would only say STILL_ACTIVE.
bool WaitForProcessEnd(void* process, unsigned long* code = nullptr);

// Looks every few milliseconds (no messages pumped) until `done` holds; false when
// it still did not after `ms`.
bool PollUntil(const std::function<bool()>& done, unsigned long ms = kHungMs);
#endif

} // namespace pdl::test

// A platform gap of Wine: the product follows Windows, the test cannot show it here.
#define PDL_SKIP_UNDER_WINE(reason)                                                                \
    do {                                                                                           \
        if (::pdl::test::UnderWine())                                                              \
            GTEST_SKIP() << "Wine " << ::pdl::test::WineVersion() << ": " << reason;               \
    } while (0)
