// A named object read the way the control panel's hosted mode reads it.
#include "shellext/readers_win.h"

#include "common/base/scoped_win.h"
#include "shellext/classify_win.h"

namespace pdl {

ObjectReading ReadObjectByName(const char* name, AppearanceContext& ctx, HWND owner,
                               ReaderLocations* where) {
    ResetAppearanceContext(ctx);
    ScopedItemList list(ItemListFromName(name));
    if (!list)
        return ObjectReading::UnknownName;
    const bool offered = ClassifyItemList(ctx, list.Get());
    list.Reset();
    if (!offered)
        return ObjectReading::NotOffered;
    return SUCCEEDED(PrepareAppearance(ctx, owner, where)) ? ObjectReading::Ready
                                                           : ObjectReading::Refused;
}

} // namespace pdl
