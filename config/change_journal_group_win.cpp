// Journal groups (one undo for an appearance set loaded or a repair), the places
// of the system-wide look, and putting given-back cursors and metrics in force.
#include "config/change_journal_win.h"

#include <cstddef>
#include <cstring>
#include <ctime>

#include "common/base/crc32.h"
#include "common/base/text.h"
#include "config/icon_store_win.h"
#include "config/settings.h"
#include "config/settings_win.h"
#include "config/window_metrics.h"

namespace pdl::config {

namespace {

// The one group that collects appended lines. The outermost JournalGroup sets it and End clears
// it.
JournalGroup* g_open = nullptr;

std::string ProductSubkey(const char* subkey) {
    char out[MAX_PATH];
    return settings::ProductPath(subkey, out, sizeof out) ? out : "";
}

void AddStore(JournalPlaces& places, const char* folder) {
    char ini[MAX_PATH];
    if (StoreIniPath(folder, ini, sizeof ini))
        places.files.push_back(ini);
    // The store and the folder above it are made at its first copy.
    const std::string path = folder;
    // For "C:\A\Store" this adds "C:\A" and then the store itself; a path without a backslash adds
    // only itself.
    const size_t cut = path.rfind('\\');
    if (cut != std::string::npos)
        places.files.push_back(path.substr(0, cut));
    places.files.push_back(path);
    places.copyFolders.push_back({path, ""});
}

// Matches the values of exactly this key, case-blind; neither its subkeys nor items of type Key
// count.
bool Within(const journal::Item& item, uint32_t root, const char* path) {
    return item.type == journal::ItemType::Value && item.root == root &&
           EqualsNoCase(item.path.c_str(), path);
}

// The icon metrics the registry holds now, in force for this session.
void ReapplyIconMetrics() {
    // Starts from the metrics in force, so whatever the registry lacks or holds in an unusable
    // form keeps its present value. The call at the end applies and announces them without
    // SPIF_UPDATEINIFILE, so it does not write them to the user's profile again.
    ICONMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoA(SPI_GETICONMETRICS, sizeof metrics, &metrics, 0))
        return;
    HDC screen = ::GetDC(nullptr);
    // Stored spacings are turned into pixels by the screen's DPI, with 96 when there is no screen
    // context.
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    const char* key = settings::kWindowMetrics.path;
    char text[32];
    int pixels = 0;
    if (settings::ReadString(HKEY_CURRENT_USER, key, "IconSpacing", text, sizeof text) ==
            ERROR_SUCCESS &&
        SpacingPixels(text, dpi, &pixels))
        metrics.iHorzSpacing = pixels;
    if (settings::ReadString(HKEY_CURRENT_USER, key, "IconVerticalSpacing", text, sizeof text) ==
            ERROR_SUCCESS &&
        SpacingPixels(text, dpi, &pixels))
        metrics.iVertSpacing = pixels;
    if (settings::ReadString(HKEY_CURRENT_USER, key, "IconTitleWrap", text, sizeof text) ==
        ERROR_SUCCESS)
        metrics.iTitleWrap = text[0] == '1';
    uint8_t bytes[128];
    DWORD size = 0;
    StoredFont font;
    // The memcpy below fills everything in front of the face name, which is right only while the
    // name starts at exactly this offset.
    static_assert(offsetof(LOGFONTA, lfFaceName) == kLogFontHeadBytes, "the LOGFONT layout");
    if (settings::ReadBinary(HKEY_CURRENT_USER, key, "IconFont", bytes, sizeof bytes, &size) ==
            ERROR_SUCCESS &&
        DecodeStoredFont(bytes, size, &font)) {
        // Worked on as a copy, so that metrics.lfFont changes as a whole, and only once a face
        // name is there.
        LOGFONTA lf = metrics.lfFont;
        std::memcpy(&lf, font.head, kLogFontHeadBytes);
        char face[LF_FACESIZE] = "";
        if (font.wide) {
            ::WideCharToMultiByte(CP_ACP, 0,
                                  reinterpret_cast<const wchar_t*>(font.wideFace.c_str()), -1, face,
                                  sizeof face, nullptr, nullptr);
            // A conversion that runs out of room may leave no terminator, so the last byte is set
            // in any case.
            face[sizeof face - 1] = '\0';
        } else {
            CopyText(face, sizeof face, font.ansiFace.c_str());
        }
        if (face[0]) {
            CopyText(lf.lfFaceName, sizeof lf.lfFaceName, face);
            metrics.lfFont = lf;
        }
    }
    ::SystemParametersInfoA(SPI_SETICONMETRICS, sizeof metrics, &metrics, SPIF_SENDCHANGE);
}

} // namespace

JournalPlaces SystemLookPlaces() {
    using journal::kClassesRoot;
    using journal::kCurrentUser;
    using journal::kLocalMachine;
    JournalPlaces p;
    p.keys.push_back({kLocalMachine, settings::kShellIcons.path, 0});
    p.keys.push_back({kCurrentUser, settings::kCursors.path, 0});
    p.keys.push_back({kCurrentUser, settings::kWindowMetrics.path, 0});
    p.keys.push_back({kCurrentUser, settings::kExplorerAdvanced.path, 0});
    p.keys.push_back({kClassesRoot, settings::kLnkFileClass.path, 0});
    p.keys.push_back({kClassesRoot, settings::kPifFileClass.path, 0});
    for (const char* sub :
         {settings::kDesktopKey, settings::kAnimationKey, settings::kHandlerDataKey})
        p.keys.push_back({kCurrentUser, ProductSubkey(sub), 0});
    p.keys.push_back({kCurrentUser, ProductSubkey(settings::kLastSelectionKey), 1});
    // One buffer serves both stores in turn, which works because AddStore copies the path into
    // strings. A store whose folder cannot be found is left out of the list.
    char store[MAX_PATH];
    if (UserStoreFolder(store, sizeof store))
        AddStore(p, store);
    if (MachineStoreFolder(store, sizeof store)) {
        AddStore(p, store);
        // An overlay turned off points at this file, which is no numbered copy.
        p.files.push_back(std::string(store) + "\\blank.ico");
    }
    return p;
}

