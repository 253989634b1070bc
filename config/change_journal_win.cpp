// Snapshots of what a writer may touch, the journal file, and giving a change back.
#include "config/change_journal_win.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <map>
#include <ctime>

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/record/classification_types.h"
#include "config/icon_store_win.h"
#include "config/icon_writers_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "config/shell_refresh_win.h"
#include "config/writer_support_win.h"

namespace pdl::config {

namespace {

using journal::Item;
using journal::ItemType;
using journal::Snapshot;
using journal::State;

constexpr size_t kMaxValueBytes = 64 * 1024;
constexpr size_t kMaxSnapshotItems = 4000;
// Two snapshots, with the keys above each footprint's and its files, fit a line.
static_assert(2 * (kMaxSnapshotItems + 1000) < journal::kMaxItems, "a diff fits an entry");
constexpr int kMaxFolderFiles = 4096;

// One switch for the whole process: a JournalChange made while it is set takes no snapshot.
bool g_paused = false;

struct KeyTree {
    uint32_t root;
    std::string path;
    int depth; // levels of subkeys taken too
};

// What one kind of writer may touch.
struct Footprint {
    std::vector<KeyTree> keys;
    std::vector<std::string> files; // files, or folders for their attributes
    std::vector<std::pair<std::string, std::string>> copyFolders; // folder, own folder
};

// The journal numbers its roots as settings::Hive does.
static_assert(journal::kClassesRoot == static_cast<uint32_t>(settings::Hive::ClassesRoot) &&
                  journal::kCurrentUser == static_cast<uint32_t>(settings::Hive::CurrentUser) &&
                  journal::kLocalMachine == static_cast<uint32_t>(settings::Hive::LocalMachine),
              "same root numbers");

HKEY RootOf(uint32_t root) {
    if (root == journal::kClassesRoot32)
        return HKEY_CLASSES_ROOT;
    if (root == journal::kLocalMachine32)
        return HKEY_LOCAL_MACHINE;
    return settings::RootKey(static_cast<settings::Hive>(root));
}

RegView ViewOf(uint32_t root) {
    return root == journal::kClassesRoot32 || root == journal::kLocalMachine32 ? RegView::Wow64
                                                                             : RegView::Shell;
}

LONG OpenItemKey(uint32_t root, const std::string& path, REGSAM access, ScopedKey* key) {
    return OpenRegKey(RootOf(root), path.c_str(), access, key->Put(), ViewOf(root));
}

LONG CreateItemKey(uint32_t root, const std::string& path, REGSAM access, ScopedKey* key) {
    return CreateRegKey(RootOf(root), path.c_str(), access, key->Put(), ViewOf(root));
}

// The 32-bit programs' root of a key the shell reads in the 64-bit view; the
// root itself where the key has one view.
uint32_t Wow64Twin(uint32_t root, const std::string& path) {
    if (root == journal::kCurrentUser || !IsRedirectedKey(RootOf(root), path.c_str()))
        return root;
    return root == journal::kClassesRoot ? journal::kClassesRoot32 : journal::kLocalMachine32;
}

// A failure gives an empty string. TakeKey and TakeFile skip empty paths, so a place that could
// not be named drops out of the footprint instead of standing for some other key.
std::string Format(const char* format, const char* text) {
    char out[MAX_PATH * 2];
    return FormatText(out, sizeof out, format, text) ? out : "";
}

std::string ProductSubkey(const char* subkey) {
    char out[MAX_PATH];
    return settings::ProductPath(subkey, out, sizeof out) ? out : "";
}

void AddClassKeys(Footprint& f, const char* classIdText) {
    if (!classIdText[0])
        return;
    f.keys.push_back({journal::kClassesRoot, Format("CLSID\\%s", classIdText), 0});
    f.keys.push_back({journal::kClassesRoot, Format("CLSID\\%s\\DefaultIcon", classIdText), 0});
    f.keys.push_back({journal::kCurrentUser, Format(settings::kUserClsid.path, classIdText), 1});
    f.keys.push_back(
        {journal::kCurrentUser,
         Format("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s", classIdText),
         1});
}

// The class an extension names now, or the one its writer would make.
std::string FileClassOf(const char* extension) {
    char name[MAX_PATH] = "";
    LONG size = sizeof name;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, extension, name, &size) == ERROR_SUCCESS && name[0])
        return name;
    // Without a class of its own, ".txt" gives "txtfile". A name without a leading dot, or a dot
    // alone, gives no class.
    return extension[0] == '.' && extension[1] ? std::string(extension + 1) + "file" : "";
}

// On 64-bit Windows the writers change the shell's view; the 32-bit programs'
// copy of each such key follows it (MirrorToWow64View) and is journaled too.
void AddWow64Twins(Footprint& f) {
    const size_t own = f.keys.size();
    for (size_t i = 0; i < own; ++i) {
        const uint32_t twin = Wow64Twin(f.keys[i].root, f.keys[i].path);
        if (twin != f.keys[i].root)
            f.keys.push_back({twin, f.keys[i].path, f.keys[i].depth});
    }
}

