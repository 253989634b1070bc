// Entry points of PDLIcon.dll: DllMain, DllGetClassObject, DllCanUnloadNow.
#include "iconhandler/handler_module_win.h"

#include "common/base/class_ids.h"
#include "iconhandler/crash_guard_win.h"
#include "iconhandler/icon_sources_win.h"

namespace pdl::iconhandler {

namespace {

ModuleState g_state;
volatile LONG g_started = 0; // 0 not yet, 1 starting, 2 done
volatile LONG g_liveObjects = 0;

bool IsDoubleByteLead(unsigned char c) {
    return ::IsDBCSLeadByte(c) != FALSE;
}

// True when either the ANSI or the OEM code page has characters longer than one byte; a query that
// fails counts as single-byte.
bool MultibyteCodePage() {
    CPINFO info = {};
    if (::GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1)
        return true;
    return ::GetCPInfo(CP_OEMCP, &info) && info.MaxCharSize > 1;
}

} // namespace

const ModuleState& Module() {
    return g_state;
}

// Null tells path scans to go byte by byte. It is also the answer until StartModule has filled the
// state.
LeadBytePredicate PathLeadBytes() {
    return g_state.multibyte ? IsDoubleByteLead : nullptr;
}

// Kept out of DllMain: the guard reads and writes the registry and files and may
// show a message, none of which is safe under the loader lock.
void StartModule() {
    if (g_started == 2)
        return;
    // Only the thread that swaps 0 for 1 does the work. The others poll until the value is 2, so
    // none goes on with a half-filled state.
    if (::InterlockedCompareExchange(&g_started, 1, 0) != 0) {
        while (g_started != 2)
            ::Sleep(1);
        return;
    }
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    // Major version 6 also covers Windows 7 to 8.1. A failed query leaves the zeros set above and
    // gives false.
    g_state.vista = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
    g_state.multibyte = MultibyteCodePage();
    g_state.imageres = g_state.vista || ImageresPresent();
    // Needs the module handle that DllMain stored, for the message text. It runs before
    // OpenCallMark, and when it trips no mark is opened, so GuardScope does nothing.
    g_state.disabled = GuardTrips(g_state.module);
    if (!g_state.disabled)
        OpenCallMark();
    ::InterlockedExchange(&g_started, 2);
}

void HandlerModule::AddLiveObject() {
    ::InterlockedIncrement(&g_liveObjects);
}

void HandlerModule::ReleaseLiveObject() {
    ::InterlockedDecrement(&g_liveObjects);
}

} // namespace pdl::iconhandler

using namespace pdl::iconhandler;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_state.module = instance;
        ::DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        CloseCallMark();
    }
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, pdl::kClsidPdlIcon))
        return CLASS_E_CLASSNOTAVAILABLE;
    // Comes after the class check, so a request for another class costs no registry or file work.
    StartModule();
    return CreateClassFactory(iid, out);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    // S_FALSE keeps COM from unloading the code while a counted object still lives.
    return g_liveObjects == 0 ? S_OK : S_FALSE;
}
