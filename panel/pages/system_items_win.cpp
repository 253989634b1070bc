// The system items at run time: their pictures and locations loaded from the
// registry, the pending choices of the list pages, and their writes in the Apply
// pass ("Shell Icons" pointed at a store copy, the user's cursor scheme).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <new>
#include <vector>

#include "common/base/registry_win.h"
#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "imaging/ani_icon_win.h"
#include "imaging/icon_engine_win.h"
#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/pages/system_items_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

constexpr char kCursorsKey[] = "Control Panel\\Cursors";

// Wraps the array in a struct because a bare char array cannot be a std::vector element.
struct PathText {
    char text[MAX_PATH];
};

// Indexed by item number. The array is of fixed size, so a pointer from FindSystemItem stays valid
// while the panel runs; rows come from BuildTable, pictures and locations from LoadSystemItem.
SystemItem g_items[kSystemItemCount];
// An item's chosenSlot is an entry's position plus one, so 0 can mean "no choice": the first entry
// pushed is slot 1, at index 0.
std::vector<PathText> g_chosenFiles; // only grows while the panel runs
bool g_tableBuilt = false;

// Handles from LoadIcon and LoadCursor belong to the system and must not be destroyed. Release
// lets go of them first, so the Resets below find nothing to destroy.
void DropPictures(SystemItem& item) {
    if (item.sharedPicture) {
        (void)item.large.Release();
        (void)item.small.Release();
    }
    item.large.Reset();
    item.small.Reset();
    item.sharedPicture = false;
}

// With shared false the item takes ownership of both handles, and the caller must not destroy them
// afterwards. The old pictures go first, under the old sharedPicture flag, before the new flag is
// stored. A null small is allowed.
void SetPictures(SystemItem& item, HICON large, HICON small, bool shared) {
    DropPictures(item);
    item.large.Reset(large);
    item.small.Reset(small);
    item.sharedPicture = shared;
}

bool ExtractPictures(const char* path, int index, HICON* large, HICON* small) {
    *large = *small = nullptr;
    if (!path || !*path)
        return false;
    // The count decides: on a file it cannot read (missing, empty, cut short)
    // the system may answer 0 or -1 and still leave junk in the handles, which
    // must be neither shown nor destroyed.
    const UINT made = ::ExtractIconExA(path, index, large, small, 1);
    if (made == 0 || made == static_cast<UINT>(-1)) {
        *large = *small = nullptr;
        return false;
    }
    if (!*large) {
        if (*small)
            ::DestroyIcon(*small);
        *small = nullptr;
        return false;
    }
    return true;
}

// An icon entry's pictures at the system sizes: through the desktop's icon
// extractor, as the shell draws them, else ExtractIconEx.
bool ListPictures(const char* path, int index, HICON* large, HICON* small) {
    // Kept for the panel's lifetime: it is asked for every entry.
    static IExtractIconA* const extractor = imaging::DesktopIconExtractor();
    *large = *small = nullptr;
    // The size argument packs the large size in the low word and the small one in the high word:
    // 32 and 16 give 0x00100020. S_OK without a large icon still counts as a failure.
    if (extractor && path && *path &&
        extractor->Extract(path, static_cast<UINT>(index), large, small,
                           MAKELONG(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CXSMICON))) ==
            S_OK &&
        *large)
        return true;
    // A failed Extract may have left one of the handles set. ExtractPictures starts by setting
    // both to null, so they would leak if not destroyed here.
    if (*large)
        ::DestroyIcon(*large);
    if (*small)
        ::DestroyIcon(*small);
    return ExtractPictures(path, index, large, small);
}

