// Desktop items as the animation engine sees them: what an item id says about
// the item, which icon locations are animated cursors, and the timing of a
// step. Pure: no windows.h.
#pragma once

#include "common/record/class_id.h"

#include <cstddef>
#include <cstdint>

namespace pdl::desktop {

// Room of the animated item table; items past it are not animated.
inline constexpr int kMaxAnimatedItems = 65;

// Item types from the first byte of an item id.
enum ItemType : int {
    kItemNone = 0,
    kItemClassId = 1,
    kItemFile = 2,
    kItemFolder = 3,
};

// The special desktop objects whose icons can play.
inline constexpr int kSpecialDesktopItemCount = 8;
inline constexpr int kRecycleBinRow = 2;
struct SpecialDesktopItem {
    const char* classIdText;
    bool perUser; // the Explorer's own per-user class key wins on NT with shell 5
};
extern const SpecialDesktopItem kSpecialDesktopItems[kSpecialDesktopItemCount];
// Row of a class identifier, or -1.
int FindSpecialDesktopRow(const ClassId& id);

struct DesktopItemClass {
    bool accepted = false; // may be animated
    int type = kItemNone;  // kItem*, or 13/14/16/17/77 for network objects
    bool hasClassId = false;
    ClassId classId{};
    int specialRow = -1;
};
// From the first item id of an item (size: its bytes, the 2-byte size field
// included). shell5: the shell's folders carry their class id in the last 16
// bytes; older shells put 2 more bytes after it.
DesktopItemClass ClassifyDesktopItem(const unsigned char* item, size_t size, bool shell5);

// The file part of an icon location: the text up to the last comma.
void IconFileOfLocation(const char* location, char* out, size_t cap);
// An icon file whose extension (cut at a comma) is ".ani", in any case.
bool IsAnimatedIconFile(const char* path);

// 0 none, 1 .lnk, 2 .url, 3 .scr, 4 .scf (the last four characters).
int ShortcutKind(const char* path);

// desktop.ini "IconFile": absolute when it starts with "\" or "X:\", else
// relative to the folder.
bool ResolveFolderIconFile(const char* folder, const char* iconFile, char* out, size_t cap);

// A step lasts its rate in jiffies of 16 ms.
inline constexpr uint32_t kJiffyMs = 16;
// The next delay with drift correction: rate x 16 - correction, or rate x 16
// when that is not above 0. A rate of 0 counts as one jiffy: the timer's floor
// would step the item a hundred times a second and more.
int32_t StepDelayMs(uint32_t rate, int32_t correctionMs);

// A rotation turn: the stored play length as the panel shows it, 5 s when none
// is stored and never below the panel's shortest 2 s, so that a length of 0 or
// a few milliseconds cannot swap items at the timer's floor.
inline constexpr uint32_t kShortestTurnMs = 2000;
inline constexpr uint32_t kTurnMsWhenNone = 5000;
uint32_t RotationTurnMs(uint32_t storedMs);
// The correction from the time since the last tick and the delay asked for then:
// how late that tick came (negative: early). A tick on time asks for the plain
// delay; a further 2 ms taken off here would make every step 2 ms longer than
// the file says (18 ms a jiffy), however punctual the timer.
inline int32_t DriftCorrectionMs(int32_t elapsedMs, int32_t lastDelayMs) {
    return elapsedMs - lastDelayMs;
}

// Animation mode taken from pdl_ANISUPPORT's lParam: 2 all, 3 rotation, else 1.
int AniSupportMode(uint32_t lParam);
// Mode from the stored settings: 0 none, 1..3, anything else counts as 1.
int StoredMode(uint32_t settingsValue);

} // namespace pdl::desktop