Footprint FootprintOf(const AppearanceContext& ctx) {
    Footprint f;
    const ObjectFacts& o = ctx.object;
    f.keys.push_back({journal::kCurrentUser, ProductSubkey(settings::kLastSelectionKey), 1});
    char store[MAX_PATH];
    char ini[MAX_PATH];
    if (UserStoreFolder(store, sizeof store)) {
        if (StoreIniPath(store, ini, sizeof ini))
            f.files.push_back(ini);
        f.copyFolders.push_back({store, ""});
        // The store and the folder above it are made at the first change.
        const std::string folder = store;
        const size_t cut = folder.rfind('\\');
        if (cut != std::string::npos)
            f.files.push_back(folder.substr(0, cut));
        f.files.push_back(folder);
    }
    switch (o.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
        AddClassKeys(f, o.classIdText);
        f.keys.push_back({journal::kLocalMachine, settings::kShellIcons.path, 0});
        break;
    case ObjectKind::Folder:
        if (o.objectPath[0]) {
            f.files.push_back(o.objectPath);
            f.files.push_back(std::string(o.objectPath) + "\\desktop.ini");
            f.copyFolders.push_back({o.objectPath, o.objectPath});
        }
        AddClassKeys(f, o.classIdText);
        break;
    case ObjectKind::Drive:
        if (o.objectPath[0]) {
            const char letter[2] = {o.objectPath[0], 0};
            f.keys.push_back(
                {journal::kLocalMachine,
                 Format("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\%s",
                        letter),
                 1});
            f.keys.push_back(
                {journal::kCurrentUser,
                 Format("Software\\Classes\\Applications\\Explorer.exe\\Drives\\%s", letter), 1});
            f.keys.push_back({journal::kClassesRoot,
                              Format("Applications\\Explorer.exe\\Drives\\%s", letter), 1});
            f.files.push_back(Format("%s:\\autorun.inf", letter));
        }
        break;
    case ObjectKind::FileType:
        if (o.typeFlags & kTypeExplorerCommand) {
            f.files.push_back(o.objectPath);
        } else if (o.typeFlags & kTypeApplication) {
            f.keys.push_back({journal::kCurrentUser, ProductSubkey(settings::kHandlerExeKey), 0});
        } else if (o.extension[0]) {
            f.keys.push_back({journal::kClassesRoot, o.extension, 0});
            const std::string fileClass = FileClassOf(o.extension);
            if (!fileClass.empty()) {
                f.keys.push_back({journal::kClassesRoot, fileClass, 0});
                f.keys.push_back({journal::kClassesRoot, fileClass + "\\DefaultIcon", 0});
            }
        }
        break;
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        if (o.objectPath[0])
            f.files.push_back(o.objectPath);
        break;
    default:
        break;
    }
    AddWow64Twins(f);
    return f;
}

// Gives the 32-bit programs' view of each redirected key what the writer left in
// the shell's view: the values it set or deleted, the keys it made or removed.
// The file dialogs of 32-bit programs read that view.
void MirrorToWow64View(const journal::Snapshot& before, const journal::Snapshot& after) {
    std::vector<const Item*> removedKeys;
    const std::vector<Item> changed = journal::DiffSnapshots(before, after);
    for (const Item& item : changed) {
        const uint32_t twin = Wow64Twin(item.root, item.path);
        if (twin == item.root || item.root == journal::kClassesRoot32 ||
            item.root == journal::kLocalMachine32)
            continue;
        ScopedKey key;
        if (item.type == ItemType::Key) {
            if (!item.after.present)
                removedKeys.push_back(&item);
            else if (CreateItemKey(twin, item.path, KEY_READ, &key) != ERROR_SUCCESS)
                continue; // the journal shows the view as it is
            continue;
        }
        if (item.type != ItemType::Value)
            continue;
        // The journal shows the view as it is, whatever these leave.
        if (!item.after.present) {
            (void)DeleteRegValueInView(RootOf(twin), item.path.c_str(), item.name.c_str(),
                                       RegView::Wow64);
            continue;
        }
        const std::string& data = item.after.data;
        (void)WriteRegValueInView(RootOf(twin), item.path.c_str(), item.name.c_str(),
                                  item.after.type, data.data(), static_cast<DWORD>(data.size()),
                                  RegView::Wow64);
    }
    std::sort(removedKeys.begin(), removedKeys.end(),
              [](const Item* a, const Item* b) { return a->path.size() > b->path.size(); });
    for (const Item* item : removedKeys) {
        const uint32_t twin = Wow64Twin(item->root, item->path);
        if (DeleteRegKey(RootOf(twin), item->path.c_str(), RegView::Wow64) != ERROR_SUCCESS)
            continue; // one with subkeys of its own stays
    }
}

Footprint FromPlaces(const JournalPlaces& places) {
    Footprint f;
    for (const JournalPlaces::Key& k : places.keys)
        f.keys.push_back({k.root, k.path, k.depth});
    f.files = places.files;
    f.copyFolders = places.copyFolders;
    AddWow64Twins(f);
    return f;
}

