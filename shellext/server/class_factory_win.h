// The class factory of PDLSys: the product's one factory template, keeping this
// module's live-object count.
#pragma once

#include "common/base/class_factory_win.h"
#include "shellext/server/module_win.h"

namespace pdl::sys {

struct SysModule {
    static void AddLiveObject() { pdl::sys::AddLiveObject(); }
    static void ReleaseLiveObject() { pdl::sys::ReleaseLiveObject(); }
};

template <typename Object> using ClassFactory = pdl::ClassFactory<Object, SysModule>;

} // namespace pdl::sys
