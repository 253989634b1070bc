// pdltool set OBJECT CONTAINER[,INDEX]: the Appearance dialog's custom choice.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include "common/base/resource_module.h"
#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "config/writer_messages_win.h"
#include "desktop/messages.h"
#include "imaging/group_icon.h"
#include "imaging/icon_file.h"
#include "imaging/icon_file_source.h"
#include "tools/pdltool/icon_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pdltool {

namespace {

constexpr UINT kApplyFailedText = 2148;

// The writers' message boxes, as lines on stderr with the same texts.
int PrintWriterMessage(HWND, UINT, const char* text, const char*, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return IDOK;
}

} // namespace

bool ApplyChoice(pdl::AppearanceContext& ctx, int tab, int choice) {
    pdl::config::SetWriterMessageSink(PrintWriterMessage);
    ctx.icons.choice[tab] = choice;
    // Just before the writer runs, the committed fields carry its change flags.
    ctx.icons.committed[0] = ctx.icons.committed[1] = 0;
    ctx.icons.committed[tab] = 1;
    // Nothing renames a shortcut from here.
    pdl::CopyText(ctx.object.originalTitle, sizeof ctx.object.originalTitle, ctx.object.displayName);
    const bool done = pdl::config::ApplyIcon(ctx) != 0;
    pdl::messages::PostToDesktop(pdl::messages::Message::AniChange, 0, ctx.object.desktopFocusItem);
    pdl::config::SetWriterMessageSink(nullptr);
    if (!done) {
        char text[256];
        if (!pdl::LoadText(kApplyFailedText, text, sizeof text))
            pdl::CopyText(text, sizeof text, "The icon was not changed.");
        std::fprintf(stderr, "%s\n", text);
    }
    return done;
}

namespace {

// "--tab empty|full": the Recycle Bin's two icons; other objects have tab 0 only.
bool ParseTab(int argc, char** argv, int first, int* tab) {
    *tab = 0;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tab") != 0 || i + 1 >= argc)
            return false;
        if (!std::strcmp(argv[i + 1], "empty"))
            *tab = 0;
        else if (!std::strcmp(argv[i + 1], "full"))
            *tab = 1;
        else
            return false;
        ++i;
    }
    return true;
}

// "CONTAINER[,INDEX]": split at the last comma, as the shell splits icon
// locations, unless the whole text names a file; the index must be a number.
bool ParseContainer(const char* text, char* path, size_t cap, int* index) {
    *index = 0;
    const char* comma = std::strrchr(text, ',');
    if (!comma || ::GetFileAttributesA(text) != INVALID_FILE_ATTRIBUTES)
        return pdl::CopyText(path, cap, text);
    char* end = nullptr;
    const long value = std::strtol(comma + 1, &end, 10);
    if (end == comma + 1 || *end || value > 0xFFFF || value < -0xFFFF) {
        Fail("set", text, "'%s' is not an icon index (a number; negative for a resource id)",
             comma + 1);
        return false;
    }
    *index = static_cast<int>(value);
    const size_t n = static_cast<size_t>(comma - text);
    if (n == 0 || n >= cap) {
        Fail("set", text, "no container before the index");
        return false;
    }
    std::memcpy(path, text, n);
    path[n] = '\0';
    return true;
}

// The container as the copier will open it: found (as the shell finds a bare
// "shell32.dll") and able to hold the icon asked for. Says why not.
bool CheckContainer(char* path, size_t cap, int index) {
    char found[MAX_PATH];
    char* part = nullptr;
    const DWORD n = ::SearchPathA(nullptr, path, nullptr, sizeof found, found, &part);
    if (n == 0 || n >= sizeof found) {
        Fail("set", path, "no such file");
        return false;
    }
    const DWORD attrs = ::GetFileAttributesA(found);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        Fail("set", found, "a folder, not an icon container");
        return false;
    }
    pdl::imaging::StdioSource source(found);
    if (!source.IsOpen()) {
        Fail("set", found, "cannot be opened");
        return false;
    }
    const uint64_t size = source.Size();
    if (size < pdl::imaging::kMinIconFileSize) {
        Fail("set", found, "too short to be an icon container (%lu bytes)",
             static_cast<unsigned long>(size));
        return false;
    }
    // Programs and libraries hold numbered icons; an icon file or a cursor is taken whole.
    const int groups = pdl::imaging::CountGroupIcons(source);
    if (groups >= 0 && index >= groups) {
        Fail("set", found, "has no icon %d (it holds %d)", index, groups);
        return false;
    }
    return pdl::CopyText(path, cap, found);
}

int Run(int argc, char** argv) {
    int tab = 0;
    if (argc < 3 || !ParseTab(argc, argv, 3, &tab)) {
        std::fprintf(stderr, "usage: pdltool set OBJECT CONTAINER[,INDEX] [--tab empty|full]\n");
        return kUsage;
    }
    char container[MAX_PATH];
    int index = 0;
    if (!ParseContainer(argv[2], container, sizeof container, &index))
        return kUsage;
    if (!CheckContainer(container, sizeof container, index))
        return kFailed;
    IconObject object;
    if (!object.Open("set", argv[1]))
        return kFailed;
    pdl::AppearanceContext& ctx = object.Record();
    if (tab == 1 && !ctx.object.isRecycleBin) {
        Fail("set", argv[1], "only the Recycle Bin has a full icon");
        return kUsage;
    }
    pdl::CopyText(ctx.icons.customPath[tab], sizeof ctx.icons.customPath[tab], container);
    ctx.icons.customIndex[tab] = index;
    return ApplyChoice(ctx, tab, pdl::kChoiceCustom) ? kOk : kFailed;
}

const Command kSet("set", "set OBJECT CONTAINER[,INDEX] [--tab empty|full]",
                   "Gives OBJECT the icon at INDEX (0 when left out) of CONTAINER, as the\n"
                   "Appearance dialog's custom choice and Apply do: the icon is copied into the\n"
                   "store of installed icons, the copy is written where the shell reads the\n"
                   "object's icon, the original is kept, the shell refreshes and the desktop\n"
                   "component is told. --tab full changes the Recycle Bin's full icon.\n"
                   "Messages the dialog would show go to stderr; exits 1 when nothing was changed.",
                   Run);

} // namespace

} // namespace pdltool
