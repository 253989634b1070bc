/*
 * Identifies the shell item behind a selection or an item list and fills the object part of the
 * appearance context with its names, class, kind and flags. Both entry points reset the context,
 * split the input into a parent list and a last item, and pass these to Classify. Classify obtains
 * a description from the drive type, the item's own bytes, the shell or, on older shells, the
 * parent folder, and gives it to DecideKind. The decision is then copied into the context, which
 * finally takes over the full item list. Lists are copied into scoped owners along the way, so
 * early returns free them.
 */
#include "shellext/classify_win.h"

#include "shellext/classify_rules.h"
#include "shellext/item_parser.h"
#include "shellext/object_name.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace pdl {

namespace {

// Shell item lists are small; anything past this is not a list we accept.
constexpr size_t kMaxListBytes = 64 * 1024;
constexpr SHGDNF kIncludeNonFileSystem = 0x2000;

// ---- item lists, allocated like the shell's own (ShellAlloc, ScopedItemList) ----

const unsigned char* Bytes(LPCITEMIDLIST list) {
    return reinterpret_cast<const unsigned char*>(list);
}

// The length leaves out the two-byte terminator, so 0 means the empty list, which stands for the
// desktop. Null lists and lists that ItemListLength rejects within the size limit fail.
bool ListLength(LPCITEMIDLIST list, size_t* length) {
    if (!list)
        return false;
    return ItemListLength(Bytes(list), kMaxListBytes, length);
}

// A new list of `first` followed by `second` (either may be empty).
LPITEMIDLIST JoinBytes(const unsigned char* first, size_t firstLength, const unsigned char* second,
                       size_t secondLength) {
    // Two extra bytes hold the zero-sized item that ends a list. A 20-byte parent and a 30-byte
    // item take 52 bytes; two empty parts give a valid empty list of 2 bytes.
    auto* out = static_cast<unsigned char*>(ShellAlloc(firstLength + secondLength + 2));
    if (!out)
        return nullptr;
    if (firstLength)
        std::memcpy(out, first, firstLength);
    if (secondLength)
        std::memcpy(out + firstLength, second, secondLength);
    out[firstLength + secondLength] = 0;
    out[firstLength + secondLength + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(out);
}

// The caller owns the result. Null means either a list that could not be measured or a failed
// allocation.
LPITEMIDLIST JoinLists(LPCITEMIDLIST parent, LPCITEMIDLIST item) {
    size_t a = 0, b = 0;
    if (!ListLength(parent, &a) || !ListLength(item, &b))
        return nullptr;
    return JoinBytes(Bytes(parent), a, Bytes(item), b);
}

// The parent part and the last item of a full list, as copies.
struct Selection {
    ScopedItemList parent;
    ScopedItemList item;
};

// For a list with a single item the offset is 0, so the parent becomes an empty list rather than
// null. Callers depend on this to recognise the desktop as parent.
bool SplitList(const unsigned char* list, size_t length, Selection& out) {
    size_t offset = 0, size = 0;
    if (!LastItemOffset(list, length, &offset, &size))
        return false;
    out.parent.Reset(JoinBytes(list, offset, nullptr, 0));
    out.item.Reset(JoinBytes(list + offset, size, nullptr, 0));
    return out.parent.Get() && out.item.Get();
}

// Both parts are copied because `data` points into the locked clipboard memory, which
// SelectionFromDataObject releases right after this call.
bool SelectionFromIdListArray(const unsigned char* data, size_t size, Selection& out) {
    IdListArrayParts parts;
    if (!ParseSingleIdListArray(data, size, &parts))
        return false;
    out.parent.Reset(JoinBytes(data + parts.parentOffset, parts.parentLength, nullptr, 0));
    out.item.Reset(JoinBytes(data + parts.itemOffset, parts.itemLength, nullptr, 0));
    return out.parent.Get() && out.item.Get();
}

bool SelectionFromDataObject(IDataObject* data, Selection& out) {
    // Registered once and kept for the life of the module; registering the same name again would
    // return the same number.
    static const UINT format = ::RegisterClipboardFormatA("Shell IDList Array");
    if (!data || !format)
        return false;
    FORMATETC fmt = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&fmt, &medium)))
        return false;
    bool ok = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        // The lock lives in this inner block so that it is gone before the medium is released
        // below.
        ScopedGlobalLock lock(medium.hGlobal);
        if (lock.Get())
            ok = SelectionFromIdListArray(static_cast<const unsigned char*>(lock.Get()),
                                          lock.Size(), out);
    }
    ::ReleaseStgMedium(&medium);
    return ok;
}

