// The engine's message boxes and icon handles.
#include "imaging/icon_engine_win.h"

#include "common/base/resource_module_win.h"
#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "imaging/engine_messages_win.h"

namespace pdl::imaging {

namespace {
// Loads the engine's message texts, fills in an argument and shows them as message boxes, and
// turns icon locations into icon handles through a shell extractor. Every box passes through the
// five-argument ShowEngineMessage, which maps the text id through g_ids and lets an installed
// observer stand in for the box. Both globals are read at each call, so a change takes effect with
// the next message.
EngineMessageObserver g_observer = nullptr;
constexpr char kCaption[] = "Pictora";
EngineTextIds g_ids = {kMsgOutOfMemory, kMsgNotIconContainer, kMsgCannotCreateIconFile,
                       kMsgCascadeLimits};

// The engine's own messages under the ids of this deliverable.
UINT StringIdOf(UINT textId) {
    switch (textId) {
    case kMsgOutOfMemory:
        return g_ids.outOfMemory;
    case kMsgNotIconContainer:
        return g_ids.notIconContainer;
    case kMsgCannotCreateIconFile:
        return g_ids.cannotCreateIconFile;
    case kMsgCascadeLimits:
        return g_ids.cascadeLimits;
    default:
        return textId;
    }
}
} // namespace

void SetEngineTextIds(const EngineTextIds& ids) {
    g_ids = ids;
}

void SetEngineMessageObserver(EngineMessageObserver observer) {
    g_observer = observer;
}

int ShowEngineMessage(HWND owner, UINT textId, const char* argument, UINT flags) {
    return ShowEngineMessage(owner, textId, argument, flags, kCaption);
}

int ShowEngineMessage(HWND owner, UINT textId, const char* argument, UINT flags, const char* caption) {
    char format[1024];
    // Room for a full-length format plus a path argument of MAX_PATH characters.
    char text[1024 + MAX_PATH];
    LoadText(StringIdOf(textId), format, sizeof format);
    if (argument)
        FormatText(text, sizeof text, format, argument);
    else
        CopyText(text, sizeof text, format);
    // The observer gets the finished text but not the caption. Its return value stands for the
    // pressed button, and neither beep nor box follows.
    if (g_observer)
        return g_observer(owner, textId, text, flags);
    if (flags & MB_ICONSTOP)
        ::MessageBeep(MB_ICONSTOP);
    return ::MessageBoxA(owner, text, caption, flags);
}

void ShowOutOfMemory(HWND owner) {
    ShowEngineMessage(owner, kMsgOutOfMemory, nullptr, MB_OK | MB_ICONSTOP);
}

IExtractIconA* DesktopIconExtractor() {
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Put())) || !desktop)
        return nullptr;
    ScopedItemList self;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, self.Put())))
        return nullptr;
    // The reference goes to the caller, who must release it.
    IExtractIconA* extractor = nullptr;
    LPCITEMIDLIST item = self.Get();
    if (FAILED(desktop->GetUIObjectOf(nullptr, 1, &item, IID_IExtractIconA, nullptr,
                                      reinterpret_cast<void**>(&extractor))))
        extractor = nullptr;
    return extractor;
}

HICON ExtractIconHandle(IExtractIconA* extractor, const char* path, int index, int iconSize) {
    if (!extractor || !path)
        return nullptr;
    HICON large = nullptr;
    HICON small = nullptr;
    // Extract takes both sizes in one value, the large one in the low word: 48 and 16 give
    // 0x00100030.
    const UINT sizes = MAKELONG(iconSize, GetSystemMetrics(SM_CXSMICON));
    if (FAILED(extractor->Extract(path, static_cast<UINT>(index), &large, &small, sizes)))
        return nullptr;
    // The small icon comes along with the large one and nobody else holds it, so it would leak
    // without this. The caller has to destroy the large one.
    if (small)
        ::DestroyIcon(small);
    return large;
}

} // namespace pdl::imaging
