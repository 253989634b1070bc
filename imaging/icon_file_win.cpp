// Copying an icon out of any container into a file of its own.
#include "imaging/icon_engine.h"

#include "imaging/engine_messages_win.h"

namespace pdl::imaging {

bool ExtractIconGroup(AppearanceContext& context, HANDLE file, int index, IconFile& out) {
    if (file && file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return false;
}

bool CopyIconToFile(AppearanceContext& context, const char* source, char* destination, int index,
                    bool hidden) {
    context.animated[0] = 0;
    return false;
}

int ListIconGroups16(AppearanceContext& context, const char* path) {
    return -1;
}
HICON ExtractIcon16(AppearanceContext& context, int ordinal) {
    return nullptr;
}
void ReleaseIconListing16(AppearanceContext& context) {}

HICON ExtractIconHandle(AppearanceContext& context, const char* path, int index) {
    return ExtractIconHandle(context.desktopIconExtractor, path, index, context.displayIconSize);
}

} // namespace pdl::imaging
