// JPEG through the decoder plug-in "voviri.dll", bound by name from the
// engine's folder. The records are process-wide: one JPEG decode at a time.
#include "imaging/picture_win.h"

#include "common/base/scoped_win.h"
#include "common/base/text.h"
#include "imaging/jpeg_rows.h"

#include <cstdlib>
#include <cstring>

namespace pdl::imaging {

namespace {

using StdErrorFn = void*(__cdecl*)(void* errorRecord);
using CreateFn = void(__cdecl*)(void* record);
using SourceFn = void(__cdecl*)(void* record, HANDLE file);
using ReadHeaderFn = int(__cdecl*)(void* record, int requireImage);
using StartFn = int(__cdecl*)(void* record);
using DecompressFn = unsigned(__cdecl*)(void* record, uint8_t** rows, unsigned maxRows);
using DestroyFn = void(__cdecl*)(void* record);

struct Plugin {
    HMODULE module;
    StdErrorFn stdError;
    CreateFn create;
    SourceFn source;
    ReadHeaderFn readHeader;
    StartFn start;
    DecompressFn decompress;
    DestroyFn destroy;
};
Plugin g_plugin;
char g_folder[MAX_PATH];

alignas(8) uint8_t g_decompressRecord[kJpegDecompressRecordSize];
alignas(8) uint8_t g_errorRecord[kJpegErrorRecordSize];

template <typename T> bool Bind(HMODULE m, const char* name, T* fn) {
    *fn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    return *fn != nullptr;
}

// The folder of the module this code is linked into (PDLSys in the product).
bool EngineFolder(char* out, size_t cap) {
    MEMORY_BASIC_INFORMATION mbi;
    if (!VirtualQuery(reinterpret_cast<void*>(&EngineFolder), &mbi, sizeof mbi))
        return false;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(mbi.AllocationBase), path, MAX_PATH);
    if (!n || n >= MAX_PATH)
        return false;
    // A trail byte of a double-byte character can look like a backslash.
    auto lead = [](unsigned char c) { return IsDBCSLeadByte(c) != 0; };
    char* slash = const_cast<char*>(FindLastChar(path, '\\', lead));
    if (!slash)
        return false;
    *slash = 0;
    return CopyText(out, cap, path);
}

void Unbind() {
    if (g_plugin.module)
        FreeLibrary(g_plugin.module);
    g_plugin = Plugin{};
}

} // namespace

void SetJpegPluginFolder(const char* folder) {
    Unbind();
    CopyText(g_folder, sizeof g_folder, folder ? folder : "");
}

bool LoadJpegPlugin() {
    if (g_plugin.stdError)
        return true;
    char path[MAX_PATH];
    if (g_folder[0]) {
        if (!CopyText(path, sizeof path, g_folder))
            return false;
    } else if (!EngineFolder(path, sizeof path)) {
        return false;
    }
    if (!AppendText(path, sizeof path, "\\voviri.dll"))
        return false;
    HMODULE m = LoadLibraryA(path);
    if (!m)
        return false; // not there: the next decode tries again
    Plugin p = {};
    p.module = m;
    // The first entry point is bound last: it marks the plug-in as ready.
    if (!Bind(m, "JPGCreateDecompress", &p.create) || !Bind(m, "JPGSource", &p.source) ||
        !Bind(m, "JPGReadHeader", &p.readHeader) || !Bind(m, "JPGStartDecompress", &p.start) ||
        !Bind(m, "JPGDecompress", &p.decompress) || !Bind(m, "JPGDestroy", &p.destroy) ||
        !Bind(m, "JPGStdError", &p.stdError)) {
        FreeLibrary(m);
        return false;
    }
    g_plugin = p;
    return true;
}

HBITMAP DecodeJpeg(HANDLE file) {
    if (!LoadJpegPlugin())
        return nullptr;
    std::memset(g_decompressRecord, 0, sizeof g_decompressRecord);
    std::memset(g_errorRecord, 0, sizeof g_errorRecord);
    void* err = g_plugin.stdError(g_errorRecord);
    std::memcpy(g_decompressRecord, &err, sizeof err);
    g_plugin.create(g_decompressRecord);
    g_plugin.source(g_decompressRecord, file);
    g_plugin.readHeader(g_decompressRecord, 0);
    g_plugin.start(g_decompressRecord);

    HBITMAP result = nullptr;
    JpegOutput out;
    void* bits = nullptr;
    // Each row goes straight into the picture: the plug-in holds the decoded
    // rows already, and a second whole copy of them would be one picture more.
    if (ReadJpegOutput(g_decompressRecord, &out) &&
        (result = CreatePictureBitmap(out.width, out.height, &bits)) != nullptr) {
        uint8_t* row = static_cast<uint8_t*>(std::calloc(out.rowBytes, 1));
        bool complete = row != nullptr;
        for (int got = 0; complete && got < out.height; ++got) {
            // One row per call into a one-entry list; anything but 1 (a decoder
            // with nothing more to give) ends the decode instead of spinning.
            if (g_plugin.decompress(g_decompressRecord, &row, 1) != 1)
                complete = false;
            else
                ConvertJpegRow(row, out, got, static_cast<uint8_t*>(bits));
        }
        std::free(row);
        if (!complete) {
            ::DeleteObject(result);
            result = nullptr;
        }
    }
    g_plugin.destroy(g_decompressRecord);
    return result;
}

} // namespace pdl::imaging
