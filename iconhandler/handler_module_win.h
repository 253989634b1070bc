// Module-wide state of PDLIcon.dll: set once per load, before the first object,
// and only read afterwards.
#pragma once

#include <windows.h>

#include "common/base/text.h"

namespace pdl::iconhandler {

struct ModuleState {
    HMODULE module = nullptr;
    bool disabled = false;  // the crash guard tripped
    bool vista = false;     // major version 6
    bool imageres = false;  // Vista, or imageres.dll in the system folder
    bool multibyte = false; // path scans step over double-byte characters
};

const ModuleState& Module();
// Fills the state the first time it is called; other threads wait for it.
void StartModule();
LeadBytePredicate PathLeadBytes();

// The live object count behind DllCanUnloadNow (the factory template's Module).
struct HandlerModule {
    static void AddLiveObject();
    static void ReleaseLiveObject();
};

HRESULT CreateClassFactory(REFIID iid, void** out);

} // namespace pdl::iconhandler