// ---- names ----

bool StrRetToText(STRRET& ret, LPCITEMIDLIST item, char* out, size_t cap) {
    // Takes over the string of the STRRET_WSTR form: it is freed here whether or not the
    // conversion worked, so the caller must not use `ret` again.
    out[0] = '\0';
    switch (ret.uType) {
    case STRRET_WSTR: {
        bool ok = false;
        if (ret.pOleStr) {
            // The conversion returns 0 when the text does not fit and may leave part of it behind,
            // hence the termination and the clearing that follow.
            int n = ::WideCharToMultiByte(CP_ACP, 0, ret.pOleStr, -1, out, static_cast<int>(cap),
                                          nullptr, nullptr);
            out[cap - 1] = '\0';
            ok = n > 0;
            if (!ok)
                out[0] = '\0';
        }
        ShellFree(ret.pOleStr);
        ret.pOleStr = nullptr;
        return ok;
    }
    case STRRET_OFFSET: {
        // The text lies inside the item; never read past it.
        size_t size = 0;
        // Offsets are checked against the measured length of the item list; an offset at or past
        // the end is refused.
        if (!item || !ListLength(item, &size) || ret.uOffset >= size)
            return false;
        const char* text = reinterpret_cast<const char*>(item) + ret.uOffset;
        size_t room = size - ret.uOffset;
        // If no terminator is found in the remaining bytes, strnlen returns `room` and the text is
        // refused. With 40 bytes and offset 30, the terminator must lie within the last 10.
        size_t n = strnlen(text, room);
        if (n == room)
            return false;
        return CopyText(out, cap, text);
    }
    case STRRET_CSTR:
        ret.cStr[sizeof ret.cStr - 1] = '\0';
        return CopyText(out, cap, ret.cStr);
    default:
        return false;
    }
}

// `out` is emptied first, so callers that ignore the result, as Classify does, see an empty string
// on failure and not garbage.
bool DisplayName(IShellFolder* folder, LPCITEMIDLIST item, SHGDNF flags, char* out, size_t cap) {
    out[0] = '\0';
    STRRET ret = {};
    if (!folder || FAILED(folder->GetDisplayNameOf(item, flags, &ret)))
        return false;
    return StrRetToText(ret, item, out, cap);
}

// The caller owns the returned list. Null on failure is acceptable to SameList and
// IsInsideSpecial, which then simply report no match.
LPITEMIDLIST SpecialFolderList(int csidl) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &list)))
        return nullptr;
    return list;
}

bool SameList(IShellFolder* desktop, LPCITEMIDLIST a, LPCITEMIDLIST b) {
    if (!a || !b)
        return false;
    // CompareIDs puts its ordering into the code part of a successful HRESULT; zero there means
    // equal. A failed comparison counts as different.
    HRESULT hr = desktop->CompareIDs(0, a, b);
    return SUCCEEDED(hr) && static_cast<short>(HRESULT_CODE(hr)) == 0;
}

// ---- descriptions ----

struct Described {
    // What every way of identifying an item produces: the description code and the class id, which
    // is all zero when there is none. AskShell, ParseOwn and MatchSpecialFolder fill it, and
    // DecideKind works from it.
    DescriptionId id = DescriptionId::None;
    ClassId classId = {};
};