// A text read from the registry; REG_EXPAND_SZ expanded. False for anything that
// is missing, too long or of another type.
bool ReadRegistryText(HKEY root, const char* path, const char* value, char* out, size_t cap) {
    // Emptied up front, so a caller that ignores the result still sees a terminated string.
    out[0] = '\0';
    ScopedKey key;
    if (settings::OpenKey(root, path, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char raw[MAX_PATH];
    DWORD type = REG_NONE;
    if (settings::QueryString(key.Get(), value, raw, sizeof raw, &type) != ERROR_SUCCESS || !raw[0])
        return false;
    if (type != REG_EXPAND_SZ)
        return CopyText(out, cap, raw);
    // The returned count includes the terminator, so n equal to cap still fits. A larger n is the
    // size that would have been needed, and the buffer then holds nothing usable.
    const DWORD n = ::ExpandEnvironmentStringsA(raw, out, static_cast<DWORD>(cap));
    if (n == 0 || n > cap) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// The location the item has when the registry names none. A negative row index means that library
// has no icon for it; shell32 goes before imageres. A shell32 index of 4 gives the shell32 path
// followed by ",4"; with neither, out is empty and the result false.
bool DefaultLocation(const SystemItem& item, char* out, size_t cap) {
    const PanelState& p = Panel();
    if (item.row.shell32 >= 0)
        return FormatText(out, cap, "%s,%d", p.shell32Path, item.row.shell32);
    if (item.row.imageres >= 0)
        return FormatText(out, cap, "%s,%d", p.imageresPath, item.row.imageres);
    out[0] = '\0';
    return false;
}

// A location whose path is not "X:\..." is made absolute with SearchPath.
void MakeLocationAbsolute(char* location, size_t cap) {
    char path[MAX_PATH];
    int index = 0;
    if (!SplitIconLocation(location, path, sizeof path, &index, PanelLeadBytes()))
        return;
    // The tests run left to right and stop at a terminator, so a path of one or two characters is
    // not read past its end.
    if (path[0] && path[1] == ':' && path[2] == '\\')
        return;
    char full[MAX_PATH];
    char* file = nullptr;
    // On success the count leaves out the terminator; when the buffer is too small it is the size
    // needed. Both a failed search and n >= sizeof full leave the location as it was.
    // "shell32.dll,4" typically becomes the full path in the system folder, still with ",4".
    const DWORD n = ::SearchPathA(nullptr, path, nullptr, sizeof full, full, &file);
    if (n == 0 || n >= sizeof full)
        return;
    char rewritten[MAX_PATH];
    if (FormatText(rewritten, sizeof rewritten, "%s,%d", full, index))
        CopyText(location, cap, rewritten);
}

// Forgets the slot number but leaves the entry in g_chosenFiles and the changed count alone. The
// next choice therefore takes a new slot and is counted again.
void ReleaseChosenSlot(SystemItem& item) {
    item.chosenSlot = 0;
}

// Tries three sources in turn: the "Shell Icons" value, the stock shield on Vista, then the row's
// default location. Each later one is used only while no large picture has been loaded.
void LoadIconItem(SystemItem& item) {
    const PanelState& p = Panel();
    DropPictures(item);
    item.chosenIndex = 0;
    ReleaseChosenSlot(item);
    item.location[0] = '\0';

    char valueName[16];
    char text[MAX_PATH];
    FormatText(valueName, sizeof valueName, settings::kShellIconValueFormat, item.row.slot);
    if (item.row.slot >= 0 && ReadRegistryText(HKEY_LOCAL_MACHINE, settings::kShellIcons.path,
                                               valueName, text, sizeof text)) {
        char path[MAX_PATH];
        int index = 0;
        HICON large = nullptr, small = nullptr;
        // The registry's location is accepted only together with its pictures. A value naming a
        // lost or unreadable file is passed over, and the item shows its default instead.
        if (SplitIconLocation(text, path, sizeof path, &index, PanelLeadBytes()) &&
            ListPictures(path, index, &large, &small)) {
            SetPictures(item, large, small, false);
            CopyText(item.location, sizeof item.location, text);
        }
    }
    if (!item.large) {
        if (item.row.kind == kKindShield && p.windows.vista) {
            // One shared handle serves as both large and small, which is another reason it must be
            // marked shared: destroying it through each member would free it twice.
            HICON shield = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32518)); // IDI_SHIELD
            SetPictures(item, shield, shield, true);
        } else {
            char path[MAX_PATH];
            int index = 0;
            HICON large = nullptr, small = nullptr;
            // DefaultLocation writes straight into the item, so the default location stays
            // recorded even when its pictures cannot be loaded.
            if (DefaultLocation(item, item.location, sizeof item.location) &&
                SplitIconLocation(item.location, path, sizeof path, &index, PanelLeadBytes()) &&
                ListPictures(path, index, &large, &small))
                SetPictures(item, large, small, false);
        }
    }
    MakeLocationAbsolute(item.location, sizeof item.location);
}

// An animated cursor file that the engine's bounded reader takes whole.
bool WholeAnimatedCursor(const char* path) {
    imaging::AnimatedIcon frames;
    const bool whole = imaging::LoadAnimatedIconFile(path, frames);
    imaging::ReleaseAnimatedIcon(frames);
    return whole;
}

// A cursor file's picture: the first icon the shell finds in it, else the file
// loaded as a cursor (the first frame of an animated one).
bool CursorPicture(const char* path, HICON* picture) {
    HICON small = nullptr;
    *picture = nullptr;
    if (ExtractPictures(path, 0, picture, &small)) {
        if (small)
            ::DestroyIcon(small);
        return true;
    }
    // Wine's cursor loader reads past the end of an animated cursor cut short:
    // only one the engine has read whole goes to it.
    if (imaging::IsAnimatedCursorFile(path) && !WholeAnimatedCursor(path))
        return false;
    *picture = static_cast<HICON>(
        ::LoadImageA(nullptr, path, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    return *picture != nullptr;
}

void LoadCursorItem(SystemItem& item) {
    DropPictures(item);
    item.chosenIndex = 0;
    ReleaseChosenSlot(item);
    item.location[0] = '\0';
    char text[MAX_PATH];
    HICON picture = nullptr;
    if (ReadRegistryText(HKEY_CURRENT_USER, kCursorsKey, CursorValueName(item.number), text,
                         sizeof text)) {
        // Stored before the picture is tried: a cursor file that cannot be drawn keeps its
        // location here while the stock cursor is shown below.
        CopyText(item.location, sizeof item.location, text);
        if (CursorPicture(text, &picture))
            SetPictures(item, picture, nullptr, false);
    }
    if (!item.large) {
        // For a cursor, row.slot is the resource number of the system's stock cursor. chosenIndex
        // 1 marks the default and 0 a file; WriteCursorItem and SetCursorDefault depend on this.
        HCURSOR stock = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(item.row.slot));
        item.chosenIndex = 1;
        if (stock)
            SetPictures(item, stock, nullptr, true);
        else
            item.row.slot = -1; // not on this system: left out of the list
    }
}

// Fills numbers, rows and names once; it loads no pictures, locations or choices. FindSystemItem
// and ReloadItems call it first, so no other set-up call is needed.
void BuildTable() {
    if (g_tableBuilt)
        return;
    const PanelState& p = Panel();
    for (int i = 0; i < kSystemItemCount; ++i) {
        SystemItem& item = g_items[i];
        item.number = i;
        item.row = SystemItemRowFor(i, p.windows.XpOrVista(), p.imageresPresent);
        // Names below the shield are consecutive string resources: item 5 takes
        // kFirstItemNameString + 5.
        if (i < kShieldItem) {
            LoadText(kFirstItemNameString + i, item.nameString, sizeof item.nameString);
            CopyText(item.name, sizeof item.name, item.nameString);
        }
    }
    g_tableBuilt = true;
}

// The file of a choice into the item's ChosenFileList slot; a new slot counts the
// item as changed. False (nothing changed) when the list cannot grow.
bool RecordChosenFile(SystemItem& item, const char* file) {
    PanelState& p = Panel();
    // A second choice for the same item overwrites its slot and leaves changedItems as it is, so
    // an item counts once however often the user changes their mind.
    if (item.chosenSlot == 0) {
        try {
            // Growing the list comes before the slot and the count are set, so running out of
            // memory leaves both untouched.
            g_chosenFiles.push_back(PathText{});
        } catch (const std::bad_alloc&) {
            ::MessageBeep(MB_ICONHAND);
            ShowOutOfMemory(p.frame);
            return false;
        }
        item.chosenSlot = static_cast<int>(g_chosenFiles.size());
        ++p.settings.changedItems;
    }
    CopyText(g_chosenFiles[item.chosenSlot - 1].text, MAX_PATH, file ? file : "");
    return true;
}

// Empty means the default was chosen, or nothing was. The pointer leads into g_chosenFiles and may
// dangle once a later choice makes the vector grow, so copy the text if it must outlast that.
const char* ChosenFile(const SystemItem& item) {
    if (item.chosenSlot <= 0 || item.chosenSlot > static_cast<int>(g_chosenFiles.size()))
        return "";
    return g_chosenFiles[item.chosenSlot - 1].text;
}

// The copy named by a location, when it is one of ours in one of our stores.
bool NamesStoreCopy(const char* location, char* path, size_t cap) {
    const PanelState& p = Panel();
    int index = 0;
    if (!SplitIconLocation(location, path, cap, &index, PanelLeadBytes()) || !path[0])
        return false;
    // WriteIconItem deletes the file this accepts, so both the name's prefix and the folder must
    // match. A user's own file that happens to be used as an icon is left alone.
    const bool ours = config::IsPrivateCopy(path, config::kSystemCopyPrefix, PanelLeadBytes()) ||
                      config::IsPrivateCopy(path, config::kMachineCopyPrefix, PanelLeadBytes());
    if (!ours)
        return false;
    const char* name = config::FileNamePart(path, PanelLeadBytes());
    // Length of the folder without its last backslash: in "C:\Store\ab.ico" the name starts at 9,
    // giving 8, the length of "C:\Store". The stores have to be held without a trailing backslash
    // to match.
    const size_t folderLength = name > path ? static_cast<size_t>(name - path - 1) : 0;
    for (const char* store : {p.userStore, p.machineStore}) {
        const size_t n = std::strlen(store);
        if (n && n == folderLength &&
            ::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(n),
                             store, static_cast<int>(n)) == CSTR_EQUAL)
            return true;
    }
    return false;
}

void ShowRegistryFailure(UINT textId, LONG code) {
    char format[128], text[160], caption[64];
    LoadText(textId, format, sizeof format);
    FormatText(text, sizeof text, format, static_cast<unsigned>(code));
    LoadText(IDS_PRODUCT_NAME, caption, sizeof caption);
    ::MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
}

// Win9x keeps one system image list for every process: the new pictures go
// straight into it.
void ReplaceInSystemImageLists(const SystemItem& item) {
    // The drive path serves only to get the list handles, which belong to the system and are not
    // destroyed. An item without a small picture puts its large one into the small list.
    for (UINT size : {SHGFI_LARGEICON, SHGFI_SMALLICON}) {
        SHFILEINFOA info = {};
        auto list = reinterpret_cast<HIMAGELIST>(
            ::SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | size));
        HICON picture = size == SHGFI_SMALLICON && item.small ? item.small.Get() : item.large.Get();
        if (list && picture)
            ImageList_ReplaceIcon(list, item.row.slot, picture);
    }
}

