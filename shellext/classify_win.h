// Classification of the selected shell object: fills an AppearanceContext and
// says whether the "Appearance" command is offered.
#pragma once

#include "common/record/appearance_context_win.h"
#include "common/record/classification_types.h"

#include <windows.h>
#include <shlobj.h>

namespace pdl {

// The shell's selection: a data object carrying "Shell IDList Array" with exactly
// one item. Resets the record first; true when the command is offered.
bool ClassifySelection(AppearanceContext& ctx, IDataObject* selection);

// Hosted mode: the object's full item list (relative to the desktop), which is
// split into a copy of its parent part and a copy of its last item.
bool ClassifyItemList(AppearanceContext& ctx, LPCITEMIDLIST fullList);

// A path or a "::{CLSID}" name parsed by the desktop folder; null when the shell
// does not know it. The caller owns the result (ScopedItemList).
LPITEMIDLIST ItemListFromName(const char* name);

// True when `list` begins with all the bytes of `parent` (its items, without the
// terminator). An empty parent contains everything.
bool IsInside(LPCITEMIDLIST parent, LPCITEMIDLIST list);

// The DescriptionId of a drive root ("C:\") from its Windows drive type;
// DescriptionId::None for a drive type that is not offered.
DescriptionId DriveTypeOf(const char* root);

} // namespace pdl
