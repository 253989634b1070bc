#include "tests/config/writer_test_support_win.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "common/base/scoped_win.h"
#include "config/icon_store_win.h"
#include "config/writer_messages_win.h"
#include "shellext/classify_win.h"

namespace pdl::test {

namespace {

// Takes the place of a message box, so tests run without anyone to close it. The writer gets IDOK
// as its answer, and null texts are stored as empty strings.
int RecordMessage(HWND, UINT id, const char* text, const char* caption, UINT) {
    ShownMessages().push_back({id, text ? text : "", caption ? caption : ""});
    return IDOK;
}

} // namespace

// Builds a 16 by 16 icon file in memory, so that no binary file has to be kept beside the tests.
std::vector<unsigned char> SmallIcon() {
    std::vector<unsigned char> b;
    // Both helpers put the low byte first, as the icon format requires: 0xFF3366CC is stored as CC
    // 66 33 FF.
    auto u16 = [&](unsigned v) {
        b.push_back(v & 0xFF);
        b.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Four bytes per pixel make 1024. A mask row needs 16 bits but is padded to four bytes, which
    // makes 64. With the 40-byte header the image takes 1128 bytes.
    const unsigned pixels = 16 * 16 * 4, mask = 16 * 4;
    const unsigned imageSize = 40 + pixels + mask;
    u16(0);
    u16(1);
    u16(1);
    b.push_back(16);
    b.push_back(16);
    b.push_back(0);
    b.push_back(0);
    u16(1);
    u16(32);
    u32(imageSize);
    // The image starts right after the 22 bytes written up to and including this field.
    u32(22);
    u32(40);
    u32(16);
    // Twice the real height, because in an icon this field covers the colour rows and the mask
    // rows together.
    u32(32);
    u16(1);
    u16(32);
    u32(0);
    u32(pixels + mask);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (unsigned i = 0; i < 16 * 16; ++i)
        u32(0xFF3366CCu);
    for (unsigned i = 0; i < mask; ++i)
        b.push_back(0);
    return b;
}

std::string WriteSmallIcon(const std::string& path) {
    WriteFileBytes(path, SmallIcon());
    return path;
}

// One list for the whole program, returned by reference so that the recorder can add to it and
// tests can clear it.
std::vector<ShownMessage>& ShownMessages() {
    static std::vector<ShownMessage> messages;
    return messages;
}

// A derived fixture with its own SetUp has to call this one before using icon_ or the store.
void WriterTest::SetUp() {
    ShownMessages().clear();
    config::SetWriterMessageSink(RecordMessage);
    ::CoInitialize(nullptr);
    icon_ = WriteSmallIcon(temp_.File("source.ico"));
    // Every test starts from an empty store with fresh counters.
    const std::string store = StoreFolder();
    // The names are collected before anything is deleted. Attributes are reset first, since
    // DeleteFile refuses read-only files.
    for (const std::string& name : FilesIn(store)) {
        ::SetFileAttributesA((store + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA((store + "\\" + name).c_str());
    }
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory");
}

void WriterTest::TearDown() {
    config::SetWriterMessageSink(nullptr);
    ::CoUninitialize();
}

std::string WriterTest::StoreFolder() const {
    char folder[MAX_PATH];
    return config::UserStoreFolder(folder, sizeof folder) ? folder : "";
}

// False means either that the path has no item list or that classification failed. The list is
// freed in both outcomes of the latter.
bool ClassifyPath(AppearanceContext& ctx, const std::string& path) {
    LPITEMIDLIST list = ItemListFromName(path.c_str());
    if (!list)
        return false;
    const bool ok = ClassifyItemList(ctx, list);
    ShellFree(list);
    return ok;
}

std::string RegText(HKEY root, const std::string& key, const char* value) {
    HKEY h;
    if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return "<none>";
    char buf[1024];
    DWORD size = sizeof buf - 1, type = 0;
    LONG rc = ::RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(h);
    if (rc != ERROR_SUCCESS)
        return "<none>";
    buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
    return buf;
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY h;
    if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(h);
    return true;
}

std::string ReadIni(const std::string& path, const char* section, const char* key) {
    char buf[1024];
    ::GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, path.c_str());
    return buf;
}

DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesA(path.c_str());
}

// Returns bare names without the folder and leaves out subfolders. A missing folder and a pattern
// without matches both give an empty list.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((folder + "\\" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            out.push_back(fd.cFileName);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    return out;
}

} // namespace pdl::test