// What a title edit renamed: the shortcut file, or the folder of a folder
// shortcut (its TARGET.LNK keeps its name).
bool RenamedObject(const AppearanceContext& ctx, const std::string& before, Item* moved) {
    // Fills moved only when it returns true. A change of case alone is no rename here; the
    // identity used by DiffSnapshots ignores case, so the two snapshots still pair up.
    const ObjectKind kind = ctx.object.kind;
    if ((kind != ObjectKind::Shortcut && kind != ObjectKind::FolderShortcut) || before.empty() ||
        CompareNoCase(before.c_str(), ctx.object.objectPath) == 0)
        return false;
    std::string from = before, to = ctx.object.objectPath;
    // From C:\Links\Old\target.lnk and C:\Links\New\target.lnk the last part is cut, so the item
    // records the folder C:\Links\Old becoming C:\Links\New.
    if (kind == ObjectKind::FolderShortcut) {
        const size_t a = from.rfind('\\'), b = to.rfind('\\');
        if (a == std::string::npos || b == std::string::npos)
            return false;
        from.resize(a);
        to.resize(b);
    }
    // The old name goes into path and the new one into name; UndoEntry moves from name back to
    // path.
    moved->type = ItemType::Move;
    moved->path = from;
    moved->name = to;
    return true;
}

// ---- snapshots

bool ReadValue(HKEY key, const char* name, State* s) {
    DWORD type = 0, size = 0;
    *s = State();
    // The first call passes no buffer and only learns the size. A missing value is a success that
    // leaves the state absent, so false means the value could not be read.
    LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return false;
    if (size > kMaxValueBytes) {
        s->known = false;
        return true;
    }
    std::string data(size, '\0');
    rc = ::RegQueryValueExA(key, name, nullptr, &type,
                            reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &size);
    if (rc != ERROR_SUCCESS)
        return false;
    // The value may have shrunk between the two calls; one that grew fails in the second call.
    data.resize(std::min<size_t>(size, data.size()));
    s->present = true;
    s->type = type;
    s->data = data;
    return true;
}

void TakeKey(uint32_t root, const std::string& path, int depth, Snapshot& out) {
    if (path.empty() || out.size() >= kMaxSnapshotItems)
        return;
    Item key;
    key.type = ItemType::Key;
    key.root = root;
    key.path = path;
    ScopedKey open;
    key.before.present = OpenItemKey(root, path, KEY_READ, &open) == ERROR_SUCCESS;
    out.push_back(key);
    if (!key.before.present)
        return;
    std::vector<std::string> subkeys;
    for (DWORD i = 0; out.size() < kMaxSnapshotItems; ++i) {
        char name[1024];
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        const LONG rc =
            ::RegEnumValueA(open.Get(), i, name, &nameSize, nullptr, &type, nullptr, nullptr);
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
            break;
        name[sizeof name - 1] = '\0'; // a longer name than this system writes reads as absent
        Item value;
        value.root = root;
        value.path = path;
        value.name = name;
        if (ReadValue(open.Get(), name, &value.before))
            out.push_back(value);
    }
    // 9x keeps an unset default value out of the enumeration; NT lists a set one.
    bool sawDefault = false;
    for (size_t i = out.size(); i-- > 0 && out[i].type == ItemType::Value && out[i].path == path;)
        if (out[i].name.empty())
            sawDefault = true;
    if (!sawDefault) {
        Item value;
        value.root = root;
        value.path = path;
        if (ReadValue(open.Get(), "", &value.before) && value.before.present)
            out.push_back(value);
    }
    if (depth <= 0)
        return;
    for (DWORD i = 0; subkeys.size() < 256; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (::RegEnumKeyExA(open.Get(), i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    for (const std::string& sub : subkeys)
        TakeKey(root, path + "\\" + sub, depth - 1, out);
}

State FileState(const std::string& path) {
    State s;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return s;
    s.present = true;
    s.type = attributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return s;
    ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    const DWORD size = file ? ::GetFileSize(file.Get(), nullptr) : INVALID_FILE_SIZE;
    if (!file || size == INVALID_FILE_SIZE || size > journal::kMaxFileBytes) {
        s.known = false;
        return s;
    }
    s.data.resize(size);
    DWORD read = 0;
    if (size && (!::ReadFile(file.Get(), &s.data[0], size, &read, nullptr) || read != size))
        s.known = false;
    return s;
}

void TakeFile(const std::string& path, Snapshot& out) {
    if (path.empty())
        return;
    Item item;
    item.type = ItemType::File;
    item.path = path;
    item.before = FileState(path);
    out.push_back(item);
}

// Files that IsOwnCopy does not accept stay out of the snapshot, so a user's other files in the
// folder are not recorded by this walk.
void TakeCopies(const std::string& folder, const std::string& ownFolder, Snapshot& out) {
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    int seen = 0;
    do {
        // In a do-while loop continue still runs the condition, so folders count toward the limit
        // and the search moves on.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::string path = folder + "\\" + found.cFileName;
        if (IsOwnCopy(path.c_str(), ownFolder.empty() ? nullptr : ownFolder.c_str()))
            TakeFile(path, out);
    } while (++seen < kMaxFolderFiles && ::FindNextFileA(find, &found));
    ::FindClose(find);
}

// Whether each key above `path` exists, so that the keys a writer makes on the way
// are known too.
void TakeAncestors(uint32_t root, const std::string& path, Snapshot& out) {
    for (size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
        Item key;
        key.type = ItemType::Key;
        key.root = root;
        key.path = path.substr(0, cut);
        ScopedKey open;
        key.before.present = OpenItemKey(root, key.path, KEY_READ, &open) == ERROR_SUCCESS;
        out.push_back(key);
    }
}

// Paths with common ancestors put the same key into the list more than once. That does no harm,
// because DiffSnapshots merges items by their identity.
Snapshot Take(const Footprint& f) {
    Snapshot out;
    for (const KeyTree& k : f.keys) {
        TakeAncestors(k.root, k.path, out);
        TakeKey(k.root, k.path, k.depth, out);
    }
    for (const std::string& file : f.files)
        TakeFile(file, out);
    for (const auto& folder : f.copyFolders)
        TakeCopies(folder.first, folder.second, out);
    return out;
}

// The leading "::" is how UndoEntry and RefreshAfterUndo tell a class from a path, so it has to
// stay in step with them.
std::string ObjectName(const AppearanceContext& ctx) {
    const ObjectFacts& o = ctx.object;
    if ((o.kind == ObjectKind::SpecialItem || o.kind == ObjectKind::ObjectClass) &&
        o.classIdText[0])
        return std::string("::") + o.classIdText;
    if (o.objectPath[0])
        return o.objectPath;
    return o.parsingPath;
}

// ---- the file

bool JournalFile(const char* name, char* out, size_t cap) {
    char store[MAX_PATH];
    return UserStoreFolder(store, sizeof store) && FormatText(out, cap, "%s\\%s", store, name);
}

// Writes in pieces of at most 1 MiB. A short write is a failure, and the bytes already written
// stay in the file.
bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote != chunk)
            return false;
        done += chunk;
    }
    return true;
}

