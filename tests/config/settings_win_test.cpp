/*
 * Checks the registry settings layer from both sides: values written by its writers are examined
 * as raw bytes, and raw values planted in the registry are read back through its readers. PutRaw
 * and GetRaw call the registry API directly, so a mistake shared by a writer and its reader cannot
 * cancel out. The fixture deletes the product tree and a scratch key under HKEY_CURRENT_USER
 * around each test, so no test depends on what another stored. Two runs for the same user at the
 * same time would disturb each other.
 */
#include "config/settings_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using namespace pdl::settings;

namespace {

// These paths are spelled out in full, so a changed key name in the product fails the tests
// instead of moving both sides together.
const char kDesktopPath[] = "Software\\Quillory\\Pictora\\Deskline\\Desktop";
const char kAnimationPath[] = "Software\\Quillory\\Pictora\\Deskline\\Animation";
// Scratch key for the general helpers, outside the product's tree.
const char kScratch[] = "Software\\PdlSettingsTest";

using Bytes = std::vector<unsigned char>;

// Writes a value as it may be found in the registry, bypassing the product's writers.
const BYTE kNothing = 0;

// Creates the key if needed and stores the bytes without checking that they suit the type, which
// is how malformed values get in. A null value name addresses the key's default value. The
// assertions return only from this helper: a failure marks the test as failed, but the caller
// carries on.
void PutRaw(const char* path, const char* value, DWORD type, const Bytes& data) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    // An empty vector may hand out a null data pointer, so a size of zero is paired with the
    // address of a real byte.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, value, 0, type, data.empty() ? &kNothing : data.data(),
                             static_cast<DWORD>(data.size())));
    RegCloseKey(key);
}

// Returns false for a missing key or value, and also for data over 256 bytes, because
// RegQueryValueExA then answers ERROR_MORE_DATA. On success data holds exactly the stored bytes,
// including a string's terminator if one was stored.
bool GetRaw(const char* path, const char* value, DWORD* type, Bytes* data) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    unsigned char buf[256];
    DWORD size = sizeof buf;
    LONG rc = RegQueryValueExA(key, value, nullptr, type, buf, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return false;
    data->assign(buf, buf + size);
    return true;
}

// Cleaning in SetUp as well as TearDown keeps keys left by an aborted run away from the next test.
// A fatal failure in SetUp stops the test body from running. Some tests never create the scratch
// key, so DeleteKeyTree has to report success for a key that is not there.
class SettingsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        ASSERT_TRUE(pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quillory"));
        ASSERT_TRUE(pdl::test::DeleteKeyTree(HKEY_CURRENT_USER, kScratch));
    }
};

TEST_F(SettingsRegistryTest, FreshProfileReadsDefaultsAndCreatesNothing) {
    // Both start as true, so a false can only have come from the reader.
    bool present = true, configured = true;
    EXPECT_EQ(ReadDesktopFlags(&present).bits, 0u);
    EXPECT_FALSE(present);
    TextColorSettings colors = ReadTextColorSettings(&present);
    EXPECT_FALSE(present);
    EXPECT_EQ(colors.flags, 0u);
    EXPECT_EQ(colors.textColor, 0u);
    EXPECT_EQ(colors.backgroundColor, 0u);
    EXPECT_EQ(ReadAnimationSettings(&configured).value, 0u);
    EXPECT_FALSE(configured);
    // The old contents show that a failed read still leaves an empty string in the buffer.
    char text[16] = "junk";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadProductString(nullptr, kMruCountValue, text, sizeof text));
    EXPECT_STREQ(text, "");

    // Readers never create the tree.
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key));
}

