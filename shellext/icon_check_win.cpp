// The broken-icon check on the machine: objects under roots read from their
// bytes, the writers' other places read as the readers read them, each location
// judged against a file read once.
#include "shellext/icon_check_win.h"

#include <cstdlib>
#include <cstring>

#include "common/base/file_bytes_win.h"
#include "common/base/ini_text.h"
#include "common/base/registry_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"
#include "config/handler_record.h"
#include "config/icon_location.h"
#include "config/icon_store_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "imaging/icon_file_source_win.h"
#include "shellext/classify_rules.h"
#include "shellext/link_file.h"
#include "shellext/readers_rules.h"
#include "shellext/readers_support_win.h"
#include "shellext/readers_win.h"

namespace pdl::check {

namespace {

// Gathers the icon locations kept by folders, shortcuts and registry entries and turns them into
// Findings. For objects under a root, ListFolder finds the candidates, ReadFolderEntry and
// ReadShortcut extract the stored location, and JudgeWalked judges it; the Check methods enumerate
// their own place and hand each entry to a helper that fills one Finding. Both routes meet in
// JudgeFile, which turns a stored path into a real file and judges it by the Container that
// ContainerOf supplies. The checker's two maps, containers_ and found_, are shared by all
// judgements, so results depend on what was cached since the last ForgetFiles. Recheck runs the
// same helpers for one earlier Finding.
constexpr size_t kMaxIniBytes = 1 << 20;
// At 65536 entries ContainerOf empties the whole map, which bounds memory at the price of reading
// some files again.
constexpr size_t kMaxCachedContainers = 1 << 16;
// Bounds the registry enumerations by index, so they end even if ERROR_NO_MORE_ITEMS never comes.
constexpr DWORD kMaxExtensions = 100000;
constexpr char kClassInfo[] = ".ShellClassInfo";

// Needs letter, colon and backslash: "C:\a.ico" passes, while "C:a.ico" depends on a current
// directory and fails. The && chain stops at the terminator, so a string shorter than three
// characters is not read past its end.
bool FullLocal(const char* p) {
    return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           p[2] == '\\';
}

// Any path with two leading backslashes counts, so the "\\?\" form of a local path matches too.
bool Unc(const char* p) {
    return p[0] == '\\' && p[1] == '\\';
}

// Ini text as the profile functions see it: UTF-16 with its mark becomes ANSI.
void AsAnsiIni(std::string* text) {
    // The casts matter where char is signed: a plain char holding 0xFF would compare as -1 and the
    // mark would go unnoticed. Text without the mark is left as it is.
    if (text->size() < 2 || static_cast<unsigned char>((*text)[0]) != 0xFF ||
        static_cast<unsigned char>((*text)[1]) != 0xFE)
        return;
    // An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 characters. A file holding only
    // the mark gives 0 characters and ends as empty text.
    const int chars = static_cast<int>((text->size() - 2) / 2);
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    // Copied rather than cast, since the byte buffer need not be aligned for wchar_t.
    std::memcpy(&wide[0], text->data() + 2, static_cast<size_t>(chars) * 2);
    // The first call only measures. The length is passed explicitly, so the count holds no
    // terminator and fits the string exactly.
    const int n =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
    std::string ansi(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, &ansi[0], n, nullptr, nullptr);
    *text = ansi;
}

// A key that is present but empty counts as absent here. Callers that must tell the two apart call
// FindIniValue themselves, as ReadFolderEntry does for OriginalIcon.
bool IniValue(const std::string& text, const char* section, const char* key, char* out,
              size_t cap) {
    return FindIniValue(text.data(), text.size(), section, key, out, cap) == IniLookup::Found &&
           *out;
}

// Gives a link's text in the ANSI code page, because the file calls that follow are the ANSI ones.
// A failed or empty conversion gives an empty string, which later reads as no location of its own.
std::string LinkTextAnsi(const LinkText& t) {
    if (!t.wide)
        return t.ansi;
    const std::wstring wide(t.utf16.begin(), t.utf16.end());
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string ansi(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], n,
                              nullptr, nullptr);
    return ansi;
}

bool EndsWith(const std::string& name, const char* ending) {
    return EndsWithNoCase(name.c_str(), ending);
}

// Looks at the name alone, against each prefix the copies are written under. A new kind of copy
// needs its prefix in this list, or OwnCopy will not recognise it.
bool NamedAsCopy(const char* path) {
    const LeadBytePredicate lead = LeadBytes();
    for (const char* prefix :
         {config::kSystemCopyPrefix, config::kMachineCopyPrefix, config::kFolderCopyPrefix,
          config::kOldFolderCopyPrefix, config::kOldDriveCopyPrefix})
        if (config::IsPrivateCopy(path, prefix, lead))
            return true;
    return false;
}

// Joins path and index, so "C:\a.dll" and -5 become "C:\a.dll,-5". The 16 spare bytes hold the
// comma, an index of up to 11 characters and the terminator; if formatting still fails, the path
// is returned without its index.
std::string FormatLocation(const char* path, int index) {
    char text[MAX_PATH + 16];
    return FormatText(text, sizeof text, "%s,%d", path, index) ? text : path;
}

} // namespace

