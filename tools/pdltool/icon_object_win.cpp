// What show, set and restore share: the object read as the hosted mode reads it,
// the lines that describe its icons, and the dialog's Apply for one tab.
#include "tools/pdltool/icon_object_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/text.h"
#include "common/record/platform.h"
#include "config/icon_writers_win.h"
#include "config/writer_messages_win.h"
#include "shellext/classify_win.h"
#include "common/base/scoped_win.h"
#include "desktop/messages_win.h"
#include "shellext/object_name.h"
#include "tools/pdltool/command.h"
#include "tools/pdltool/icon_args.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pdltool {

namespace {

// The index is left off when it says nothing: an empty path, the path "%", or index -1. Other
// negative indexes stay, so "C:\a.dll" with 3 gives "C:\a.dll,3" and with -101 gives
// "C:\a.dll,-101". Text past 299 characters is cut.
void PrintLocation(Facts& f, const char* name, const char* path, int index) {
    char text[300];
    if (!path[0] || index == -1 || !std::strcmp(path, "%")) // no index to tell ("%": no icon entry)
        std::snprintf(text, sizeof text, "%s", path);
    else
        std::snprintf(text, sizeof text, "%s,%d", path, index);
    f.Text(name, text);
}

} // namespace

IconObject::IconObject() {
    // S_FALSE, COM already initialized on this thread, counts as success too and needs its own
    // CoUninitialize. A failed call must not be balanced, hence the flag.
    comInitialized_ = SUCCEEDED(::CoInitialize(nullptr));
    pdl::DetectPlatform();
    // A constructor has no result to return, so a failed allocation stays as a null ctx_ until
    // Resolve reports it.
    ctx_ = static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext)));
}

IconObject::~IconObject() {
    pdl::FreeAppearanceCopy(ctx_);
    if (comInitialized_)
        ::CoUninitialize();
}

// Relative names are completed from the current directory. Only a true result makes `out` usable:
// when the file turns out to be missing, `out` still holds the full path that was tried.
bool ResolveObjectName(const char* command, const char* name, char* out, size_t cap) {
    out[0] = '\0';
    switch (pdl::ClassifyObjectName(name)) {
    case pdl::ObjectNameForm::Empty:
        Fail(command, "no object", "name a path or \"::{CLSID}\"");
        return false;
    case pdl::ObjectNameForm::TooLong:
        Fail(command, name, "longer than a path may be");
        return false;
    case pdl::ObjectNameForm::UnixPath:
        Fail(command, name,
             "a Unix path; name the object as Windows does (a drive letter path, "
             "\\\\server\\share or \"::{CLSID}\"; under Wine Z:\\ is the Unix root)");
        return false;
    case pdl::ObjectNameForm::ShellName:
        // A shell name isn't a file path, so it skips the path expansion and the existence check
        // below.
        return pdl::CopyText(out, cap, name);
    case pdl::ObjectNameForm::FullPath:
    case pdl::ObjectNameForm::Relative:
        break;
    }
    char* part = nullptr;
    const DWORD n = ::GetFullPathNameA(name, static_cast<DWORD>(cap), out, &part);
    // GetFullPathNameA returns 0 on failure and, when the buffer is too small, the size needed
    // with the terminator: a 300-character path with cap 260 gives 301. Success gives the length
    // without the terminator, so n is then below cap.
    if (n == 0 || n >= cap) {
        out[0] = '\0';
        Fail(command, name, "cannot be made a full path");
        return false;
    }
    if (::GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES) {
        // Taken before anything is printed, since later calls may overwrite the thread's last
        // error.
        const DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            Fail(command, out, "its folder does not exist");
        else if (error == ERROR_FILE_NOT_FOUND)
            Fail(command, out, "no such file or folder");
        else
            Fail(command, out, "cannot be reached (error %lu)", static_cast<unsigned long>(error));
        return false;
    }
    return true;
}

bool IconObject::Resolve(const char* command, const char* name) {
    // Classify and Open both pass through here before they dereference ctx_, so this one check
    // covers them.
    if (!ctx_) {
        Fail(command, "reading the object", "out of memory");
        return false;
    }
    return ResolveObjectName(command, name, name_, sizeof name_);
}

// True means the shell knew the object and it was classified; `offered` holds the answer. An
// object that isn't offered is therefore no failure here and prints nothing, unlike in Open.
bool IconObject::Classify(const char* command, const char* name, bool* offered) {
    *offered = false;
    if (!Resolve(command, name))
        return false;
    const char* full = name_;
    pdl::ResetAppearanceContext(*ctx_);
    pdl::ScopedItemList list(pdl::ItemListFromName(full));
    if (!list) {
        Fail(command, full, "the shell does not know it");
        return false;
    }
    *offered = pdl::ClassifyItemList(*ctx_, list.Get());
    return true;
}

