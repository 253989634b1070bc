// pdltool set OBJECT CONTAINER[,INDEX]: the Appearance dialog's custom choice.
#include "tools/pdltool/command.h"
#include "tools/pdltool/win_cmd_icons.h"

#include "common/base/resource_module.h"
#include "common/base/text.h"
#include "config/icon_writers_win.h"
#include "config/writer_messages_win.h"
#include "desktop/messages.h"
#include "shellext/readers_rules.h"

#include <cstdio>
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

int Run(int argc, char** argv) {
    int tab = 0;
    if (argc < 3 || !ParseTab(argc, argv, 3, &tab)) {
        std::fprintf(stderr, "usage: pdltool set OBJECT CONTAINER[,INDEX] [--tab empty|full]\n");
        return kUsage;
    }
    IconObject object;
    if (!object.Open("set", argv[1]))
        return kFailed;
    pdl::AppearanceContext& ctx = object.Record();
    if (tab == 1 && !ctx.object.isRecycleBin) {
        std::fprintf(stderr, "pdltool set: only the Recycle Bin has a full icon\n");
        return kUsage;
    }
    int index = 0;
    if (!pdl::SplitIconLocation(argv[2], ctx.icons.customPath[tab], sizeof ctx.icons.customPath[tab], &index,
                                nullptr) ||
        !ctx.icons.customPath[tab][0]) {
        std::fprintf(stderr, "pdltool set: '%s' is not a container and index\n", argv[2]);
        return kUsage;
    }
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
