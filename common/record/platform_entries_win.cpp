/*
 * Looks up optional system functions by library and name, choosing which to try from the platform
 * flags, and keeps them in one shared table that is filled on first use or by an explicit bind.
 */
#include "common/record/platform_entries_win.h"

#include "common/record/platform.h"

namespace pdl {

namespace {
PlatformEntries g_entries;
bool g_bound = false;

template <typename Fn> void Bind(Fn& slot, const char* library, const char* name) {
    HMODULE module = ::LoadLibraryA(library); // kept: the entry point must stay valid
    slot = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                  : nullptr;
}
} // namespace

void BindPlatformEntries() {
    const PlatformInfo& p = Platform();
    g_entries = PlatformEntries{};
    // 4.10 passes and 4.0 does not; NT 4 fails both halves.
    const bool win98OrNt5 = (!p.isNT && (p.facts.major > 4 || p.facts.minor >= 10)) ||
                            p.isWin2000OrLater;
    if (win98OrNt5)
        Bind(g_entries.alphaBlend, "msimg32.dll", "AlphaBlend");
    if (p.isXPFamily || p.isVista) {
        Bind(g_entries.enableThemeDialogTexture, "uxtheme.dll", "EnableThemeDialogTexture");
        // An ordinal travels in the name argument, so no text name is looked up.
        Bind(g_entries.fileIconInit, "shell32.dll", MAKEINTRESOURCEA(660));
    }
    g_bound = true;
}

const PlatformEntries& PlatformEntryPoints() {
    if (!g_bound)
        BindPlatformEntries();
    return g_entries;
}

} // namespace pdl
