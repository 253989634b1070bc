// Shared pieces of the writer tests under Wine: a small icon file, the messages a
// writer would show, a record for a path, and registry and file probes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/record/appearance_context_win.h"
#include "tests/support/test_support.h"

namespace pdl::test {

// A valid one-image icon file (16x16, 32 bits).
std::vector<unsigned char> SmallIcon();
std::string WriteSmallIcon(const std::string& path);

// What the writers showed, in order; installed by WriterTest.
struct ShownMessage {
    UINT id;
    std::string text;
    std::string caption;
};
std::vector<ShownMessage>& ShownMessages();

// Base fixture: records messages instead of showing boxes and starts from an
// empty per-user store.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string StoreFolder() const;
    TempDir temp_;
    std::string icon_; // a source icon file
};

// A record as classification fills it for `path` (a file-system path or "::{...}").
bool ClassifyPath(AppearanceContext& ctx, const std::string& path);

// Registry probes: the text of a value, or "<none>" when the key or value is missing.
std::string RegText(HKEY root, const std::string& key, const char* value);
bool KeyExists(HKEY root, const std::string& key);

std::string ReadIni(const std::string& path, const char* section, const char* key);
DWORD Attributes(const std::string& path);
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern = "*");

} // namespace pdl::test
