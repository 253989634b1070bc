// The message boxes of the writers. By default a box from the string table,
// owned by the record's owner window; a caller without a user interface (the
// command line tool) installs a sink that receives the same texts instead.
#pragma once

#include <windows.h>

namespace pdl::config {

// Message ids of the writers.
constexpr UINT kMsgShortcutExists = 2158;
constexpr UINT kMsgShortcutBadName = 2159;
constexpr UINT kMsgShortcutRenameFailed = 2160;
constexpr UINT kMsgDriveAutorunCleaned = 2161;

// Receives a message instead of the box: the owner, the id, the loaded text, the
// caption and the box flags. Returns what the box would (IDOK).
using WriterMessageSink = int (*)(HWND owner, UINT textId, const char* text, const char* caption,
                                  UINT flags);

// Installs the sink for the writers and for the icon engine's copy messages
// (2052, 2053, 2145, 2149), which a writer shows through InstallIconCopy. Null
// restores the boxes.
void SetWriterMessageSink(WriterMessageSink sink);

// Shows text `textId` captioned "Pictora"; a stop icon also beeps.
int ShowWriterMessage(HWND owner, UINT textId, UINT flags);

} // namespace pdl::config
