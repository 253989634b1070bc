// Readers of class icons: special items and object classes (DefaultIcon of the
// class, the user's and the Explorer's overrides, the original kept beside it).
#include "shellext/readers_win.h"
#include "shellext/readers_support_win.h"

#include "common/base/text.h"
#include "common/record/platform.h"
#include "config/settings.h"
#include "common/record/special_items.h"
#include "shellext/readers_rules.h"

namespace pdl {

// ---------------------------------------------------------------------------
// Class icons.

namespace {

constexpr char kExplorerClsid[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s";

// Where a class value is read: one hive, or the classes as the shell sees them
// (the user's first, then the machine's).
struct ClassSource {
    HKEY root; // null: the merged classes view, path relative to HKEY_CLASSES_ROOT
    const char* key;
    bool Query(const char* subkey, const char* name, char* out, size_t cap) const {
        char path[520];
        if (!FormatText(path, sizeof path, subkey ? "%s\\%s" : "%s", key, subkey))
            return false;
        return root ? (ReadRegString(root, path, name, out, cap) == ERROR_SUCCESS)
                    : QueryClassesString(path, name, out, cap);
    }
    bool HasKey(const char* subkey) const {
        char path[520];
        if (!FormatText(path, sizeof path, subkey ? "%s\\%s" : "%s", key, subkey))
            return false;
        if (root)
            return RegKeyExists(root, path);
        char user[560];
        return RegKeyExists(HKEY_CLASSES_ROOT, path) ||
               (FormatText(user, sizeof user, "%s%s", kUserClassesPrefix, path) &&
                RegKeyExists(HKEY_CURRENT_USER, user));
    }
};

// DefaultIcon of one class key: the location, and for the Recycle Bin the empty and
// full icons. Returns whether the key was there.
bool ReadDefaultIconKey(AppearanceContext& ctx, const ClassSource& source, char* location,
                        size_t cap) {
    if (!source.HasKey("DefaultIcon"))
        return false;
    char value[kPathCap + 16];
    const bool hasDefault = source.Query("DefaultIcon", nullptr, value, sizeof value);
    if (!ctx.object.isRecycleBin) {
        if (hasDefault)
            CopyText(location, cap, value);
        return true;
    }
    // A later key overrides only the values it holds: a writer that changed one of
    // the bin's icons wrote that value alone.
    char empty[kPathCap + 16];
    if (source.Query("DefaultIcon", settings::kEmptyValue, empty, sizeof empty)) {
        ctx.object.binIsFull = hasDefault && !EqualsNoCase(empty, value);
        CopyText(location, cap, empty);
    }
    char full[kPathCap + 16];
    if (source.Query("DefaultIcon", settings::kFullValue, full, sizeof full) &&
        SplitLocation(full, ctx.icons.currentPath[1], sizeof ctx.icons.currentPath[1],
                      &ctx.icons.currentIndex[1]))
        SetIcon(ctx.icons.customIcon[1],
                LoadIconAt(ctx, ctx.icons.currentPath[1], ctx.icons.currentIndex[1]));
    return true;
}

void ReadOriginalIconValue(AppearanceContext& ctx, const ClassSource& source) {
    char value[kPathCap + 16];
    if (source.Query(nullptr, settings::kOriginalIconValue, value, sizeof value))
        SplitLocation(value, ctx.icons.originalPath, sizeof ctx.icons.originalPath,
                      &ctx.icons.originalIndex);
}

} // namespace

bool ReadClassIcons(AppearanceContext& ctx, char* defaultIcon, size_t cap) {
    defaultIcon[0] = '\0';
    ClassId parsed;
    if (!ParseClassId(ctx.object.classIdText, &parsed))
        return false;
    const PlatformInfo& platform = Platform();
    const SpecialItemRow* row = RowOf(ctx);
    char classKey[64];
    FormatText(classKey, sizeof classKey, "CLSID\\%s", ctx.object.classIdText);
    const ClassSource classes = {nullptr, classKey};
    if (!classes.HasKey(nullptr))
        return false;

    if (ctx.object.kind == ObjectKind::SpecialItem || ctx.object.kind == ObjectKind::Folder) {
        char typeName[kTypeNameCap];
        if (classes.Query(nullptr, nullptr, typeName, sizeof typeName) && *typeName)
            CopyText(ctx.object.typeName, sizeof ctx.object.typeName, typeName);
        char tip[kPathCap + 16];
        char original[kOriginalInfoTipCap];
        const bool hasTip = classes.Query(nullptr, settings::kInfoTipValue, tip, sizeof tip);
        const bool hasOriginal =
            classes.Query(nullptr, settings::kOriginalInfoTipValue, original, sizeof original);
        ReadTips(ctx, hasTip, tip, hasOriginal, original);
    }

    // The classes view already holds the user's classes where the shell merges them;
    // the shells that do not merge read them on top.
    ReadDefaultIconKey(ctx, classes, defaultIcon, cap);
    ReadOriginalIconValue(ctx, classes);
    if (ctx.object.specialRow == kRowBriefcase)
        return true;

    if (!(!platform.isVista && platform.isNT && platform.shell5)) {
        char userKey[96];
        FormatText(userKey, sizeof userKey, "%s%s", kUserClassesPrefix, classKey);
        const ClassSource user = {HKEY_CURRENT_USER, userKey};
        ReadDefaultIconKey(ctx, user, defaultIcon, cap);
        ReadOriginalIconValue(ctx, user);
    }
    if (platform.isNT && platform.shell5 && row && row->perUser == 1) {
        char explorerKey[128];
        FormatText(explorerKey, sizeof explorerKey, kExplorerClsid, ctx.object.classIdText);
        ReadDefaultIconKey(ctx, ClassSource{HKEY_CURRENT_USER, explorerKey}, defaultIcon, cap);
    }

    char previousKey[64];
    FormatText(previousKey, sizeof previousKey, settings::kLastSelectionClassKeyFormat,
               ctx.object.classIdText);
    if (ReadLastSelection(ctx, previousKey, nullptr) && ctx.object.isRecycleBin)
        ctx.icons.previousIndex = -1;
    return true;
}

} // namespace pdl
