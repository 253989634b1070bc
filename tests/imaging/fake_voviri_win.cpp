// A stand-in JPEG plug-in whose behaviour is chosen by the file's first word, so
// the engine's side of the contract can be seen exactly:
//   "rgbw"  2 x 2, rows red, green / blue, white, three bytes per pixel
//   "gray"  2 x 2, one byte per pixel: 10, 20 / 30, 40
//   "stall" 2 x 2 whose rows never come (JPGDecompress returns 0)
//   "huge"  claims 100000 x 2
//   "many"  2 x 2, but claims 2 rows per call
// FakeCallLog returns the letters of the calls made so far (E C S H T D X).
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {
char g_log[256];
size_t g_logLength;
char g_mode[8];
unsigned g_row;

void Log(char c) {
    if (g_logLength + 1 < sizeof g_log)
        g_log[g_logLength++] = c;
    g_log[g_logLength] = 0;
}
void Put(void* rec, size_t at, int32_t v) {
    std::memcpy(static_cast<uint8_t*>(rec) + at, &v, 4);
}
bool Mode(const char* m) {
    return std::strncmp(g_mode, m, std::strlen(m)) == 0;
}
} // namespace

extern "C" {

const char* __cdecl FakeCallLog() {
    return g_log;
}

void* __cdecl JPGStdError(void* err) {
    Log('E');
    return err;
}

void __cdecl JPGCreateDecompress(void*) {
    Log('C');
}

void __cdecl JPGSource(void*, HANDLE file) {
    Log('S');
    DWORD got = 0;
    std::memset(g_mode, 0, sizeof g_mode);
    ReadFile(file, g_mode, sizeof g_mode - 1, &got, nullptr);
    g_row = 0;
}

int __cdecl JPGReadHeader(void*, int requireImage) {
    Log(requireImage == 0 ? 'H' : 'h');
    return 1;
}

int __cdecl JPGStartDecompress(void* rec) {
    Log('T');
    Put(rec, 92, Mode("huge") ? 100000 : 2);
    Put(rec, 96, 2);
    Put(rec, 104, Mode("gray") ? 1 : 3);
    return 1;
}

unsigned __cdecl JPGDecompress(void*, uint8_t** rows, unsigned max) {
    Log('D');
    if (max != 1 || Mode("stall") || g_row >= 2)
        return 0;
    static const uint8_t rgbw[2][6] = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
    static const uint8_t gray[2][2] = {{10, 20}, {30, 40}};
    if (Mode("gray"))
        std::memcpy(rows[0], gray[g_row], 2);
    else
        std::memcpy(rows[0], rgbw[g_row], 6);
    ++g_row;
    return Mode("many") ? 2 : 1;
}

void __cdecl JPGDestroy(void*) {
    Log('X');
}

} // extern "C"
