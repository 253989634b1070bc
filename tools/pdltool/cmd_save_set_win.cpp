// pdltool save-set FILE [ROOT...] [--json]: the look this system gave the machine,
// with its icons, in one appearance set (docs/appearance-sets.md).
#include "tools/pdltool/appearance_set_win.h"
#include "tools/pdltool/command.h"
#include "tools/pdltool/file_type_stand_in_win.h"
#include "tools/pdltool/icon_args.h"
#include "tools/pdltool/icon_object_win.h"
#include "tools/pdltool/roots_win.h"

#include "common/base/crc32.h"
#include "common/base/file_bytes_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "common/record/special_items.h"
#include "config/appearance_set.h"
#include "config/change_journal_win.h"
#include "config/handler_record.h"
#include "config/icon_store_win.h"
#include "config/portable_path_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "config/system_look_win.h"
#include "config/writer_support_win.h"
#include "shellext/icon_check_win.h"
#include "shellext/readers_rules.h"
#include "shellext/readers_win.h"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdltool {

namespace {

namespace set = pdl::config::set;
using set::ObjectType;

// An object that may carry one of this system's icons. Being listed proves nothing: SaveCandidate
// reads it and decides from what it shows now.
struct Candidate {
    ObjectType type;
    std::string name; // here: a path, "::{CLSID}", ".ext" or "C:"
    bool probe;       // one of the special items looked at in turn: unreadable ones are not said
};

// Gathers in two stages: names are collected as candidates from several sources, then the icons
// and objects are put in the set. It prints each result as it comes and counts what was left out,
// which decides the exit code.
class SetBuilder {
public:
    // The listing goes to `out` (standard error when the set itself goes to
    // standard output).
    SetBuilder(bool json, std::FILE* out)
        : json_(json), out_(out), roots_(pdl::config::ThisMachinesRoots()) {
        // load-set compares this with its own code page and warns if they differ, since names are
        // kept as bytes of that page.
        set_.codePage = ::GetACP();
        set_.savedAt = static_cast<int64_t>(std::time(nullptr));
        set_.creator = std::string("pdltool ") + PDL_PRODUCT_VERSION;
    }

    // The same object may be found by several sources; the first entry stays, with its `probe`
    // value. A special item named by the journal is therefore still reported when unreadable,
    // although FromSpecialItems adds it again as a probe.
    void AddCandidate(ObjectType type, const std::string& name, bool probe = false) {
        for (const Candidate& c : candidates_)
            if (c.type == type && pdl::EqualsNoCase(c.name.c_str(), name.c_str()))
                return;
        candidates_.push_back({type, name, probe});
    }
    // Run loops over this reference while it calls SaveCandidate, so nothing called from there may
    // add a candidate: the vector could move.
    const std::vector<Candidate>& Candidates() const { return candidates_; }

    // The icon in the file at `path` as a number of the set (the same bytes once).
    bool AddIcon(const std::string& path, uint32_t* number, std::string* why) {
        std::string bytes;
        set::IconForm form;
        if (!pdl::ReadSmallFile(path.c_str(), set::kMaxIconBytes, &bytes)) {
            *why = "its icon file cannot be read";
            return false;
        }
        // A file that can be read but is not a known form of icon is turned away here, before it
        // gets a number. load-set makes the same test on the bytes.
        if (!IconFormOf(bytes, &form)) {
            *why = "its icon file is damaged";
            return false;
        }
        const uint32_t crc =
            pdl::Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Size, form and checksum are compared first to rule out most icons; the bytes themselves
        // decide, so two icons with the same checksum are not mixed up.
        for (const set::Icon& icon : set_.icons)
            if (icon.bytes.size() == bytes.size() && icon.form == form &&
                pdl::Crc32(reinterpret_cast<const uint8_t*>(icon.bytes.data()),
                           icon.bytes.size()) == crc &&
                icon.bytes == bytes) {
                *number = icon.number;
                return true;
            }
        // Checked after the search, so a full set still accepts an object whose icon it already
        // holds.
        if (set_.icons.size() >= set::kMaxIcons) {
            *why = "the set holds as many icons as it may";
            return false;
        }
        *number = static_cast<uint32_t>(set_.icons.size() + 1);
        // Numbers follow the order of adding and begin at 1, so the third icon is number 3. Zero
        // stays free and means "no icon" to Saved.
        set_.icons.push_back({*number, form, bytes});
        iconBytes_ += bytes.size();
        return true;
    }