bool WriteIconItem(SystemItem& item) {
    PanelState& p = Panel();
    char source[MAX_PATH];
    CopyText(source, sizeof source, ChosenFile(item));
    char target[MAX_PATH] = {};
    int targetIndex = 0;
    bool madeCopy = false;
    if (item.useAsIs) {
        CopyText(target, sizeof target, source);
        targetIndex = item.chosenIndex;
        item.useAsIs = false;
    } else {
        // Read before a copy number is taken: a refused file changes nothing.
        AppearanceContext context = {};
        context.dialog.owner = p.frame;
        imaging::IconFile block;
        bool animated = false;
        if (!imaging::ReadIconForCopy(context, source, item.chosenIndex, block, &animated))
            return false;
        const bool named =
            OverlayNoneTarget(item.row.slot, target, sizeof target) ||
            (item.row.kind == kKindStartMenu
                 ? config::ReserveCopyName(config::CopyMode::System, nullptr, target, sizeof target)
                 : config::ReserveMachineCopyName(target, sizeof target));
        if (!named)
            return false;
        if (!imaging::WriteIconCopy(context, block, animated, target, false))
            return false;
        madeCopy = true;
    }

    char valueName[16];
    FormatText(valueName, sizeof valueName, settings::kShellIconValueFormat, item.row.slot);
    char value[MAX_PATH + 16] = {};
    if (target[0]) {
        if (!FormatText(value, sizeof value, "%s,%d", target, targetIndex))
            return false;
        // The 64-bit shell reads its own view, 32-bit programs theirs: both get it.
        const LONG rc =
            WriteRegStringEachView(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, valueName, value);
        if (rc != ERROR_SUCCESS)
            ShowRegistryFailure(IDS_SET_VALUE_FAILED, rc);
        if (rc != ERROR_SUCCESS) {
            if (madeCopy)
                config::DiscardIconCopy(target); // nothing names it
            return false;
        }
    } else {
        // A value already gone is fine; both views lose it.
        if (DeleteRegValueEachView(HKEY_LOCAL_MACHINE, settings::kShellIcons.path, valueName) !=
            ERROR_SUCCESS)
            return false;
    }

    if (p.windows.win9x && item.row.slot >= 0) {
        ReplaceInSystemImageLists(item);
        if (!p.shell.win9xEarlyDesktopUpdate && item.row.slot != kShareSlot &&
            item.row.slot != kShortcutSlot)
            ::SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD,
                             reinterpret_cast<void*>(static_cast<INT_PTR>(item.row.slot)), nullptr);
        else
            p.rebuildNeeded = true;
    } else {
        p.rebuildNeeded = true;
    }
    if (item.row.slot == 21)
        ::RedrawWindow(nullptr, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN |
                           RDW_UPDATENOW);

    // The chosen source is remembered for the picker; the default has none.
    if (source[0]) {
        char choice[MAX_PATH + 16];
        if (FormatText(choice, sizeof choice, settings::kLastSelectionFormat, source,
                       item.chosenIndex))
            settings::WriteProductStringBestEffort(settings::kLastSelectionShellIconsKey, valueName, choice);
    }
    if (p.windows.me && item.row.kind == kKindStartMenu)
        p.rebuildNeeded = true;
    // Other tools take the arrow away by deleting "IsShortcut"; it comes back here.
    const bool arrows = item.row.slot != kShortcutSlot || RestoreShortcutArrows();

    char previous[MAX_PATH];
    if (NamesStoreCopy(item.previousLocation, previous, sizeof previous))
        config::DiscardIconCopy(previous);
    item.previousLocation[0] = '\0';
    if (target[0])
        CopyText(item.location, sizeof item.location, value);
    else
        DefaultLocation(item, item.location, sizeof item.location);
    return arrows;
}