TEST_F(SettingsRegistryTest, DesktopOptionsRoundTripWithTheirExactBytes) {
    DesktopFlags flags;
    flags.SetSupportEnabled(true);
    flags.SetTrayIconShown(true);
    ASSERT_EQ(ERROR_SUCCESS, WriteDesktopFlags(flags));

    TextColorSettings colors;
    colors.Set(TextColorSettings::kCustomTextColor, true);
    colors.Set(TextColorSettings::kTransparent, true);
    colors.textColor = 0x00123456;
    colors.backgroundColor = 0x00ABCDEF;
    ASSERT_EQ(ERROR_SUCCESS, WriteTextColorSettings(colors));

    AnimationSettings animation;
    animation.SetMode(AnimationMode::Rotation);
    animation.SetPlayLengthMs(10000);
    animation.SetPlayUntilEnd(true);
    ASSERT_EQ(ERROR_SUCCESS, WriteAnimationSettings(animation));

    DWORD type = 0;
    Bytes raw;
    ASSERT_TRUE(GetRaw(kDesktopPath, "Desktop", &type, &raw));
    EXPECT_EQ(type, DWORD{REG_BINARY});
    // The two flags take the two lowest bits, 1 + 2 = 3, stored as a four-byte little-endian
    // number.
    EXPECT_EQ(raw, (Bytes{3, 0, 0, 0}));
    ASSERT_TRUE(GetRaw(kDesktopPath, "Text Colors", &type, &raw));
    EXPECT_EQ(type, DWORD{REG_BINARY});
    // Three little-endian dwords in a fixed order: flags, text color, background color. The flags
    // are 1 + 4 = 5, and 0x00123456 is stored as 56 34 12 00.
    EXPECT_EQ(raw, (Bytes{5, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0xEF, 0xCD, 0xAB, 0}));
    ASSERT_TRUE(GetRaw(kAnimationPath, nullptr, &type, &raw));
    EXPECT_EQ(type, DWORD{REG_DWORD});
    // Read as a little-endian dword this is 0x27100103. The upper 16 bits hold the play length,
    // 0x2710 = 10000 ms; the mode and the play-until-end setting share the lower 16.
    EXPECT_EQ(raw, (Bytes{0x03, 0x01, 0x10, 0x27}));

    bool present = false, configured = false;
    EXPECT_EQ(ReadDesktopFlags(&present).bits, 3u);
    EXPECT_TRUE(present);
    TextColorSettings back = ReadTextColorSettings(&present);
    EXPECT_TRUE(present);
    EXPECT_EQ(back.flags, colors.flags);
    EXPECT_EQ(back.textColor, colors.textColor);
    EXPECT_EQ(back.backgroundColor, colors.backgroundColor);
    EXPECT_EQ(ReadAnimationSettings(&configured).value, animation.value);
    EXPECT_TRUE(configured);
}

TEST_F(SettingsRegistryTest, CreatedKeysHaveAnEmptyClass) {
    ASSERT_EQ(ERROR_SUCCESS, WriteDesktopFlags(DesktopFlags{}));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopPath, 0, KEY_READ, &key));
    // The buffer starts non-empty and len starts as its capacity, so both checks below prove that
    // the query replaced them. On return len counts characters without the terminator.
    char cls[64] = "x";
    DWORD len = sizeof cls;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, cls, &len, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
    EXPECT_EQ(len, 0u);
    EXPECT_STREQ(cls, "");
}