IconChecker::IconChecker() {
    // Decides which desktop.ini keys ReadFolderEntry reads: IconResource when set, otherwise
    // IconFile with IconIndex, then the Channel section.
    vista_ = Platform().isVista;
}

// Returns true only when the folder's desktop.ini names an icon. On false `out` may be partly
// filled and must not be used, but folderShortcut is set either way and tells ListFolder how to
// treat target.lnk.
bool IconChecker::ReadFolderEntry(const std::string& folder, WalkedObject* out,
                                  bool* folderShortcut) {
    *folderShortcut = false;
    std::string text;
    if (!ReadSmallFile((folder + "\\desktop.ini").c_str(), kMaxIniBytes, &text))
        return false;
    // Has to come before the lookups, which search single-byte text and would not find a key
    // stored as UTF-16.
    AsAnsiIni(&text);
    char value[MAX_PATH + 16];
    ClassId classId;
    // Tested before the icon keys, so that a folder shortcut's own icon entries are passed over.
    if (IniValue(text, kClassInfo, "CLSID", value, sizeof value) && ParseClassId(value, &classId) &&
        EqualClassIds(classId, kFolderShortcutClass)) {
        *folderShortcut = true; // its icon is its target.lnk's
        return false;
    }
    out->kind = CheckedKind::Folder;
    out->path = folder;
    out->baseFolder = folder;
    out->index = 0;
    char path[MAX_PATH];
    // IconResource holds path and index in one value, so it is split here; the older keys below
    // keep them apart.
    if (vista_) {
        if (!IniValue(text, kClassInfo, "IconResource", value, sizeof value) ||
            !SplitIconLocation(value, path, sizeof path, &out->index, LeadBytes()))
            return false;
        out->location = path;
    } else if (IniValue(text, kClassInfo, "IconFile", value, sizeof value)) {
        // A missing IconIndex leaves the index at the 0 set above.
        out->location = value;
        char index[32];
        if (IniValue(text, kClassInfo, "IconIndex", index, sizeof index))
            out->index = ParseIconIndex(index);
    } else if (IniValue(text, "Channel", "Icon", value, sizeof value) &&
               StartsWithNoCase(value, "file://")) {
        out->location = value + 7;
    } else {
        return false;
    }
    // Only the key's presence counts, so an empty value also sets the flag. `value` can be reused
    // because the location has already been copied out of it.
    out->iniHasOriginal = FindIniValue(text.data(), text.size(), kClassInfo, "OriginalIcon", value,
                                       sizeof value) != IniLookup::Missing;
    return !out->location.empty();
}