bool WriteCursorItem(SystemItem& item) {
    // An empty source deletes the user's value, which is how the default is written. A chosen file
    // is named directly, with no store copy.
    const char* source = item.chosenIndex == 1 ? "" : ChosenFile(item);
    ScopedKey key;
    if (settings::CreateKey(HKEY_CURRENT_USER, kCursorsKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const char* name = CursorValueName(item.number);
    if (source[0]) {
        if (settings::SetString(key.Get(), name, source) != ERROR_SUCCESS)
            return false;
    } else {
        // A value that is already missing is the wanted state, so it counts as success.
        const LONG rc = ::RegDeleteValueA(key.Get(), name);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return false;
    }
    // Replaces the panel's own drawing, set by SetCursorDefault, with the system's stock cursor.
    // If that cannot be loaded, the drawing stays.
    if (item.chosenIndex == 1) {
        if (HCURSOR stock = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(item.row.slot)))
            SetPictures(item, stock, nullptr, true);
    }
    return true;
}

} // namespace

SystemItem* FindSystemItem(int number) {
    BuildTable();
    return number >= 0 && number < kSystemItemCount ? &g_items[number] : nullptr;
}

// Rereads the item and drops any pending choice, but does not lower changedItems. Callers must do
// that first, while item.changed still tells whether the item was counted.
void LoadSystemItem(SystemItem& item) {
    item.changed = false;
    item.useAsIs = false;
    item.previousLocation[0] = '\0';
    if (item.row.kind == kKindCursor)
        LoadCursorItem(item);
    else
        LoadIconItem(item);
}