// A value counts only if both its type and its exact size are right: REG_BINARY with 4 bytes for
// the flags, 12 for the colors. The cases of 3, 5, 11 and 13 bytes sit just beside those limits.
// The REG_DWORD flags and the 12-byte color text have the right size, so only their type can rule
// them out.
TEST_F(SettingsRegistryTest, UnreadableDesktopValuesReadAsDefaults) {
    struct Case {
        const char* what;
        const char* value;
        DWORD type;
        Bytes data;
    } cases[] = {
        {"flags as REG_DWORD", "Desktop", REG_DWORD, {3, 0, 0, 0}},
        {"flags as text", "Desktop", REG_SZ, {'3', 0}},
        {"flags too short", "Desktop", REG_BINARY, {3, 0, 0}},
        {"flags too long", "Desktop", REG_BINARY, {3, 0, 0, 0, 0}},
        {"flags empty", "Desktop", REG_BINARY, {}},
        {"colors too short", "Text Colors", REG_BINARY, {1, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}},
        {"colors too long", "Text Colors", REG_BINARY, {1, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0, 0}},
        {"colors far too long", "Text Colors", REG_BINARY, Bytes(200, 0xFF)},
        {"colors as text",
         "Text Colors",
         REG_SZ,
         {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        // Each case stores a single value, so the other reader meets an existing key without its
        // value and must report defaults as well.
        PutRaw(kDesktopPath, c.value, c.type, c.data);
        bool present = true;
        EXPECT_EQ(ReadDesktopFlags(&present).bits, 0u);
        EXPECT_FALSE(present);
        TextColorSettings colors = ReadTextColorSettings(&present);
        EXPECT_FALSE(present);
        EXPECT_EQ(colors.flags, 0u);
        EXPECT_EQ(colors.textColor, 0u);
    }
}

// Three states have to stay apart. Without the key the result is 0 and not configured; with the
// key but no usable default value it is 1 and configured; a four-byte REG_DWORD is returned as
// stored, even when it is 0. In the last case the bytes 02 08 88 13 give 0x13880802.
TEST_F(SettingsRegistryTest, AnimationMissingKeyIsZeroUnreadableValueIsOne) {
    struct Case {
        const char* what;
        bool createKey;
        bool putValue;
        DWORD type;
        Bytes data;
        uint32_t want;
        bool configured;
    } cases[] = {
        {"no key", false, false, 0, {}, 0, false},
        {"key without value", true, false, 0, {}, 1, true},
        {"value as text", true, true, REG_SZ, {'3', 0}, 1, true},
        {"value as 4-byte binary", true, true, REG_BINARY, {3, 0, 0, 0}, 1, true},
        {"dword of 2 bytes", true, true, REG_DWORD, {3, 0}, 1, true},
        {"dword of 8 bytes", true, true, REG_DWORD, {3, 0, 0, 0, 0, 0, 0, 0}, 1, true},
        {"dword zero", true, true, REG_DWORD, {0, 0, 0, 0}, 0, true},
        {"dword", true, true, REG_DWORD, {2, 8, 0x88, 0x13}, 0x13880802, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        if (c.createKey) {
            HKEY key = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kAnimationPath, &key));
            RegCloseKey(key);
        }
        if (c.putValue)
            PutRaw(kAnimationPath, nullptr, c.type, c.data);
        // Starting from the opposite of the expected answer makes the check fail if the reader
        // does not set it.
        bool configured = !c.configured;
        EXPECT_EQ(ReadAnimationSettings(&configured).value, c.want);
        EXPECT_EQ(configured, c.configured);
    }
    // The "Flags" value beside it does not count as the settings.
    Clean();
    // The default value is still missing here, so the answer is the same 1 as for a key without a
    // value. The call also shows that the output argument is optional.
    PutRaw(kAnimationPath, "Flags", REG_DWORD, {1, 0, 0, 0});
    EXPECT_EQ(ReadAnimationSettings().value, 1u);
}

// The capacity must hold the text and a terminator, whether or not one was stored. "fits" takes 4
// bytes with its own terminator, so 4 succeeds and 3 gives ERROR_MORE_DATA. "bare" has only 3
// bytes, yet also needs 4, because the reader adds the terminator. Failed reads leave an empty
// string, never a shortened one.
TEST_F(SettingsRegistryTest, StringReaderNeverCutsOrAcceptsOtherTypes) {
    PutRaw(kScratch, "fits", REG_SZ, {'a', 'b', 'c', 0});
    // A string stored without its terminator; the 9x family's RegSetValueExA
    // measures strings itself, so it cannot be made there.
    const bool nt = (GetVersion() & 0x80000000u) == 0;
    if (nt)
        PutRaw(kScratch, "bare", REG_SZ, {'a', 'b', 'c'});
    PutRaw(kScratch, "empty", REG_SZ, {});
    PutRaw(kScratch, "expand", REG_EXPAND_SZ, {'%', 'x', '%', 0});
    PutRaw(kScratch, "number", REG_DWORD, {1, 0, 0, 0});
    PutRaw(kScratch, "blob", REG_BINARY, {'a', 'b', 0});

    struct Case {
        const char* value;
        size_t cap;
        LONG rc;
        const char* text;
    } cases[] = {
        {"fits", 4, ERROR_SUCCESS, "abc"},       {"fits", 3, ERROR_MORE_DATA, ""},
        {"fits", 32, ERROR_SUCCESS, "abc"},      {"bare", 4, ERROR_SUCCESS, "abc"},
        {"bare", 3, ERROR_MORE_DATA, ""},        {"empty", 1, ERROR_SUCCESS, ""},
        {"expand", 8, ERROR_SUCCESS, "%x%"},     {"number", 8, ERROR_INVALID_DATATYPE, ""},
        {"blob", 8, ERROR_INVALID_DATATYPE, ""}, {"missing", 8, ERROR_FILE_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        if (!nt && std::strcmp(c.value, "bare") == 0)
            continue;
        SCOPED_TRACE(std::string(c.value) + " cap " + std::to_string(c.cap));
        char buf[64];
        // The filler makes a write past the capacity visible. The largest capacity used is 32, so
        // buf[c.cap] stays inside the 64 bytes.
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(c.rc, ReadString(HKEY_CURRENT_USER, kScratch, c.value, buf, c.cap));
        EXPECT_STREQ(buf, c.text);
        // Nothing is written past the capacity.
        EXPECT_EQ(buf[c.cap], 'X');
    }
    char buf[8];
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              ReadString(HKEY_CURRENT_USER, "Software\\PdlNoSuchKey", "v", buf, sizeof buf));
    // With a capacity of 0 there is no room even for a terminator, so the call is refused although
    // the value exists.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, ReadString(HKEY_CURRENT_USER, kScratch, "fits", buf, 0));

    DWORD type = 0;
    {
        pdl::ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, OpenKey(HKEY_CURRENT_USER, kScratch, KEY_QUERY_VALUE, &key));
        // QueryString works on a key that is already open and reports the stored type, which lets
        // a caller tell REG_EXPAND_SZ from REG_SZ when both read as text.
        EXPECT_EQ(ERROR_SUCCESS, QueryString(key.Get(), "expand", buf, sizeof buf, &type));
        EXPECT_EQ(type, DWORD{REG_EXPAND_SZ});
    }
}

