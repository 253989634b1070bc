// pdltool show OBJECT: the icons the Appearance dialog would show for an object.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include "common/base/text.h"
#include "shellext/object_name.h"
#include "tools/pdltool/icon_args.h"

#include "common/record/appearance_context.h"
#include "common/record/platform.h"
#include "shellext/readers.h"

#include <objbase.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads one object's icons and prints them as "name: value" lines, and holds the IconObject code
// that does the reading. Open resolves the name with ResolveObjectName, then has the reader fill
// the record and the default locations; IconFactsText turns both into one text. The record and
// locations mean something only after Open has returned true. Answers go to stdout and reasons to
// stderr, so a script can read the first without the second.
int Run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdltool show OBJECT\n");
        return pdltool::kUsage;
    }
    pdltool::IconObject object;
    if (!object.Open("show", argv[1]))
        return pdltool::kFailed;
    pdltool::PrintIconFacts(object.Record(), object.Where());
    return pdltool::kOk;
}

const pdltool::Command
    kShow("show", "show OBJECT",
          "Classifies OBJECT (a path, or a special folder such as\n"
          "\"::{645FF040-5081-101B-9F08-00AA002F954E}\") as the control panel's hosted mode\n"
          "does, reads its icons as the Appearance dialog does and prints one \"name: value\"\n"
          "line each: kind, kind text, current, original, default and previous locations\n"
          "(\"path,index\"; empty when none), then the stored and ini entry locations and the\n"
          "reader's flags. Exits 1 when the Appearance command is not offered for OBJECT.",
          Run);

} // namespace

