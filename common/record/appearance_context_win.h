// AppearanceContext: everything known about the object whose icon is being
// changed, from classification through the readers and the Appearance dialog to
// the writers, in groups (object facts, icon choices, tip, dialog state, preview,
// picker). One plain record: texts are fixed ANSI arrays, always terminated;
// icons, the font, the item id list and the desktop icon extractor are owned
// handles, released by ReleaseAppearanceContext.
//
// In memory only (never stored), so its size may grow; it must stay trivially
// copyable because the dialog works on a byte copy.
#pragma once

#include "common/record/class_id.h"
#include "common/record/classification_types.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pdl {

constexpr int kPathCap = 260;
constexpr int kTypeNameCap = 80;
constexpr int kInfoTipCap = 128;
constexpr int kOriginalInfoTipCap = 132;
constexpr int kExtensionCap = 16; // ".xxxxxxxx" at most, dot included

// The engine's 16-bit library listing (imaging::ListIconGroups16): its tables
// and its two temporary files. Only the engine's listing functions write it;
// the picker keeps it in its cache and hands it to them. Zero means empty.
struct Listing16 {
    void* tables;                  // imaging::IconListing16, owned
    char listingFile[kPathCap];    // temporary listing file
    char extractionFile[kPathCap]; // temporary 16-bit extraction file
};

// The Change Icon picker's cached container listing and its temporary files.
// Owned by the picker; it releases them when the picker closes. Zero means empty.
struct PickerCache {
    char (*candidatePaths)[kPathCap]; // growable list of container paths
    int32_t candidateCapacity;
    int32_t candidateCount;
    HICON* iconHandles; // one per icon of the selected file
    int32_t iconCount;
    Listing16 listing16;
};

// The animated preview's state. Owned by the preview; it stops and releases it
// before the dialog frees the record.
struct PreviewState {
    HBITMAP offscreen;
    HBITMAP background; // snapshot under the preview square
    HBRUSH brush;
    int32_t size;       // preview size in pixels
    UINT_PTR timer;     // window timer id or multimedia timer event
    RECT square;        // preview square in page coordinates
    void* animation;    // the loaded AnimatedIcon
    int32_t step;       // position in the step list
    volatile LONG busy; // a frame tick is running (9x timer thread)
    int32_t active;
};

// What the object is: filled by classification and the readers, read by the
// dialog and the writers.
struct ObjectFacts {
    DescriptionId descriptionId;
    ObjectKind kind;
    uint32_t typeFlags; // TypeFlags

    // Folder facts.
    int32_t hasFolderClass;   // desktop.ini names a class
    int32_t iconIsClassLevel; // the icon lives in the class's DefaultIcon
    int32_t originalRecorded; // an "OriginalIcon" value exists for the class
    int32_t iniHasIcon;       // the ini file holds an icon entry
    int32_t iniHasOriginal;   // the ini file holds an "OriginalIcon" entry
    int32_t channelFolder;    // the icon is the "Channel" section's file:// entry

    int32_t isRecycleBin;
    int32_t twoTabs;
    int32_t binIsFull;
    int32_t loadsFromFile;
    int32_t animationCapable; // shown on the desktop: an animated cursor may be its icon
    int32_t refreshStartMenu; // Start menu item: the Start menu must reload its icons
    int32_t driveHasCustomIcon;
    int32_t systemImageIndex;
    int32_t desktopFocusItem; // -1 when none

    LPITEMIDLIST itemIdList;             // full list of the object; shell allocator
    IExtractIconA* desktopIconExtractor; // the desktop's extractor

    char typeName[kTypeNameCap]; // kind text, shown in the Object group
    char displayName[kPathCap];
    char originalTitle[kPathCap];
    char objectPath[kPathCap];

    // Classification.
    ClassId classId;                   // all zero when none
    char classIdText[kClassIdTextCap]; // upper-case text form; empty when none
    int32_t hasClass;
    int32_t specialRow;            // SpecialItemTable row, kNoSpecialRow when none
    char extension[kExtensionCap]; // file types: the extension with its dot
    char parsingPath[kPathCap];    // parsing name relative to the desktop
    int32_t perUserSpecialItem;    // the row's icon can be set per user
    int32_t needsCacheRefresh;     // the shell's icon cache must be rebuilt after a change
    int32_t needsElevation;        // Vista: the object cannot be opened for writing
};