// Always returns true; the outcome lies in `out`. `unreadable` is set on failure but never cleared
// here, so the caller must pass a fresh object.
bool IconChecker::ReadShortcut(const std::string& path, CheckedKind kind, WalkedObject* out) {
    out->kind = kind;
    out->path = path;
    out->location.clear();
    out->index = 0;
    std::string bytes;
    const bool read = ReadSmallFile(path.c_str(), kMaxLinkFileSize, &bytes);
    char value[MAX_PATH + 16];
    char text[32];
    // Command files and .url files are ini text; everything else, a folder shortcut's target.lnk
    // included, is parsed as a binary link.
    if (kind == CheckedKind::CommandFile || EndsWith(path, ".url")) {
        if (!read) {
            out->unreadable = true;
            return true;
        }
        AsAnsiIni(&bytes);
        if (kind == CheckedKind::CommandFile) {
            char file[MAX_PATH];
            if (IniValue(bytes, "Shell", "IconFile", value, sizeof value) &&
                SplitIconLocation(value, file, sizeof file, &out->index, LeadBytes()))
                out->location = file;
        } else if (IniValue(bytes, "InternetShortcut", "IconFile", value, sizeof value)) {
            // A web address is the browser's to fetch, not a file to check.
            char file[MAX_PATH];
            if (StartsWithNoCase(value, "file:") && FileUrlToPath(value, file, sizeof file))
                out->location = file;
            else if (!std::strstr(value, "://"))
                out->location = value;
            // May set an index beside an empty location; that does no harm, since ListFolder drops
            // such objects.
            if (IniValue(bytes, "InternetShortcut", "IconIndex", text, sizeof text))
                out->index = ParseIconIndex(text);
        }
        return true;
    }
    LinkIcon icon;
    // A failed read and a failed parse end alike, as an unreadable object that JudgeWalked reports
    // as LinkUnreadable.
    if (!read || ParseLinkIcon(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               &icon) != LinkParse::Ok) {
        out->unreadable = true;
        return true;
    }
    // A link with the installer flag keeps an empty location, so it is treated as having no icon
    // of its own to check.
    if (icon.hasLocation && !icon.installer) {
        out->location = LinkTextAnsi(icon.location);
        out->index = icon.index;
    }
    return true;
}

// Lists one folder in two stages: the loop only collects names, and files are opened after it. The
// order matters because desktop.ini decides what target.lnk means, and the listing may return
// either one first.
bool IconChecker::ListFolder(const std::string& folder, std::vector<std::string>* subfolders,
                             std::vector<WalkedObject>* found) {
    // Leaves room for "\*" and the terminator: the longest folder accepted is 257 characters, as
    // 257 + 3 = 260.
    if (folder.size() + 3 > MAX_PATH)
        return false;
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool hasIni = false;
    std::vector<std::string> shortcuts;
    do {
        const char* name = data.cFileName;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        const std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction may point back up the tree, and following it would visit the same folders
            // again.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                subfolders->push_back(path);
        } else if (EqualsNoCase(name, "desktop.ini")) {
            hasIni = true;
        } else if (EndsWithNoCase(name, ".lnk") || EndsWithNoCase(name, ".url") ||
                   EndsWithNoCase(name, ".scf")) {
            shortcuts.push_back(path);
        }
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    bool folderShortcut = false;
    if (hasIni) {
        WalkedObject object;
        if (ReadFolderEntry(folder, &object, &folderShortcut))
            found->push_back(object);
    }
    for (const std::string& path : shortcuts) {
        CheckedKind kind =
            EndsWith(path, ".scf") ? CheckedKind::CommandFile : CheckedKind::Shortcut;
        // The backslash is part of the ending, so "mytarget.lnk" does not match.
        const bool target = folderShortcut && EndsWith(path, "\\target.lnk");
        if (target)
            kind = CheckedKind::FolderShortcut;
        WalkedObject object;
        ReadShortcut(path, kind, &object);
        // The finding then names the folder, not the link inside it. Recheck relies on this and
        // appends "\target.lnk" again.
        if (target)
            object.path = folder;
        // An unreadable shortcut is kept although its location is empty, so that it can be
        // reported.
        if (object.unreadable || !object.location.empty())
            found->push_back(object);
    }
    return true;
}

