#include "common/language_list.h"
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pdl::app::InsertRenameLine;
using pdl::app::LanguageRecord;
using pdl::app::ParseLanguageList;

// Hands back the records even when the parse fails, so a test can check both the result and the
// count.
std::vector<LanguageRecord> Parse(const std::string& text, bool* found = nullptr) {
    std::vector<LanguageRecord> records;
    const bool ok = ParseLanguageList(text.data(), text.size(), &records);
    if (found)
        *found = ok;
    return records;
}

TEST(LanguageList, RecordsOfFourFieldsInDocumentOrder) {
    // The literal is broken after \xe7 because a hex escape would swallow the following "a" as
    // another digit.
    const auto r = Parse("<html><LPACK>Deutsch^May 1, 2008^K. Weber^pdlde.exe^"
                         "Fran\xe7"
                         "ais^June 2, 2008^M. Roy^pdlfr.exe^</LPACK></html>");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "Deutsch");
    EXPECT_EQ(r[0].date, "May 1, 2008");
    EXPECT_EQ(r[0].author, "K. Weber");
    EXPECT_EQ(r[0].file, "pdlde.exe");
    EXPECT_EQ(r[0].digest, "");
    EXPECT_EQ(r[1].name, "Fran\xe7"
                         "ais");
}

// Both markers are required, otherwise nothing is returned. A record has four fields and may be
// followed by a digest field, recognised only with its full 64 digits: "sha256:ab" is instead
// taken as the name of the next record. A last record short of fields is dropped, and so is one
// whose file name contains a path, while the records after it are still read.
TEST(LanguageList, MarkersAndDamagedRecords) {
    const std::string digest(64, 'A');
    struct Case {
        const char* name;
        std::string text;
        bool found;
        size_t count;
    } cases[] = {
        {"no closing marker", "<LPACK>Deutsch^d^a^pdlde.exe^", false, 0},
        {"no opening marker", "Deutsch^d^a^pdlde.exe^</LPACK>", false, 0},
        {"empty list", "<LPACK></LPACK>", true, 0},
        {"incomplete last record", "<LPACK>A^d^a^a.exe^B^d^</LPACK>", true, 1},
        {"digest field", "<LPACK>A^d^a^a.exe^sha256:" + digest + "^B^d^a^b.exe^</LPACK>", true, 2},
        {"short digest is a name", "<LPACK>A^d^a^a.exe^sha256:ab^d^a^b.exe^</LPACK>", true, 2},
        {"file leaving the folder", "<LPACK>A^d^a^../x.exe^B^d^a^b\\c.exe^C^d^a^c.exe^</LPACK>",
         true, 1},
        {"fields after the marker", "<LPACK>A^d^a^a.exe^</LPACK>B^d^a^b.exe^", true, 1},
    };
    for (const auto& c : cases) {
        bool found = false;
        const auto r = Parse(c.text, &found);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(r.size(), c.count) << c.name;
    }
    // The digest is given in upper case and expected in lower case; it belongs to the record
    // before it and does not carry over to the next.
    const auto r = Parse("<LPACK>A^d^a^a.exe^sha256:" + digest + "^B^d^a^b.exe^</LPACK>");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].digest, std::string(64, 'a'));
    EXPECT_EQ(r[1].digest, "");
}

// The path carries the primary language and then the sublanguage, two hex digits each, not the
// swapped bytes. The low ten bits are the primary language: 0x0407 splits into 07 and 01, and
// 0x0c0a into 0a and 03.
TEST(LanguageList, RequestPathFromTheLanguageIdentifier) {
    EXPECT_EQ(pdl::app::LanguageListPath(0x0407), "/langpack/pdl/pdl60.asp?x0701");
    EXPECT_EQ(pdl::app::LanguageListPath(0x0409), "/langpack/pdl/pdl60.asp?x0901");
    EXPECT_EQ(pdl::app::LanguageListPath(0x0804), "/langpack/pdl/pdl60.asp?x0402");
    EXPECT_EQ(pdl::app::LanguageListPath(0x0c0a), "/langpack/pdl/pdl60.asp?x0a03");
}

