/*
 * Resolves the Windows Installer functions from a loaded msi.dll and runs lookup queries through
 * them. BindMsi has to succeed before the table is used, since QueryFirstRow calls through its
 * pointers without checking them. The view and parameter handles of a query sit in MsiHandle
 * objects, which close them on every return path.
 */
#include "shellext/installer_win.h"

namespace pdl {

namespace {

template <typename Fn> bool Bind(HMODULE module, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return *out != nullptr;
}

} // namespace

bool BindMsi(HMODULE msi, MsiApi* api) {
    // The chain stops at the first missing export and leaves the later pointers unassigned, so a
    // table from a failed bind must not be used.
    return Bind(msi, "MsiGetShortcutTargetA", &api->GetShortcutTarget) &&
           Bind(msi, "MsiGetProductInfoA", &api->GetProductInfo) &&
           Bind(msi, "MsiOpenDatabaseA", &api->OpenDatabase) &&
           Bind(msi, "MsiDatabaseOpenViewA", &api->DatabaseOpenView) &&
           Bind(msi, "MsiViewExecute", &api->ViewExecute) &&
           Bind(msi, "MsiViewFetch", &api->ViewFetch) &&
           Bind(msi, "MsiRecordGetStringA", &api->RecordGetString) &&
           Bind(msi, "MsiRecordGetInteger", &api->RecordGetInteger) &&
           Bind(msi, "MsiViewClose", &api->ViewClose) &&
           Bind(msi, "MsiGetComponentPathA", &api->GetComponentPath) &&
           Bind(msi, "MsiCloseHandle", &api->CloseHandle) &&
           Bind(msi, "MsiCreateRecord", &api->CreateRecord) &&
           Bind(msi, "MsiRecordSetStringA", &api->RecordSetString);
}

bool QueryFirstRow(const MsiApi& api, MSIHANDLE db, const char* query, const char* parameter,
                   MsiHandle& row) {
    MsiHandle view(api), params(api);
    if (api.DatabaseOpenView(db, query, view.Put()) != ERROR_SUCCESS)
        return false;
    *params.Put() = api.CreateRecord(1);
    if (!params.Get() || api.RecordSetString(params.Get(), 1, parameter) != ERROR_SUCCESS ||
        api.ViewExecute(view.Get(), params.Get()) != ERROR_SUCCESS)
        return false;
    // Put() overwrites a handle without closing the old one, so the caller passes an empty row. A
    // query with no rows fails here and gives false.
    const bool ok = api.ViewFetch(view.Get(), row.Put()) == ERROR_SUCCESS;
    api.ViewClose(view.Get());
    return ok;
}

} // namespace pdl
