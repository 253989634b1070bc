// Where the writers put an icon on each platform, and the value texts they store.
// Pure decisions, so every Windows generation can be checked on any machine.
#pragma once

#include <cstddef>

#include "common/record/classification_types.h"
#include "common/record/platform.h"

namespace pdl::config {

// The class key a special item's DefaultIcon is written under.
enum class ClassIconKey {
    ClassesRoot,  // HKCR "CLSID\%s"
    UserClasses,  // HKCU "Software\Classes\CLSID\%s"
    UserExplorer, // HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\CLSID\%s"
};
ClassIconKey ChooseClassIconKey(const PlatformInfo& p, bool briefcase, bool perUser);

// What follows the main write of a class icon.
enum class ClassIconFollowUp {
    None,
    MirrorToExplorerKey,      // XP family: the Explorer's own class key gets the same value
    DeleteExplorerDefaultIcon // NT with the version 5 shell: the per-user Explorer entry gives way
};
ClassIconFollowUp ChooseClassIconFollowUp(const PlatformInfo& p, bool briefcase, bool perUser);

// Drive icons go per user (Applications\Explorer.exe\Drives) only on NT with the
// version 5 shell; elsewhere under the machine's DriveIcons.
inline bool DriveIconsPerUser(const PlatformInfo& p) {
    return p.isNT && p.shell5;
}

// The DefaultIcon text of a class: empty without a path; the path alone for an
// animated cursor (the shell takes the file whole), except for the Recycle Bin,
// whose two icons always carry an index; otherwise "path,indexText".
bool ClassIconValue(char* out, size_t cap, const char* path, const char* indexText, bool animated,
                    bool recycleBin);

// How the shell is told that a special item changed, when no cache rebuild is due.
enum class ItemNotify {
    None,
    UpdateImageAll,  // SHCNE_UPDATEIMAGE, SHCNF_DWORD, -1
    UpdateDirFlush,  // SHCNE_UPDATEDIR, SHCNF_IDLIST | SHCNF_FLUSH, the item
    UpdateDirIdList, // SHCNE_UPDATEDIR, SHCNF_IDLIST, the item
};
ItemNotify ChooseSpecialItemNotify(const PlatformInfo& p, bool objectClass);

// How the icon cache is rebuilt.
enum class CacheRebuild {
    NotifyAndReinit,   // Vista: SHCNE_UPDATEIMAGE for all, then FileIconInit(FALSE)
    StartPanel,        // XP family: "pdlpanel.exe -rc"
    ToggleIconMetrics, // older: toggle "Shell Icon Size", then delete the cache file
};
CacheRebuild ChooseCacheRebuild(const PlatformInfo& p);

// The sizes written to make the shell rebuild its cache: first, and (0 when none)
// second. Sizes 31 and 47 are themselves the result of a toggle, so they are only
// raised back.
void IconSizeToggle(int current, int* first, int* second);

// Parses "Shell Icon Size": decimal text, 32 when missing, empty or not a number.
int ParseShellIconSize(const char* text);

// Whether the Appearance dialog offers a choice for a kind of object, so that a
// writer does what the choice says: special items and drives have no original
// apart from the system's default, and a program has no default apart from its
// own first image. Tab 1 (the Recycle Bin's full icon) is a special item's.
bool ChoiceOffered(ObjectKind kind, uint32_t typeFlags, int choice);

} // namespace pdl::config
