/*
 * Sends each message of the writers and the icon engine to a box or to the one installed sink.
 */
#include "config/writer_messages_win.h"

#include "common/base/resource_module_win.h"
#include "imaging/icon_engine_win.h"

namespace pdl::config {

namespace {
WriterMessageSink g_sink = nullptr;
constexpr char kCaption[] = "Pictora";

// The engine has no caption in its observer: its boxes are all "Pictora".
int ForwardEngineMessage(HWND owner, UINT textId, const char* text, UINT flags) {
    return g_sink ? g_sink(owner, textId, text, kCaption, flags) : IDOK;
}
} // namespace

void SetWriterMessageSink(WriterMessageSink sink) {
    g_sink = sink;
    // Set and cleared together with g_sink, so the engine goes back to its own boxes as soon as
    // the sink is taken away.
    imaging::SetEngineMessageObserver(sink ? ForwardEngineMessage : nullptr);
}

int ShowWriterMessage(HWND owner, UINT textId, UINT flags) {
    if (!g_sink)
        return ShowTextMessage(owner, textId, kCaption, flags);
    char text[1024];
    LoadText(textId, text, sizeof text);
    return g_sink(owner, textId, text, kCaption, flags);
}

} // namespace pdl::config