    // `name` is the form that goes into the set and `here` the local one for messages. An object
    // whose icon cannot be taken is left out entirely, so that none in the set refers to a missing
    // icon.
    void AddObject(ObjectType type, uint8_t tab, const std::string& here, const std::string& name,
                   const std::string& iconPath) {
        // Compared by the name in the set, because two local spellings can lead to the same
        // portable one. The tab belongs to the comparison, or the Recycle Bin's full icon would be
        // taken for a repeat of the empty one.
        for (const set::Object& o : set_.objects)
            if (o.type == static_cast<uint8_t>(type) && o.tab == tab &&
                pdl::EqualsNoCase(o.name.c_str(), name.c_str()))
                return;
        uint32_t icon = 0;
        std::string why;
        if (!AddIcon(iconPath, &icon, &why))
            return LeftOut(set::ObjectTypeName(static_cast<uint8_t>(type)), here, why);
        set_.objects.push_back({static_cast<uint8_t>(type), tab, icon, name});
        Saved(set::ObjectTypeName(static_cast<uint8_t>(type)), name, here, icon, tab);
    }

    // A path as the set names it; false (said) when it has no portable form.
    bool Portable(const char* kind, const std::string& here, std::string* out) {
        // The roots were read once when the builder was made, so the names in one set are formed
        // against the same folders.
        if (pdl::config::MakePortablePath(here, roots_, pdl::LeadBytes(), out))
            return true;
        LeftOut(kind, here, "its path cannot be written for another machine");
        return false;
    }

    // The local place is printed only where it differs from the name in the set. An icon number of
    // 0, as settings pass it, is left out of the JSON record.
    void Saved(const char* kind, const std::string& name, const std::string& here, uint32_t icon,
               int tab = 0) {
        const bool elsewhere = !here.empty() && here != name;
        if (json_) {
            JsonRecord r;
            r.Add("saved", kind).Add("object", name.c_str());
            if (tab == 1)
                r.Add("tab", "full");
            if (elsewhere)
                r.Add("here", here.c_str());
            if (icon)
                r.Add("icon", static_cast<unsigned>(icon));
            r.End(out_);
        } else {
            std::fprintf(out_, "%s\t%s%s%s%s\n", kind, name.c_str(), tab == 1 ? " (full)" : "",
                         elsewhere ? "\t" : "", elsewhere ? here.c_str() : "");
        }
    }
    // The reason always goes to standard error; with --json there is also a record in the listing,
    // so a program reading that sees the gap. The count makes Run end with kFailed.
    void LeftOut(const char* kind, const std::string& what, const std::string& why) {
        ++leftOut_;
        if (json_) {
            JsonRecord r;
            r.Add("left_out", kind).Add("object", what.c_str()).Add("why", why.c_str());
            r.End(out_);
        }
        std::fprintf(stderr, "pdltool save-set: %s %s: left out: %s\n", kind, what.c_str(),
                     why.c_str());
    }