// Returns the cached state of a file, reading it on first use. The reference holds only until the
// map is cleared, which a later call may do, so use it at once or copy it.
const Container& IconChecker::ContainerOf(const std::string& file) {
    // Folds ASCII case, so "C:\A.ICO" and "c:\a.ico" share an entry. Names that differ in the case
    // of other letters are merely read twice.
    const std::string key = AsciiLower(file);
    auto it = containers_.find(key);
    if (it != containers_.end())
        return it->second;
    if (containers_.size() >= kMaxCachedContainers)
        containers_.clear();
    Container c;
    const DWORD attributes = ::GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Fetched at once, before another call can replace it. The errors listed next mean that
        // nothing is there; others, such as access denied, give Unreadable because the file may
        // well exist.
        const DWORD error = ::GetLastError();
        c.form = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
                         error == ERROR_NOT_READY || error == ERROR_INVALID_DRIVE
                     ? ContainerForm::Missing
                     : ContainerForm::Unreadable;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        c.form = ContainerForm::Folder;
    } else {
        ScopedHandle handle(imaging::OpenForSharedRead(file.c_str()));
        if (!handle) {
            c.form = ContainerForm::Unreadable;
        } else {
            imaging::HandleSource source(handle.Get());
            // The source reads through the handle, so the inspection has to finish inside this
            // scope.
            c = InspectContainer(source);
        }
    }
    // Failures are cached like successes, so a missing file named by many objects is looked up
    // once.
    return containers_.emplace(key, std::move(c)).first->second;
}

bool IconChecker::OwnCopy(const std::string& file, const char* ownFolder) {
    // The name first: only a copy's name is worth asking the stores about.
    return NamedAsCopy(file.c_str()) && config::IsOwnCopy(file.c_str(), ownFolder);
}

// Works in fixed order: expand variables, let network paths go, then find the file by full path,
// base folder or search path. Both outputs are reset first, so every early return leaves them
// defined.
Problem IconChecker::JudgeFile(const char* path, int index, Use use, const char* baseFolder,
                               const char* ownFolder, std::string* file, bool* ownCopy) {
    *ownCopy = false;
    file->clear();
    if (!path || !*path)
        return Problem::None; // nothing of its own: the shell's icon
    char expanded[MAX_PATH];
    if (std::strchr(path, '%')) {
        // The count includes the terminator: 260 just fits the buffer, while 261 means the text
        // was too long and is reported as missing.
        const DWORD n = ::ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
        if (n == 0 || n > sizeof expanded)
            return Problem::MissingFile;
    } else if (!CopyText(expanded, sizeof expanded, path)) {
        return Problem::MissingFile;
    }
    // Tested after expansion, since a variable may itself hold a network path.
    if (Unc(expanded)) {
        *file = expanded;
        return Problem::None; // a server may take long to answer: not checked
    }
    if (FullLocal(expanded)) {
        *file = expanded;
    } else if (baseFolder && *baseFolder) {
        char resolved[MAX_PATH];
        // The folder's desktop.ini path serves as the entry that the relative path is resolved
        // against.
        if (!ResolveEntryPath(expanded, nullptr,
                              (std::string(baseFolder) + "\\desktop.ini").c_str(), resolved,
                              sizeof resolved, LeadBytes()))
            return Problem::MissingFile;
        *file = resolved;
    } else {
        // A bare name as the shell finds it: on the search path.
        const std::string key = AsciiLower(expanded);
        auto it = found_.find(key);
        if (it == found_.end()) {
            char full[MAX_PATH];
            char* part = nullptr;
            // On success the count excludes the terminator; when the buffer is too small it is the
            // size needed, hence n < sizeof full. If the search fails, the bare name itself is
            // remembered, so the search is not repeated.
            const DWORD n = ::SearchPathA(nullptr, expanded, nullptr, sizeof full, full, &part);
            it = found_.emplace(key, n && n < sizeof full ? full : expanded).first;
        }
        *file = it->second;
    }
    *ownCopy = OwnCopy(*file, ownFolder);
    return Judge(ContainerOf(*file), index, *ownCopy, use);
}