// The shell's own description; on Vista its network resource when that fails.
// `refused`: the shell answered, but with nothing we offer.
HRESULT AskShell(IShellFolder* parent, LPCITEMIDLIST item, const PlatformInfo& platform,
                 Described& out, bool& refused) {
    SHDESCRIPTIONID desc = {};
    static_assert(sizeof(desc) == 20, "SHDESCRIPTIONID is 20 bytes");
    HRESULT hr = ::SHGetDataFromIDListA(parent, item, SHGDFIL_DESCRIPTIONID, &desc, sizeof desc);
    if (SUCCEEDED(hr)) {
        out.id = static_cast<DescriptionId>(desc.dwDescriptionId);
        out.classId = ToClassId(desc.clsid);
        int32_t code = static_cast<int32_t>(out.id);
        // For these network codes the shell's answer is only a first guess that the item's type
        // byte confirms or replaces. An item that cannot be measured gets byte 0 and becomes an
        // unknown network object.
        if (code >= 13 && code <= 17) {
            size_t size = 0;
            unsigned char type = ListLength(item, &size) ? ItemTypeByte(Bytes(item), size) : 0;
            out.id = NetworkCodeFromTypeByte(out.id, type);
        }
        return hr;
    }
    // The original error is returned, here and when the network query fails too, because Classify
    // looks for E_INVALIDARG to decide whether to try our own parser.
    if (!platform.isVista)
        return hr;
    // The buffer is larger than the structure because the resource's strings are stored behind it
    // in the same memory.
    union {
        NETRESOURCEA resource;
        unsigned char bytes[512];
    } net = {};
    if (FAILED(::SHGetDataFromIDListA(parent, item, SHGDFIL_NETRESOURCE, &net, sizeof net)))
        return hr;
    DescriptionId id;
    if (!NetDisplayTypeToDescription(net.resource.dwDisplayType, &id)) {
        // Separates "known but not offered" from "could not be described", so that Classify stops
        // at once and does not try other ways of identifying the item.
        refused = true;
        return E_FAIL;
    }
    out.id = id;
    out.classId = ClassId{};
    return S_OK;
}

bool ParseOwn(LPCITEMIDLIST item, const PlatformInfo& platform, Described& out) {
    size_t size = 0;
    if (!ListLength(item, &size) || size == 0)
        return false;
    // The first two bytes hold the item's size, low byte first: 0x14 0x00 is 20. The size passed
    // on is capped at the measured length, so the parser gets no more than the list holds.
    size_t first = static_cast<size_t>(Bytes(item)[0] | (Bytes(item)[1] << 8));
    ItemDescription d = ParseItemId(Bytes(item), first < size ? first : size, platform.shell5);
    if (!d.recognised)
        return false;
    out.id = d.id;
    out.classId = d.hasClassId ? d.classId : ClassId{};
    return true;
}

// The desktop folder and its own item list, obtained once in Classify and lent to
// MatchSpecialFolder for binding and comparing.
struct Shell {
    ComPtr<IShellFolder> desktop;
    ScopedItemList desktopList;
};