void ReloadItems() {
    BuildTable();
    PanelState& p = Panel();
    for (SystemItem& item : g_items) {
        if (item.changed && p.settings.changedItems > 0)
            --p.settings.changedItems;
        // The row is worked out afresh because LoadCursorItem may have set its slot to -1; the
        // stock cursor then gets another try.
        item.row = SystemItemRowFor(item.number, p.windows.XpOrVista(), p.imageresPresent);
        LoadSystemItem(item);
    }
}

// A null or empty file chooses the default. On false the item is unchanged and the new pictures
// are destroyed; they pass to the item only in SetPictures, after every step that can fail.
bool SetChosenIcon(SystemItem& item, const char* file, int index) {
    HICON large = nullptr, small = nullptr;
    char location[MAX_PATH];
    if (file && *file) {
        if (!ListPictures(file, index, &large, &small) ||
            !FormatText(location, sizeof location, "%s,%d", file, index)) {
            if (large)
                ::DestroyIcon(large);
            if (small)
                ::DestroyIcon(small);
            return false;
        }
    } else {
        char path[MAX_PATH];
        int defaultIndex = 0;
        if (!DefaultLocation(item, location, sizeof location) ||
            !SplitIconLocation(location, path, sizeof path, &defaultIndex, PanelLeadBytes()))
            return false;
        // The result is ignored on purpose of the flow below: a default without pictures can still
        // be chosen, and the item then keeps the picture it had.
        ListPictures(path, defaultIndex, &large, &small);
    }
    if (!RecordChosenFile(item, file)) {
        if (large)
            ::DestroyIcon(large);
        if (small)
            ::DestroyIcon(small);
        return false;
    }
    item.chosenIndex = index;
    // Only the first pending choice records where the item stood. Going from A to B and then to C
    // keeps A, the location whose store copy WriteIconItem may have to discard.
    if (!item.changed)
        CopyText(item.previousLocation, sizeof item.previousLocation, item.location);
    CopyText(item.location, sizeof item.location, location);
    if (large)
        SetPictures(item, large, small, false);
    item.changed = true;
    return true;
}

