// The crash guard. Each process that loads the handler marks its calls in a file
// of its own (call_marks.h): arming costs no registry write. At a load, a mark
// whose process is gone with a call still counted is a call that never returned
// (the process died inside it): it is recorded under HandlerData\$integrity$ as
// an unfinished call ("0"), which keeps the handler off at every later load. A
// call still running in a live process is never taken for one.
#pragma once

#include <windows.h>

#include "iconhandler/call_marks.h"

namespace pdl::iconhandler {

// Run once per load, before any object: records the calls that processes now
// gone left unfinished, then true when an unfinished call is on record; the
// first time that is seen, the user is told (message from `resources`).
bool GuardTrips(HMODULE resources);

// This process's mark, opened once the guard has looked at the others'; closed
// when the module is let go (safe under the loader lock: no registry, no wait),
// and kept counting when that happens on a thread inside a call (the process
// ended from a call that never returned). Without a mark (no folder, no file)
// calls simply run unguarded.
void OpenCallMark();
void CloseCallMark();

// Marks one call from construction to destruction: memory writes only.
class GuardScope {
public:
    GuardScope(GuardedCall call, const char* object);
    ~GuardScope();
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    CallMark* mark_;
};

} // namespace pdl::iconhandler