// Older shells, when the description failed: what the parent folder tells.
bool MatchSpecialFolder(Shell& shell, LPCITEMIDLIST parentList, LPCITEMIDLIST fullList,
                        const char* displayName, const PlatformInfo& platform, Described& out) {
    // Three attempts by location: under the desktop the name is parsed again and the shell asked
    // once more; under My Computer or the network known objects are matched; otherwise the walk at
    // the end settles for file or folder. Success fills `out`.
    IShellFolder* desktop = shell.desktop.Get();
    ScopedItemList drives(SpecialFolderList(CSIDL_DRIVES));
    ScopedItemList network(SpecialFolderList(CSIDL_NETWORK));
    size_t parentLength = 0;
    if (!ListLength(parentList, &parentLength))
        return false;

    if (SameList(desktop, parentList, shell.desktopList.Get())) {
        WCHAR wide[MAX_PATH];
        if (!::MultiByteToWideChar(CP_ACP, 0, displayName, -1, wide, MAX_PATH))
            return false;
        // Parsing may yield a list with a different parent from the one selected, for example the
        // real directory of a file shown on the desktop. The shell is then asked about the item in
        // that parent.
        ScopedItemList parsed;
        ULONG eaten = 0;
        if (FAILED(
                desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, parsed.Put(), nullptr)) ||
            !parsed.Get())
            return false;
        size_t length = 0;
        Selection parts;
        if (!ListLength(parsed.Get(), &length) || !SplitList(Bytes(parsed.Get()), length, parts))
            return false;
        ComPtr<IShellFolder> folder;
        size_t partsParent = 0;
        ListLength(parts.parent.Get(), &partsParent);
        // An empty parent list is the desktop itself, which is used directly instead of being
        // bound to.
        if (partsParent == 0)
            folder = shell.desktop;
        else if (FAILED(desktop->BindToObject(parts.parent.Get(), nullptr, IID_IShellFolder,
                                              folder.PutVoid())))
            return false;
        // Needs no check of its own: AskShell returns a failure code whenever it sets this.
        bool refused = false;
        return SUCCEEDED(AskShell(folder.Get(), parts.item.Get(), platform, out, refused));
    }
    if (SameList(desktop, parentList, drives.Get())) {
        const SpecialItemTable& table = SpecialItems();
        static const struct {
            int csidl;
            int row;
        } kByList[] = {{CSIDL_CONTROLS, kRowControlPanel}, {CSIDL_PRINTERS, kRowPrinters}};
        for (const auto& k : kByList) {
            ScopedItemList list(SpecialFolderList(k.csidl));
            // Compares the full lists, so these two folders are recognised whatever their display
            // name is.
            if (SameList(desktop, list.Get(), fullList)) {
                out.id = DescriptionId::Folder;
                out.classId = table.rows[k.row].classId;
                return true;
            }
        }
        // These two are recognised by name: the class's registered name must equal the item's name
        // exactly, including case. If neither matches, control goes on to the walk below.
        for (int row : {static_cast<int>(kRowDialUp), static_cast<int>(kRowScheduledTasks)}) {
            char key[64];
            FormatText(key, sizeof key, "CLSID\\%s", table.rows[row].classIdText);
            char value[MAX_PATH] = {};
            // In and out parameter: it must hold the buffer size again before each query, so it is
            // declared inside the loop.
            LONG size = sizeof value;
            if (::RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) == ERROR_SUCCESS) {
                value[sizeof value - 1] = '\0';
                if (value[0] && std::strcmp(value, displayName) == 0) {
                    out.id = DescriptionId::Folder;
                    out.classId = table.rows[row].classId;
                    return true;
                }
            }
        }
    } else if (SameList(desktop, parentList, network.Get())) {
        // A name that starts with a backslash, such as "\\SERVER", is a server; any other object
        // directly in the network folder is taken for the entire network.
        out.id = displayName[0] == '\\' ? DescriptionId::NetServer : DescriptionId::EntireNetwork;
        out.classId = ClassId{};
        return true;
    }

    // Walk the parent from the top; the first level the shell cannot describe
    // says by its attributes whether the object is a file or a folder.
    const unsigned char* bytes = Bytes(parentList);
    size_t at = 0;
    // Moves on by each item's own size. With items of 20 and 25 bytes the levels start at 0 and
    // 20, and the loop ends at 45; level 0 is looked up in the desktop, later ones in the folder
    // made of the items before them.
    while (at < parentLength) {
        size_t cb = static_cast<size_t>(bytes[at] | (bytes[at + 1] << 8));
        ScopedItemList levelParent(JoinBytes(bytes, at, nullptr, 0));
        ScopedItemList levelItem(JoinBytes(bytes + at, cb, nullptr, 0));
        if (!levelParent.Get() || !levelItem.Get())
            return false;
        ComPtr<IShellFolder> folder;
        if (at == 0)
            folder = shell.desktop;
        else if (FAILED(desktop->BindToObject(levelParent.Get(), nullptr, IID_IShellFolder,
                                              folder.PutVoid())))
            return false;
        SHDESCRIPTIONID desc = {};
        if (FAILED(::SHGetDataFromIDListA(folder.Get(), levelItem.Get(), SHGDFIL_DESCRIPTIONID,
                                          &desc, sizeof desc))) {
            // The mask says which attributes are wanted and is overwritten with those the item
            // has. If the call fails it is cleared, which makes the object a file.
            SFGAOF attributes = SFGAO_FOLDER | SFGAO_LINK;
            LPCITEMIDLIST one = levelItem.Get();
            if (FAILED(folder->GetAttributesOf(1, &one, &attributes)))
                attributes = 0;
            // The link bit is tested before the folder bit, so an item that has both is treated as
            // a file.
            if (attributes & SFGAO_LINK)
                out.id = DescriptionId::File;
            else if (attributes & SFGAO_FOLDER)
                out.id = DescriptionId::Folder;
            else
                out.id = DescriptionId::File;
            out.classId = ClassId{};
            return true;
        }
        at += cb;
    }
    // The shell could describe every level of the parent, so nothing was learned about the item,
    // and Classify gives up.
    return false;
}

