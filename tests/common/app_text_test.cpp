/*
 * Checks the parser for version replies and the validators for page addresses, host settings and
 * registry key paths, mostly through tables of input and expected result. The reply tests separate
 * four outcomes, and a page address is handed out only with the Newer outcome. The remaining tests
 * show that unusable input is refused as a whole, with an empty result where there is a buffer to
 * fill.
 */
#include "common/app_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pdl::app::ParseVersionAnswer;
using pdl::app::VersionAnswerKind;

// One reply with the fields expected from it; rows without a usable block expect zeros and an
// empty page.
struct AnswerCase {
    const char* name;
    std::string reply;
    VersionAnswerKind kind;
    int major, minor, build;
    const char* url;
};

// Between the markers stand a flag, major, minor, build and page, separated by commas, blanks or
// hyphens. Newer needs flag 1 and an acceptable page behind it; otherwise the numbers are kept but
// the page is emptied and the answer is Current. Numbers are decimal despite leading zeros, so
// 0009 gives 9. Bad or cut numbers make the reply Malformed, and a missing marker, which is
// case-sensitive, means NoAnswer.
TEST(VersionAnswer, FieldsAreReadByPosition) {
    const AnswerCase cases[] = {
        {"newer", "<VCHECK>1,6,11,0009,http://host/get.htm</VCHECK>", VersionAnswerKind::Newer, 6,
         11, 9, "http://host/get.htm"},
        {"text around the block", "<html>x<VCHECK>1 7-02-0123 HTTP://Host/</VCHECK>\r\n",
         VersionAnswerKind::Newer, 7, 2, 123, "HTTP://Host/"},
        {"https page", "<VCHECK>1,6,11,0009,https://host/a</VCHECK>", VersionAnswerKind::Newer, 6,
         11, 9, "https://host/a"},
        {"flag not 1", "<VCHECK>0,6,10,0008,http://host/</VCHECK>", VersionAnswerKind::Current, 6,
         10, 8, ""},
        {"ftp page", "<VCHECK>1,6,11,0009,ftp://host/x</VCHECK>", VersionAnswerKind::Current, 6, 11,
         9, ""},
        {"program path", "<VCHECK>1,6,11,0009,C:\\evil.exe</VCHECK>", VersionAnswerKind::Current, 6,
         11, 9, ""},
        {"page with a quote", "<VCHECK>1,6,11,0009,http://h/\" x</VCHECK>",
         VersionAnswerKind::Current, 6, 11, 9, ""},
        {"no closing marker", "<VCHECK>1,6,11,0009,http://host/get.htm", VersionAnswerKind::Current,
         6, 11, 9, ""},
        {"empty page", "<VCHECK>1,6,11,0009,</VCHECK>", VersionAnswerKind::Current, 6, 11, 9, ""},
        {"cut fields", "<VCHECK>1,6,11,00", VersionAnswerKind::Malformed, 0, 0, 0, ""},
        {"letters in build", "<VCHECK>1,6,11,00x9,http://h/</VCHECK>", VersionAnswerKind::Malformed,
         0, 0, 0, ""},
        {"no block", "<html>Not found</html>", VersionAnswerKind::NoAnswer, 0, 0, 0, ""},
        {"lower-case marker", "<vcheck>1,6,11,0009,http://h/</vcheck>", VersionAnswerKind::NoAnswer,
         0, 0, 0, ""},
        {"empty", "", VersionAnswerKind::NoAnswer, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = ParseVersionAnswer(c.reply.data(), c.reply.size());
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.server.major, c.major);
        EXPECT_EQ(answer.server.minor, c.minor);
        EXPECT_EQ(answer.server.build, c.build);
        EXPECT_STREQ(answer.url, c.url);
    }
}

