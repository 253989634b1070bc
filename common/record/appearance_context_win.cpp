#include "common/record/appearance_context_win.h"

#include "common/base/scoped_win.h"

#include <cstdlib>
#include <cstring>

namespace pdl {

void ZeroAppearanceContext(AppearanceContext& ctx) {
    std::memset(&ctx, 0, sizeof(ctx));
}

namespace {

void DestroyIconField(HICON& icon) {
    if (icon)
        ::DestroyIcon(icon);
    icon = nullptr;
}

} // namespace

void ReleaseAppearanceContext(AppearanceContext& ctx) {
    for (HICON& icon : ctx.icons.defaultIcon)
        DestroyIconField(icon);
    for (HICON& icon : ctx.icons.customIcon)
        DestroyIconField(icon);
    if (ctx.dialog.textFont)
        ::DeleteObject(ctx.dialog.textFont);
    ctx.dialog.textFont = nullptr;
    // The item list came from the shell (or was built with its allocator), so it
    // goes back the same way; on early shells that is not the COM task allocator.
    ShellFree(ctx.object.itemIdList);
    ctx.object.itemIdList = nullptr;
    if (ctx.object.desktopIconExtractor)
        ctx.object.desktopIconExtractor->Release();
    ctx.object.desktopIconExtractor = nullptr;
}

void ResetAppearanceContext(AppearanceContext& ctx) {
    ReleaseAppearanceContext(ctx);
    ZeroAppearanceContext(ctx);
}

AppearanceContext* TakeAppearanceCopy(AppearanceContext& source) {
    auto* copy = static_cast<AppearanceContext*>(std::calloc(1, sizeof(AppearanceContext)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, &source, sizeof(AppearanceContext));
    // The copy owns the handles from now on.
    source.icons.defaultIcon[0] = source.icons.defaultIcon[1] = nullptr;
    source.icons.customIcon[0] = source.icons.customIcon[1] = nullptr;
    source.dialog.textFont = nullptr;
    source.object.itemIdList = nullptr;
    source.object.desktopIconExtractor = nullptr;
    return copy;
}

void FreeAppearanceCopy(AppearanceContext* copy) {
    if (!copy)
        return;
    ReleaseAppearanceContext(*copy);
    std::free(copy);
}

} // namespace pdl
