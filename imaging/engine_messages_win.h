// Message ids of the engine's containers and the one box they are shown in.
#pragma once

#include <windows.h>

namespace pdl::imaging {

constexpr UINT kMsgOutOfMemory = 2052;
constexpr UINT kMsgNotIconContainer = 2053;
constexpr UINT kMsgCannotCreateIconFile = 2145;
constexpr UINT kMsgCascadeLimits = 2149;

// The string ids the engine's four messages have in the current resource
// module. The ids above are the extension's; a deliverable whose string table
// uses them for other texts sets its own at start.
struct EngineTextIds {
    UINT outOfMemory, notIconContainer, cannotCreateIconFile, cascadeLimits;
};
void SetEngineTextIds(const EngineTextIds& ids);

// A message box captioned "Pictora" with text `textId` (formatted with
// `argument` when given), owned by `owner`; the stop icon also beeps.
int ShowEngineMessage(HWND owner, UINT textId, const char* argument, UINT flags);
// The same under another caption (the control panel's boxes).
int ShowEngineMessage(HWND owner, UINT textId, const char* argument, UINT flags, const char* caption);

} // namespace pdl::imaging