// Fills ctx_ and where_ for the fact printers. `json` matters only on the failure paths; success
// prints nothing.
bool IconObject::Open(const char* command, const char* name, bool json) {
    if (!Resolve(command, name))
        return false;
    const char* full = name_;
    switch (pdl::ReadObjectByName(full, *ctx_, nullptr, &where_)) {
    case pdl::ObjectReading::Ready:
        return true;
    case pdl::ObjectReading::UnknownName:
        Fail(command, full, "the shell does not know it");
        return false;
    case pdl::ObjectReading::NotOffered:
        // The temporary Facts dies at the end of this statement, and its destructor prints the
        // JSON record, so the script's line is complete before the message goes to stderr.
        Facts(json).YesNo("offered", false);
        Fail(command, full, "the Appearance command is not offered for it");
        return false;
    case pdl::ObjectReading::Refused:
        break;
    }
    Facts(json).YesNo("offered", false);
    Fail(command, full, "its icons cannot be read");
    return false;
}

namespace {

// The names double as JSON keys, so rewording one changes what scripts read: "icon is class-level"
// becomes "icon_is_class_level".
void WriteIconFacts(Facts& f, const pdl::AppearanceContext& c, const pdl::ReaderLocations& where) {
    f.YesNo("offered", true);
    f.Named("kind", pdl::ObjectKindName(c.object.kind), static_cast<int>(c.object.kind));
    f.Text("kind text", c.object.typeName);
    PrintLocation(f, "current", c.icons.currentPath[0], c.icons.currentIndex[0]);
    if (c.object.isRecycleBin)
        PrintLocation(f, "current full", c.icons.currentPath[1], c.icons.currentIndex[1]);
    PrintLocation(f, "original", c.icons.originalPath, c.icons.originalIndex);
    // The second slot stands in when the first has no default path.
    const int tab = where.defaultPath[0][0] ? 0 : 1;
    PrintLocation(f, "default", where.defaultPath[tab], where.defaultIndex[tab]);
    if (c.object.isRecycleBin)
        PrintLocation(f, "default full", where.defaultPath[1], where.defaultIndex[1]);
    PrintLocation(f, "previous", c.icons.previousPath, c.icons.previousIndex);
    PrintLocation(f, "stored", c.icons.storedPath, c.icons.storedIndex);
    PrintLocation(f, "entry", c.icons.entryPath, c.icons.entryIndex);
    f.YesNo("custom icon", c.icons.customIcon[0]);
    f.YesNo("default icon", c.icons.defaultIcon[0] || c.icons.defaultIcon[1]);
    f.Number("loads from file", c.object.loadsFromFile);
    f.Number("bin is full", c.object.binIsFull);
    f.Number("drive has custom icon", c.object.driveHasCustomIcon);
    f.Number("icon is class-level", c.object.iconIsClassLevel);
    f.Number("ini has icon", c.object.iniHasIcon);
    f.Number("ini has original", c.object.iniHasOriginal);
    f.Text("info tip", c.tip.infoTip);
    f.Text("original info tip", c.tip.originalInfoTip);
    f.Number("type flags", static_cast<unsigned>(c.object.typeFlags));
}

} // namespace

void PrintIconFacts(const pdl::AppearanceContext& c, const pdl::ReaderLocations& where, bool json) {
    Facts f(json);
    WriteIconFacts(f, c, where);
}

// `f` appends to `text` through a pointer, so `text` is declared first and outlives it.
std::string IconFactsText(const pdl::AppearanceContext& c, const pdl::ReaderLocations& where) {
    std::string text;
    Facts f(&text);
    WriteIconFacts(f, c, where);
    return text;
}

namespace {

constexpr UINT kApplyFailedText = 2148;

// The writers' message boxes, as lines on stderr with the same texts.
int PrintWriterMessage(HWND, UINT, const char* text, const char*, UINT) {
    std::fprintf(stderr, "%s\n", text);
    // Whatever a writer asks is answered with OK at once; nobody is there to choose.
    return IDOK;
}

} // namespace

// `tab` indexes two-element arrays unchecked, so it must be 0 or 1. The message sink covers only
// the writer's run and is removed before either outcome is reported.
bool ApplyChoice(pdl::AppearanceContext& ctx, int tab, int choice) {
    pdl::config::SetWriterMessageSink(PrintWriterMessage);
    ctx.icons.choice[tab] = choice;
    // Just before the writer runs, the committed fields carry its change flags.
    ctx.icons.committed[0] = ctx.icons.committed[1] = 0;
    ctx.icons.committed[tab] = 1;
    // Nothing renames a shortcut from here.
    pdl::CopyText(ctx.object.originalTitle, sizeof ctx.object.originalTitle,
                  ctx.object.displayName);
    const bool done = pdl::config::ApplyIcon(ctx) != 0;
    // Posted whether or not the writer succeeded.
    pdl::messages::PostToDesktop(pdl::messages::Message::AniChange, 0, ctx.object.desktopFocusItem);
    pdl::config::SetWriterMessageSink(nullptr);
    if (!done) {
        char text[256];
        if (!pdl::LoadText(kApplyFailedText, text, sizeof text))
            pdl::CopyText(text, sizeof text, "The icon was not changed.");
        std::fprintf(stderr, "%s\n", text);
    } else if (!pdl::config::LastChangeJournaled()) {
        std::fprintf(stderr, "pdltool: %s: the change is made, but the change journal could not "
                             "record it, so undo cannot give it back\n",
                     ctx.object.displayName);
    }
    // Still true when only the journal entry is lacking, because the icon did change.
    return done;
}

} // namespace pdltool
