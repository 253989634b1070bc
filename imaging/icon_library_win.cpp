// The 16-bit library route of the Change Icon picker and the engine's icon
// handles. All failures here are silent; the picker reports them itself.
#include "imaging/icon_engine_win.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "imaging/icon_file_source_win.h"
#include "imaging/icon_library.h"

#include <new>

namespace pdl::imaging {

namespace {

IconListing16* Tables(const Listing16& listing) {
    return static_cast<IconListing16*>(listing.tables);
}

// Creates the listing file, a new temporary file named by the system, when the
// lister finds group icons; its path goes into the listing.
class ListingFileSink : public ByteSink {
public:
    explicit ListingFileSink(Listing16& listing) : listing_(listing) {}
    bool Begin() override {
        char folder[MAX_PATH];
        const DWORD n = ::GetTempPathA(sizeof folder, folder);
        if (n == 0 || n >= sizeof folder)
            return false;
        char path[MAX_PATH];
        if (!::GetTempFileNameA(folder, "PDL", 0, path))
            return false;
        CopyText(listing_.listingFile, sizeof listing_.listingFile, path);
        file_.Reset(::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        return file_.Valid();
    }
    bool Write(const void* data, size_t size) override {
        return file_ && WriteAll(file_.Get(), data, size);
    }
    void Close() { file_.Reset(); }

private:
    Listing16& listing_;
    ScopedHandle file_;
};

void DeleteListingFile(Listing16& listing) {
    if (listing.listingFile[0])
        ::DeleteFileA(listing.listingFile);
    listing.listingFile[0] = '\0';
}

} // namespace

void ReleaseIconListing16(Listing16& listing) {
    delete Tables(listing);
    listing.tables = nullptr;
    DeleteListingFile(listing);
}

int ListIconGroups16(Listing16& listing, const char* path) {
    ReleaseIconListing16(listing);
    ScopedHandle file(OpenForSharedRead(path));
    if (!file)
        return -1;
    auto* tables = new (std::nothrow) IconListing16;
    if (!tables)
        return -1;
    HandleSource source(file.Get());
    ListingFileSink sink(listing);
    const int groups = tables->List(source, sink);
    sink.Close();
    if (groups <= 0) {
        // No tables are kept, so the picker goes the shell's way for this file.
        delete tables;
        DeleteListingFile(listing);
        return groups;
    }
    listing.tables = tables;
    return groups;
}

HICON ExtractIcon16(Listing16& listing, IExtractIconA* extractor, int iconSize, int ordinal) {
    IconListing16* tables = Tables(listing);
    if (!tables)
        return nullptr;
    ScopedHandle input(OpenForSharedRead(listing.listingFile));
    if (!input)
        return nullptr;
    if (!listing.extractionFile[0]) {
        char folder[MAX_PATH];
        const DWORD n = ::GetTempPathA(sizeof folder, folder);
        if (n == 0 || n >= sizeof folder)
            return nullptr;
        // GetTempPath ends in a backslash; the name is joined without a second one.
        if (n > 0 && folder[n - 1] == '\\')
            folder[n - 1] = '\0';
        if (!FormatText(listing.extractionFile, sizeof listing.extractionFile,
                        "%s\\PDL-16Bit-Extract", folder)) {
            listing.extractionFile[0] = '\0';
            return nullptr;
        }
    }
    HandleSource source(input.Get());
    IconFile icon;
    if (!tables->BuildGroup(ordinal, source, icon))
        return nullptr;
    input.Reset();
    ScopedHandle output(::CreateFileA(listing.extractionFile, GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output)
        return nullptr;
    if (!WriteAll(output.Get(), icon.Data(), icon.Size())) {
        output.Reset();
        ::DeleteFileA(listing.extractionFile);
        return nullptr;
    }
    output.Reset();
    if (icon.Count() == 0)
        return nullptr; // nothing for the extractor to load
    return ExtractIconHandle(extractor, listing.extractionFile, 0, iconSize);
}

HICON ExtractIconHandle(AppearanceContext& context, const char* path, int index) {
    IExtractIconA* extractor = context.object.desktopIconExtractor;
    const int size = context.dialog.displayIconSize;
    if (context.picker.listing16.tables)
        return ExtractIcon16(context.picker.listing16, extractor, size, index);
    return ExtractIconHandle(extractor, path, index, size);
}

} // namespace pdl::imaging