// Fills the text with a "%s" pattern from the string table; other characters are
// copied as they are, so a pattern from a language pack cannot misuse formatting.
void FillPattern(char* out, size_t cap, const char* pattern, const char* value) {
    out[0] = '\0';
    bool used = false;
    char one[2] = {0, 0};
    // Only the first "%s" is replaced, and a later one is copied literally. "%s file" with "txt"
    // gives "txt file".
    for (const char* p = pattern; *p; ++p) {
        if (!used && p[0] == '%' && p[1] == 's') {
            AppendText(out, cap, value);
            used = true;
            // Steps over the "%"; the loop's own increment then steps over the "s".
            ++p;
            continue;
        }
        one[0] = *p;
        AppendText(out, cap, one);
    }
}

// Vista: an object that cannot be opened for writing needs an administrator.
bool NeedsElevation(const char* path) {
    // OPEN_EXISTING keeps the test from creating anything, and the backup flag is what allows a
    // directory to be opened at all.
    HANDLE h = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    // Only a denied access counts. A missing path or a sharing violation also fails to open, but
    // administrator rights are not the answer to those.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

bool IsInsideSpecial(int csidl, LPCITEMIDLIST full) {
    ScopedItemList folder(SpecialFolderList(csidl));
    return folder.Get() && IsInside(folder.Get(), full);
}

// Expects a freshly reset context. The steps build on each other: names and description first,
// then the path flags and class, then DecideKind, and last the fields that depend on its answer.
// False may leave the context partly or even completely filled, so callers must go by the result.
bool Classify(AppearanceContext& ctx, Selection& sel) {
    const PlatformInfo& platform = Platform();
    const SpecialItemTable& table = SpecialItems();

    Shell shell;
    if (FAILED(::SHGetDesktopFolder(shell.desktop.Put())) || !shell.desktop)
        return false;
    IShellFolder* desktop = shell.desktop.Get();
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, shell.desktopList.Put())))
        return false;
    {
        // The desktop is asked for the icon extractor of its own list. Failure here is tolerated,
        // and classification continues without an extractor.
        LPCITEMIDLIST self = shell.desktopList.Get();
        IExtractIconA* extractor = nullptr;
        if (SUCCEEDED(desktop->GetUIObjectOf(nullptr, 1, &self, IID_IExtractIconA, nullptr,
                                             reinterpret_cast<void**>(&extractor))))
            ctx.object.desktopIconExtractor = extractor;
    }

    size_t parentLength = 0;
    if (!ListLength(sel.parent.Get(), &parentLength))
        return false;
    ComPtr<IShellFolder> parent;
    if (parentLength == 0)
        parent = shell.desktop;
    else if (FAILED(desktop->BindToObject(sel.parent.Get(), nullptr, IID_IShellFolder,
                                          parent.PutVoid())) ||
             !parent)
        return false;

    char name[MAX_PATH];
    // The result is not checked: on failure `name` is empty, which is no drive root, and the item
    // is described in the other ways.
    DisplayName(parent.Get(), sel.item.Get(), SHGDN_FORPARSING | kIncludeNonFileSystem, name,
                sizeof name);

    // Kept in a scoped owner until the very end, so each early return below frees it.
    ScopedItemList full(JoinLists(sel.parent.Get(), sel.item.Get()));
    if (!full.Get())
        return false;

    Described described;
    HRESULT hr = E_FAIL;
    // Before shell 5 a drive root such as "C:\" is described by its drive type alone, without
    // asking the shell or reading the item. A drive type without a description ends the
    // classification.
    if (!platform.shell5 && IsDriveRootName(name)) {
        described.id = DriveTypeOf(name);
        if (described.id == DescriptionId::None)
            return false;
        hr = S_OK;
    } else {
        bool refused = false;
        // Shells before 4.71 try our own parser first and ask the shell only if it does not
        // recognise the item. Newer ones ask the shell first.
        if (!platform.shell471 && ParseOwn(sel.item.Get(), platform, described))
            hr = S_OK;
        else
            hr = AskShell(parent.Get(), sel.item.Get(), platform, described, refused);
        if (refused)
            return false;
        // The shell cannot describe some items; our parser may know them.
        if (hr == E_INVALIDARG && ParseOwn(sel.item.Get(), platform, described))
            hr = S_OK;
        if (FAILED(hr)) {
            // From shell 5 on the shell's failure is final; only older shells go on to the guesses
            // drawn from the parent folder.
            if (platform.shell5)
                return false;
            // Borrows the field for the parsing name, which MatchSpecialFolder parses and
            // compares. The address bar name replaces it further down.
            CopyText(ctx.object.displayName, sizeof ctx.object.displayName, name);
            if (!MatchSpecialFolder(shell, sel.parent.Get(), full.Get(), ctx.object.displayName,
                                    platform, described))
                return false;
        }
    }
    // A network object of no known class (99) is still named and described below,
    // but the kind decision offers nothing for it.

    DisplayName(parent.Get(), sel.item.Get(), SHGDN_FORADDRESSBAR | kIncludeNonFileSystem,
                ctx.object.displayName, sizeof ctx.object.displayName);

    ctx.object.isRecycleBin = EqualClassIds(described.classId, table.rows[kRowRecycleBin].classId);
    if (platform.isXPFamily && IsStartMenuClass(table, described.classId))
        ctx.object.refreshStartMenu = 1;

    ctx.object.descriptionId = described.id;
    // The path has to be in place before the type flags and the extension, since both are read
    // from it.
    DisplayName(desktop, full.Get(), SHGDN_FORPARSING, ctx.object.parsingPath,
                sizeof ctx.object.parsingPath);
    auto lead = LeadBytes();
    ctx.object.typeFlags = TypeFlagsForPath(ctx.object.parsingPath, lead);

    if (HasClassIdPrefix(described.classId)) {
        ctx.object.classId = described.classId;
        FormatClassId(ctx.object.classId, ctx.object.classIdText, sizeof ctx.object.classIdText);
        // True only if the id could be written as text, so code that sees this flag can rely on
        // `classIdText`.
        ctx.object.hasClass = ctx.object.classIdText[0] != '\0';
    }

    char extension[kExtensionCap];
    KindInput in = {};
    in.description = described.id;
    in.classId = described.classId;
    // The length is the full one even if `extension` was cut, so DecideKind's limit of 9 still
    // rejects long extensions.
    in.extensionLength = PathExtension(ctx.object.parsingPath, lead, extension, sizeof extension);
    in.extension = extension;
    in.typeFlags = ctx.object.typeFlags;
    // Only folders before Vista use these answers, so the list comparisons are skipped for
    // everything else. The second is also skipped when the first has already matched.
    if (described.id == DescriptionId::Folder && !platform.isVista) {
        in.insidePrograms = IsInsideSpecial(CSIDL_PROGRAMS, full.Get());
        in.insideCommonPrograms =
            !in.insidePrograms && IsInsideSpecial(CSIDL_COMMON_PROGRAMS, full.Get());
    }
    KindDecision d = DecideKind(in, platform, table);

    ctx.object.kind = d.kind;
    ctx.object.specialRow = d.specialRow;
    // The row is an index into the table, so "no row" must not reach the lookup.
    if (d.specialRow != kNoSpecialRow)
        ctx.object.perUserSpecialItem = table.rows[d.specialRow].perUser;
    // Added to the flags found from the path. A folder shortcut's own path does not show that it
    // is a link, and the suffix is appended only after the flags were read.
    ctx.object.typeFlags |= d.addTypeFlags;
    if (d.appendTargetLink)
        AppendText(ctx.object.parsingPath, sizeof ctx.object.parsingPath, kTargetLinkSuffix);
    if (d.storeExtension)
        CopyText(ctx.object.extension, sizeof ctx.object.extension, extension);
    if (d.kindTextId) {
        char text[kTypeNameCap];
        LoadText(static_cast<UINT>(d.kindTextId), text, sizeof text);
        // `extension + 1` skips the dot, so ".txt" fills the pattern with "txt". DecideKind sets
        // this flag only for lengths of 2 and more, so there is text after the dot.
        if (d.textTakesExtension)
            FillPattern(ctx.object.typeName, sizeof ctx.object.typeName, text, extension + 1);
        else
            CopyText(ctx.object.typeName, sizeof ctx.object.typeName, text);
    }
    ctx.object.needsCacheRefresh = d.cacheRefresh;
    ctx.object.animationCapable = d.animationCapable;
    // Comes after the link suffix was appended, so for a folder shortcut the write test opens the
    // TARGET.LNK and not the folder around it.
    if (d.writeTest && platform.isVista)
        ctx.object.needsElevation = NeedsElevation(ctx.object.parsingPath);
    // File-system objects: the readers and writers work on the path.
    if (!(ctx.object.parsingPath[0] == ':' && ctx.object.parsingPath[1] == ':'))
        CopyText(ctx.object.objectPath, sizeof ctx.object.objectPath, ctx.object.parsingPath);

    // The scoped owner lets go of the list here, after the last early return. The context holds it
    // from now on, even when the item is not offered.
    ctx.object.itemIdList = full.Release();
    return d.offered;
}

} // namespace