bool ReadWhole(const char* path, std::string* out, bool* absent) {
    *absent = false;
    ScopedHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        *absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    const DWORD size = ::GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > journal::kMaxJournalBytes)
        return false;
    out->assign(size, '\0');
    DWORD read = 0;
    return !size || (::ReadFile(file.Get(), &(*out)[0], size, &read, nullptr) && read == size);
}

// ---- giving back

bool SameNow(const Item& item, const State& now) {
    if (item.type == ItemType::Key)
        return now.present == item.after.present;
    if (item.type == ItemType::File && item.after.present &&
        (item.after.type & FILE_ATTRIBUTE_DIRECTORY))
        return now.present && now.type == item.after.type;
    return journal::SameState(now, item.after);
}

State KeyState(const Item& item) {
    State s;
    ScopedKey key;
    s.present = OpenItemKey(item.root, item.path, KEY_READ, &key) == ERROR_SUCCESS;
    return s;
}

State ValueState(const Item& item) {
    State s;
    ScopedKey key;
    if (OpenItemKey(item.root, item.path, KEY_READ, &key) == ERROR_SUCCESS)
        ReadValue(key.Get(), item.name.c_str(), &s);
    return s;
}

// Reads the state with the same rules as a snapshot, so that it can be compared with the recorded
// ones.
State CurrentState(const Item& item) {
    switch (item.type) {
    case ItemType::Key:
        return KeyState(item);
    case ItemType::Value:
        return ValueState(item);
    default:
        return FileState(item.path);
    }
}

