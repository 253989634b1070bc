/*
 * Answers three questions about what is being set: which icon form some bytes have, whether a name
 * is a scheme cursor's, and which store a slot belongs to. The last two search the panel's item
 * numbers, system items below kFirstCursorItem and cursors from there up to kShieldItem.
 */
#include "tools/pdltool/appearance_set_win.h"

#include <windows.h>

#include "common/base/text.h"
#include "common/record/platform.h"
#include "imaging/icon_file_source.h"
#include "panel/system_items.h"
#include "shellext/icon_check.h"

namespace pdltool {

using pdl::config::set::IconForm;

// The form is written before the last check, so it counts only when the answer is true.
bool IconFormOf(const std::string& bytes, IconForm* form) {
    pdl::imaging::MemorySource source(bytes.data(), bytes.size());
    const pdl::check::Container c = pdl::check::InspectContainer(source);
    if (c.damaged)
        return false;
    switch (c.form) {
    case pdl::check::ContainerForm::IconFile:
        *form = IconForm::IconFile;
        break;
    case pdl::check::ContainerForm::CursorFile:
        *form = IconForm::CursorFile;
        break;
    case pdl::check::ContainerForm::AnimatedCursor:
        *form = IconForm::AnimatedCursor;
        break;
    default:
        return false;
    }
    return pdl::config::set::IconBytesLookRight(*form, bytes);
}

bool IsSchemeCursor(const char* name) {
    // Items without a value name give null and are passed over.
    for (int i = pdl::panel::kFirstCursorItem; i < pdl::panel::kShieldItem; ++i)
        if (const char* n = pdl::panel::CursorValueName(i))
            if (pdl::EqualsNoCase(n, name))
                return true;
    return false;
}

// The first row with this slot decides, and a slot found in no row belongs to the user's store.
pdl::config::StockStore StoreOfSlot(int slot) {
    const pdl::PlatformInfo& p = pdl::Platform();
    for (int i = 0; i < pdl::panel::kFirstCursorItem; ++i) {
        const pdl::panel::SystemItemRow row =
            pdl::panel::SystemItemRowFor(i, p.isXPFamily || p.isVista);
        if (row.slot == slot)
            return row.kind == pdl::panel::kKindSystemIcon ? pdl::config::StockStore::Machine
                                                           : pdl::config::StockStore::User;
    }
    return pdl::config::StockStore::User;
}

} // namespace pdltool
