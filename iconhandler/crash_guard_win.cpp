/*
 * Records in the registry whether a guarded call is still running, and reads that record back at
 * load time. GuardScope writes "0" to the marker of its kind of call on construction and "1" on
 * destruction; GuardTrips looks for a "0" left under the same key. HandlerDisabled only decides
 * whether the message is shown, not whether the guard trips.
 */
#include "iconhandler/crash_guard_win.h"

#include "config/settings.h"
#include "config/settings_win.h"
#include "resources/PDLIcon/pdlicon_ids.h"

namespace pdl::iconhandler {

namespace {

constexpr char kLastCall[] = "LastCall";
constexpr char kHandlerDisabled[] = "HandlerDisabled";

struct CallValues {
    const char* name;     // "LastCall" text
    const char* object;   // what the call works on
    const char* finished; // "1" after the call, "0" while it runs
};

CallValues ValuesOf(GuardedCall call) {
    return call == GuardedCall::Location ? CallValues{"GIL", "LastGILObject", "LastGILObjectOK"}
                                         : CallValues{"EXT", "LastEXTObject", "LastEXTObjectOK"};
}

// A missing value is not a zero, so a key without markers does not trip the guard.
bool ReadsZero(HKEY key, const char* value) {
    char text[16];
    return settings::QueryString(key, value, text, sizeof text) == ERROR_SUCCESS && text[0] == '0';
}

bool Readable(HKEY key, const char* value) {
    char text[16];
    return settings::QueryString(key, value, text, sizeof text) == ERROR_SUCCESS;
}

void ShowDisabledMessage(HMODULE resources) {
    char caption[64];
    char text[512];
    if (!::LoadStringA(resources, IDS_PDLICON_CAPTION, caption, sizeof caption) ||
        !::LoadStringA(resources, IDS_PDLICON_DISABLED, text, sizeof text))
        return;
    ::MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

} // namespace

bool GuardTrips(HMODULE resources) {
    ScopedKey key;
    if (settings::OpenProductKey(settings::kIntegrityKey, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    if (!ReadsZero(key.Get(), "LastGILObjectOK") && !ReadsZero(key.Get(), "LastEXTObjectOK"))
        return false;
    if (!Readable(key.Get(), kHandlerDisabled)) {
        // Recorded before the message, which may stay open for long: the message
        // is shown once even if this process ends meanwhile.
        settings::SetStringBestEffort(key.Get(), kHandlerDisabled, "1");
        ShowDisabledMessage(resources);
    }
    // The zero is not cleared here: a later load that still finds it trips as well.
    return true;
}

GuardScope::GuardScope(GuardedCall call, const char* object) : call_(call) {
    if (settings::CreateProductKey(settings::kIntegrityKey, KEY_SET_VALUE, &key_) != ERROR_SUCCESS)
        return;
    const CallValues v = ValuesOf(call_);
    settings::SetStringBestEffort(key_.Get(), kLastCall, v.name);
    settings::SetStringBestEffort(key_.Get(), v.object, object ? object : "");
    // The marker goes last, so that by the time it reads "0" the name and object already describe
    // this call.
    settings::SetStringBestEffort(key_.Get(), v.finished, "0");
}

GuardScope::~GuardScope() {
    if (!key_)
        return;
    const CallValues v = ValuesOf(call_);
    // A call of the other kind may have overwritten LastCall meanwhile; it now names the call that
    // ended last.
    settings::SetStringBestEffort(key_.Get(), kLastCall, v.name);
    settings::SetStringBestEffort(key_.Get(), v.finished, "1");
}

} // namespace pdl::iconhandler
