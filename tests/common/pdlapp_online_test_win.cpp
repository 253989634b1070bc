// The version check and the web destinations against a local HTTP server
// (with_answer_server.sh); the browser is replaced by pdlapp_url_sink.
#include "tests/common/dialog_robot_win.h"
#include "tests/common/pdlapp_harness_win.h"
#include "tests/support/test_support.h"

#include <winsock2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using pdl::test::DialogRobot;
using pdl::test::PdlApp;
using pdl::test::PdlAppText;

// Runs the version check and the web destinations against a local HTTP server and records which
// address would have reached the browser. The Online fixture points both host settings at the
// server and registers a recording program for http and https. It shares a folder with the server:
// Answer() writes the reply there, and the request log is read from it. A test sets the reply,
// starts a DialogRobot, calls the export, and then checks the dialog and Opened().
constexpr char kProductKey[] = "Software\\Quillory\\Pictora\\Deskline";
constexpr int kMessageText = 0xFFFF; // the text control of a message box

// Creates the key if needed and stores the text with its terminator. A null name sets the key's
// default value, which SetUp uses for the browser command.
void SetText(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr), 0);
    EXPECT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              0);
    RegCloseKey(h);
}

// A file that does not exist yet reads as an empty string, and Opened() relies on that while it
// waits.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    // 0 stays the answer when any step fails, and the caller asserts against it.
    int port = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port is left at 0, so bind picks a free one and getsockname tells which. The socket
    // never listens and is closed before the number is used, so a connection to it finds no
    // server.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof addr;
    if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    return port;
}

class Online : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("PDL_ANSWER_PORT");
        const char* dir = std::getenv("PDL_ANSWER_DIR");
        // Both variables are needed: one gives the port, the other the folder shared with the
        // server. Skipping here also skips the test body.
        if (!port || !dir)
            GTEST_SKIP() << "needs the local server of with_answer_server.sh";
        host_ = std::string("127.0.0.1:") + port;
        dir_ = pdl::test::HostPath(dir);
        UseHost(host_);
        // The browser: any http or https address goes to the sink.
        const std::string sink = pdl::test::BinaryPath("tests/common/pdlapp_url_sink.exe");
        for (const char* scheme : {"http", "https"}) {
            const std::string key = std::string("Software\\Classes\\") + scheme + "\\shell\\open";
            // The quotes around %1 keep the address a single argument, and they reach the record,
            // where the last test looks for them.
            SetText(HKEY_LOCAL_MACHINE, (key + "\\command").c_str(), nullptr,
                    "\"" + sink + "\" \"%1\"");
            // With a ddeexec key present, the shell would pass the address on by DDE as well as by
            // the command line.
            pdl::test::DeleteKeyTree(HKEY_LOCAL_MACHINE, (key + "\\ddeexec").c_str());
        }
        sinkFile_ = temp_.File("opened.txt");
        SetEnvironmentVariableA("PDL_URL_SINK", sinkFile_.c_str());
        // The log is read as a whole later, so requests from earlier tests must not be in it.
        DeleteFileA((dir_ + "\\requests.log").c_str());
    }
    void TearDown() override { DeleteFileA((dir_ + "\\answer").c_str()); }

    // Sets both hosts together, since the version check and the destinations each have their own
    // setting. The host text includes the port.
    void UseHost(const std::string& host) {
        SetText(HKEY_CURRENT_USER, kProductKey, "UpdateHost", host);
        SetText(HKEY_CURRENT_USER, kProductKey, "WebHost", host);
    }
    void Answer(const std::string& body) {
        std::vector<unsigned char> bytes(body.begin(), body.end());
        ASSERT_TRUE(pdl::test::WriteFileBytes(dir_ + "\\answer", bytes));
    }
    // What the browser was given, after waiting up to ms for it.
    std::string Opened(DWORD ms) {
        const DWORD start = GetTickCount();
        // Reads at least once, even with a wait of 0. The unsigned difference stays right when the
        // tick count wraps around.
        do {
            std::string text = ReadAll(sinkFile_);
            if (!text.empty())
                return text;
            Sleep(50);
        } while (GetTickCount() - start < ms);
        return std::string();
    }

    std::string host_, dir_, sinkFile_;
    pdl::test::TempDir temp_;
};

// The three outcomes differ by their controls: Newer has 1061 and 1062, Current has 1061 without
// 1062, and Message is a message box without 1061.
enum class Shown { Newer, Current, Message };

