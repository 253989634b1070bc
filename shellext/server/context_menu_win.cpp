#include "shellext/server/context_menu_win.h"

#include "common/base/module_folder_win.h"

#include "common/base/class_ids.h"
#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/settings_win.h"
#include "imaging/resample.h"
#include "imaging/picture_win.h"
#include "resources/PDLSys/pdlsys_ids.h"
#include "shellext/appearance_rules.h"
#include "shellext/classify_win.h"
#include "shellext/item_parser.h"
#include "common/record/platform.h"
#include "shellext/readers_win.h"
#include "shellext/server/module_win.h"
#include "shellext/ui/appearance_dialog_win.h"

#include <shellapi.h>

#include <cstring>

namespace pdl::sys {

namespace {

constexpr UINT kTextCommand = 2150, kTextHelp = 2146, kTextVerb = 2147;
// The desktop's Internet Explorer item.
constexpr char kInternetItemHandlers[] =
    "Software\\Classes\\CLSID\\{871C5380-42A0-1069-A2EA-08002B30309D}\\shellex\\"
    "ContextMenuHandlers\\%s";

// A copy of an item id list with the shell allocator (ILClone is not exported
// by name on the first shells).
LPITEMIDLIST CopyItemList(LPCITEMIDLIST list) {
    size_t length = 0;
    // The walk is capped at 0x10000. The length leaves out the two-byte terminator, hence the + 2
    // below: a single 20-byte item gives a 22-byte copy.
    if (!list || !ItemListLength(reinterpret_cast<const unsigned char*>(list), 0x10000, &length))
        return nullptr;
    auto* copy = static_cast<LPITEMIDLIST>(ShellAlloc(length + 2));
    if (copy)
        std::memcpy(copy, list, length + 2);
    return copy;
}

// The key is the user's, outside any installation: it names the shallowest key
// made for it ("Created"), so that the uninstaller takes back exactly those.
constexpr char kCreatedValue[] = "Created";

void RegisterForInternetItem() {
    char path[MAX_PATH];
    if (!FormatText(path, sizeof path, kInternetItemHandlers, kClsidPdlSysText))
        return;
    ScopedKey key;
    if (settings::OpenKey(HKEY_CURRENT_USER, path, KEY_READ, &key) == ERROR_SUCCESS)
        return;
    char shallowest[MAX_PATH];
    CopyText(shallowest, sizeof shallowest, path);
    for (char* cut = std::strchr(path, '\\'); cut; cut = std::strchr(cut + 1, '\\')) {
        *cut = '\0';
        ScopedKey above;
        const bool there =
            settings::OpenKey(HKEY_CURRENT_USER, path, KEY_READ, &above) == ERROR_SUCCESS;
        if (!there)
            CopyText(shallowest, sizeof shallowest, path);
        *cut = '\\';
        if (!there)
            break;
    }
    // A key that cannot be made leaves the item without the command; it is asked
    // for again the next time the menu is built.
    if (settings::CreateKey(HKEY_CURRENT_USER, path, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    const DWORD size = static_cast<DWORD>(std::strlen(shallowest) + 1);
    ::RegSetValueExA(key.Get(), kCreatedValue, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(shallowest), size);
}

// Bitmap 40 as the item's unchecked-state bitmap; premultiplied when it has alpha.
void SetShieldBitmap(HMENU menu, UINT id) {
    // A DIB section keeps the pixels in memory, so they can be premultiplied in place.
    auto bitmap = static_cast<HBITMAP>(::LoadImageA(ResourceModule(), MAKEINTRESOURCEA(IDB_SHIELD),
                                                    IMAGE_BITMAP, 16, 16, LR_CREATEDIBSECTION));
    if (!bitmap)
        return;
    imaging::DibPixels pixels;
    // Premultiply is given no stride, so the rows must lie without padding: 16 pixels at 32 bits
    // need a stride of 64.
    if (imaging::GetDibPixels(bitmap, &pixels) && pixels.bitCount == 32 && pixels.bits &&
        pixels.stride == pixels.width * 4)
        imaging::Premultiply(pixels.bits, pixels.width, pixels.height);
    MENUITEMINFOA item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_ID | MIIM_CHECKMARKS;
    // State 0 leaves the item enabled and unchecked, so the unchecked bitmap is the one drawn.
    item.fState = 0;
    item.wID = id;
    item.hbmpUnchecked = bitmap;
    ::SetMenuItemInfoA(menu, id, FALSE, &item);
    // The menu does not own its check bitmaps; this one lives as long as the module.
}

} // namespace

ContextMenu::ContextMenu() {
    ZeroAppearanceContext(record_);
    AddLiveObject();
}

ContextMenu::~ContextMenu() {
    ReleaseAppearanceContext(record_);
    if (data_)
        data_->Release();
    ShellFree(folder_);
    ReleaseLiveObject();
}

STDMETHODIMP ContextMenu::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Both interfaces derive from IUnknown, so IUnknown is always answered through the same base;
    // COM compares that pointer to tell objects apart.
    if (IsEqualIID(iid, IID_IShellExtInit) || IsEqualIID(iid, IID_IUnknown))
        *out = static_cast<IShellExtInit*>(this);
    else if (IsEqualIID(iid, IID_IContextMenu))
        *out = static_cast<IContextMenu*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ContextMenu::AddRef() {
    return static_cast<ULONG>(++refs_);
}

STDMETHODIMP_(ULONG) ContextMenu::Release() {
    // The count is kept in a local because the members are gone after the delete.
    const LONG left = --refs_;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP ContextMenu::Initialize(LPCITEMIDLIST folder, IDataObject* data, HKEY) {
    // A folder without a data object is a click on the folder's background. The shell's list is
    // only lent for the call, so it is copied; if the copy fails, folder_ is null and classifies
    // as nothing.
    if (folder && !data) {
        ShellFree(folder_);
        folder_ = CopyItemList(folder);
        return S_OK;
    }
    if (data_)
        data_->Release();
    data_ = data;
    if (data_)
        data_->AddRef();
    return S_OK;
}

STDMETHODIMP ContextMenu::QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId,
                                           UINT flags) {
    ResetAppearanceContext(record_);
    if (!ui::MenuFlagsOfferCommand(flags))
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    // The command takes one id of the range the shell gives, last id included;
    // an id outside it could be another handler's command.
    if (firstId > lastId)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    char text[64];
    LoadText(kTextCommand, text, sizeof text);
    RegisterForInternetItem();
    const bool offered = data_ ? ClassifySelection(record_, data_)
                               : folder_ && ClassifyItemList(record_, folder_);
    if (!offered)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    if (!menu)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
    ::InsertMenuA(menu, index, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    ::InsertMenuA(menu, index + 1, MF_BYPOSITION | MF_STRING, firstId, text);
    if (Platform().isVista && record_.object.needsElevation)
        SetShieldBitmap(menu, firstId);
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
}

STDMETHODIMP ContextMenu::GetCommandString(UINT_PTR command, UINT type, UINT*, LPSTR buffer,
                                           UINT size) {
    // The command is an offset from firstId, so the single item is 0.
    if (command != 0 || !buffer || size == 0)
        return S_OK;
    UINT id = 0;
    if (type == GCS_HELPTEXTA)
        id = kTextHelp;
    else if (type == GCS_VERBA)
        id = kTextVerb;
    if (!id)
        return S_OK;
    char text[120];
    LoadText(id, text, sizeof text);
    CopyText(buffer, size, text);
    return S_OK;
}

STDMETHODIMP ContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* invoke) {
    if (!invoke || reinterpret_cast<UINT_PTR>(invoke->lpVerb) != 0)
        return E_INVALIDARG;
    if (record_.object.needsElevation && !Platform().processElevated) {
        char folder[MAX_PATH], file[MAX_PATH], parameters[MAX_PATH + 16];
        if (ProgramsFolderAt(reinterpret_cast<const void*>(&Module), folder, sizeof folder) &&
            FormatText(file, sizeof file, "%s\\pdlpanel.exe", folder) &&
            FormatText(parameters, sizeof parameters, "-cm -obj:\"%s\"", record_.object.parsingPath)) {
            SHELLEXECUTEINFOA run = {};
            run.cbSize = sizeof run;
            run.lpVerb = "runas";
            run.lpFile = file;
            run.lpParameters = parameters;
            run.lpDirectory = folder;
            run.nShow = SW_SHOWNORMAL;
            ::ShellExecuteExA(&run); // a declined prompt reports nothing
        }
        return S_OK;
    }
    ScopedActivation activation;
    if (PrepareAppearance(record_, invoke->hwnd) == S_OK)
        ui::OpenAppearanceDialog(record_, invoke->hwnd, data_ == nullptr);
    return S_OK;
}

} // namespace pdl::sys