bool WriteValue(const Item& item) {
    if (!item.before.present) {
        ScopedKey key;
        if (OpenItemKey(item.root, item.path, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return true; // the key is gone, and the value with it
        const LONG rc = ::RegDeleteValueA(key.Get(), item.name.c_str());
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    ScopedKey key;
    if (CreateItemKey(item.root, item.path, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const std::string& data = item.before.data;
    return ::RegSetValueExA(key.Get(), item.name.c_str(), 0, item.before.type,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool WriteFileState(const Item& item) {
    const char* path = item.path.c_str();
    const State& s = item.before;
    if (s.present && (s.type & FILE_ATTRIBUTE_DIRECTORY))
        return ::SetFileAttributesA(path, s.type & ~FILE_ATTRIBUTE_DIRECTORY) ||
               ::SetFileAttributesA(path, s.type);
    const DWORD now = ::GetFileAttributesA(path);
    // A folder the change made goes only when nothing else has come into it.
    if (!s.present && now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) {
        ::RemoveDirectoryA(path);
        return true;
    }
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if (!s.present)
        return ::DeleteFileA(path) || ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
    ScopedHandle file(::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !WriteAll(file.Get(), s.data) || !::FlushFileBuffers(file.Get()))
        return false;
    file.Reset();
    return ::SetFileAttributesA(path, s.type ? s.type : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool IsFolderItem(const Item& item) {
    // Looks at the side on which the item exists, the after state first, so that both a folder the
    // change made and one that was there before are recognised.
    const State& s = item.after.present ? item.after : item.before;
    return item.type == ItemType::File && s.present && (s.type & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether an item holds its state from before the change already.
bool AlreadyBack(const Item& item, const State& now) {
    if (item.type == ItemType::Key)
        return now.present == item.before.present;
    if (IsFolderItem(item))
        return now.present == item.before.present && (!now.present || now.type == item.before.type);
    return journal::SameState(now, item.before);
}

// The store's counters and the remembered choices: shared by every change, and
// naming nothing a change made.
bool IsBookkeeping(const Item& item) {
    if (item.type == ItemType::File) {
        char store[MAX_PATH], ini[MAX_PATH];
        return UserStoreFolder(store, sizeof store) && StoreIniPath(store, ini, sizeof ini) &&
               CompareNoCase(item.path.c_str(), ini) == 0;
    }
    return item.type == ItemType::Value && item.root == journal::kCurrentUser &&
           journal::WithinPath(item.path, ProductSubkey(settings::kLastSelectionKey));
}

std::string Where(const Item& item) {
    // The order follows journal::Root, so 1 gives HKCU.
    static const char* const kRoots[] = {"HKCR", "HKCU", "HKLM"};
    if (item.type == ItemType::File)
        return item.path;
    std::string where = std::string(kRoots[item.root % 3]) + "\\" + item.path;
    if (item.type == ItemType::Value)
        where += item.name.empty() ? " (default)" : " " + item.name;
    return where;
}

} // namespace

// Has to be made before the writer touches anything, with Finish called once the writer is done.
// An exception here does not reach the caller: ready_ stays false, the change can go on, and
// Finish reports that it was not recorded.
JournalChange::JournalChange(const AppearanceContext& ctx) {
    if (g_paused)
        return;
    try {
        // A title edit changes objectPath in the context, so the old path is kept here for
        // RenamedObject to compare.
        path_ = ctx.object.objectPath;
        before_ = Take(FootprintOf(ctx));
        ready_ = true;
    } catch (...) {
        before_.clear();
    }
}

bool JournalChange::Finish(const AppearanceContext& ctx) {
    if (!ready_)
        return g_paused; // paused: nothing is due; otherwise the state before was not taken
    try {
        journal::Entry entry;
        const Footprint footprint = FootprintOf(ctx);
        if (IsWindows64())
            MirrorToWow64View(before_, Take(footprint));
        journal::Snapshot after = Take(footprint);
        Item moved;
        if (RenamedObject(ctx, path_, &moved)) {
            journal::MovePaths(&after, moved.path, moved.name);
            entry.items.push_back(moved);
        }
        for (Item& item : journal::DiffSnapshots(before_, after))
            entry.items.push_back(std::move(item));
        if (entry.items.empty())
            return true;
        entry.time = static_cast<int64_t>(std::time(nullptr));
        entry.kind = ObjectKindName(ctx.object.kind);
        entry.object = ObjectName(ctx);
        return AppendJournalEntry(entry);
    } catch (...) {
        return false;
    }
}

JournalChange::JournalChange(const JournalPlaces& places, const char* kind, const char* object) {
    if (g_paused)
        return;
    try {
        places_ = places;
        kind_ = kind ? kind : "";
        object_ = object ? object : "";
        before_ = Take(FromPlaces(places_));
        ready_ = true;
    } catch (...) {
        before_.clear();
    }
}

bool JournalChange::Finish() {
    if (!ready_)
        return g_paused;
    try {
        journal::Entry entry;
        const Footprint footprint = FromPlaces(places_);
        if (IsWindows64())
            MirrorToWow64View(before_, Take(footprint));
        entry.items = journal::DiffSnapshots(before_, Take(footprint));
        if (entry.items.empty())
            return true;
        entry.time = static_cast<int64_t>(std::time(nullptr));
        entry.kind = kind_;
        entry.object = object_;
        return AppendJournalEntry(entry);
    } catch (...) {
        return false;
    }
}

// Should not change between the making of a JournalChange and its Finish, which reads the flag
// again when no snapshot was taken.
void PauseChangeJournal(bool paused) {
    g_paused = paused;
}

bool JournalPath(char* out, size_t cap) {
    return JournalFile(journal::JournalPartName(journal::kCurrentPart, false).c_str(), out, cap);
}

// Lists the parts from oldest to newest: a higher number is a later part, and kCurrentPart, the
// largest int, sorts last. A part of which only the temporary file is left is listed too, under
// its regular name, and ReadJournalPart then finds the temporary one.
std::vector<JournalPart> JournalParts() {
    std::vector<JournalPart> parts;
    char store[MAX_PATH];
    if (!UserStoreFolder(store, sizeof store))
        return parts;
    std::vector<int> numbers;
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((std::string(store) + "\\journal.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        int seen = 0;
        do {
            const int number = journal::JournalPartNumber(found.cFileName, nullptr);
            // The files journal.3.txt and journal.3.tmp give the same number and make one part.
            // Names that are no journal part give -1 and drop out.
            if (number > 0 && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                std::find(numbers.begin(), numbers.end(), number) == numbers.end())
                numbers.push_back(number);
        } while (++seen < kMaxFolderFiles && ::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers) {
        JournalPart part;
        part.number = number;
        part.path = std::string(store) + "\\" + journal::JournalPartName(number, false);
        parts.push_back(part);
    }
    return parts;
}

namespace {

std::string TemporaryOf(const JournalPart& part) {
    const size_t cut = part.path.rfind('\\');
    // C:\Store\journal.3.txt becomes C:\Store\journal.3.tmp, in the same folder, so the later move
    // is a plain rename.
    return part.path.substr(0, cut + 1) + journal::JournalPartName(part.number, true);
}

// A rewrite that stopped between its two steps left the new part as the
// temporary file only: it becomes the part again.
void FinishRewrite(const JournalPart& part) {
    // When both files exist nothing is moved: the part is then still the old whole one, and the
    // temporary file may be unfinished.
    const std::string temporary = TemporaryOf(part);
    if (::GetFileAttributesA(part.path.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetFileAttributesA(temporary.c_str()) != INVALID_FILE_ATTRIBUTES)
        ::MoveFileA(temporary.c_str(), part.path.c_str());
}

// The current part becomes the newest numbered one.
bool RotateCurrentPart(const char* current) {
    int highest = 0;
    for (const JournalPart& part : JournalParts())
        if (part.number != journal::kCurrentPart && part.number > highest)
            highest = part.number;
    if (highest >= 999999999)
        return false;
    JournalPart next;
    next.number = highest + 1;
    const std::string folder = current;
    next.path =
        folder.substr(0, folder.rfind('\\') + 1) + journal::JournalPartName(next.number, false);
    return ::MoveFileA(current, next.path.c_str()) != 0;
}

} // namespace

namespace {

// A part's bytes; a missing part reads as empty.
bool ReadPartText(const JournalPart& part, std::string* text) {
    bool absent = false;
    if (ReadWhole(part.path.c_str(), text, &absent))
        return true;
    if (!absent)
        return false;
    // A rewrite stopped between its two steps: the new part is the temporary one.
    if (ReadWhole(TemporaryOf(part).c_str(), text, &absent))
        return true;
    text->clear();
    return absent;
}

bool WritePartText(const JournalPart& part, const std::string& text) {
    const std::string temporary = TemporaryOf(part);
    const char* path = part.path.c_str();
    if (text.empty()) {
        ::DeleteFileA(temporary.c_str());
        return ::DeleteFileA(path) || ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
    }
    {
        ScopedHandle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !WriteAll(file.Get(), text) || !::FlushFileBuffers(file.Get()))
            return false;
    }
    // MoveFileEx is missing on 9x: delete, then move.
    if (!::DeleteFileA(path) && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    return ::MoveFileA(temporary.c_str(), path) != 0;
}

// Whether an open part begins as the writer begins every line.
bool StartsLikeAJournal(HANDLE file) {
    char head[2] = {};
    DWORD read = 0;
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !::ReadFile(file, head, sizeof head, &read, nullptr))
        return true; // unknown: appended to as before
    return journal::StartsLikeAJournal(head, read);
}

} // namespace

bool ReadJournalPart(const JournalPart& part, std::vector<journal::Entry>* out, size_t* dropped) {
    out->clear();
    if (dropped)
        *dropped = 0;
    std::string text;
    if (!ReadPartText(part, &text))
        return false;
    *out = journal::DecodeJournal(text, dropped);
    return true;
}

bool ReadJournalLines(const JournalPart& part, std::vector<journal::JournalLine>* out) {
    out->clear();
    std::string text;
    if (!ReadPartText(part, &text))
        return false;
    *out = journal::SplitJournal(text);
    return true;
}

bool WriteJournalPart(const JournalPart& part, const std::vector<journal::Entry>& entries) {
    std::string text;
    for (const journal::Entry& e : entries)
        text += journal::EncodeEntry(e);
    return WritePartText(part, text);
}

bool WriteJournalLines(const JournalPart& part, const std::vector<journal::JournalLine>& lines) {
    return WritePartText(part, journal::JoinJournal(lines));
}

bool ReadJournalPartText(const JournalPart& part, std::string* text) {
    text->clear();
    return ReadPartText(part, text);
}

bool WriteJournalPartText(const JournalPart& part, const std::string& text) {
    return WritePartText(part, text);
}

bool AppendJournalEntry(const journal::Entry& entry) {
    char path[MAX_PATH];
    if (!JournalPath(path, sizeof path))
        return false;
    std::string line = journal::EncodeEntry(entry);
    if (line.size() + 1 > journal::kMaxJournalBytes)
        return false; // it could never be read back
    JournalPart current;
    current.path = path;
    FinishRewrite(current);
    auto open = [&] {
        return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    ScopedHandle file(open());
    if (!file && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        // A first change that made no copy (a default restored) found no store yet.
        char store[MAX_PATH];
        if (UserStoreFolder(store, sizeof store) && CreateFolderTree(store))
            file.Reset(open());
    }
    DWORD size = file ? ::GetFileSize(file.Get(), nullptr) : INVALID_FILE_SIZE;
    // Something that is no journal (a damaged disk's bytes) is set aside whole as
    // a part of its own, for undo to refuse, rather than written into. A group
    // keeps its changes in one part, so that they can become one line; only a
    // part that would grow unreadable is set aside under it.
    const bool foreign = size != INVALID_FILE_SIZE && size > 0 && !StartsLikeAJournal(file.Get());
    const bool held = JournalGroup::HoldsPart() &&
                      static_cast<uint64_t>(size) + line.size() + 1 <= journal::kMaxJournalBytes;
    if (size != INVALID_FILE_SIZE &&
        (foreign || (journal::StartsNewPart(size, line.size() + 1) && !held))) {
        file.Reset();
        const bool rotated = RotateCurrentPart(path);
        if (foreign && !rotated)
            return false;
        file.Reset(open());
        size = file ? ::GetFileSize(file.Get(), nullptr) : INVALID_FILE_SIZE;
        // A part that cannot be set aside grows on only while it stays readable.
        if (!rotated && size != INVALID_FILE_SIZE &&
            static_cast<uint64_t>(size) + line.size() + 1 > journal::kMaxJournalBytes)
            return false;
    }
    if (!file || size == INVALID_FILE_SIZE)
        return false;
    // A line cut short by a crash gets its end, so that it spoils no other line.
    if (size > 0 &&
        ::SetFilePointer(file.Get(), -1, nullptr, FILE_END) != INVALID_SET_FILE_POINTER) {
        char last = '\n';
        DWORD read = 0;
        if (::ReadFile(file.Get(), &last, 1, &read, nullptr) && read == 1 && last != '\n')
            line.insert(line.begin(), '\n');
    }
    if (::SetFilePointer(file.Get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)
        return false;
    if (!WriteAll(file.Get(), line) || !::FlushFileBuffers(file.Get()))
        return false;
    JournalGroup::NoteAppended(line);
    return true;
}

namespace {

// What the members of a group given back so far would have left, for looking at
// the older ones before anything is written: item to the state it would hold.
class Overlay {
public:
    State Now(const Item& item) const {
        auto it = states_.find(Id(item));
        return it == states_.end() ? CurrentState(item) : it->second;
    }
    void GiveBack(const Item& item) { states_[Id(item)] = item.before; }

private:
    static std::string Id(const Item& item) {
        std::string id(1, static_cast<char>(item.type));
        id += std::to_string(item.root) + "\n" + item.path + "\n" + item.name;
        return AsciiLower(id);
    }
    std::map<std::string, State> states_;
};

// One entry; with `lookOnly` nothing is written: the entry is judged against the
// overlay and, when it could go back, its items go into the overlay.
UndoOutcome UndoOne(const journal::Entry& entry, std::vector<std::string>* notes,
                    Overlay* lookOnly);

} // namespace

UndoOutcome UndoEntry(const journal::Entry& entry, std::vector<std::string>* notes) {
    if (entry.members.empty())
        return UndoOne(entry, notes, nullptr);
    // A group goes back whole: every member, newest first as separate undos would
    // go, is looked at before any is written.
    Overlay overlay;
    for (size_t i = entry.members.size(); i-- > 0;)
        if (UndoOne(entry.members[i], notes, &overlay) == UndoOutcome::Failed) {
            notes->push_back(entry.kind + " " + entry.object +
                             ": kept: nothing of it was given back");
            return UndoOutcome::Failed;
        }
    bool done = false, failed = false;
    for (size_t i = entry.members.size(); i-- > 0;) {
        const UndoOutcome outcome = UndoOne(entry.members[i], notes, nullptr);
        done = done || outcome == UndoOutcome::Done;
        failed = failed || outcome == UndoOutcome::Failed;
    }
    return failed ? UndoOutcome::Failed : done ? UndoOutcome::Done : UndoOutcome::Skipped;
}

namespace {

UndoOutcome UndoOne(const journal::Entry& entry, std::vector<std::string>* notes,
                    Overlay* lookOnly) {
    // Only a path names an object that can be gone: not a class, a file type
    // (".txt") or system-wide settings (no object).
    const std::string& o = entry.object;
    const bool isPath = (o.size() >= 3 && o[1] == ':' && o[2] == '\\') ||
                        (o.size() >= 2 && o[0] == '\\' && o[1] == '\\');
    const bool isClass = !isPath;
    auto exists = [](const std::string& path) {
        return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    const std::string kept = entry.object +
                             ": kept: nothing of this change was given back, so that what was "
                             "changed since still finds what the change made";
    // The entry names the object as the change left it; an earlier try that
    // stopped part way may have given it its old name back already.
    std::string oldName = entry.object;
    for (const Item& item : entry.items)
        if (item.type == ItemType::Move && journal::WithinPath(entry.object, item.name))
            oldName = item.path + entry.object.substr(item.name.size());
    const bool gone = !isClass && !exists(entry.object) && !exists(oldName);
    std::vector<std::string> places = {entry.object};
    for (const Item& item : entry.items)
        if (item.type == ItemType::Move)
            places.push_back(item.path);
    auto withinObject = [&](const std::string& path) {
        for (const std::string& place : places)
            if (journal::WithinPath(path, place))
                return true;
        return false;
    };
    // Renames still to give back: only the name the change gave, and only onto a
    // name nothing took since.
    std::vector<const Item*> moves;
    for (const Item& item : entry.items) {
        if (item.type != ItemType::Move || gone)
            continue;
        if (!exists(item.name) && exists(item.path))
            continue; // an earlier try gave the name back
        if (!exists(item.name) || exists(item.path)) {
            notes->push_back(item.path + ": not given back: it was changed since");
            notes->push_back(kept);
            return UndoOutcome::Failed;
        }
        moves.push_back(&item);
    }
    // Files are named at the old place; before their rename goes back they are
    // at the new one.
    auto located = [&](const Item& item) {
        Item at = item;
        if (item.type == ItemType::File)
            for (const Item* move : moves)
                if (journal::WithinPath(item.path, move->path)) {
                    at.path = move->name + item.path.substr(move->path.size());
                    break;
                }
        return at;
    };
    // The items of one change go back together: when one of them has moved on
    // since (the user's edit of the desktop.ini, a later change), it may still
    // name a copy or a key the change made, so nothing is given back.
    std::vector<const Item*> due;
    std::vector<std::string> blocked;
    for (const Item& item : entry.items) {
        if (item.type == ItemType::Move ||
            (gone && item.type == ItemType::File && withinObject(item.path)))
            continue;
        const State now = lookOnly ? lookOnly->Now(located(item)) : CurrentState(located(item));
        if (AlreadyBack(item, now))
            continue; // an earlier try that stopped part way gave it back
        if (!item.before.known)
            blocked.push_back(Where(located(item)) + ": not given back: it was too big to keep");
        else if (SameNow(item, now))
            due.push_back(&item);
        else if (!IsBookkeeping(item))
            blocked.push_back(Where(located(item)) + ": not given back: it was changed since");
        // A counter or a remembered choice a later change wrote is that change's now.
    }
    if (!blocked.empty()) {
        notes->insert(notes->end(), blocked.begin(), blocked.end());
        notes->push_back(kept);
        return UndoOutcome::Failed;
    }
    if (lookOnly) {
        for (const Item* item : due)
            lookOnly->GiveBack(located(*item));
        return gone ? UndoOutcome::Skipped : UndoOutcome::Done;
    }
    if (gone)
        notes->push_back(entry.object +
                         ": skipped: it no longer exists (what the change kept elsewhere, "
                         "such as its copy in the store, was given back)");
    // A rename goes back first, so that what the change wrote into the renamed
    // object is found where the entry names it.
    for (const Item* item : moves)
        if (!::MoveFileA(item->name.c_str(), item->path.c_str())) {
            notes->push_back(item->path + ": could not be written back");
            return UndoOutcome::Failed;
        }
    // Keys the change deleted come back first, keys and folders it made go last,
    // deepest first, once what it put in them is gone.
    std::vector<const Item*> removedKeys, madeKeys, rest, madeFolders;
    for (const Item* item : due) {
        if (item->type == ItemType::Key)
            (item->before.present ? removedKeys : madeKeys).push_back(item);
        else if (IsFolderItem(*item) && !item->before.present)
            madeFolders.push_back(item);
        else
            rest.push_back(item);
    }
    bool ok = true;
    auto giveBack = [&](const Item& item, bool (*write)(const Item&)) {
        if (!write(item)) {
            notes->push_back(Where(item) + ": could not be written back");
            ok = false;
        }
    };
    auto shallowFirst = [](const Item* a, const Item* b) {
        return a->path.size() < b->path.size();
    };
    auto deepestFirst = [](const Item* a, const Item* b) {
        return a->path.size() > b->path.size();
    };
    std::sort(removedKeys.begin(), removedKeys.end(), shallowFirst);
    std::sort(madeKeys.begin(), madeKeys.end(), deepestFirst);
    std::sort(madeFolders.begin(), madeFolders.end(), deepestFirst);
    for (const Item* item : removedKeys)
        giveBack(*item, [](const Item& k) {
            ScopedKey key;
            return CreateItemKey(k.root, k.path, KEY_READ, &key) == ERROR_SUCCESS;
        });
    for (const Item* item : rest)
        giveBack(*item, item->type == ItemType::Value ? WriteValue : WriteFileState);
    for (const Item* item : madeFolders)
        giveBack(*item, WriteFileState);
    // A key the change made goes only when it is empty: anything in it now came later.
    for (const Item* item : madeKeys)
        giveBack(*item, [](const Item& k) {
            ScopedKey key;
            if (OpenItemKey(k.root, k.path, KEY_READ, &key) != ERROR_SUCCESS)
                return true;
            DWORD subkeys = 0, values = 0;
            if (::RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                subkeys || values)
                return true;
            key.Reset();
            return DeleteRegKey(RootOf(k.root), k.path.c_str(), ViewOf(k.root)) == ERROR_SUCCESS;
        });
    if (!ok)
        return UndoOutcome::Failed;
    return gone ? UndoOutcome::Skipped : UndoOutcome::Done;
}

} // namespace

void RefreshAfterUndo(const std::vector<journal::Entry>& given) {
    std::vector<journal::Entry> undone;
    for (const journal::Entry& e : given) {
        if (e.members.empty())
            undone.push_back(e);
        else
            undone.insert(undone.end(), e.members.begin(), e.members.end());
    }
    RefreshSystemLook(undone);
    // Folders the changes made (the store among them) could not go while the
    // journal was in them: now they go, deepest first, if nothing else is there.
    std::vector<std::string> made;
    for (const journal::Entry& e : undone)
        for (const Item& item : e.items)
            if (IsFolderItem(item) && !item.before.present)
                made.push_back(item.path);
    std::sort(made.begin(), made.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : made)
        ::RemoveDirectoryA(folder.c_str());
    for (const journal::Entry& e : undone) {
        bool renamed = false;
        for (const Item& item : e.items)
            if (item.type == ItemType::Move) {
                const DWORD attributes = ::GetFileAttributesA(item.path.c_str());
                const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                                    (attributes & FILE_ATTRIBUTE_DIRECTORY);
                ::SHChangeNotify(folder ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, SHCNF_PATHA,
                                 item.name.c_str(), item.path.c_str());
                renamed = true;
            }
        if (!renamed && e.object.size() >= 3 && e.object.compare(0, 2, "::") != 0 &&
            e.object[0] != '.')
            ::SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHA, e.object.c_str(), nullptr);
    }
    NotifyAssociationsChanged();
    // The uninstaller removes the panel right after an undo: wait for its rebuild.
    RefreshShellIcons(30000);
}

} // namespace pdl::config
