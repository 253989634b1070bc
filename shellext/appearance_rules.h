// The Appearance dialog's decisions as plain rules over facts: which menu flags
// offer the command, each page's initial choice and Details text, the pending-change
// test, the picker's display paths and the recent-files list. No windows.h.
#pragma once

#include "common/record/classification_types.h"

#include <cstddef>
#include <cstdint>

namespace pdl::ui {

// The menu flags under which the command is considered: CMF_NORMAL (low four
// bits clear), or CMF_EXPLORE without CMF_VERBSONLY.
bool MenuFlagsOfferCommand(uint32_t flags);

// Facts of one tab that the initial choice depends on.
struct ChoiceFacts {
    ObjectKind kind = ObjectKind::None;
    uint32_t typeFlags = 0;
    bool hasCustomIcon = false;
    bool hasDefaultIcon = false;
    bool driveHasCustomIcon = false;
    bool loadsFromFile = false;
    // Folders.
    bool hasOriginalPath = false;
    bool originalRecorded = false; // in the registry or in desktop.ini
    bool iconIsClassLevel = false;
    bool iniHasIcon = false;
};
int32_t InitialChoice(const ChoiceFacts& f);

// The folder page's "&Original" is hidden for an empty original path or "%".
bool FolderOriginalHidden(const char* originalPath);

// Details of the special item and object class page: the first string id, its
// noun argument (0 when none) and the second sentence (0 when none).
struct DetailsText {
    unsigned first = 0;
    unsigned noun = 0;
    unsigned second = 0;
};
DetailsText SpecialItemDetails(ObjectKind kind, DescriptionId id);
// The file-type page's Details id and whether its radio buttons are hidden.
unsigned FileTypeDetails(uint32_t typeFlags, bool loadsFromFile, bool hasDefaultIcon,
                         bool* hideChoices);

// A tab has a pending change when its choice moved from the committed one, or
// when it is custom with a custom path.
bool TabHasPendingChange(int32_t choice, int32_t committed, bool hasCustomPath);

// The type name without a trailing `suffix` (" file"), compared without case.
void TrimTypeSuffix(const char* typeName, const char* suffix, char* out, size_t cap);

// The extension of a path for the file-type warning: after the last "." of the
// file name, upper-cased; "XXX" without one.
void WarningExtension(const char* path, char* out, size_t cap);

// How the picker shows a candidate: relative to the current directory, or
// "Icons: " (the prefix given) plus the part inside the product's icons folder.
// currentDir and iconsFolder without a trailing backslash.
void PickerDisplayPath(const char* path, const char* currentDir, const char* iconsFolder,
                       const char* iconsPrefix, char* out, size_t cap);

// Whether the file name ends in a picture extension the picker converts.
enum class PictureKind { None, Bmp, Jpeg, Png };
PictureKind PictureKindOf(const char* path);

// The recent icon files: up to four paths, most recent first.
constexpr int kRecentMax = 4;
constexpr size_t kRecentPathCap = 260;
struct RecentList {
    int count = 0; // 0: no valid count
    char paths[kRecentMax][kRecentPathCap] = {};
};
// "MRUCount" as stored: 1 to 4 is valid, anything else 0.
int ParseRecentCount(const char* text);
// Adds `path` at the front; returns how many leading entries must be written
// (the rest stay as they are). The count in `list` is updated.
int AddRecent(RecentList& list, const char* path);

} // namespace pdl::ui