bool ClassifySelection(AppearanceContext& ctx, IDataObject* selection) {
    ResetAppearanceContext(ctx);
    // Set before anything can fail, so a context left by an early return does not point to a table
    // row.
    ctx.object.specialRow = kNoSpecialRow;
    Selection sel;
    if (!SelectionFromDataObject(selection, sel))
        return false;
    return Classify(ctx, sel);
}

// Works on copies of the two parts; `fullList` is neither changed nor freed and stays with the
// caller.
bool ClassifyItemList(AppearanceContext& ctx, LPCITEMIDLIST fullList) {
    ResetAppearanceContext(ctx);
    ctx.object.specialRow = kNoSpecialRow;
    size_t length = 0;
    Selection sel;
    if (!ListLength(fullList, &length) || !SplitList(Bytes(fullList), length, sel))
        return false;
    return Classify(ctx, sel);
}

// The caller owns the returned list. Null covers refused name forms, a name that does not fit the
// wide buffer and a name the desktop folder cannot parse.
LPITEMIDLIST ItemListFromName(const char* name) {
    // Wine's desktop folder crashes on a name that begins with "/"; Windows never
    // parses one either.
    const ObjectNameForm form = ClassifyObjectName(name);
    if (form == ObjectNameForm::Empty || form == ObjectNameForm::UnixPath ||
        form == ObjectNameForm::TooLong)
        return nullptr;
    WCHAR wide[MAX_PATH];
    if (!::MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH))
        return nullptr;
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Put())) || !desktop)
        return nullptr;
    LPITEMIDLIST list = nullptr;
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, &list, nullptr)))
        return nullptr;
    return list;
}