TEST_F(Online, VersionCheckAnswersEachKindOfReply) {
    const std::string page = "http://" + host_ + "/download.htm";
    // Flag 1 announces a newer version only together with a web page. With a program or a file
    // address the result is the Current dialog, and nothing may be opened. The fields 6,11,0009
    // appear as "6.11.0009".
    const struct {
        const char* name;
        std::string reply;
        Shown shown;
        const char* serverVersion; // 1061
        int press;
        // Empty means that the browser must not be started.
        std::string opened;
        UINT message;
    } cases[] = {
        {"newer, go to the download page", "<VCHECK>1,6,11,0009," + page + "</VCHECK>",
         Shown::Newer, "6.11.0009", IDOK, page, 0},
        {"newer, cancelled", "<VCHECK>1,6,11,0009," + page + "</VCHECK>", Shown::Newer, "6.11.0009",
         IDCANCEL, "", 0},
        {"current", "<html><VCHECK>0,6,10,0008,</VCHECK></html>", Shown::Current, "6.10.0008", IDOK,
         "", 0},
        {"flag 1 with a program instead of a page",
         "<VCHECK>1,6,11,0009,C:\\windows\\notepad.exe</VCHECK>", Shown::Current, "6.11.0009", IDOK,
         "", 0},
        {"flag 1 with a file address", "<VCHECK>1,6,11,0009,file:///C:/x.exe</VCHECK>",
         Shown::Current, "6.11.0009", IDOK, "", 0},
        {"no answer block", "<html>down for maintenance</html>", Shown::Message, "", IDOK, "", 67},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the address opened in an earlier case would be read as this one's.
        DeleteFileA(sinkFile_.c_str());
        Answer(c.reply);
        // All three outcomes carry the same caption, so the robot is asked for the controls of
        // each, and Has() tells which dialog appeared.
        DialogRobot robot("Version Check", {1061, 1062, kMessageText}, c.press);
        EXPECT_EQ(PdlApp().CheckProductVersion(nullptr), 1);
        const auto& seen = robot.Result();
        ASSERT_TRUE(seen.found);
        switch (c.shown) {
        case Shown::Newer:
            EXPECT_EQ(seen.Text(1062), "6.10.0008");
            EXPECT_EQ(seen.Text(1061), c.serverVersion);
            break;
        case Shown::Current:
            EXPECT_FALSE(seen.Has(1062)) << "the announcement was shown";
            EXPECT_EQ(seen.Text(1061), c.serverVersion);
            break;
        case Shown::Message:
            EXPECT_FALSE(seen.Has(1061));
            EXPECT_EQ(seen.Text(kMessageText), PdlAppText(c.message));
            break;
        }
        // That nothing is opened can only be checked by waiting, so 500 ms must do. An expected
        // address gets the long limit, but Opened() returns as soon as it arrives.
        const std::string opened = Opened(c.opened.empty() ? 500 : pdl::test::kHungMs);
        if (c.opened.empty()) {
            EXPECT_EQ(opened, "");
        } else {
            EXPECT_NE(opened.find(c.opened), std::string::npos) << opened;
        }
    }
    // The query names this version.
    const std::string requests = ReadAll(dir_ + "\\requests.log");
    EXPECT_NE(requests.find("/vcheck/pdl610.asp?6,10,0008.\n"), std::string::npos) << requests;
    EXPECT_TRUE(pdl::test::NoDialogWithin("Pictora", 0)) << "the progress window stayed open";
}

TEST_F(Online, ServerDownShowsTheConnectionError) {
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    // Replaces the host from SetUp, so the request goes to the closed port instead of the test
    // server.
    UseHost("127.0.0.1:" + std::to_string(port));
    DialogRobot robot("Version Check", {1061, kMessageText}, IDOK);
    EXPECT_EQ(PdlApp().CheckProductVersion(nullptr), 1);
    const auto& seen = robot.Result();
    ASSERT_TRUE(seen.found);
    // Text 66 belongs to a failed connection; a reply without an answer block gives text 67 in the
    // test above.
    EXPECT_EQ(seen.Text(kMessageText), PdlAppText(66));
}

TEST_F(Online, DestinationOpensThePageOfTheWebHost) {
    // 1042 is "Technical Support"; choosing it enables Connect, which the robot then presses.
    DialogRobot robot("Pictora on the Internet", {IDOK}, IDOK, pdl::test::kHungMs, {1042});
    EXPECT_EQ(PdlApp().NetOptions(nullptr), 1);
    ASSERT_TRUE(robot.Result().found);
    const std::string opened = Opened(pdl::test::kHungMs);
    // Searching with both quotes matches the whole address, so nothing may follow support.asp.
    EXPECT_NE(opened.find("\"http://" + host_ + "/support.asp\""), std::string::npos) << opened;
}

} // namespace
