#include "common/base/sample_step_win.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"

#include <shlobj.h>

namespace pdl {

namespace {

bool DocumentsFolder(char* out, size_t cap) {
    ScopedItemList pidl;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, pidl.Put())) || !pidl)
        return false;
    char path[MAX_PATH];
    if (!::SHGetPathFromIDListA(pidl.Get(), path) || !path[0])
        return false;
    return CopyText(out, cap, path);
}

bool FolderExists(const char* path) {
    ScopedHandle folder(::CreateFileA(path, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return folder.Valid();
}

// Creates every missing folder of the path; the separator scan steps over
// double-byte characters. False when the last folder was not made now: on the
// Windows 9x family a folder cannot be opened to test that it exists, and its
// creation failing is what keeps the package from running on every start.
bool CreateFolders(const char* path) {
    char partial[MAX_PATH];
    if (!CopyText(partial, sizeof partial, path))
        return false;
    for (char* p = partial; *p; ++p) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
            continue;
        }
        // Skip the drive ("C:\") and the first server parts of a UNC path.
        if (*p != '\\' || p == partial || p[-1] == ':' || p[-1] == '\\')
            continue;
        *p = '\0';
        ::CreateDirectoryA(partial, nullptr);
        *p = '\\';
    }
    return ::CreateDirectoryA(partial, nullptr) != FALSE;
}

void RunSamplePackage(const char* packageFolder, const char* sampleFolder) {
    char source[MAX_PATH], temp[MAX_PATH], copy[MAX_PATH];
    if (!FormatText(source, sizeof source, "%s\\sample.pdl6", packageFolder))
        return;
    const DWORD n = ::GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp)
        return;
    if (!FormatText(copy, sizeof copy, "%sPDLUSER.EXE", temp))
        return;
    if (!::CopyFileA(source, copy, FALSE))
        return;

    char shortFolder[MAX_PATH];
    const DWORD s = ::GetShortPathNameA(sampleFolder, shortFolder, sizeof shortFolder);
    if (s == 0 || s >= sizeof shortFolder)
        CopyText(shortFolder, sizeof shortFolder, sampleFolder);

    // The package extracts into TMP; this process keeps its own TMP afterwards.
    char previous[MAX_PATH * 2];
    const DWORD had = ::GetEnvironmentVariableA("TMP", previous, sizeof previous);
    const bool hadValue = had > 0 && had < sizeof previous;
    ::SetEnvironmentVariableA("TMP", shortFolder);

    char commandLine[MAX_PATH + 2];
    FormatText(commandLine, sizeof commandLine, "\"%s\"", copy);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(copy, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                         nullptr, &startup, &info)) {
        ScopedHandle process(info.hProcess);
        ScopedHandle thread(info.hThread);
        for (int step = 0; step < 10; ++step) {
            if (::WaitForSingleObject(process.Get(), 1000) != WAIT_TIMEOUT)
                break;
        }
        DWORD exitCode = 0;
        ::GetExitCodeProcess(process.Get(), &exitCode);
    }
    ::SetEnvironmentVariableA("TMP", hadValue ? previous : nullptr);
    ::DeleteFileA(copy);
}

} // namespace

void RunSampleStep(const char* packageFolder) {
    if (!packageFolder)
        return;
    char documents[MAX_PATH];
    if (!DocumentsFolder(documents, sizeof documents))
        return;
    char folder[MAX_PATH];
    if (!FormatText(folder, sizeof folder, "%s\\Icons and Cursors\\Pictora Sample Files",
                    documents))
        return;
    if (FolderExists(folder))
        return;
    if (!CreateFolders(folder))
        return;
    RunSamplePackage(packageFolder, folder);
}

} // namespace pdl
