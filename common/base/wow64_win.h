// 64-bit Windows as a program of either width meets it: whether the system is
// 64-bit, and the shell's view of the file system for a 32-bit program, whose
// %SystemRoot%\system32 is otherwise the 32-bit SysWOW64. Windows only.
#pragma once

#include <windows.h>

namespace pdl {

// 64-bit Windows, whatever the width of this process.
bool IsWindows64();
// A 32-bit process on 64-bit Windows.
bool IsWow64();

// While it lives, this thread opens files as the 64-bit shell names them (file
// system redirection off); nothing where there is no redirection. Only around
// opening a file to read it: a library loaded meanwhile would be of the wrong width.
class ScopedShellFileSystem {
public:
    ScopedShellFileSystem();
    ~ScopedShellFileSystem();
    ScopedShellFileSystem(const ScopedShellFileSystem&) = delete;
    ScopedShellFileSystem& operator=(const ScopedShellFileSystem&) = delete;

private:
    void* previous_ = nullptr;
    bool off_ = false;
};

} // namespace pdl