TEST(VersionAnswer, NeverReadsPastTheLength) {
    // The marker sits at the very end of what was read; what follows is not data.
    std::string reply = "xx<VCHECK>1,6,11,0009,http://h/</VCHECK>";
    for (size_t cut = 0; cut < reply.size(); ++cut) {
        // The full text stays in memory behind the cut, so a parser that ran past the length would
        // find the closing marker and answer Newer.
        const auto answer = ParseVersionAnswer(reply.data(), cut);
        EXPECT_NE(answer.kind, VersionAnswerKind::Newer) << cut;
    }
    // NUL bytes separate fields too. The literal is split after them because \0 followed by a
    // digit would be read as a single octal escape.
    std::string zeros("<VCHECK>1\0"
                      "6\0"
                      "11\0"
                      "0009\0http://h/</VCHECK>",
                      40);
    EXPECT_EQ(ParseVersionAnswer(zeros.data(), zeros.size()).kind, VersionAnswerKind::Newer);
}

// A page that is too long is dropped, not shortened, since a cut address would lead somewhere
// else.
TEST(VersionAnswer, OverlongPageIsNotOffered) {
    std::string reply = "<VCHECK>1,6,11,0009,http://h/" + std::string(2000, 'a') + "</VCHECK>";
    const auto answer = ParseVersionAnswer(reply.data(), reply.size());
    EXPECT_EQ(answer.kind, VersionAnswerKind::Current);
    EXPECT_STREQ(answer.url, "");
}

// The scheme may be in either case, but a host must follow it, and blanks, tabs and backslashes
// are refused anywhere in the address.
TEST(WebUrl, OnlyAbsoluteHttpAddresses) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://www.example.test/", true},
        {"HTTPS://example.test/a?b=c", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://", false},
        {"http:///path", false},
        {"file:///C:/x.exe", false},
        {"javascript:alert(1)", false},
        {"C:\\Windows\\notepad.exe", false},
        {"http://host/a b", false},
        {"http://host/\tx", false},
        {"http://host\\share", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdl::app::IsWebUrl(c.url), c.ok) << (c.url ? c.url : "(null)");
}

// A colon demands a port: 1 and 8080 pass, while 0, 99999 and an empty port fail. Paths, user
// names and blanks are not part of a host.
TEST(HostSetting, NameAndOptionalPort) {
    const struct {
        const char* host;
        bool ok;
    } cases[] = {
        {"www.quillory.com", true},
        {"127.0.0.1:8080", true},
        {"a-b.test:1", true},
        {"", false},
        {"host/path", false},
        {"host:", false},
        {":80", false},
        {"host:99999", false},
        {"host:0", false},
        {"user@host", false},
        {"ho st", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdl::app::IsHostSetting(c.host), c.ok) << (c.host ? c.host : "(null)");
}

// A null or empty part is left out together with its backslash, so no doubled separator appears.
TEST(SettingsKey, GroupAndSectionBelowTheRoot) {
    const struct {
        const char* group;
        const char* section;
        const char* key;
    } cases[] = {
        {"Deskline", "Options", "Software\\Quillory\\Pictora\\Deskline\\Options"},
        {nullptr, "Options", "Software\\Quillory\\Pictora\\Options"},
        {"", "Options", "Software\\Quillory\\Pictora\\Options"},
        {"Deskline", nullptr, "Software\\Quillory\\Pictora\\Deskline"},
        {nullptr, nullptr, "Software\\Quillory\\Pictora"},
    };
    for (const auto& c : cases) {
        char key[256];
        ASSERT_TRUE(pdl::app::BuildSettingsKey(key, sizeof key, c.group, c.section));
        EXPECT_STREQ(key, c.key);
    }
    // The root alone takes 25 characters and would fit, but the full key needs 42. The buffer must
    // end up empty, because a partial path would name a different, existing level of the tree.
    char small[30];
    EXPECT_FALSE(pdl::app::BuildSettingsKey(small, sizeof small, "Deskline", "Options"));
    EXPECT_STREQ(small, "");
}

} // namespace