// On false, path and index may already have been written to and should not be used.
bool LastChosenIcon(const SystemItem& item, char* path, size_t cap, int* index) {
    char valueName[16];
    char text[MAX_PATH + 16];
    if (!FormatText(valueName, sizeof valueName, settings::kShellIconValueFormat, item.row.slot) ||
        settings::ReadProductString(settings::kLastSelectionShellIconsKey, valueName, text,
                                    sizeof text) != ERROR_SUCCESS)
        return false;
    return SplitIconLocation(text, path, cap, index, PanelLeadBytes()) && path[0];
}

// The picture is loaded first, so a file that cannot be shown as a cursor is refused before
// anything changes. previousLocation is left alone because cursors have no store copy to discard.
bool SetChosenCursor(SystemItem& item, const char* file) {
    HICON picture = nullptr;
    if (!file || !*file || !CursorPicture(file, &picture))
        return false;
    if (!RecordChosenFile(item, file)) {
        ::DestroyIcon(picture);
        return false;
    }
    CopyText(item.location, sizeof item.location, file);
    SetPictures(item, picture, nullptr, false);
    item.chosenIndex = 0;
    item.changed = true;
    return true;
}

bool SetCursorDefault(SystemItem& item) {
    const PanelState& p = Panel();
    // Index 1 alone is not enough: LoadCursorItem also sets it when the registry names a file that
    // gives no picture. The location is then not empty, and choosing the default still has a value
    // to remove.
    if (item.chosenIndex == 1 && !item.location[0])
        return false; // the default already
    if (!RecordChosenFile(item, ""))
        return false;
    item.changed = true;
    item.chosenIndex = 1;
    item.location[0] = '\0';
    HICON picture = ::LoadIconA(p.instance, MAKEINTRESOURCEA(IDI_CURSOR_FIRST + item.row.library));
    SetPictures(item, picture, nullptr, true);
    return true;
}

// Takes back a pending choice by reloading the item from the registry. The count is lowered first
// because LoadSystemItem clears the changed flag.
void ClearSystemItemUpdate(SystemItem& item) {
    PanelState& p = Panel();
    if (item.changed && p.settings.changedItems > 0)
        --p.settings.changedItems;
    LoadSystemItem(item);
}

int SystemItemCount() {
    return kSystemItemCount;
}

bool SystemItemPending(int index) {
    const SystemItem* item = FindSystemItem(index);
    return item && item->changed;
}

ItemKind SystemItemKind(int index) {
    const SystemItem* item = FindSystemItem(index);
    if (item && item->row.kind == kKindCursor)
        return ItemKind::Cursor;
    if (item && item->row.kind == kKindShield)
        return ItemKind::Shield;
    return ItemKind::StockIcon;
}

// Leaves the item marked as changed whatever the result; ClearSystemItemChange is the step that
// ends the pending state. An index outside the table fails.
bool WriteSystemItem(int index) {
    SystemItem* item = FindSystemItem(index);
    if (!item)
        return false;
    if (item->row.kind == kKindCursor)
        return WriteCursorItem(*item);
    if (item->row.kind == kKindShield)
        return WriteShieldOverlay();
    return WriteIconItem(*item);
}

// Unlike ClearSystemItemUpdate, this neither reloads the item nor touches changedItems. The
// picture and location stay as they are, and the next choice takes a fresh slot.
void ClearSystemItemChange(int index) {
    if (SystemItem* item = FindSystemItem(index)) {
        item->changed = false;
        ReleaseChosenSlot(*item);
    }
}

} // namespace pdl::panel
