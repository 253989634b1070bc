// pdltool load-set FILE [--dry-run]: an appearance set applied through the
// writers, as one change of the journal.
#include "tools/pdltool/appearance_set_win.h"
#include "tools/pdltool/command.h"
#include "tools/pdltool/desktop_look_win.h"
#include "tools/pdltool/dry_run_win.h"
#include "tools/pdltool/file_type_stand_in_win.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"

#include "common/base/scoped_win.h"
#include "common/base/file_bytes_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "shellext/readers_rules.h"
#include "config/appearance_set.h"
#include "config/change_journal_win.h"
#include "config/icon_writers_win.h"
#include "config/portable_path_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "config/system_look_win.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdltool {

namespace {

namespace set = pdl::config::set;
using set::ObjectType;

// The set's icons as files of their own under the temporary folder, for the
// writers to copy from as from any container; gone at the end.
class IconFiles {
public:
    // The files go first because RemoveDirectoryA takes away only an empty folder. Entries for
    // icons that could not be written hold an empty path, for which DeleteFileA merely fails. Run
    // keeps this object until its end, so the files outlast the writers that copy from them.
    ~IconFiles() {
        for (const auto& f : files_)
            ::DeleteFileA(f.second.c_str());
        if (!folder_.empty())
            ::RemoveDirectoryA(folder_.c_str());
    }
    // The file of icon `number`, made on first use; empty when the icon is
    // damaged or cannot be written.
    const std::string& FileOf(const set::AppearanceSet& s, uint32_t number) {
        // Only the empty value to store: what the caller gets is a reference to the map's own
        // entry. Entries of a std::map stay where they are when others are added, so LoadObject
        // may hold the reference while further icons are written.
        static const std::string none;
        // Failures are remembered as well as files. An icon shared by ten objects is checked and
        // written once, and if it is damaged the other nine get the empty path at once.
        auto it = files_.find(number);
        if (it != files_.end())
            return it->second;
        const set::Icon* icon = s.FindIcon(number);
        // The form is worked out from the bytes and must agree with the one the set declares,
        // since the file's ending is chosen from it. MakeFolder stands last in the test, so a set
        // without one usable icon leaves no folder behind.
        set::IconForm form;
        if (!icon || !IconFormOf(icon->bytes, &form) || form != icon->form || !MakeFolder())
            return files_[number] = none;
        const char* ending = form == set::IconForm::AnimatedCursor ? "ani"
                             : form == set::IconForm::CursorFile   ? "cur"
                                                                   : "ico";
        char name[64];
        // Icon 3 as an animated cursor becomes "\icon3.ani" under the folder, and an ordinary icon
        // 4 becomes "\icon4.ico". The number in the name keeps two icons of one set apart.
        pdl::FormatText(name, sizeof name, "\\icon%u.%s", static_cast<unsigned>(number), ending);
        const std::string path = folder_ + name;
        if (!WriteBytes("load-set", path.c_str(), icon->bytes.data(), icon->bytes.size()))
            return files_[number] = none;
        return files_[number] = path;
    }

private:
    bool MakeFolder() {
        if (!folder_.empty())
            return true;
        char temp[MAX_PATH];
        const DWORD n = ::GetTempPathA(sizeof temp, temp);
        // GetTempPathA returns 0 on failure and the size it needs when the buffer is too short, so
        // both ends are tested. The path it gives ends in a backslash, which is why the format
        // below puts none before the folder's name.
        if (n == 0 || n >= sizeof temp)
            return false;
        char folder[MAX_PATH];
        // The process id keeps two loads running at once in separate folders: process 1234 gets
        // "pdltool-set-1234". A folder of that name that already exists is taken over, as an
        // earlier process may have had the same id.
        pdl::FormatText(folder, sizeof folder, "%spdltool-set-%lu", temp,
                        static_cast<unsigned long>(::GetCurrentProcessId()));
        if (!::CreateDirectoryA(folder, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        // Set only once the folder exists. The destructor and ForgetIconFiles both take a folder_
        // that is not empty as proof that files may have been written there.
        folder_ = folder;
        return true;
    }

public:
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    // Icon number to full path, with an empty path for an icon that was tried and failed.
    std::map<uint32_t, std::string> files_;
};

// LoadObject adds one to exactly one of these for each object, on whichever way it leaves. Only
// `failed` affects the exit code: a load that skipped things still ends with kOk.
struct Tally {
    int changed = 0, skipped = 0, failed = 0;
};

// Set once in Run before the first line is printed. It changes the wording only; holding back the
// changes themselves is the work of StartDryRun.
bool g_dryRun = false;

// Prints one line with tabs between kind, name and outcome. `here` is empty for things that have
// no place of their own, such as a setting, and the arrow is then left out.
void Said(const char* kind, const std::string& name, const std::string& here, const char* what,
          const std::string& why = std::string()) {
    // The outcome is compared as text, so a caller that reports success must pass exactly
    // "changed" to have it reworded in a dry run.
    if (g_dryRun && !std::strcmp(what, "changed"))
        what = "would change";
    // LoadObject adds " (full)", seven characters, to the name for the Recycle Bin's second icon.
    // It is taken off for the comparison, or the same object would be shown as being somewhere
    // else.
    const std::string plain = name.size() > 7 && name.compare(name.size() - 7, 7, " (full)") == 0
                                  ? name.substr(0, name.size() - 7)
                                  : name;
    // For a drive the name is "D:" and the place "D:\", so the line reads "D: -> D:\". A special
    // item has the same text for both and gets no arrow.
    const bool elsewhere = !here.empty() && here != plain;
    std::printf("%s\t%s%s%s\t%s%s%s\n", kind, name.c_str(), elsewhere ? " -> " : "",
                elsewhere ? here.c_str() : "", what, why.empty() ? "" : ": ", why.c_str());
    // Output to a file or pipe is buffered. Flushing here puts the line out before the next object
    // is worked on and keeps it in order with messages on standard error.
    std::fflush(stdout);
}

// Programs, command files and file types all come out as FileType, because the record has one kind
// for the three. LoadObject tells them apart afterwards by the type flags.
pdl::ObjectKind KindOf(ObjectType type) {
    switch (type) {
    case ObjectType::SpecialItem:
        return pdl::ObjectKind::SpecialItem;
    case ObjectType::Folder:
        return pdl::ObjectKind::Folder;
    case ObjectType::Drive:
        return pdl::ObjectKind::Drive;
    case ObjectType::Shortcut:
        return pdl::ObjectKind::Shortcut;
    case ObjectType::FolderShortcut:
        return pdl::ObjectKind::FolderShortcut;
    default:
        return pdl::ObjectKind::FileType;
    }
}

// Where the object is here; false (said, counted) when it is not.
bool Locate(const set::Object& o, const std::vector<pdl::config::PortableRoot>& roots,
            std::string* here, Tally& tally) {
    const char* kind = set::ObjectTypeName(o.type);
    const ObjectType type = static_cast<ObjectType>(o.type);
    // Gives false each time, so a case can say, count and leave in one return statement.
    // LoadObject must therefore not count the object again when Locate fails.
    auto skip = [&](const char* why) {
        Said(kind, o.name, "", "skipped", why);
        ++tally.skipped;
        return false;
    };
    // The types named here are not stored as paths, so they are settled before the portable path
    // is expanded. The remaining types leave through `default` and go on to the second switch.
    switch (type) {
    case ObjectType::SpecialItem:
        *here = o.name;
        return true;
    case ObjectType::Drive:
        *here = o.name + "\\";
        // GetDriveTypeA needs the root with its backslash. It returns 0 for unknown and 1 for
        // DRIVE_NO_ROOT_DIR, so anything above 1 is a drive; a CD drive without a disk still
        // counts as one.
        return ::GetDriveTypeA(here->c_str()) > DRIVE_NO_ROOT_DIR ? true
                                                                  : skip("no such drive here");
    // Being able to open the extension's key under HKEY_CLASSES_ROOT is the whole test; the key is
    // closed again unread. `here` stays the extension, and LoadObject makes the path to open from
    // it.
    case ObjectType::FileType: {
        pdl::ScopedKey key;
        if (pdl::settings::OpenKey(HKEY_CLASSES_ROOT, o.name.c_str(), KEY_READ, &key) !=
            ERROR_SUCCESS)
            return skip("no such file type here");
        *here = o.name;
        return true;
    }
    default:
        break;
    }
    // Turns a name such as "%DESKTOP%\Work" into this machine's path. Failure here concerns the
    // name alone; whether something exists at the resulting path is asked separately below.
    switch (pdl::config::ExpandPortablePath(o.name, roots, pdl::LeadBytes(), here)) {
    case pdl::config::PortablePath::Ok:
        break;
    case pdl::config::PortablePath::UnknownRoot:
        return skip("this machine has no such folder");
    case pdl::config::PortablePath::Invalid:
        return skip("not a path an object here can have");
    }
    if (::GetFileAttributesA(here->c_str()) == INVALID_FILE_ATTRIBUTES)
        return skip(("not here (" + *here + ")").c_str());
    return true;
}

// Goes through the checks in order of what they need: type, place, icon file, reading the object,
// then whether it is the same sort of thing here. Only after the last does ApplyChoice run, so an
// object that is skipped has not been touched.
void LoadObject(const set::AppearanceSet& s, const set::Object& o,
                const std::vector<pdl::config::PortableRoot>& roots, IconFiles& icons,
                pdl::config::JournalGroup& group, Tally& tally) {
    const char* kind = set::ObjectTypeName(o.type);
    const std::string name = o.tab == 1 ? o.name + " (full)" : o.name;
    // This has to come before Locate, which casts the number to ObjectType and would take an
    // unknown one for a path.
    if (!set::KnownObjectType(o.type)) {
        Said(kind, name, "", "skipped", "a kind of object this version does not know");
        ++tally.skipped;
        return;
    }
    std::string here;
    if (!Locate(o, roots, &here, tally))
        return;
    // Asked for after Locate, so that no file is written for an object that is not on this
    // machine.
    const std::string& iconFile = icons.FileOf(s, o.icon);
    if (iconFile.empty()) {
        Said(kind, name, here, "failed", "its icon in the set is damaged");
        ++tally.failed;
        return;
    }
    std::unique_ptr<FileTypeStandIn> standIn;
    std::string objectName = here;
    if (static_cast<ObjectType>(o.type) == ObjectType::FileType) {
        standIn.reset(new FileTypeStandIn(o.name.c_str()));
        objectName = standIn->Path();
    }
    IconObject object;
    if (objectName.empty() || !object.Open("load-set", objectName.c_str())) {
        Said(kind, name, here, "failed", "its icons cannot be read here");
        ++tally.failed;
        return;
    }
    pdl::AppearanceContext& ctx = object.Record();
    const ObjectType type = static_cast<ObjectType>(o.type);
    const bool program = (ctx.object.typeFlags & pdl::kTypeApplication) != 0;
    const bool command = (ctx.object.typeFlags & pdl::kTypeExplorerCommand) != 0;
    // The same name can be another sort of object here. A Program entry needs kind FileType with
    // the application flag, a CommandFile entry needs the command flag, and a FileType entry must
    // have neither. Any tab but 0 needs the Recycle Bin.
    const bool fits = ctx.object.kind == KindOf(type) && (type != ObjectType::Program || program) &&
                      (type != ObjectType::CommandFile || command) &&
                      (type != ObjectType::FileType || (!program && !command)) &&
                      (o.tab == 0 || ctx.object.isRecycleBin);
    if (!fits) {
        Said(kind, name, here, "skipped",
             std::string("here it is a ") + pdl::ObjectKindName(ctx.object.kind));
        ++tally.skipped;
        return;
    }
    // The record is filled as for a custom choice in the dialog: path and index for the one tab,
    // then ApplyChoice. The other tab's fields stay as they were read.
    pdl::CopyText(ctx.icons.customPath[o.tab], sizeof ctx.icons.customPath[o.tab],
                  iconFile.c_str());
    // The file was written from a single icon of the set, so the image wanted is the first.
    ctx.icons.customIndex[o.tab] = 0;
    if (g_dryRun) // the writer's changes follow, object by object
        std::printf("%s\t%s%s%s\n", kind, name.c_str(), here == o.name ? "" : " -> ",
                    here == o.name ? "" : here.c_str());
    const bool done = ApplyChoice(ctx, o.tab, pdl::kChoiceCustom);
    if (standIn)
        group.NameObject(standIn->Path(), o.name);
    if (done) {
        Said(kind, name, here, "changed");
        ++tally.changed;
    } else {
        Said(kind, name, here, "failed", "the writer did not change it");
        ++tally.failed;
    }
}

// Whether the face is installed here (the system would put another in its place).
int CALLBACK FoundFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration: one match is enough to know that the face exists.
    return 0;
}
// LoadSystemLook uses the answer to choose between the set's font and the one in use now.
bool FaceInstalled(const std::string& face) {
    // A name the system puts a font in place of ("MS Shell Dlg") counts as there.
    char substitute[LF_FACESIZE];
    if (pdl::settings::ReadString(
            HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
            face.c_str(), substitute, sizeof substitute) == ERROR_SUCCESS)
        return true;
    LOGFONTA lf = {};
    // The zeroed structure would mean ANSI_CHARSET, and a font without that character set would
    // then be missed. DEFAULT_CHARSET with a face name looks through the character sets of that
    // face.
    lf.lfCharSet = DEFAULT_CHARSET;
    pdl::CopyText(lf.lfFaceName, sizeof lf.lfFaceName, face.c_str());
    bool found = false;
    HDC dc = ::GetDC(nullptr);
    if (!dc)
        return true; // cannot tell: taken as it is
    ::EnumFontFamiliesExA(dc, &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

// LastSelection as it stands: "subkey\nvalue" to its type and bytes.
using Remembered = std::map<std::string, std::pair<DWORD, std::string>>;

// Reads one level of subkeys and their values into memory. Run calls it before the first object is
// changed and ForgetIconFiles calls it again afterwards; the comparison of the two tells what to
// put back. A key that cannot be opened gives an empty result.
Remembered RememberedChoices() {
    Remembered out;
    char root[MAX_PATH];
    if (!pdl::settings::ProductPath(pdl::settings::kLastSelectionKey, root, sizeof root))
        return out;
    pdl::ScopedKey top;
    if (pdl::settings::OpenKey(HKEY_CURRENT_USER, root, KEY_READ, &top) != ERROR_SUCCESS)
        return out;
    std::vector<std::string> subkeys;
    for (DWORD i = 0; i < 4096; ++i) {
        char name[256];
        // RegEnumKeyExA replaces the size with the length of the name it found, so it must be set
        // anew on each turn. Otherwise a short name would leave too little room for a longer one
        // after it.
        DWORD size = sizeof name;
        if (::RegEnumKeyExA(top.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    for (const std::string& sub : subkeys) {
        pdl::ScopedKey key;
        if (pdl::settings::OpenKey(HKEY_CURRENT_USER, (std::string(root) + "\\" + sub).c_str(),
                                   KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        for (DWORD i = 0; i < 65536; ++i) {
            char name[256];
            BYTE data[1024];
            DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
            if (::RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize) !=
                ERROR_SUCCESS)
                break;
            // The type is kept beside the raw bytes so that the value can be written back exactly.
            // A subkey's default value has an empty name and is stored as "subkey\n".
            out[sub + "\n" + name] = {type, std::string(reinterpret_cast<char*>(data), dataSize)};
        }
    }
    return out;
}

// The writers remember each object's source as its last custom choice; a set's
// icons came from files that are gone after the load, so each such choice gets
// back what it was before (or goes, when there was none).
void ForgetIconFiles(const Remembered& before, const std::string& folder) {
    // No folder means that no icon file was written, so no remembered choice can point to one.
    if (folder.empty())
        return;
    char root[MAX_PATH];
    if (!pdl::settings::ProductPath(pdl::settings::kLastSelectionKey, root, sizeof root))
        return;
    for (const auto& now : RememberedChoices()) {
        const std::string text = now.second.second;
        // Only values that begin with the temporary folder's path are touched. Choices remembered
        // from elsewhere stay, even if they differ from the earlier reading.
        if (!pdl::StartsWithNoCase(text.c_str(), folder.c_str()))
            continue;
        // Takes the key of the map apart again at the newline: "a\nb" gives subkey "a" and value
        // "b", while "a\n" gives an empty value name, passed below as null for the default value.
        const size_t cut = now.first.find('\n');
        const std::string key = std::string(root) + "\\" + now.first.substr(0, cut);
        const std::string value = now.first.substr(cut + 1);
        auto was = before.find(now.first);
        pdl::ScopedKey open;
        if (pdl::settings::OpenKey(HKEY_CURRENT_USER, key.c_str(), KEY_SET_VALUE, &open) !=
            ERROR_SUCCESS)
            continue;
        // A value missing from the earlier reading was made by this load and is deleted. One that
        // was there gets its former type and bytes back.
        if (was == before.end())
            ::RegDeleteValueA(open.Get(), value.empty() ? nullptr : value.c_str());
        else
            ::RegSetValueExA(open.Get(), value.empty() ? nullptr : value.c_str(), 0,
                             was->second.first,
                             reinterpret_cast<const BYTE*>(was->second.second.data()),
                             static_cast<DWORD>(was->second.second.size()));
    }
}

// Tells Run which notices to send once the writing is over. A flag is raised when a write was
// tried, whatever its result.
struct LookChanges {
    bool icons = false, cursors = false, colors = false, animation = false;
};

// For writers that return a Windows error code. Code 5, for example, is printed as "failed: error
// 5" and counted as a failure.
void Result(const char* kind, const std::string& name, LONG rc, Tally& tally) {
    if (rc == ERROR_SUCCESS) {
        Said(kind, name, "", "changed");
        ++tally.changed;
    } else {
        Said(kind, name, "", "failed", "error " + std::to_string(rc));
        ++tally.failed;
    }
}

// Each part stands alone: a failure is said and counted, and the next part still runs. What the
// set does not hold is not written.
void LoadSystemLook(const set::AppearanceSet& s, IconFiles& icons, Tally& tally,
                    LookChanges& changes) {
    for (const set::SystemIcon& icon : s.systemIcons) {
        const std::string name = std::to_string(icon.slot) + (icon.blank ? " (none)" : "");
        const std::string& file = icons.FileOf(s, icon.icon);
        if (file.empty()) {
            Said("SystemIcon", name, "", "failed", "its icon in the set is damaged");
            ++tally.failed;
            continue;
        }
        Result("SystemIcon", name,
               pdl::config::WriteStockIcon(icon.slot, StoreOfSlot(icon.slot), file.c_str(),
                                           icon.blank),
               tally);
        changes.icons = true;
    }
    for (const set::Cursor& cursor : s.cursors) {
        // Cursors are handed to the writer as bytes, so they need no file in the temporary folder.
        // Their form is still worked out from the bytes, because the writer must be told whether
        // the cursor is animated.
        const set::Icon* icon = s.FindIcon(cursor.icon);
        set::IconForm form;
        if (!IsSchemeCursor(cursor.name.c_str())) {
            Said("Cursor", cursor.name, "", "skipped", "no cursor of the scheme has that name");
            ++tally.skipped;
        } else if (!icon || !IconFormOf(icon->bytes, &form)) {
            Said("Cursor", cursor.name, "", "failed", "its file in the set is damaged");
            ++tally.failed;
        } else {
            Result("Cursor", cursor.name,
                   pdl::config::WriteCursor(cursor.name.c_str(), icon->bytes.data(),
                                            icon->bytes.size(),
                                            form == set::IconForm::AnimatedCursor, false),
                   tally);
            changes.cursors = true;
        }
    }
    // `has` separates a setting the set does not hold from one whose value is zero. The sense is
    // turned round in the listing: a stored 1 means shields down and is printed as "off".
    if (s.shieldsDown.has)
        Result("Shields", s.shieldsDown.value ? "off" : "on",
               pdl::config::WriteShieldsDown(s.shieldsDown.value != 0), tally);
    if (s.iconSize.has) {
        Result("IconSize", std::to_string(s.iconSize.value),
               pdl::config::WriteShellIconSize(s.iconSize.value), tally);
        changes.icons = true;
    }
    if (s.iconDepth.has) {
        Result("IconDepth", std::to_string(s.iconDepth.value),
               pdl::config::WriteShellIconDepth(s.iconDepth.value), tally);
        changes.icons = true;
    }
    if (s.metrics.has) {
        const set::IconMetrics& m = s.metrics.value;
        pdl::config::IconMetricsChoice choice;
        // The current metrics are the starting point, and the set's values are laid over them.
        // Fields of the font that a set does not hold thus keep their present values; without a
        // reading there is nothing to start from.
        if (!pdl::config::ReadIconMetrics(&choice)) {
            Said("IconMetrics", m.fontFace, "", "failed", "the system gives no icon metrics");
            ++tally.failed;
        } else {
            choice.horizontalSpacing = m.horizontalSpacing;
            choice.verticalSpacing = m.verticalSpacing;
            choice.titleWrap = m.titleWrap;
            // The font is taken as a whole or not at all, since height and weight belong to the
            // face. If the face is missing, spacing and title wrap are still written and the line
            // says that the font stayed.
            const bool face = FaceInstalled(m.fontFace);
            if (face) {
                choice.font.lfHeight = m.fontHeight;
                choice.font.lfWeight = m.fontWeight;
                choice.font.lfItalic = m.fontItalic;
                choice.font.lfCharSet = m.fontCharSet;
                pdl::CopyText(choice.font.lfFaceName, sizeof choice.font.lfFaceName,
                              m.fontFace.c_str());
            }
            if (pdl::config::WriteIconMetrics(choice)) {
                Said("IconMetrics", m.fontFace, "", "changed",
                     face ? "" : "the font is not installed here: the title font stays");
                ++tally.changed;
            } else {
                Said("IconMetrics", m.fontFace, "", "failed", "the system refused them");
                ++tally.failed;
            }
        }
    }
    if (s.textColors.has) {
        pdl::settings::TextColorSettings c;
        c.flags = s.textColors.value.flags;
        c.textColor = s.textColors.value.text;
        c.backgroundColor = s.textColors.value.background;
        Result("CaptionColors", "", pdl::settings::WriteTextColorSettings(c), tally);
        changes.colors = true;
    }
    if (s.dropShadow.has)
        Result("DropShadow", s.dropShadow.value ? "on" : "off",
               pdl::config::WriteDropShadow(s.dropShadow.value != 0), tally);
    if (s.animation.has) {
        pdl::settings::AnimationSettings a;
        a.value = s.animation.value;
        Result("Animation", "", pdl::settings::WriteAnimationSettings(a), tally);
        changes.animation = true;
    }
}

int Run(int argc, char** argv) {
    const bool dryRun = TakeFlag(&argc, argv, "--dry-run");
    // With the flag taken out, argv[1] is the set's file. A leading "--" is refused, so that a
    // mistyped option is not opened as a file name.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] == '-')) {
        std::fprintf(stderr, "usage: pdltool load-set FILE [--dry-run]\n");
        return kUsage;
    }
    const char* file = argv[1];
    std::string bytes;
    if (!pdl::ReadSmallFile(file, set::kMaxSetBytes + 1, &bytes)) {
        Fail("load-set", file, "cannot be read");
        return kFailed;
    }
    set::AppearanceSet s;
    std::string detail;
    // The whole set is decoded before anything is written, so a file that is refused has changed
    // nothing.
    const set::SetError error =
        set::DecodeSet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &s, &detail);
    if (error != set::SetError::None) {
        Fail("load-set", file, "%s%s%s; nothing was changed", set::SetErrorText(error),
             detail.empty() ? "" : ": ", detail.c_str());
        return kFailed;
    }
    bytes.clear();
    // Only a warning, since names in plain ASCII mean the same in either code page. A set that
    // records code page 0 gives no warning.
    if (s.codePage && s.codePage != ::GetACP())
        std::fprintf(stderr,
                     "pdltool load-set: %s: its names were written in code page %u, this "
                     "machine's is %u: names outside ASCII may not be found\n",
                     file, static_cast<unsigned>(s.codePage), static_cast<unsigned>(::GetACP()));
    g_dryRun = dryRun;
    // This stands ahead of the journal and the writers. If the calls cannot be redirected the run
    // must stop here, as going on would make the changes for real.
    if (dryRun && !StartDryRun()) {
        Fail("load-set", "--dry-run", "the changing calls can't be redirected; nothing was done");
        return kFailed;
    }
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    IconObject com; // COM and the platform for the readers
    const std::vector<pdl::config::PortableRoot> roots = pdl::config::ThisMachinesRoots();
    // Declared before the journal group and therefore destroyed after it. The files stay until Run
    // returns.
    IconFiles icons;
    Tally tally;
    LookChanges changes;
    char full[MAX_PATH];
    char* part = nullptr;
    const DWORD n = ::GetFullPathNameA(file, sizeof full, full, &part);
    // The group is named by the file's full path. When GetFullPathNameA returns 0 or a length that
    // does not fit, the name as typed is used.
    pdl::config::JournalGroup group("AppearanceSet", n && n < sizeof full ? full : file);
    // Has to be read before the loop below, because the first ApplyChoice may already replace a
    // remembered choice.
    const Remembered remembered = RememberedChoices();
    for (const set::Object& o : s.objects)
        LoadObject(s, o, roots, icons, group, tally);
    {
        // The block sets the span of this change: it is opened before the remembered choices and
        // system settings are written and finished after them. Being inside the group, it belongs
        // to the same load as the objects.
        pdl::config::JournalChange change(pdl::config::SystemLookPlaces(), "SystemLook", "");
        ForgetIconFiles(remembered, icons.Folder());
        LoadSystemLook(s, icons, tally, changes);
        if (!change.Finish())
            std::fprintf(stderr, "pdltool load-set: the system settings are changed, but the "
                                 "change journal could not record them\n");
    }
    if (!group.End())
        std::fprintf(stderr,
                     "pdltool load-set: the set is in the change journal as %u changes; "
                     "undo gives them back one at a time\n",
                     static_cast<unsigned>(group.Changes()));
    // WriteCursor has been called for each cursor by now; SPI_SETCURSORS makes the system load
    // them again, once for the whole set.
    if (changes.cursors)
        ::SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, SPIF_SENDCHANGE);
    if (changes.icons)
        pdl::config::RefreshShellIcons();
    // A dry run has written nothing that the desktop would need to hear about.
    if (!dryRun)
        TellDesktopOfLook(changes.colors, changes.animation);
    std::printf("load-set: %d changed, %d skipped, %d failed%s\n", tally.changed, tally.skipped,
                tally.failed, dryRun ? " (dry run)" : "");
    if (dryRun)
        std::printf("dry run: %d changes printed, nothing was changed\n", DryRunChanges());
    return tally.failed ? kFailed : kOk;
}

const Command
    kLoadSet("load-set", "load-set FILE [--dry-run]",
             "Applies an appearance set made by save-set: each object's icon through the\n"
             "Appearance dialog's custom choice, the system icons, cursors, overlays, icon\n"
             "metrics, caption colors and desktop animation as the control panel writes\n"
             "them, all as one change of the journal, so that one 'pdltool undo' takes the\n"
             "whole load back. An object the set names that is not here is listed and\n"
             "skipped, never made; what the set does not name is left alone. One line per\n"
             "thing (kind, name -> where it is here), then a count. --dry-run prints what\n"
             "each object's writer would change and changes nothing. A file that is no\n"
             "set, is damaged or of a newer format is refused, changing nothing. Exits 1\n"
             "when something could not be applied.",
             Run);

} // namespace

} // namespace pdltool