Problem IconChecker::JudgeLocation(const char* location, Use use, const char* baseFolder,
                                   const char* ownFolder, std::string* file, bool* ownCopy) {
    char path[MAX_PATH];
    int index = 0;
    // A cursor value is a path alone. Splitting it could cut a file name that contains a comma.
    if (use == Use::Cursor)
        return JudgeFile(location, 0, use, baseFolder, ownFolder, file, ownCopy);
    if (!SplitIconLocation(location, path, sizeof path, &index, LeadBytes())) {
        *ownCopy = false;
        // JudgeFile is not reached on this path, so both outputs are cleared here.
        file->clear();
        return Problem::MissingFile;
    }
    return JudgeFile(path, index, use, baseFolder, ownFolder, file, ownCopy);
}

// Returns before judging when the shortcut was unreadable, leaving location and file empty.
Finding IconChecker::JudgeWalked(const WalkedObject& object) {
    Finding f;
    f.kind = object.kind;
    f.object = object.path;
    if (object.unreadable) {
        f.problem = Problem::LinkUnreadable;
        return f;
    }
    f.location = FormatLocation(object.location.c_str(), object.index);
    const bool folder = object.kind == CheckedKind::Folder;
    // Only a folder passes a base folder, so a shortcut's bare name goes to the search path. The
    // folder is offered as the owner of copies only when its desktop.ini has OriginalIcon.
    f.problem = JudgeFile(object.location.c_str(), object.index, Use::Icon,
                          folder ? object.baseFolder.c_str() : nullptr,
                          folder && object.iniHasOriginal ? object.path.c_str() : nullptr, &f.file,
                          &f.ownCopy);
    return f;
}

// Follows the extension's default value to a file class, then that class's icon key. `f` is
// written only after every test has passed, so on false it is unchanged, which Recheck depends on.
bool IconChecker::FileTypeFinding(const char* extension, Finding* f) {
    char fileClass[256];
    // A class name with a backslash is refused, because it would turn the key built below into a
    // deeper path.
    if (ReadRegString(HKEY_CLASSES_ROOT, extension, nullptr, fileClass, sizeof fileClass) !=
            ERROR_SUCCESS ||
        !fileClass[0] || std::strchr(fileClass, '\\'))
        return false;
    char key[300], location[MAX_PATH + 16];
    if (!FormatText(key, sizeof key, settings::kFileClassDefaultIcon.path, fileClass) ||
        ReadRegString(HKEY_CLASSES_ROOT, key, nullptr, location, sizeof location) !=
            ERROR_SUCCESS ||
        !location[0] || std::strstr(location, settings::kEachFileIcon))
        return false; // no icon of its own, or each file's own image
    f->kind = CheckedKind::FileType;
    f->object = extension;
    f->location = location;
    f->problem = JudgeLocation(location, Use::Icon, nullptr, nullptr, &f->file, &f->ownCopy);
    return true;
}

void IconChecker::CheckFileTypes(std::vector<Finding>& out) {
    for (DWORD i = 0; i < kMaxExtensions; ++i) {
        char name[256];
        // Reset on each pass, because the call overwrites it with the length of the name it
        // returned.
        DWORD size = sizeof name;
        const LONG rc =
            ::RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        Finding f;
        // Any other error skips this index only, and the enumeration goes on.
        if (rc == ERROR_SUCCESS && name[0] == '.' && FileTypeFinding(name, &f))
            out.push_back(f);
    }
}

namespace {

// A special item as the readers read it: one finding a tab that names an icon.
void SpecialItemFindings(IconChecker& checker, const std::string& name, std::vector<Finding>& out) {
    // Zero-filled, so fields that the reader leaves unset are empty rather than random.
    AppearanceContext* ctx =
        static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
    if (!ctx)
        return;
    if (ReadObjectByName(name.c_str(), *ctx, nullptr, nullptr) == ObjectReading::Ready &&
        ctx->object.kind == ObjectKind::SpecialItem) {
        // The Recycle Bin has an empty and a full icon, tabs 0 and 1; other items use tab 0 only.
        const int tabs = ctx->object.isRecycleBin ? 2 : 1;
        for (int tab = 0; tab < tabs; ++tab) {
            const char* path = ctx->icons.currentPath[tab];
            if (!path[0])
                continue;
            Finding f;
            f.kind = CheckedKind::SpecialItem;
            f.object = name;
            f.tab = tab;
            f.location = FormatLocation(path, ctx->icons.currentIndex[tab]);
            f.problem = checker.JudgeFile(path, ctx->icons.currentIndex[tab], Use::Icon, nullptr,
                                          nullptr, &f.file, &f.ownCopy);
            out.push_back(f);
        }
    }
    // Reached whether or not the reading succeeded. `path` points into the context, so the
    // findings must be complete, with their own string copies, before this.
    FreeAppearanceCopy(ctx);
}

} // namespace