    // Lets the functions below add system icons, cursors and settings directly. These do not pass
    // through AddObject and so are not checked for repeats.
    set::AppearanceSet& Set() { return set_; }
    size_t LeftOutCount() const { return leftOut_; }
    size_t IconBytes() const { return iconBytes_; }

private:
    bool json_;
    std::FILE* out_;
    std::vector<pdl::config::PortableRoot> roots_;
    std::vector<Candidate> candidates_;
    set::AppearanceSet set_;
    size_t leftOut_ = 0;
    size_t iconBytes_ = 0;
};

std::string Expanded(const char* path) {
    char out[MAX_PATH];
    // The returned length counts the closing null, so a result equal to the buffer's size still
    // fits. On failure or a longer result the path is given back unexpanded.
    const DWORD n = ::ExpandEnvironmentStringsA(path, out, sizeof out);
    return n && n <= sizeof out ? out : path;
}

// Objects the journal says this system changed.
void FromJournal(SetBuilder& b) {
    // A part of the journal that cannot be read is passed over, and the others still count.
    std::vector<pdl::config::journal::Entry> entries, flat;
    for (const pdl::config::JournalPart& part : pdl::config::JournalParts()) {
        if (!pdl::config::ReadJournalPart(part, &entries, nullptr))
            continue;
        for (const auto& e : entries) {
            // A group, such as the one load-set writes, stands for its members: they are taken in
            // its place, and the entry itself is not looked at.
            if (e.members.empty())
                flat.push_back(e);
            else
                flat.insert(flat.end(), e.members.begin(), e.members.end());
        }
    }
    // The journal tells what was changed at some time, not what holds now. Entries that were
    // undone since are sorted out by SaveCandidate.
    for (const auto& e : flat) {
        const std::string& o = e.object;
        if (e.kind == "Folder")
            b.AddCandidate(ObjectType::Folder, o);
        else if (e.kind == "Shortcut")
            b.AddCandidate(ObjectType::Shortcut, o);
        else if (e.kind == "FolderShortcut")
            b.AddCandidate(ObjectType::FolderShortcut, o);
        else if (e.kind == "Drive" && o.size() >= 2)
            b.AddCandidate(ObjectType::Drive, o.substr(0, 2));
        else if (e.kind == "SpecialItem" && o.compare(0, 2, "::") == 0)
            b.AddCandidate(ObjectType::SpecialItem, o);
        else if (e.kind == "FileType" && pdl::EndsWithNoCase(o.c_str(), ".scf"))
            b.AddCandidate(ObjectType::CommandFile, o);
        else if (e.kind == "FileType" && !pdl::EndsWithNoCase(o.c_str(), ".exe")) {
            // The extension is the part after the last dot, if that dot lies in the last
            // component: "C:\x\note.txt" gives ".txt", while "C:\a.b\note" gives nothing.
            // LeadBytes is needed because in some code pages the second byte of a character equals
            // a backslash.
            const char* dot = pdl::FindLastChar(o.c_str(), '.', pdl::LeadBytes());
            const char* slash = pdl::FindLastChar(o.c_str(), '\\', pdl::LeadBytes());
            if (dot && (!slash || dot > slash))
                b.AddCandidate(ObjectType::FileType, dot);
        }
        // Programs come from their records, system icons from "Shell Icons".
    }
}

// Folders and shortcuts under the roots whose icon is one of our copies.
void FromRoots(SetBuilder& b, const std::vector<std::string>& roots) {
    pdl::check::IconChecker checker;
    for (const std::string& root : roots)
        checker.Walk(root.c_str(), [&](const pdl::check::WalkedObject& w) {
            // Without a readable object or an icon location there is nothing to judge.
            if (w.unreadable || w.location.empty())
                return;
            // The walk meets many objects with icons from elsewhere; only those whose icon is one
            // of our own copies go on.
            const pdl::check::Finding f = checker.JudgeWalked(w);
            if (!f.ownCopy)
                return;
            switch (w.kind) {
            case pdl::check::CheckedKind::Folder:
                b.AddCandidate(ObjectType::Folder, w.path);
                break;
            case pdl::check::CheckedKind::FolderShortcut:
                b.AddCandidate(ObjectType::FolderShortcut, w.path);
                break;
            case pdl::check::CheckedKind::CommandFile:
                b.AddCandidate(ObjectType::CommandFile, w.path);
                break;
            default:
                b.AddCandidate(ObjectType::Shortcut, w.path);
                break;
            }
        });
}

// File types whose class icon is one of our copies.
void FromFileTypes(SetBuilder& b) {
    // The checker fills the whole list first. A type that the journal has already named is dropped
    // again by AddCandidate.
    pdl::check::IconChecker checker;
    std::vector<pdl::check::Finding> types;
    checker.CheckFileTypes(types);
    for (const pdl::check::Finding& f : types)
        if (f.ownCopy)
            b.AddCandidate(ObjectType::FileType, f.object);
}

// One candidate read as the dialog reads it: its icon goes into the set when
// this system's copy is what it shows.
void SaveCandidate(SetBuilder& b, const Candidate& c) {
    const char* kind = set::ObjectTypeName(static_cast<uint8_t>(c.type));
    std::string portable;
    // These names mean the same on another machine and go into the set as they are. Folders,
    // shortcuts and command files are paths and need a portable form, or they are left out.
    if (c.type == ObjectType::SpecialItem || c.type == ObjectType::FileType ||
        c.type == ObjectType::Drive)
        portable = c.name;
    else if (!b.Portable(kind, c.name, &portable))
        return;
    std::unique_ptr<FileTypeStandIn> standIn;
    std::string name = c.name;
    if (c.type == ObjectType::FileType) {
        standIn.reset(new FileTypeStandIn(c.name.c_str()));
        name = standIn->Path();
    } else if (c.type == ObjectType::Drive) {
        // The backslash matters: "D:" alone means the current folder on that drive, "D:\" its
        // root.
        name = c.name + "\\";
    }
    // A "::{CLSID}" name is no file path, so special items are spared the attribute test and go
    // straight to the reading.
    if (name.empty() || (c.type != ObjectType::SpecialItem &&
                         ::GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES))
        return; // gone since the journal named it
    // The record starts zeroed and is released through FreeAppearanceCopy on whichever way the
    // function is left.
    std::unique_ptr<pdl::AppearanceContext, void (*)(pdl::AppearanceContext*)> record(
        static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext))),
        pdl::FreeAppearanceCopy);
    if (!record)
        return b.LeftOut(kind, c.name, "out of memory");
    const pdl::AppearanceContext& ctx = *record;
    if (pdl::ReadObjectByName(name.c_str(), *record, nullptr, nullptr) !=
        pdl::ObjectReading::Ready) {
        // Special items are tried from a fixed table, and one that cannot be read is not worth a
        // message. An object that another source named is reported.
        if (!c.probe)
            b.LeftOut(kind, c.name, "its icons cannot be read");
        return;
    }
    // Only the Recycle Bin has a second icon; tab 0 is its empty one and tab 1 its full one.
    const int tabs = ctx.object.isRecycleBin ? 2 : 1;
    for (int tab = 0; tab < tabs; ++tab) {
        const std::string path = Expanded(ctx.icons.currentPath[tab]);
        const bool folder = ctx.object.kind == pdl::ObjectKind::Folder;
        // What counts is the icon shown now. If the object has since been given an icon from
        // elsewhere, the tab is passed over without a message.
        if (path.empty() ||
            !pdl::config::IsOwnCopy(path.c_str(), folder && ctx.object.iniHasOriginal
                                                      ? ctx.object.objectPath
                                                      : nullptr))
            continue;
        b.AddObject(c.type, static_cast<uint8_t>(tab), c.name, portable, path);
    }
}

