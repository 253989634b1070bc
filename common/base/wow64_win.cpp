#include "common/base/wow64_win.h"

namespace pdl {

namespace {

using DisableFn = BOOL(WINAPI*)(void**);
using RevertFn = BOOL(WINAPI*)(void*);

template <class Fn> Fn Kernel32(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}

} // namespace

bool IsWow64() {
#ifdef _WIN64
    return false;
#else
    // IsWow64Process is missing before XP SP2 and on 9x: those are 32-bit Windows.
    static const bool wow64 = [] {
        auto fn = Kernel32<BOOL(WINAPI*)(HANDLE, PBOOL)>("IsWow64Process");
        BOOL is = FALSE;
        return fn && fn(::GetCurrentProcess(), &is) && is;
    }();
    return wow64;
#endif
}

bool IsWindows64() {
#ifdef _WIN64
    return true;
#else
    return IsWow64();
#endif
}

ScopedShellFileSystem::ScopedShellFileSystem() {
    if (!IsWow64())
        return;
    static const auto disable = Kernel32<DisableFn>("Wow64DisableWow64FsRedirection");
    off_ = disable && disable(&previous_);
}

ScopedShellFileSystem::~ScopedShellFileSystem() {
    if (!off_)
        return;
    static const auto revert = Kernel32<RevertFn>("Wow64RevertWow64FsRedirection");
    if (revert)
        revert(previous_);
}

} // namespace pdl