void IconChecker::CheckSpecialItems(std::vector<Finding>& out) {
    // Rows without a class identifier text are skipped, as there would be no "::" name to read
    // them by.
    for (const SpecialItemRow& row : SpecialItems().rows)
        if (row.classIdText[0])
            SpecialItemFindings(*this, std::string("::") + row.classIdText, out);
}

// Builds a context holding only the drive's root path, which is what ReadDriveIcons is given to
// work from.
bool IconChecker::DriveFinding(char letter, Finding* f) {
    AppearanceContext* ctx =
        static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
    if (!ctx)
        return false;
    FormatText(ctx->object.objectPath, sizeof ctx->object.objectPath, "%c:\\", letter);
    char location[MAX_PATH + 16];
    const bool found = ReadDriveIcons(*ctx, location, sizeof location) && location[0];
    // Freed before the test, so both exits release it; `location` is a local buffer and outlives
    // the context.
    FreeAppearanceCopy(ctx);
    if (!found)
        return false;
    f->kind = CheckedKind::Drive;
    f->object = std::string(1, letter) + ":";
    f->location = location;
    f->problem = JudgeLocation(location, Use::Icon, nullptr, nullptr, &f->file, &f->ownCopy);
    return true;
}

void IconChecker::CheckDrives(std::vector<Finding>& out) {
    // Bit 0 is A and bit 2 is C, so a mask of 0x0C gives drives C and D. On failure the mask is 0
    // and nothing is checked.
    const DWORD drives = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        Finding f;
        if ((drives & (1u << i)) && DriveFinding(static_cast<char>('A' + i), &f))
            out.push_back(f);
    }
}

bool IconChecker::ProgramFinding(const char* program, const char* iconLocation, Finding* f) {
    if (!iconLocation[0])
        return false;
    f->kind = CheckedKind::Program;
    f->object = program;
    f->location = iconLocation;
    // A missing program takes precedence: its icon is not looked at, and `file` stays empty.
    if (::GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES)
        f->problem = Problem::ProgramMissing;
    else
        f->problem = JudgeFile(iconLocation, 0, Use::Icon, nullptr, nullptr, &f->file, &f->ownCopy);
    return true;
}

