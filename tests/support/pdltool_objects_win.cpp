/*
 * Starts the command-line tool with its standard handles pointed at files in a temporary folder,
 * waits for it to end, and only then reads the files into the result. Splitting into lines relies
 * on carriage returns being gone by then, so "\n" alone ends a line. Making shortcuts is separate
 * work done through COM, which is started and ended within the call.
 */
#include "tests/support/pdltool_objects_win.h"

#include "tests/support/test_support.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace pdl::test {

namespace {

// A file that can't be opened gives empty text, because ReadFileBytes returns no bytes for it.
std::string ReadAll(const std::string& path) {
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    std::string clean;
    for (unsigned char c : bytes)
        if (c != '\r')
            clean += static_cast<char>(c);
    return clean;
}

} // namespace

ChildRun RunPdltoolCaptured(const std::vector<std::string>& args, ErrorOutput errors) {
    ChildRun r;
    // Removed with both files on return, so the output must be copied into the result before that.
    TempDir io;
    const std::string outPath = io.File("out.txt"), errPath = io.File("err.txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = ::CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, 0, nullptr);
    // One shared handle means one file position, so the two streams follow each other instead of
    // overwriting each other.
    HANDLE err = errors == ErrorOutput::Together
                     ? out
                     : ::CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, 0, nullptr);
    // Quoting keeps a path with spaces one argument: set and C:\a b are passed as "set" "C:\a b".
    std::string line = "\"" + Win32BinaryPath("tools/pdltool/pdltool.exe") + "\"";
    for (const std::string& a : args)
        line += " \"" + a + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    // CreateProcessA wants a command line it may write to, hence the copy with its own terminator.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    if (::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &info)) {
        unsigned long code = 99;
        if (WaitForProcessEnd(info.hProcess, &code))
            r.code = code;
        else
            r.err = "pdltool did not end (hung)\n";
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
    }
    ::CloseHandle(out);
    if (err != out)
        ::CloseHandle(err);
    r.out = ReadAll(outPath);
    // Appended, so that the message about a hung child stays in front.
    if (err != out)
        r.err += ReadAll(errPath);
    return r;
}

// "a\n\nb" gives "a" and "b": the second search starts at 2 and ends at 2, which is an empty line
// and is skipped. A last line without "\n" counts too.
std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool MakeLink(const std::string& link, const std::string& target, const char* iconPath,
              int iconIndex) {
    ::CoInitialize(nullptr);
    bool saved = false;
    IShellLinkA* shellLink = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&shellLink)))) {
        shellLink->SetPath(target.c_str());
        if (iconPath)
            shellLink->SetIconLocation(iconPath, iconIndex);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(
                shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            WCHAR wide[MAX_PATH];
            ::MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
            saved = SUCCEEDED(file->Save(wide, TRUE));
            file->Release();
        }
        shellLink->Release();
    }
    ::CoUninitialize();
    return saved;
}

} // namespace pdl::test
