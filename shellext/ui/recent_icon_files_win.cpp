/*
 * Stores the list in the registry as a count plus numbered text values. Reading rebuilds it in
 * memory; adding reads it, lets AddRecent reorder it there, then writes back the entries at the
 * front and last the count.
 */
#include "shellext/ui/recent_icon_files_win.h"

#include "common/base/text.h"
#include "config/settings.h"
#include "config/settings_win.h"

#include <windows.h>

namespace pdl::ui {

namespace {
// Stored names count from 1 while list.paths counts from 0, so callers pass i + 1.
void EntryName(int n, char* out, size_t cap) {
    FormatText(out, cap, settings::kMruValueFormat, n);
}
} // namespace

RecentList ReadRecentIconFiles() {
    RecentList list;
    char count[16] = {};
    if (settings::ReadProductString(nullptr, settings::kMruCountValue, count, sizeof count) !=
        ERROR_SUCCESS)
        return list;
    list.count = ParseRecentCount(count);
    for (int i = 0; i < list.count; ++i) {
        char name[16];
        EntryName(i + 1, name, sizeof name);
        // An unreadable entry becomes empty but keeps its slot, so later paths stay matched to
        // their numbers.
        if (settings::ReadProductString(nullptr, name, list.paths[i], kRecentPathCap) !=
            ERROR_SUCCESS)
            list.paths[i][0] = '\0';
    }
    return list;
}

bool AddRecentIconFile(const char* path) {
    if (!path || !path[0])
        return false;
    RecentList list = ReadRecentIconFiles();
    const int write = AddRecent(list, path);
    for (int i = 0; i < write; ++i) {
        char name[16];
        EntryName(i + 1, name, sizeof name);
        if (settings::WriteProductString(nullptr, name, list.paths[i]) != ERROR_SUCCESS)
            return false;
    }
    // The count is reached only after every entry write has succeeded.
    char count[16];
    FormatText(count, sizeof count, "%d", list.count);
    return settings::WriteProductString(nullptr, settings::kMruCountValue, count) == ERROR_SUCCESS;
}

} // namespace pdl::ui
