// PDLSys's module-wide state: what the load sequence sets up, the live-object
// count behind DllCanUnloadNow, and the language pack.
#pragma once

#include <windows.h>

namespace pdl::sys {

struct ModuleState {
    HINSTANCE module = nullptr;
    HMODULE languagePack = nullptr;
    char installFolder[MAX_PATH] = {};
    HANDLE heap = nullptr;        // private heap of the icon engine
    HWND hiddenWindow = nullptr;  // "PctComClass"
    HANDLE activationContext = INVALID_HANDLE_VALUE; // the module's manifest
    UINT aniChange = 0, getFocusItem = 0, loadLanguage = 0;
    char storeFolder[MAX_PATH] = {};
    char storeIni[MAX_PATH] = {};
    char filters[256] = {}, filtersAnimated[256] = {}; // strings 2240 and 2241
    char fileSuffix[32] = {};                          // string 2144
};
ModuleState& Module();

void AddLiveObject();
void ReleaseLiveObject();
// Live objects plus open Appearance dialogs.
long LiveObjects();

// DLL_PROCESS_ATTACH and DLL_PROCESS_DETACH.
void LoadModule(HINSTANCE module);
void UnloadModule();

// Loads "PDLSys.lpk" beside the module as the resource module when its version
// text matches; otherwise the module's own resources.
void LoadLanguagePack();
void DropLanguagePack();

// Runs `f` with the module's activation context active (common controls 6).
class ScopedActivation {
public:
    ScopedActivation();
    ~ScopedActivation();
    ScopedActivation(const ScopedActivation&) = delete;
    ScopedActivation& operator=(const ScopedActivation&) = delete;

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

} // namespace pdl::sys
