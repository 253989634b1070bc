// The one entry of the icon writers: the writer of the record's kind.
#include "config/icon_writers_win.h"

#include "common/record/classification_types.h"
#include "config/change_journal_win.h"
#include "config/writer_rules.h"
#include "imaging/icon_engine_win.h"

namespace pdl::config {

namespace {

int RunWriter(AppearanceContext& ctx) {
    switch (ctx.object.kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
        return ApplySpecialItemIcon(ctx);
    case ObjectKind::Folder:
        return ApplyFolderIcon(ctx);
    case ObjectKind::Drive:
        return ApplyDriveIcon(ctx);
    case ObjectKind::FileType:
        if (ctx.object.typeFlags & kTypeExplorerCommand)
            return ApplyCommandFileIcon(ctx);
        if (ctx.object.typeFlags & kTypeApplication)
            return ApplyProgramIcon(ctx);
        return ApplyFileTypeIcon(ctx);
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        return ApplyShortcutIcon(ctx);
    default:
        return 0;
    }
}

// A writer given a choice its kind never offers would do something else than
// the choice says (a special item's "original" is its default, a program's
// "default" writes nothing), so such a record is refused before anything runs.
// Only the Recycle Bin's writer reads tab 1.
bool ChoicesOffered(const AppearanceContext& ctx) {
    const int tabs = ctx.object.isRecycleBin ? 2 : 1;
    for (int tab = 0; tab < tabs; ++tab) {
        if (ctx.icons.committed[tab] &&
            !ChoiceOffered(ctx.object.kind, ctx.object.typeFlags, ctx.icons.choice[tab]))
            return false;
    }
    return true;
}

// A custom icon the engine cannot take (a cursor for a folder, a file that holds
// no icon, a position past the last one) is refused here, before the journal
// opens and before any writer prepares an ini file, sets an attribute or takes a
// copy number: a refused change records nothing and changes nothing.
bool CustomIconsAccepted(AppearanceContext& ctx) {
    const int tabs = ctx.object.isRecycleBin ? 2 : 1;
    for (int tab = 0; tab < tabs; ++tab) {
        if (!ctx.icons.committed[tab] || ctx.icons.choice[tab] != kChoiceCustom)
            continue;
        imaging::IconFile block;
        bool animated = false;
        if (!ctx.icons.customPath[tab][0] ||
            !imaging::ReadIconForCopy(ctx, ctx.icons.customPath[tab], ctx.icons.customIndex[tab],
                                      block, &animated))
            return false;
    }
    return true;
}

bool g_lastJournaled = true;

} // namespace

bool LastChangeJournaled() {
    return g_lastJournaled;
}

int ApplyIcon(AppearanceContext& ctx) {
    if (!ChoicesOffered(ctx)) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (!CustomIconsAccepted(ctx)) {
        ::SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    JournalChange journal(ctx);
    const int done = RunWriter(ctx);
    g_lastJournaled = journal.Finish(ctx);
    return done;
}

} // namespace pdl::config