namespace pdltool {

namespace {

// Formats into a buffer with room for two paths and 64 characters more, then appends it. vsnprintf
// cuts what does not fit and still ends the text with a null.
void Add(std::string& out, const char* format, ...) {
    char line[pdl::kPathCap * 2 + 64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// With the name "current", the path C:\a.dll and index 3 give "current: C:\a.dll,3". Index -1
// prints the path alone, while another negative index, such as -5, is printed. An empty path keeps
// its line, so the set of lines does not depend on which locations are known.
void AddLocation(std::string& out, const char* name, const char* path, int index) {
    if (!path[0])
        Add(out, "%s: \n", name);
    else if (index == -1 || !std::strcmp(path, "%")) // no index to tell ("%": no icon entry)
        Add(out, "%s: %s\n", name, path);
    else
        Add(out, "%s: %s,%d\n", name, path, index);
}

} // namespace

IconObject::IconObject() {
    // Remembered because the destructor may close COM only if this call succeeded.
    comInitialized_ = SUCCEEDED(::CoInitialize(nullptr));
    pdl::DetectPlatform();
    // This can give null, and a constructor has no result to say so; Open tests it before touching
    // the record. The zeroed memory leaves unread fields empty.
    ctx_ = static_cast<pdl::AppearanceContext*>(std::calloc(1, sizeof(pdl::AppearanceContext)));
}

// The record is released while COM is still open, the reverse of the constructor's order.
IconObject::~IconObject() {
    pdl::FreeAppearanceCopy(ctx_);
    if (comInitialized_)
        ::CoUninitialize();
}

// Go by the return value and not by out: most failures leave out empty, but a path that is not
// there stays in it, since the messages name the full path.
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
    // A "::{...}" name is no file, so the full-path and existence steps below would spoil or
    // refuse it.
    case pdl::ObjectNameForm::ShellName:
        return pdl::CopyText(out, cap, name);
    case pdl::ObjectNameForm::FullPath:
    case pdl::ObjectNameForm::Relative:
        break;
    }
    char* part = nullptr;
    // GetFullPathNameA returns 0 on failure, and the size it needs when the buffer is too small.
    // With a cap of 260, a path of 259 characters returns 259 and passes; one of 260 returns 261
    // and is refused.
    const DWORD n = ::GetFullPathNameA(name, static_cast<DWORD>(cap), out, &part);
    if (n == 0 || n >= cap) {
        out[0] = '\0';
        Fail(command, name, "cannot be made a full path");
        return false;
    }
    if (::GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES) {
        // Read at once, before another call can replace the error code.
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

// True only when the reader reports Ready. When the command is not offered or the icons cannot be
// read, "offered: no" goes to stdout besides the reason on stderr; a name that cannot be resolved,
// or that the shell does not know, prints nothing on stdout.
bool IconObject::Open(const char* command, const char* name) {
    if (!ctx_) {
        Fail(command, "reading the object", "out of memory");
        return false;
    }
    char full[MAX_PATH];
    if (!ResolveObjectName(command, name, full, sizeof full))
        return false;
    switch (pdl::ReadObjectByName(full, *ctx_, nullptr, &where_)) {
    case pdl::ObjectReading::Ready:
        return true;
    case pdl::ObjectReading::UnknownName:
        Fail(command, full, "the shell does not know it");
        return false;
    case pdl::ObjectReading::NotOffered:
        std::printf("offered: no\n");
        Fail(command, full, "the Appearance command is not offered for it");
        return false;
    // Leaves the switch for the shared ending below, which also catches a value that no case
    // names.
    case pdl::ObjectReading::Refused:
        break;
    }
    std::printf("offered: no\n");
    Fail(command, full, "its icons cannot be read");
    return false;
}

// Restore compares two of these texts to tell whether an icon changed. A line added here must
// therefore stay the same between two readings of an unchanged object, or restore would report
// success for nothing.
std::string IconFactsText(const pdl::AppearanceContext& c, const pdl::ReaderLocations& where) {
    std::string out;
    Add(out, "offered: yes\n");
    Add(out, "kind: %s (%d)\n", pdl::ObjectKindName(c.object.kind),
        static_cast<int>(c.object.kind));
    Add(out, "kind text: %s\n", c.object.typeName);
    // Slot 0 is the only icon of most objects and the empty bin's icon; slot 1 is the full bin's.
    AddLocation(out, "current", c.icons.currentPath[0], c.icons.currentIndex[0]);
    if (c.object.isRecycleBin)
        AddLocation(out, "current full", c.icons.currentPath[1], c.icons.currentIndex[1]);
    AddLocation(out, "original", c.icons.originalPath, c.icons.originalIndex);
    // Falls back to slot 1 when slot 0 has no path: with slot 0 empty and C:\b.dll, index 4 in
    // slot 1, the line reads "default: C:\b.dll,4".
    const int tab = where.defaultPath[0][0] ? 0 : 1;
    AddLocation(out, "default", where.defaultPath[tab], where.defaultIndex[tab]);
    if (c.object.isRecycleBin)
        AddLocation(out, "default full", where.defaultPath[1], where.defaultIndex[1]);
    AddLocation(out, "previous", c.icons.previousPath, c.icons.previousIndex);
    AddLocation(out, "stored", c.icons.storedPath, c.icons.storedIndex);
    AddLocation(out, "entry", c.icons.entryPath, c.icons.entryIndex);
    Add(out, "custom icon: %s\n", c.icons.customIcon[0] ? "yes" : "no");
    // One default icon in either slot is enough for "yes".
    Add(out, "default icon: %s\n", c.icons.defaultIcon[0] || c.icons.defaultIcon[1] ? "yes" : "no");
    Add(out, "loads from file: %d\n", c.object.loadsFromFile);
    Add(out, "bin is full: %d\n", c.object.binIsFull);
    Add(out, "drive has custom icon: %d\n", c.object.driveHasCustomIcon);
    Add(out, "icon is class-level: %d\n", c.object.iconIsClassLevel);
    Add(out, "ini has icon: %d\n", c.object.iniHasIcon);
    Add(out, "ini has original: %d\n", c.object.iniHasOriginal);
    Add(out, "info tip: %s\n", c.tip.infoTip);
    Add(out, "original info tip: %s\n", c.tip.originalInfoTip);
    Add(out, "type flags: %u\n", static_cast<unsigned>(c.object.typeFlags));
    return out;
}

// fputs writes the text as it stands, so a % in a path or info tip is not taken for a format.
void PrintIconFacts(const pdl::AppearanceContext& c, const pdl::ReaderLocations& where) {
    std::fputs(IconFactsText(c, where).c_str(), stdout);
}

} // namespace pdltool
