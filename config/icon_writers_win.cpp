// The one entry of the icon writers: the writer of the record's kind.
#include "config/icon_writers_win.h"

#include "common/record/classification_types.h"
#include "config/change_journal_win.h"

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

} // namespace

int ApplyIcon(AppearanceContext& ctx) {
    JournalChange journal(ctx);
    const int done = RunWriter(ctx);
    journal.Finish(ctx);
    return done;
}

} // namespace pdl::config
