/*
 * Loads PDLApp.dll from the build tree on the first call, binds its ordinals once and hands the
 * same export table to every later caller; a failed load or bind ends the whole test program.
 */
#include "tests/common/pdlapp_harness_win.h"

#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>

namespace pdl::test {

HMODULE PdlAppModule() {
    static HMODULE module = ::LoadLibraryA(BinaryPath("common/PDLApp.dll").c_str());
    return module;
}

const pdlapp::Exports& PdlApp() {
    static pdlapp::Exports exports{};
    static bool bound = pdlapp::Bind(PdlAppModule(), &exports);
    if (!bound) {
        // Every later call would jump through a null pointer.
        std::fprintf(stderr, "PDLApp.dll did not load (error %lu) or lacks an ordinal\n",
                     ::GetLastError());
        std::exit(1);
    }
    return exports;
}

std::string PdlAppText(UINT id) {
    char text[1024] = "";
    ::LoadStringA(PdlAppModule(), id, text, sizeof text);
    // Empty when the id is missing.
    return text;
}

} // namespace pdl::test
