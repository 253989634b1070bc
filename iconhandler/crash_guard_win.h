// The crash guard: each call marks its start ("0") and its end ("1") under
// HandlerData\$integrity$, so that a call that never returned (the shell died
// inside it) is seen when the handler is next loaded, which then stays off.
#pragma once

#include <windows.h>

#include "common/base/scoped_win.h"

namespace pdl::iconhandler {

enum class GuardedCall { Location, Extract };

// Run once per load, before any object: true when a call was left unfinished;
// the first time that is seen, the user is told (message from `resources`).
bool GuardTrips(HMODULE resources);

// Marks one call from construction to destruction. Write failures are ignored:
// the guard must never stop the call itself.
class GuardScope {
public:
    GuardScope(GuardedCall call, const char* object);
    ~GuardScope();
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    GuardedCall call_;
    ScopedKey key_;
};

} // namespace pdl::iconhandler