JournalGroup::JournalGroup(const char* kind, const char* object)
    : kind_(kind ? kind : ""), object_(object ? object : "") {
    // Only the first group opens. One made while another is open stays closed: its lines count
    // towards the outer group, and its End returns true without doing anything.
    if (!g_open) {
        g_open = this;
        open_ = true;
    }
}

JournalGroup::~JournalGroup() {
    // The result is lost here, so a caller that must know whether the group was written calls End
    // itself.
    if (open_)
        (void)End();
}

void JournalGroup::NoteAppended(const std::string& line) {
    if (!g_open)
        return;
    JournalGroup& g = *g_open;
    ++g.count_;
    g.bytes_ += line.size();
    // The checksum runs on from line to line, so lines must be noted in the order and with the
    // exact bytes in which they reach the part; End compares it with the part's tail.
    g.crc_ = Crc32(reinterpret_cast<const uint8_t*>(line.data()), line.size(), g.crc_);
}

void JournalGroup::NameObject(const std::string& recorded, const std::string& name) {
    // A group that did not open passes the name to the one that did, since that one writes the
    // members.
    JournalGroup* group = open_ ? this : g_open;
    if (group)
        group->names_.push_back({recorded, name});
}

bool JournalGroup::HoldsPart() {
    // While this holds, the noted lines must stay together at the end of the current part.
    // Starting a new part now would make End find too few bytes or another checksum, and refuse.
    return g_open && g_open->count_ > 0;
}

bool JournalGroup::End() {
    if (!open_)
        return true;
    // Closed before anything can fail, so a later call, such as the destructor's, does not try
    // again. When End fails before the write, the members stay in the part as single entries.
    open_ = false;
    g_open = nullptr;
    if (count_ == 0)
        return true;
    try {
        char path[MAX_PATH];
        if (!JournalPath(path, sizeof path))
            return false;
        JournalPart current;
        current.path = path;
        std::string text;
        // The size test also keeps the subtraction below from wrapping round.
        if (!ReadJournalPartText(current, &text) || text.size() < bytes_)
            return false;
        // The part must end with exactly the lines the group appended.
        const size_t start = text.size() - static_cast<size_t>(bytes_);
        const std::string tail = text.substr(start);
        if (Crc32(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()) != crc_)
            return false;
        size_t dropped = 0;
        std::vector<journal::Entry> members = journal::DecodeJournal(tail, &dropped);
        // A line cut by a crash before the group got its end with the group's first.
        const bool mended = tail[0] == '\n';
        if (members.size() != count_ || dropped != (mended ? 1u : 0u))
            return false;
        journal::Entry group;
        group.time = static_cast<int64_t>(std::time(nullptr));
        group.kind = kind_;
        group.object = object_;
        // Names are compared case-blind and in the order they were given. A renamed member goes on
        // to the later pairs, so A to B followed by B to C ends as C.
        for (journal::Entry& member : members)
            for (const auto& name : names_)
                if (EqualsNoCase(member.object.c_str(), name.first.c_str()))
                    member.object = name.second;
        group.members = std::move(members);
        const std::string line = journal::EncodeEntry(group);
        if (line.size() + 1 > journal::kMaxJournalBytes)
            return false;
        // Cuts the members' own lines off and puts the one group line in their place. The mending
        // newline has to go back in, or the group would run on from the cut line and be unreadable
        // with it.
        text.resize(start);
        if (mended)
            text += '\n';
        text += line;
        return WriteJournalPartText(current, text);
    } catch (...) {
        // The destructor calls End, and an exception leaving a destructor would end the program.
        return false;
    }
}

void RefreshSystemLook(const std::vector<journal::Entry>& undone) {
    // Looks at each entry's own items and does not go into `members`, so the changes of a group
    // must be passed as entries of their own.
    bool cursors = false, metrics = false;
    for (const journal::Entry& e : undone)
        for (const journal::Item& item : e.items) {
            cursors = cursors || Within(item, journal::kCurrentUser, settings::kCursors.path);
            metrics =
                metrics || (Within(item, journal::kCurrentUser, settings::kWindowMetrics.path) &&
                            (EqualsNoCase(item.name.c_str(), "IconSpacing") ||
                             EqualsNoCase(item.name.c_str(), "IconVerticalSpacing") ||
                             EqualsNoCase(item.name.c_str(), "IconTitleWrap") ||
                             EqualsNoCase(item.name.c_str(), "IconFont")));
        }
    // Makes Windows load the cursors from the registry again, so the old values must be back there
    // before this is called.
    if (cursors)
        ::SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, SPIF_SENDCHANGE);
    if (metrics)
        ReapplyIconMetrics();
}

} // namespace pdl::config