// The icons of each tab: what is in use, what was there first, what the user
// chose, and what this system stored. Filled by the readers, edited by the
// dialog and the picker, stored by the writers.
struct IconChoices {
    // Icons shown by the pages; see the dialog for each kind's meaning.
    HICON defaultIcon[2];
    HICON customIcon[2];

    int32_t choice[2]; // kChoiceCustom / kChoiceDefault / kChoiceOriginal
    int32_t customIndex[2];
    int32_t currentIndex[2];
    int32_t previousIndex;
    // The choice in force on each tab; just before a writer runs, its change flags.
    int32_t committed[2];
    int32_t animated[2];
    int32_t framesHaveAlpha;

    char customPath[2][kPathCap];
    char currentPath[2][kPathCap];
    char originalPath[kPathCap];
    int32_t originalIndex;
    char previousPath[kPathCap];
    char storedPath[kPathCap]; // what this system last wrote for the object
    int32_t storedIndex;
    char entryPath[kPathCap]; // the icon entry in the object's ini file
    int32_t entryIndex;
    char convertedPicture[kPathCap]; // temporary icon file made from a picture
    int32_t convertedPictureExists;
};

// The info tip (and shortcut title) as read and as edited.
struct TipChoices {
    int32_t edited; // info tip or title edited
    int32_t originalTipExists;
    int32_t tipIsOriginal;
    int32_t originalTipSaved;
    int32_t restoreOriginalTip;
    char infoTip[kInfoTipCap];   // the edited tip
    char storedTip[kInfoTipCap]; // the tip as stored
    char originalInfoTip[kOriginalInfoTipCap];
    char originalTipModule[kPathCap]; // "@module,-id" form: module and id
    int32_t originalTipId;
};

// The Appearance dialog's windows and view.
struct DialogState {
    HWND owner;  // invoking window; owner of every message box (zero while classifying)
    HWND window; // the dialog, set by the dialog at start
    HWND tabControl;
    HWND page;
    HFONT textFont;
    int32_t currentTab; // 0 or 1
    int32_t displayIconSize;
    int32_t sizeNoticeOff;
};

// The record, grouped so that a helper takes the part it uses.
struct AppearanceContext {
    ObjectFacts object;
    IconChoices icons;
    TipChoices tip;
    DialogState dialog;
    PreviewState preview;
    PickerCache picker;
};

static_assert(sizeof(ClassId) == sizeof(GUID), "ClassId has the layout of a GUID");

inline GUID ToGuid(const ClassId& id) {
    GUID g;
    static_assert(sizeof(g) == sizeof(id), "same layout");
    ::memcpy(&g, &id, sizeof(g));
    return g;
}
inline ClassId ToClassId(const GUID& g) {
    ClassId id;
    ::memcpy(&id, &g, sizeof(id));
    return id;
}

static_assert(std::is_trivially_copyable<AppearanceContext>::value,
              "the dialog works on a byte copy of the record");
static_assert(std::is_standard_layout<AppearanceContext>::value, "one plain record");

// Zero-fills the record without releasing anything.
void ZeroAppearanceContext(AppearanceContext& ctx);

// Destroys the icons and the font, frees the item id list with the shell
// allocator and releases the desktop icon extractor; those fields become empty.
void ReleaseAppearanceContext(AppearanceContext& ctx);

// Release, then zero: what each new classification starts from.
void ResetAppearanceContext(AppearanceContext& ctx);

// The dialog's working copy: a zero-filled block holding a copy of `source`.
// The copy takes over every handle; `source` keeps its texts and facts but its
// handle fields are emptied, so that freeing either never frees the other's
// handles. Null when memory is short (nothing moved then).
AppearanceContext* TakeAppearanceCopy(AppearanceContext& source);

// Releases what the copy holds and frees the block (null is fine).
void FreeAppearanceCopy(AppearanceContext* copy);

} // namespace pdl
