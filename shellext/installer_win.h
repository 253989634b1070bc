// The Windows Installer (msi.dll), bound at run time: the few calls that find
// the icon of a shortcut the Installer made. Windows only.
#pragma once

#include <windows.h>

namespace pdl {

using MSIHANDLE = unsigned long;
struct MsiApi {
    UINT(WINAPI* GetShortcutTarget)(LPCSTR, LPSTR, LPSTR, LPSTR);
    UINT(WINAPI* GetProductInfo)(LPCSTR, LPCSTR, LPSTR, DWORD*);
    UINT(WINAPI* OpenDatabase)(LPCSTR, LPCSTR, MSIHANDLE*);
    UINT(WINAPI* DatabaseOpenView)(MSIHANDLE, LPCSTR, MSIHANDLE*);
    UINT(WINAPI* ViewExecute)(MSIHANDLE, MSIHANDLE);
    UINT(WINAPI* ViewFetch)(MSIHANDLE, MSIHANDLE*);
    UINT(WINAPI* RecordGetString)(MSIHANDLE, UINT, LPSTR, DWORD*);
    int(WINAPI* RecordGetInteger)(MSIHANDLE, UINT);
    UINT(WINAPI* ViewClose)(MSIHANDLE);
    int(WINAPI* GetComponentPath)(LPCSTR, LPCSTR, LPSTR, DWORD*);
    // Beyond the lookups: handles are closed, and query values are passed as
    // parameters, never pasted into the query text.
    UINT(WINAPI* CloseHandle)(MSIHANDLE);
    MSIHANDLE(WINAPI* CreateRecord)(UINT);
    UINT(WINAPI* RecordSetString)(MSIHANDLE, UINT, LPCSTR);
};

// Binds every call of MsiApi from a loaded msi.dll; false when one is missing.
bool BindMsi(HMODULE msi, MsiApi* api);

// An Installer handle that closes itself.
class MsiHandle {
public:
    explicit MsiHandle(const MsiApi& api) : api_(api) {}
    ~MsiHandle() {
        if (h_)
            api_.CloseHandle(h_);
    }
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    MSIHANDLE* Put() { return &h_; }
    MSIHANDLE Get() const { return h_; }

private:
    const MsiApi& api_;
    MSIHANDLE h_ = 0;
};

// Runs a one-parameter query and fetches its first row into `row`.
bool QueryFirstRow(const MsiApi& api, MSIHANDLE db, const char* query, const char* parameter,
                   MsiHandle& row);

} // namespace pdl
