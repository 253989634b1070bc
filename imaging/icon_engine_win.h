// Win32 entry points of the icon engine's containers: copying an icon out of any
// container into a file of its own, building an IconFile from a program's group
// icon, the 16-bit library route and icon handles.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "imaging/icon_file.h"
#include "common/record/appearance_context_win.h"

namespace pdl::imaging {

using pdl::AppearanceContext;
using pdl::Listing16;

// The engine reads and writes only a few fields of the appearance record: the
// owner window (owner of every message box), the object's icon extractor
// (desktopIconExtractor) with the display icon size, animationCapable and
// animated[0]. The 16-bit listing is handed in by the picker as its own part.

// Message 2052 (out of memory), stop icon and beep, captioned "Pictora".
void ShowOutOfMemory(HWND owner);

// Every message box of the engine goes through here. Tests install an observer
// that records the message instead of showing it; null restores the real box.
using EngineMessageObserver = int (*)(HWND owner, UINT textId, const char* text, UINT flags);
void SetEngineMessageObserver(EngineMessageObserver observer);

// The desktop folder's own icon extractor (a new reference), which the shell
// draws every file's icon with; null when the shell gives none.
IExtractIconA* DesktopIconExtractor();

// Icon `index` of any container (icon file, animated cursor, program, library,
// icon library) into a file of its own at `destination`, which is a writable
// buffer of the caller: for an animated source its last three characters become
// "ani". The file gets the read-only and system attributes, plus hidden when
// `hidden`. True only when every byte was written. Shows messages 2052, 2053 and
// 2145 as described for each failure; an unreadable source fails silently.
[[nodiscard]] bool CopyIconToFile(AppearanceContext& context, const char* source, char* destination,
                                  int index, bool hidden);

// The two halves of CopyIconToFile, for callers that must know the input is
// accepted before anything is changed. ReadIconForCopy takes icon `index` of the
// container into `block` (`animated` for an animated cursor the record may take),
// with the same messages; it changes nothing. WriteIconCopy writes it as
// CopyIconToFile does and sets the record's animated flag.
[[nodiscard]] bool ReadIconForCopy(AppearanceContext& context, const char* source, int index,
                                   IconFile& block, bool* animated);
[[nodiscard]] bool WriteIconCopy(AppearanceContext& context, const IconFile& block, bool animated,
                                 char* destination, bool hidden);

// Group icon number `index` of a PE (32/64-bit) or NE (16-bit) file as an icon
// file block. Takes over `file` and closes it on every path. Shows 2052 when
// memory is short and 2149 for a resource tree that is not type, name, language,
// data; every other failure is silent.
[[nodiscard]] bool ExtractIconGroup(AppearanceContext& context, HANDLE file, int index,
                                    IconFile& out);

// The 16-bit library route of the Change Icon picker, over the listing the
// picker keeps (its cache's listing16) and nothing else of the record.
// ListIconGroups16 indexes the group icons of a 16-bit file into `listing` and
// copies its images into a temporary listing file: the number of groups (0 when
// none), or -1 when the file is not a readable 16-bit file. It replaces any
// earlier listing. ExtractIcon16 assembles group `ordinal` as a temporary icon
// file and lets `extractor` load it (the large icon at `iconSize`), or null.
int ListIconGroups16(Listing16& listing, const char* path);
HICON ExtractIcon16(Listing16& listing, IExtractIconA* extractor, int iconSize, int ordinal);
// Frees the listing tables and deletes the listing file (the picker drops its
// cache with this whenever it changes files or closes).
void ReleaseIconListing16(Listing16& listing);

// Icon `index` of `path` as an icon handle (the large image). Takes the 16-bit
// route when the picker's listing holds tables, else the object's extractor at
// the display icon size. Reads the record only.
HICON ExtractIconHandle(AppearanceContext& context, const char* path, int index);
// The form without the 16-bit route, for the selection code.
HICON ExtractIconHandle(IExtractIconA* extractor, const char* path, int index, int iconSize);

} // namespace pdl::imaging