// The line goes after the last entry of the section but before the blank lines that close it, and
// the section name matches in any case. A last line left open gets its line end first, or the two
// entries would run together. Only a bracket at the start of a line begins a new section.
TEST(WininitRename, LineGoesAtTheEndOfTheSection) {
    // In this section the new name stands left of the equals sign and the existing file right of
    // it.
    const std::string line = "C:\\PDL\\PDLSYS.LPK=C:\\PDL\\LPINST\\PDLSYS.LPK";
    struct Case {
        const char* name;
        std::string ini;
        bool exists;
        std::string expected;
    } cases[] = {
        {"no file", "", false, "[rename]\r\n" + line + "\r\n"},
        {"section before another", "[Rename]\r\nNUL=C:\\A.TMP\r\n\r\n[other]\r\nx=1\r\n", true,
         "[Rename]\r\nNUL=C:\\A.TMP\r\n" + line + "\r\n\r\n[other]\r\nx=1\r\n"},
        {"section last", "[x]\r\na=1\r\n[RENAME]\r\nNUL=C:\\A.TMP\r\n", true,
         "[x]\r\na=1\r\n[RENAME]\r\nNUL=C:\\A.TMP\r\n" + line + "\r\n"},
        {"section without line end", "[rename]\r\nNUL=C:\\A.TMP", true,
         "[rename]\r\nNUL=C:\\A.TMP\r\n" + line + "\r\n"},
        {"empty section", "[rename]\r\n[x]\r\n", true, "[rename]\r\n" + line + "\r\n[x]\r\n"},
        {"no section", "[x]\r\na=1\r\n", true, "[x]\r\na=1\r\n[rename]\r\n" + line + "\r\n"},
        {"no section, last line open", "[x]\r\na=1", true,
         "[x]\r\na=1\r\n[rename]\r\n" + line + "\r\n"},
        {"bracket inside a line", "[rename]\r\na=[b]\r\n[x]\r\n", true,
         "[rename]\r\na=[b]\r\n" + line + "\r\n[x]\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertRenameLine(c.ini, c.exists, line), c.expected) << c.name;
}

// The empty input checks Finish without any Update. The 56-byte input leaves no room for the
// padding and length in its first block, so a second block is needed.
TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // The second piece of 37 gives 27 bytes to fill the first 64-byte block and leaves 10 for
        // the next one.
        pdl::Sha256 hash;
        // Uneven pieces cross the block boundary.
        for (size_t i = 0; i < c.input.size(); i += 37)
            hash.Update(c.input.data() + i, std::min<size_t>(37, c.input.size() - i));
        uint8_t digest[32];
        hash.Finish(digest);
        // 64 digits and the terminator.
        char hex[65];
        pdl::Sha256Hex(digest, hex);
        EXPECT_STREQ(hex, c.hex) << c.input.size();
    }
}

} // namespace

// What a download's end shows the user: a good one nothing, a cancelled one
// nothing, a stalled one its own text; too little is "no data".
TEST(PackDownload, EndsAndTheirTexts) {
    using pdl::app::DownloadEnd;
    struct Case {
        DownloadEnd end;
        uint64_t bytes;
        unsigned text;
    } cases[] = {
        {DownloadEnd::Done, 10001, 0},        {DownloadEnd::Done, 10000, 72},
        {DownloadEnd::Done, 0, 72},           {DownloadEnd::OpenFailed, 0, 71},
        {DownloadEnd::CreateFailed, 0, 73},   {DownloadEnd::WriteFailed, 20000, 73},
        {DownloadEnd::ReadFailed, 20000, 72}, {DownloadEnd::TooLarge, 1u << 30, 72},
        {DownloadEnd::TimedOut, 20000, 77},   {DownloadEnd::Cancelled, 20000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdl::app::DownloadErrorText(c.end, c.bytes, 10000), c.text)
            << static_cast<int>(c.end) << " " << c.bytes;
    EXPECT_EQ(pdl::app::NetworkTimeoutMs(false, 5), 30000u);
    EXPECT_EQ(pdl::app::NetworkTimeoutMs(true, 5), 5000u);
    EXPECT_EQ(pdl::app::NetworkTimeoutMs(true, 0), 30000u);
    EXPECT_EQ(pdl::app::NetworkTimeoutMs(true, 601), 30000u);
    EXPECT_EQ(pdl::app::NetworkTimeoutMs(true, 600), 600000u);
}
