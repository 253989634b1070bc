// Win32 entry points of the icon engine's containers: copying an icon out of any
// container into a file of its own, building an IconFile from a program's group
// icon, the 16-bit library route and icon handles.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "imaging/icon_file.h"

namespace pdl::imaging {

class IconListing16;

// The few fields of the appearance record that the engine reads and writes. The
// holder of the record fills one of these per call and takes back the outputs.
struct IconEngineContext {
    HWND owner = nullptr;               // owner of every message box of the engine
    IExtractIconA* extractor = nullptr; // the object's icon extractor (borrowed)
    int displayIconSize = 32;           // passed to the extractor's Extract
    bool animationCapable = false;      // an animated cursor file may stand as the icon
    bool animated0 = false;             // out: CopyIconToFile copied an animated cursor
    IconListing16* listing16 = nullptr; // picker cache: the 16-bit listing, or null
};

// Message 2052 (out of memory), stop icon and beep, captioned "Pictora".
void ShowOutOfMemory(HWND owner);

// Every message box of the engine goes through here. Tests install an observer
// that records the message instead of showing it; null restores the real box.
using EngineMessageObserver = int (*)(HWND owner, UINT textId, const char* text, UINT flags);
void SetEngineMessageObserver(EngineMessageObserver observer);

// Icon `index` of any container (icon file, animated cursor, program, library,
// icon library) into a file of its own at `destination`, which is a writable
// buffer of the caller: for an animated source its last three characters become
// "ani". The file gets the read-only and system attributes, plus hidden when
// `hidden`. True only when every byte was written. Shows messages 2052, 2053 and
// 2145 as described for each failure; an unreadable source fails silently.
bool CopyIconToFile(IconEngineContext& context, const char* source, char* destination, int index,
                    bool hidden);

// Group icon number `index` of a PE (32/64-bit) or NE (16-bit) file as an icon
// file block. Takes over `file` and closes it on every path. Shows 2052 when
// memory is short and 2149 for a resource tree that is not type, name, language,
// data; every other failure is silent.
bool ExtractIconGroup(IconEngineContext& context, HANDLE file, int index, IconFile& out);

// Icon `index` of `path` as an icon handle (the large image). Takes the 16-bit
// route when the context holds listing tables, else the context's extractor.
HICON ExtractIconHandle(IconEngineContext& context, const char* path, int index);
// The form without the 16-bit route, for the selection code.
HICON ExtractIconHandle(IExtractIconA* extractor, const char* path, int index, int iconSize);

} // namespace pdl::imaging