TEST_F(SettingsRegistryTest, ProductStringsAndValueDeletion) {
    ASSERT_EQ(ERROR_SUCCESS,
              WriteProductString(kLastSelectionFileKey, ".txt", "C:\\icons\\a.ico,3"));
    char buf[260];
    ASSERT_EQ(ERROR_SUCCESS, ReadProductString(kLastSelectionFileKey, ".txt", buf, sizeof buf));
    EXPECT_STREQ(buf, "C:\\icons\\a.ico,3");
    DWORD type = 0;
    Bytes raw;
    // The key constant is relative to the product key; the full path here pins where it ends up.
    ASSERT_TRUE(
        GetRaw("Software\\Quillory\\Pictora\\Deskline\\LastSelection\\File", ".txt", &type, &raw));
    EXPECT_EQ(type, DWORD{REG_SZ});
    EXPECT_EQ(raw.size(), 17u); // with its terminator

    EXPECT_EQ(ERROR_SUCCESS, DeleteProductValue(kLastSelectionFileKey, ".txt"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              ReadProductString(kLastSelectionFileKey, ".txt", buf, sizeof buf));
    // Already gone, and a key that never existed: nothing to do.
    EXPECT_EQ(ERROR_SUCCESS, DeleteProductValue(kLastSelectionFileKey, ".txt"));
    // No test step has created the drive key, so this covers a missing key, while the line before
    // covers a missing value.
    EXPECT_EQ(ERROR_SUCCESS, DeleteProductValue(kLastSelectionDriveKey, "C"));
    // Deleting never creates keys.
    pdl::ScopedKey key;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenProductKey(kLastSelectionDriveKey, KEY_READ, &key));
}