// Adds the rows of the table that have a class id, whether changed or not; SaveCandidate keeps
// those showing one of our copies.
void FromSpecialItems(SetBuilder& b) {
    for (const pdl::SpecialItemRow& row : pdl::SpecialItems().rows)
        if (row.classIdText[0])
            b.AddCandidate(ObjectType::SpecialItem, std::string("::") + row.classIdText, true);
}

void FromDrives(SetBuilder& b) {
    const DWORD drives = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A:, bit 1 for B: and so on, so a mask of 0x0C gives C: and D:.
        if (!(drives & (1u << i)))
            continue;
        const char letter = static_cast<char>('A' + i);
        // Only a drive with an icon key of its own: its disk is never asked for.
        for (const pdl::settings::RegLocation& place :
             {pdl::settings::kDriveIcons, pdl::settings::kUserDriveIcons}) {
            char key[MAX_PATH], location[MAX_PATH + 16];
            // The letter is put into the key's path and the default value is read as the icon
            // location. A drive with our icon in both places is added twice here and kept once by
            // AddCandidate.
            if (pdl::FormatText(key, sizeof key, place.path, letter) &&
                pdl::settings::ReadString(pdl::settings::RootKey(place.hive), key, nullptr,
                                          location, sizeof location) == ERROR_SUCCESS &&
                pdl::config::NamesOwnCopy(location))
                b.AddCandidate(ObjectType::Drive, std::string(1, letter) + ":");
        }
    }
}

