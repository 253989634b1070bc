// Copying an icon out of any container into a file of its own.
#include "imaging/icon_engine.h"

#include "imaging/engine_messages_win.h"

namespace pdl::imaging {

bool ExtractIconGroup(IconEngineContext& context, HANDLE file, int index, IconFile& out) {
    if (file && file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return false;
}

bool CopyIconToFile(IconEngineContext& context, const char* source, char* destination, int index,
                    bool hidden) {
    context.animated0 = false;
    return false;
}

HICON ExtractIconHandle(IconEngineContext& context, const char* path, int index) {
    return ExtractIconHandle(context.extractor, path, index, context.displayIconSize);
}

} // namespace pdl::imaging
