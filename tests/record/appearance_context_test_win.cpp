/*
 * Checks who owns the icons, font, item id list and extractor reference in an AppearanceContext.
 * Fill loads a context with live handles and one counted reference; the tests then release it,
 * hand it to a copy or reset it, and ask Windows which handles still exist. Release keeps the
 * plain facts, taking a copy moves the handles, and reset clears everything.
 */
#include "common/record/appearance_context_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

namespace pdl {
namespace {

// Counts references; stands in for the desktop's icon extractor.
class CountingExtractor : public IExtractIconA {
public:
    // COM requires the out pointer to be null when the interface is refused.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the object is a local variable of the test.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetIconLocation(UINT, LPSTR, UINT, int*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Extract(LPCSTR, UINT, HICON*, HICON*, UINT) override {
        return E_NOTIMPL;
    }
    // Starts at the test's own reference, so 2 means a context or copy holds one and 1 means it
    // has been given back.
    ULONG refs = 1;
};

// The stock icon is shared and not ours to destroy. The copy is an owned handle, so its
// destruction can be observed.
HICON NewIcon() {
    return ::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION));
}

// GetIconInfo fails on a destroyed icon. On success it creates bitmaps that the caller must
// delete, or each check would leak them.
bool IconAlive(HICON icon) {
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info))
        return false;
    // A monochrome icon has no colour bitmap.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    return true;
}

void Fill(AppearanceContext& ctx, CountingExtractor& extractor) {
    ZeroAppearanceContext(ctx);
    ctx.icons.defaultIcon[0] = NewIcon();
    ctx.icons.defaultIcon[1] = NewIcon();
    ctx.icons.customIcon[0] = NewIcon();
    ctx.icons.customIcon[1] = NewIcon();
    ctx.dialog.textFont =
        ::CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &ctx.object.itemIdList);
    // Counted by hand, since storing the raw pointer does not add a reference and the release will
    // drop one.
    extractor.AddRef();
    ctx.object.desktopIconExtractor = &extractor;
    lstrcpyA(ctx.object.parsingPath, "C:\\x.txt");
    ctx.object.kind = ObjectKind::FileType;
}

TEST(AppearanceContextLife, ReleaseFreesEverythingItHolds) {
    static AppearanceContext ctx;
    CountingExtractor extractor;
    Fill(ctx, extractor);
    // Saved first, because the release sets the fields to null.
    HICON icons[4] = {ctx.icons.defaultIcon[0], ctx.icons.defaultIcon[1], ctx.icons.customIcon[0], ctx.icons.customIcon[1]};
    HFONT font = ctx.dialog.textFont;
    ASSERT_TRUE(ctx.object.itemIdList);
    ReleaseAppearanceContext(ctx);
    for (HICON icon : icons)
        EXPECT_FALSE(IconAlive(icon));
    // GetObjectType returns 0 for a handle that is no longer a GDI object.
    EXPECT_EQ(::GetObjectType(font), 0u);
    EXPECT_EQ(extractor.refs, 1u);
    EXPECT_TRUE(ctx.object.itemIdList == nullptr);
    EXPECT_TRUE(ctx.dialog.textFont == nullptr);
    EXPECT_TRUE(ctx.icons.defaultIcon[0] == nullptr && ctx.icons.customIcon[1] == nullptr);
    // Facts stay; a second release is harmless.
    EXPECT_STREQ(ctx.object.parsingPath, "C:\\x.txt");
    ReleaseAppearanceContext(ctx);
    // A pointer left in place by the first release would bring this to 0.
    EXPECT_EQ(extractor.refs, 1u);
}

TEST(AppearanceContextLife, TheDialogsCopyTakesOverTheHandles) {
    static AppearanceContext ctx;
    CountingExtractor extractor;
    Fill(ctx, extractor);
    HICON icon = ctx.icons.customIcon[0];
    AppearanceContext* copy = TakeAppearanceCopy(ctx);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->icons.customIcon[0], icon);
    EXPECT_STREQ(copy->object.parsingPath, "C:\\x.txt");
    EXPECT_EQ(copy->object.kind, ObjectKind::FileType);
    // The extension's record keeps its facts but no longer owns the handles, so a
    // new classification (which releases first) cannot free the dialog's icons.
    EXPECT_TRUE(ctx.icons.customIcon[0] == nullptr);
    EXPECT_TRUE(ctx.object.itemIdList == nullptr);
    EXPECT_TRUE(ctx.object.desktopIconExtractor == nullptr);
    EXPECT_STREQ(ctx.object.parsingPath, "C:\\x.txt");
    ResetAppearanceContext(ctx);
    EXPECT_TRUE(IconAlive(icon));
    // Still 2: the reference moved to the copy, and resetting the source did not drop it.
    EXPECT_EQ(extractor.refs, 2u);
    FreeAppearanceCopy(copy);
    EXPECT_FALSE(IconAlive(icon));
    EXPECT_EQ(extractor.refs, 1u);
    FreeAppearanceCopy(nullptr);
}

TEST(AppearanceContextLife, ResetZeroesEveryField) {
    static AppearanceContext ctx;
    CountingExtractor extractor;
    Fill(ctx, extractor);
    ctx.object.needsElevation = 1;
    ctx.object.typeFlags = 0xFF;
    ResetAppearanceContext(ctx);
    static const AppearanceContext zero = {};
    // Comparing raw memory covers padding as well, so clearing field by field would not be enough.
    EXPECT_EQ(memcmp(&ctx, &zero, sizeof ctx), 0);
    EXPECT_EQ(extractor.refs, 1u);
}

} // namespace
} // namespace pdl