// A record holds both the program and its icon location, so programs go straight to AddObject and
// are never candidates.
void FromProgramRecords(SetBuilder& b) {
    pdl::ScopedKey key;
    if (pdl::settings::OpenProductKey(pdl::settings::kHandlerExeKey, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    for (DWORD i = 0; i < 100000; ++i) {
        char name[260];
        // Both sizes are overwritten by RegEnumValueA and must be set anew for each value, here
        // and for the data below.
        DWORD nameSize = sizeof name;
        unsigned char data[pdl::config::kHandlerRecordSize];
        DWORD dataSize = sizeof data, type = 0;
        const LONG rc =
            ::RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize);
        // Only the end of the list stops the loop. Another error, such as a value too large for
        // the buffer, costs just that value.
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        pdl::config::HandlerRecord record;
        // The order matters: the data is decoded only after the read succeeded with the right
        // type, and the icon location is looked at only after decoding has filled the record.
        if (rc != ERROR_SUCCESS || type != REG_BINARY ||
            !pdl::config::DecodeHandlerRecord(data, dataSize, &record) ||
            !pdl::config::IsOwnCopy(record.iconLocation, nullptr))
            continue;
        std::string portable;
        if (b.Portable("Program", record.programPath, &portable))
            b.AddObject(ObjectType::Program, 0, record.programPath, portable,
                        Expanded(record.iconLocation));
    }
}

// Value names under this key are slot numbers and the data are icon locations. Those showing our
// copies or the blank icon are kept.
void FromSystemIcons(SetBuilder& b) {
    const std::vector<std::string> names =
        pdl::RegValueNames(HKEY_LOCAL_MACHINE, pdl::settings::kShellIcons.path);
    char machine[MAX_PATH] = "";
    // Without a store folder the name stays empty, and the test on machine[0] below then keeps a
    // plain "\blank.ico" from being taken for the blank icon.
    if (!pdl::config::MachineStoreFolder(machine, sizeof machine))
        machine[0] = '\0';
    const std::string blank = std::string(machine) + "\\blank.ico";
    for (const std::string& name : names) {
        char* end = nullptr;
        const long slot = std::strtol(name.c_str(), &end, 10);
        char location[MAX_PATH + 16], path[MAX_PATH];
        int index = 0;
        // The whole name must be a number: "3" gives slot 3, while "3x" leaves *end at 'x' and is
        // skipped. An empty name would pass as 0, so it has a test of its own.
        if (name.empty() || *end || slot < -1000 || slot > 1000 ||
            pdl::settings::ReadString(HKEY_LOCAL_MACHINE, pdl::settings::kShellIcons.path,
                                      name.c_str(), location, sizeof location) != ERROR_SUCCESS ||
            !pdl::SplitIconLocation(location, path, sizeof path, &index, pdl::LeadBytes()))
            continue;
        const std::string file = Expanded(path);
        const bool isBlank = machine[0] && pdl::EqualsNoCase(file.c_str(), blank.c_str());
        // The blank icon is accepted by its path alone, whatever IsOwnCopy would say of it.
        if (!isBlank && !pdl::config::IsOwnCopy(file.c_str(), nullptr))
            continue;
        uint32_t icon = 0;
        std::string why;
        if (!b.AddIcon(file, &icon, &why)) {
            b.LeftOut("SystemIcon", name, why);
            continue;
        }
        // A blank slot carries its icon's number like the others, because load-set asks for the
        // icon's file in both cases.
        b.Set().systemIcons.push_back({static_cast<int32_t>(slot), isBlank, icon});
        b.Saved("SystemIcon", name + (isBlank ? " (none)" : ""), "", icon);
    }
}

// Takes each cursor of the scheme that has a file, without asking whether the file is one of our
// copies.
void FromCursors(SetBuilder& b) {
    const std::vector<std::string> names =
        pdl::RegValueNames(HKEY_CURRENT_USER, pdl::settings::kCursors.path);
    for (const std::string& name : names) {
        char file[MAX_PATH];
        // The key may hold values that are not cursors, so names are checked first. An empty value
        // names no file, and there is nothing to save for it.
        if (!IsSchemeCursor(name.c_str()) ||
            pdl::settings::ReadString(HKEY_CURRENT_USER, pdl::settings::kCursors.path, name.c_str(),
                                      file, sizeof file) != ERROR_SUCCESS ||
            !file[0])
            continue;
        uint32_t icon = 0;
        std::string why;
        if (!b.AddIcon(Expanded(file), &icon, &why)) {
            b.LeftOut("Cursor", name, why);
            continue;
        }
        b.Set().cursors.push_back({name, icon});
        b.Saved("Cursor", name, Expanded(file), icon);
    }
}

// A setting is put into the set only when it is actually stored here, so that loading does not
// force this machine's defaults on another.
void FromSettings(SetBuilder& b) {
    set::AppearanceSet& s = b.Set();
    char text[32];
    if (pdl::settings::ReadProductString(pdl::settings::kHandlerDataKey,
                                         pdl::settings::kShieldsDownValue, text,
                                         sizeof text) == ERROR_SUCCESS) {
        // "1" is stored as shields down and listed as "off"; other text counts as "on".
        s.shieldsDown.Set(text[0] == '1' ? 1 : 0);
        b.Saved("Shields", text[0] == '1' ? "off" : "on", "", 0);
    }
    const char* metricsKey = pdl::settings::kWindowMetrics.path;
    if (pdl::settings::ReadString(HKEY_CURRENT_USER, metricsKey, pdl::settings::kShellIconSizeValue,
                                  text, sizeof text) == ERROR_SUCCESS) {
        const int size = std::atoi(text);
        // atoi gives 0 for text that is no number, which falls outside 16 to 256. Such a value is
        // dropped without a message.
        if (size >= 16 && size <= 256) {
            s.iconSize.Set(size);
            b.Saved("IconSize", text, "", 0);
        }
    }
    if (pdl::settings::ReadString(HKEY_CURRENT_USER, metricsKey, pdl::settings::kShellIconBppValue,
                                  text, sizeof text) == ERROR_SUCCESS) {
        const int depth = std::atoi(text);
        // Only these depths are accepted: "8" is saved, while "12" is passed over.
        if (depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32) {
            s.iconDepth.Set(depth);
            b.Saved("IconDepth", text, "", 0);
        }
    }
    pdl::config::IconMetricsChoice m;
    // Metrics without a face name are not saved.
    if (pdl::config::ReadIconMetrics(&m) && m.font.lfFaceName[0]) {
        set::IconMetrics metrics;
        metrics.horizontalSpacing = m.horizontalSpacing;
        metrics.verticalSpacing = m.verticalSpacing;
        metrics.titleWrap = m.titleWrap ? 1 : 0;
        // A height of 0 asks Windows for its default size, so a definite one is stored instead.
        // Negative heights measure the characters themselves rather than the whole cell.
        metrics.fontHeight = m.font.lfHeight ? m.font.lfHeight : -11;
        metrics.fontWeight = m.font.lfWeight;
        metrics.fontItalic = m.font.lfItalic ? 1 : 0;
        metrics.fontCharSet = m.font.lfCharSet;
        // The face sits in a field of fixed length; strnlen keeps the reading inside it even if no
        // null follows.
        metrics.fontFace = std::string(m.font.lfFaceName, strnlen(m.font.lfFaceName, LF_FACESIZE));
        s.metrics.Set(metrics);
        b.Saved("IconMetrics", metrics.fontFace, "", 0);
    }
    // The reader returns a structure in either case, and `present` tells whether colors were
    // really stored. Only then do they go into the set.
    bool present = false;
    const pdl::settings::TextColorSettings colors = pdl::settings::ReadTextColorSettings(&present);
    if (present) {
        s.textColors.Set({colors.flags, colors.textColor, colors.backgroundColor});
        b.Saved("CaptionColors", "", "", 0);
    }
    DWORD shadow = 0;
    if (pdl::settings::ReadDword(HKEY_CURRENT_USER, pdl::settings::kExplorerAdvanced.path,
                                 pdl::settings::kListviewShadowValue, &shadow) == ERROR_SUCCESS) {
        s.dropShadow.Set(shadow ? 1 : 0);
        b.Saved("DropShadow", shadow ? "on" : "off", "", 0);
    }
    bool configured = false;
    const pdl::settings::AnimationSettings animation =
        pdl::settings::ReadAnimationSettings(&configured);
    if (configured) {
        s.animation.Set(animation.value);
        b.Saved("Animation", "", "", 0);
    }
}

int Run(int argc, char** argv) {
    const bool json = TakeFlag(&argc, argv, "--json");
    if (argc < 2) {
        std::fprintf(stderr, "usage: pdltool save-set FILE [ROOT...] [--json]\n");
        return kUsage;
    }
    const char* file = argv[1];
    std::vector<std::string> roots;
    // Arguments from index 2 on are roots. A result other than kOk is handed on as this command's
    // exit code.
    const int parsed = ParseRoots("save-set", argc, argv, 2, &roots);
    if (parsed != kOk)
        return parsed;
    if (roots.empty())
        roots = DefaultRoots();
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    IconObject com; // COM and the platform for the readers
    // When the set goes to standard output the listing moves to standard error, or its lines would
    // be mixed into the bytes of the set.
    std::FILE* listing = IsStdout(file) ? stderr : stdout;
    SetBuilder b(json, listing);
    // The journal comes first because AddCandidate keeps the first entry for an object. The
    // sources that follow only add what it did not name.
    FromJournal(b);
    FromRoots(b, roots);
    FromFileTypes(b);
    FromSpecialItems(b);
    FromDrives(b);
    // Runs once the candidate list is complete. The four calls after it write to the set directly
    // and need no candidates.
    for (const Candidate& c : b.Candidates())
        SaveCandidate(b, c);
    FromProgramRecords(b);
    FromSystemIcons(b);
    FromCursors(b);
    FromSettings(b);

    std::string bytes;
    // The set is encoded in memory before FILE is opened for writing, so a set that breaks the
    // rules does not leave half a file.
    if (!set::EncodeSet(b.Set(), &bytes)) {
        Fail("save-set", file, "the set breaks its own format's rules (larger than a set may be?)");
        return kFailed;
    }
    if (!WriteBytes("save-set", file, bytes.data(), bytes.size()))
        return kFailed;
    const set::AppearanceSet& s = b.Set();
    // Each `has` counts as 0 or 1, so the sum is the number of settings saved: with only icon size
    // and metrics present it is 2.
    const size_t settings = s.shieldsDown.has + s.iconSize.has + s.iconDepth.has + s.metrics.has +
                            s.textColors.has + s.dropShadow.has + s.animation.has;
    if (json) {
        JsonRecord r;
        r.Add("file", file)
            .Add("objects", static_cast<unsigned>(s.objects.size()))
            .Add("system_icons", static_cast<unsigned>(s.systemIcons.size()))
            .Add("cursors", static_cast<unsigned>(s.cursors.size()))
            .Add("settings", static_cast<unsigned>(settings))
            .Add("icons", static_cast<unsigned>(s.icons.size()))
            .Add("bytes", static_cast<long long>(bytes.size()))
            .Add("left_out", static_cast<unsigned>(b.LeftOutCount()));
        r.End(listing);
    } else {
        std::fprintf(
            listing,
            "save-set: %u objects, %u system icons, %u cursors, %u settings and %u icons "
            "(%u bytes) in %s\n",
            static_cast<unsigned>(s.objects.size()), static_cast<unsigned>(s.systemIcons.size()),
            static_cast<unsigned>(s.cursors.size()), static_cast<unsigned>(settings),
            static_cast<unsigned>(s.icons.size()), static_cast<unsigned>(bytes.size()), file);
    }
    // The set has been written by now, even if something is missing from it; the exit code tells a
    // script that it is not complete.
    return b.LeftOutCount() ? kFailed : kOk;
}

const Command
    kSaveSet("save-set", "save-set FILE [ROOT...] [--json]",
             "Writes one appearance set (docs/appearance-sets.md) holding what this system\n"
             "changed for this user and machine: the custom icons of folders, shortcuts,\n"
             "file types, special items, drives and programs, the system and Start-menu\n"
             "icons, cursors, the overlays and the shield switch, icon size, depth and\n"
             "metrics, the caption colors and the desktop animation. The icons themselves\n"
             "go into the set; objects are named so that they mean the same elsewhere\n"
             "(%DESKTOP%\\Work, ::{CLSID}, .txt, D:). Folders and shortcuts are those the\n"
             "change journal names and those under each ROOT (default: the desktop, the\n"
             "Start menu and the user's documents). FILE \"-\" is standard output. One line\n"
             "per thing saved (--json: one object per line, then a summary). Exits 1 when\n"
             "something could not be saved (said on stderr; the set holds the rest).",
             Run);

} // namespace

} // namespace pdltool
