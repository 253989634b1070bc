// The 16-bit library route of the Change Icon picker and the engine's icon
// handles. All failures here are silent; the picker reports them itself.
#include "imaging/icon_engine.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "imaging/icon_file_source_win.h"
#include "imaging/icon_library.h"

#include <new>

namespace pdl::imaging {

namespace {

IconListing16* Listing(AppearanceContext& context) {
    return static_cast<IconListing16*>(context.picker.listing16);
}

// Creates the listing file, a new temporary file named by the system, when the
// lister finds group icons; its path goes into the context.
class ListingFileSink : public ByteSink {
public:
    explicit ListingFileSink(AppearanceContext& context) : context_(context) {}
    bool Begin() override {
        char folder[MAX_PATH];
        const DWORD n = ::GetTempPathA(sizeof folder, folder);
        if (n == 0 || n >= sizeof folder)
            return false;
        char path[MAX_PATH];
        if (!::GetTempFileNameA(folder, "PDL", 0, path))
            return false;
        CopyText(context_.picker.listingFile, sizeof context_.picker.listingFile, path);
        file_.Reset(::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        return file_.Valid();
    }
    bool Write(const void* data, size_t size) override {
        return file_ && WriteAll(file_.Get(), data, size);
    }
    void Close() { file_.Reset(); }

private:
    AppearanceContext& context_;
    ScopedHandle file_;
};

} // namespace

void ReleaseIconListing16(AppearanceContext& context) {
    delete Listing(context);
    context.picker.listing16 = nullptr;
    if (context.picker.listingFile[0])
        ::DeleteFileA(context.picker.listingFile);
    context.picker.listingFile[0] = '\0';
}

int ListIconGroups16(AppearanceContext& context, const char* path) {
    ReleaseIconListing16(context);
    ScopedHandle file(OpenForSharedRead(path));
    if (!file)
        return -1;
    auto* listing = new (std::nothrow) IconListing16;
    if (!listing)
        return -1;
    HandleSource source(file.Get());
    ListingFileSink sink(context);
    const int groups = listing->List(source, sink);
    sink.Close();
    if (groups <= 0) {
        // No tables are kept, so the picker goes the shell's way for this file.
        delete listing;
        if (context.picker.listingFile[0])
            ::DeleteFileA(context.picker.listingFile);
        context.picker.listingFile[0] = '\0';
        return groups;
    }
    context.picker.listing16 = listing;
    return groups;
}

HICON ExtractIcon16(AppearanceContext& context, int ordinal) {
    IconListing16* listing = Listing(context);
    if (!listing)
        return nullptr;
    ScopedHandle input(OpenForSharedRead(context.picker.listingFile));
    if (!input)
        return nullptr;
    if (!context.picker.extractionFile16[0]) {
        char folder[MAX_PATH];
        const DWORD n = ::GetTempPathA(sizeof folder, folder);
        if (n == 0 || n >= sizeof folder)
            return nullptr;
        // GetTempPath ends in a backslash; the name is joined without a second one.
        if (n > 0 && folder[n - 1] == '\\')
            folder[n - 1] = '\0';
        if (!FormatText(context.picker.extractionFile16, sizeof context.picker.extractionFile16,
                        "%s\\PDL-16Bit-Extract", folder)) {
            context.picker.extractionFile16[0] = '\0';
            return nullptr;
        }
    }
    HandleSource source(input.Get());
    IconFile icon;
    if (!listing->BuildGroup(ordinal, source, icon))
        return nullptr;
    input.Reset();
    ScopedHandle output(::CreateFileA(context.picker.extractionFile16, GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output)
        return nullptr;
    if (!WriteAll(output.Get(), icon.Data(), icon.Size())) {
        output.Reset();
        ::DeleteFileA(context.picker.extractionFile16);
        return nullptr;
    }
    output.Reset();
    if (icon.Count() == 0)
        return nullptr; // nothing for the extractor to load
    return ExtractIconHandle(context.object.desktopIconExtractor, context.picker.extractionFile16, 0,
                             context.dialog.displayIconSize);
}

HICON ExtractIconHandle(AppearanceContext& context, const char* path, int index) {
    if (context.picker.listing16)
        return ExtractIcon16(context, index);
    return ExtractIconHandle(context.object.desktopIconExtractor, path, index, context.dialog.displayIconSize);
}

} // namespace pdl::imaging