void IconChecker::CheckProgramRecords(std::vector<Finding>& out) {
    ScopedKey key;
    if (settings::OpenProductKey(settings::kHandlerExeKey, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0; i < kMaxExtensions; ++i) {
        char name[260];
        // Both sizes are reset on each pass, since the call replaces them with the lengths it
        // returned.
        DWORD nameSize = sizeof name;
        // Holds exactly one record. A larger value fails with ERROR_MORE_DATA and is skipped.
        unsigned char data[config::kHandlerRecordSize];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG rc =
            ::RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        config::HandlerRecord record;
        Finding f;
        // The type and the decoding are both checked before the record is used, so a foreign or
        // damaged value under this key gives no finding.
        if (rc == ERROR_SUCCESS && type == REG_BINARY &&
            config::DecodeHandlerRecord(data, dataSize, &record) &&
            ProgramFinding(record.programPath, record.iconLocation, &f))
            out.push_back(f);
    }
}

// A "Shell Icons" value or a value of the cursor scheme.
bool IconChecker::ValueFinding(CheckedKind kind, const char* name, Finding* f) {
    // One flag picks both the registry place and the way of judging, so the two cannot disagree.
    const bool cursor = kind == CheckedKind::Cursor;
    const settings::RegLocation& where = cursor ? settings::kCursors : settings::kShellIcons;
    char location[MAX_PATH + 16];
    // The scheme's default value names the scheme; "Scheme Source" is a number.
    if (!name[0] ||
        ReadRegString(settings::RootKey(where.hive), where.path, name, location, sizeof location) !=
            ERROR_SUCCESS ||
        !location[0])
        return false;
    f->kind = kind;
    f->object = name;
    f->location = location;
    f->problem = JudgeLocation(location, cursor ? Use::Cursor : Use::Icon, nullptr, nullptr,
                               &f->file, &f->ownCopy);
    return true;
}

namespace {} // namespace

void IconChecker::CheckSystemIcons(std::vector<Finding>& out) {
    // The names come from HKEY_LOCAL_MACHINE while ValueFinding reads through kShellIcons.hive, so
    // both must mean the same hive.
    for (const std::string& name : RegValueNames(HKEY_LOCAL_MACHINE, settings::kShellIcons.path)) {
        Finding f;
        if (ValueFinding(CheckedKind::SystemIcon, name.c_str(), &f))
            out.push_back(f);
    }
}

void IconChecker::CheckCursors(std::vector<Finding>& out) {
    for (const std::string& name : RegValueNames(HKEY_CURRENT_USER, settings::kCursors.path)) {
        Finding f;
        if (ValueFinding(CheckedKind::Cursor, name.c_str(), &f))
            out.push_back(f);
    }
}

// Both maps go together: one holds what was read from files, the other where bare names were
// found. Recheck judges through the same maps, so entries made before a file changed stay in force
// until this runs.
void IconChecker::ForgetFiles() {
    containers_.clear();
    found_.clear();
}

// Starts from the earlier identity with Problem::None. When a helper returns false, `f` keeps that
// state, which is how an object that is gone or has no icon comes back clean.
Finding IconChecker::Recheck(const Finding& earlier) {
    Finding f;
    f.kind = earlier.kind;
    f.object = earlier.object;
    f.tab = earlier.tab;
    const char* name = earlier.object.c_str();
    switch (earlier.kind) {
    case CheckedKind::Folder: {
        WalkedObject object;
        bool folderShortcut = false;
        if (ReadFolderEntry(earlier.object, &object, &folderShortcut))
            f = JudgeWalked(object);
        break;
    }
    case CheckedKind::Shortcut:
    case CheckedKind::CommandFile:
    case CheckedKind::FolderShortcut: {
        const bool folder = earlier.kind == CheckedKind::FolderShortcut;
        const std::string file = folder ? earlier.object + "\\target.lnk" : earlier.object;
        WalkedObject object;
        // Without this test a deleted shortcut would fail to read and come back as LinkUnreadable
        // instead of without a problem.
        if (::GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES &&
            ReadShortcut(file, earlier.kind, &object)) {
            if (folder)
                object.path = earlier.object;
            // Replaces all of `f`, object name included, so the folder's path has to be restored
            // before this call.
            f = JudgeWalked(object);
        }
        break;
    }
    case CheckedKind::FileType:
        FileTypeFinding(name, &f);
        break;
    case CheckedKind::SpecialItem: {
        std::vector<Finding> all;
        SpecialItemFindings(*this, earlier.object, all);
        // The item is read whole and only the earlier tab is taken, so the Recycle Bin's other
        // icon cannot stand in for it.
        for (const Finding& g : all)
            if (g.tab == earlier.tab)
                f = g;
        break;
    }
    case CheckedKind::Drive:
        // The object is stored as "C:", so its first character is the drive letter.
        DriveFinding(name[0], &f);
        break;
    case CheckedKind::Program: {
        char location[MAX_PATH];
        // Looks the record up again by program path, so an icon changed since the earlier finding
        // is the one judged.
        if (FindHandlerRecord("exe", name, location, sizeof location))
            ProgramFinding(name, location, &f);
        break;
    }
    case CheckedKind::SystemIcon:
    case CheckedKind::Cursor:
        ValueFinding(earlier.kind, name, &f);
        break;
    }
    return f;
}

} // namespace pdl::check