// Also true when both lists name the same folder, since a list starts with itself. Lists that
// cannot be measured are never inside.
bool IsInside(LPCITEMIDLIST parent, LPCITEMIDLIST list) {
    size_t a = 0, b = 0;
    if (!ListLength(parent, &a) || !ListLength(list, &b))
        return false;
    if (ListStartsWith(Bytes(parent), a, Bytes(list), b))
        return true;
    // File-system items carry time stamps (the last access among them), so two
    // lists of the same folder made at different times may differ in bytes. Let the
    // shell compare the parent with as many leading items of the list.
    size_t parentItems = 0;
    // Counts the parent's items by stepping over their sizes, because the byte length says nothing
    // about depth once the items may differ in size.
    for (size_t at = 0; at < a; ++parentItems)
        at += static_cast<size_t>(Bytes(parent)[at] | (Bytes(parent)[at + 1] << 8));
    size_t prefix = 0;
    for (size_t i = 0; i < parentItems; ++i) {
        // The list ran out before reaching the parent's depth, so it cannot lie inside: two items
        // against a parent of three stop here at the third round.
        if (prefix >= b)
            return false;
        prefix += static_cast<size_t>(Bytes(list)[prefix] | (Bytes(list)[prefix + 1] << 8));
    }
    // The leading items become a list of their own, as deep as the parent: for a parent of three
    // items and a list of five, the first three are compared.
    ScopedItemList head(JoinBytes(Bytes(list), prefix, nullptr, 0));
    ComPtr<IShellFolder> desktop;
    if (!head.Get() || FAILED(::SHGetDesktopFolder(desktop.Put())) || !desktop)
        return false;
    return SameList(desktop.Get(), parent, head.Get());
}

} // namespace pdl
