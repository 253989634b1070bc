/*
 * Decides from the platform flags where a class icon is written, what follows that write, how the
 * shell is told and how its cache is rebuilt. The functions keep no state and touch no registry.
 * Several flags can be set together, so the order of the tests matters: the first match wins.
 */
#include "config/writer_rules.h"

#include "common/base/text.h"

namespace pdl::config {

ClassIconKey ChooseClassIconKey(const PlatformInfo& p, bool briefcase, bool perUser) {
    if (briefcase)
        return ClassIconKey::ClassesRoot;
    if (p.isXPFamily)
        return ClassIconKey::UserClasses;
    // Tested before shell471: with both conditions met, a per-user item goes to the Explorer key
    // and other items to UserClasses.
    if ((p.isVista || p.isNT) && p.shell5 && perUser)
        return ClassIconKey::UserExplorer;
    if (p.shell471)
        return ClassIconKey::UserClasses;
    return ClassIconKey::ClassesRoot;
}

ClassIconFollowUp ChooseClassIconFollowUp(const PlatformInfo& p, bool briefcase, bool perUser) {
    if (briefcase)
        return ClassIconFollowUp::None;
    if (p.isXPFamily)
        return ClassIconFollowUp::MirrorToExplorerKey;
    if (p.isNT && p.shell5)
        return perUser ? ClassIconFollowUp::None : ClassIconFollowUp::DeleteExplorerDefaultIcon;
    return ClassIconFollowUp::None;
}

bool ClassIconValue(char* out, size_t cap, const char* path, const char* indexText, bool animated,
                    bool recycleBin) {
    if (!path || !*path)
        return CopyText(out, cap, "");
    bool ok = (animated && !recycleBin)
                  ? CopyText(out, cap, path)
                  : FormatText(out, cap, "%s,%s", path, indexText ? indexText : "0");
    // A text that did not fit is cleared, so that no cut-off path can be stored.
    if (!ok && out && cap)
        out[0] = '\0';
    return ok;
}

ItemNotify ChooseSpecialItemNotify(const PlatformInfo& p, bool objectClass) {
    if (objectClass)
        return ItemNotify::None;
    if (p.isVista)
        return ItemNotify::UpdateImageAll;
    return p.isNT ? ItemNotify::UpdateDirFlush : ItemNotify::UpdateDirIdList;
}

CacheRebuild ChooseCacheRebuild(const PlatformInfo& p) {
    if (p.isVista)
        return CacheRebuild::NotifyAndReinit;
    if (p.isXPFamily)
        return CacheRebuild::StartPanel;
    return CacheRebuild::ToggleIconMetrics;
}

void IconSizeToggle(int current, int* first, int* second) {
    // 32 gives 31, then 32 again; 31 gives 32 and no second size.
    if (current == 31 || current == 47) {
        *first = current + 1;
        *second = 0;
    } else {
        *first = current - 1;
        *second = current;
    }
}

int ParseShellIconSize(const char* text) {
    if (!text)
        return 32;
    while (*text == ' ')
        ++text;
    int value = 0;
    int digits = 0;
    // Stops after four digits, so the value cannot overflow: "123456" gives 1234, and "48px" gives
    // 48.
    for (; *text >= '0' && *text <= '9' && digits < 4; ++text, ++digits)
        value = value * 10 + (*text - '0');
    return (digits == 0 || value <= 1) ? 32 : value;
}

bool ChoiceOffered(ObjectKind kind, uint32_t typeFlags, int choice) {
    if (choice == kChoiceCustom)
        return kind != ObjectKind::None;
    if (choice != kChoiceDefault && choice != kChoiceOriginal)
        return false;
    switch (kind) {
    case ObjectKind::SpecialItem:
    case ObjectKind::ObjectClass:
    case ObjectKind::Drive:
        return choice == kChoiceDefault;
    case ObjectKind::FileType:
        // With kTypeApplication set only the original is offered; other file types get both
        // choices.
        return choice == kChoiceOriginal || !(typeFlags & kTypeApplication);
    case ObjectKind::Folder:
    case ObjectKind::Shortcut:
    case ObjectKind::FolderShortcut:
        return true;
    case ObjectKind::None:
    default:
        return false;
    }
}

} // namespace pdl::config