TEST_F(SettingsRegistryTest, DwordAndBinaryHelpersCheckTypeAndSize) {
    ASSERT_EQ(ERROR_SUCCESS, WriteDword(HKEY_CURRENT_USER, kScratch, "d", 0x12345678));
    // The length of 3 leaves out the literal's own terminator, so exactly three bytes are stored.
    ASSERT_EQ(ERROR_SUCCESS, WriteBinary(HKEY_CURRENT_USER, kScratch, "b", "\x01\x02\x03", 3));
    PutRaw(kScratch, "s", REG_SZ, {'1', 0});

    DWORD d = 0;
    EXPECT_EQ(ERROR_SUCCESS, ReadDword(HKEY_CURRENT_USER, kScratch, "d", &d));
    EXPECT_EQ(d, 0x12345678u);
    // A failed ReadDword must leave the caller's number alone; the 7 has to survive both type
    // errors. "b" is refused for its type, being REG_BINARY.
    d = 7;
    EXPECT_EQ(ERROR_INVALID_DATATYPE, ReadDword(HKEY_CURRENT_USER, kScratch, "s", &d));
    EXPECT_EQ(ERROR_INVALID_DATATYPE, ReadDword(HKEY_CURRENT_USER, kScratch, "b", &d));
    EXPECT_EQ(d, 7u);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadDword(HKEY_CURRENT_USER, kScratch, "none", &d));

    unsigned char buf[8] = {};
    // Unlike ReadDword's output, the size is also written on failure: it becomes 3 after the good
    // read and 0 when the buffer is too small.
    DWORD size = 99;
    EXPECT_EQ(ERROR_SUCCESS, ReadBinary(HKEY_CURRENT_USER, kScratch, "b", buf, sizeof buf, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buf[2], 3);
    unsigned char two[2] = {0xEE, 0xEE};
    EXPECT_EQ(ERROR_MORE_DATA,
              ReadBinary(HKEY_CURRENT_USER, kScratch, "b", two, sizeof two, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(two[0], 0xEE); // nothing landed in a buffer too small
    EXPECT_EQ(ERROR_INVALID_DATATYPE,
              ReadBinary(HKEY_CURRENT_USER, kScratch, "s", buf, sizeof buf, &size));

    // Values larger than the read's own buffer (1,024 bytes) keep the same answers.
    Bytes large(3000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<unsigned char>(i * 7);
    PutRaw(kScratch, "large", REG_BINARY, large);
    PutRaw(kScratch, "long", REG_SZ, Bytes(2000, 'x'));
    Bytes got(4000, 0xEE);
    EXPECT_EQ(ERROR_SUCCESS, ReadBinary(HKEY_CURRENT_USER, kScratch, "large", got.data(),
                                        static_cast<DWORD>(got.size()), &size));
    EXPECT_EQ(size, large.size());
    EXPECT_TRUE(std::equal(large.begin(), large.end(), got.begin()));
    EXPECT_EQ(ERROR_MORE_DATA,
              ReadBinary(HKEY_CURRENT_USER, kScratch, "large", buf, sizeof buf, &size));
    // The 3 is left from the earlier read of "b", as the refused read put nothing into buf.
    EXPECT_EQ(buf[2], 3); // untouched
    // The buffer of 4000 bytes is large enough for the 2000 stored, so only the type can cause
    // this error.
    EXPECT_EQ(ERROR_INVALID_DATATYPE, ReadBinary(HKEY_CURRENT_USER, kScratch, "long", got.data(),
                                                 static_cast<DWORD>(got.size()), &size));
}

} // namespace
