/*
 * Loads string-table texts and shows them in message boxes, taking them from the module last set,
 * or from the executable of the process while none is set.
 */
#include "common/base/resource_module_win.h"

namespace pdl {

namespace {
HINSTANCE g_resourceModule = nullptr;
}

HINSTANCE ResourceModule() {
    return g_resourceModule ? g_resourceModule : ::GetModuleHandleA(nullptr);
}

void SetResourceModule(HINSTANCE module) {
    g_resourceModule = module;
}

bool LoadText(UINT id, char* buf, int cap) {
    if (!buf || cap <= 0)
        return false;
    buf[0] = '\0';
    int n = ::LoadStringA(ResourceModule(), id, buf, cap);
    buf[cap - 1] = '\0';
    return n > 0;
}

int ShowTextMessage(HWND owner, UINT textId, const char* caption, UINT flags) {
    char text[1024];
    // The result is ignored: a missing string still leaves an empty, terminated text, so the box
    // appears without words.
    LoadText(textId, text, sizeof text);
    if (flags & MB_ICONSTOP)
        ::MessageBeep(MB_ICONSTOP);
    return ::MessageBoxA(owner, text, caption, flags);
}

} // namespace pdl
