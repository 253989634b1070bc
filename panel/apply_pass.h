// The one Apply pass that writes every page's changes in a fixed order. The pass
// decides what runs; the target does the writing (registry, shell, messages), so
// that each page plugs in its own write. Pure: no windows.h.
#pragma once

#include "panel/panel_settings.h"

namespace pdl::panel {

enum class ItemKind { StockIcon, Cursor, Shield };

class ApplyTarget {
public:
    virtual ~ApplyTarget() = default;
    // System items (icons, cursors, the shield), in table order.
    virtual int ItemCount() = 0;
    virtual bool ItemPending(int index) = 0;
    virtual ItemKind KindOf(int index) = 0;
    virtual bool WriteItem(int index) = 0; // false: the item failed
    virtual void ClearItemChange(int index) = 0;
    // Page writes; each returns false when it failed.
    virtual void SendAnimationOff() = 0;
    virtual bool WriteColorDepth() = 0;
    virtual bool WriteHideInactiveIcons() = 0;
    virtual bool WriteLargeIcons() = 0;
    virtual bool WriteDesktopIcons() = 0;   // Vista: icons shown and the panel shortcut
    virtual bool WriteDesktopSupport() = 0; // others: support, tray icon, shadow, colors
    virtual bool WriteSpacingAndFont() = 0;
    virtual bool WriteAnimationSettings(bool sendFinalState) = 0;
    // Effects after the writes.
    virtual void ReportError() = 0;
    virtual void NotifyImagesChanged() = 0;
    virtual void ReloadCursors() = 0;
    virtual void BroadcastMetricsChange() = 0;
    virtual void TakeLayoutSnapshot() = 0;
    virtual void RestoreLayoutSnapshot() = 0;
    virtual void FreeLayoutSnapshot() = 0;
    // Whether an applied change is one the shell only sees after a cache rebuild:
    // asked after the writes, which set it (an earlier Apply may have too).
    virtual bool RebuildNeeded() = 0;
    virtual void RebuildCache() = 0;
    virtual void DeleteShellIconCache() = 0;
    virtual void RestartShell() = 0;
    virtual void AskRestartWindows() = 0;
};

struct ApplyContext {
    bool win9x = false;
    bool xp = false;
    bool vista = false;
};

struct ApplyResult {
    bool error = false;
    bool stockIconChanged = false;
    bool cursorChanged = false;
    bool iconSizeChanged = false;
    bool rebuildRan = false;
};

// Runs the pass; afterwards every edited value in `settings` is the applied one.
ApplyResult RunApplyPass(PanelSettings& settings, const ApplyContext& context, ApplyTarget& target);

} // namespace pdl::panel
