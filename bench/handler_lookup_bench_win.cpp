// The icon handler's custom record lookup, timed under Wine with 1,000 records
// under one extension key and 1,000 programs asked:
//  - by name: one read of the value named after the program (what the handler does);
//  - by enumeration: every value in index order until name and path match;
//  - the crash guard's registry writes alone, and a whole GetIconLocation through
//    COM for a program with no record (the guard's share of such a call).
// Rounds alternate the ways, so the machine's load falls on all alike.
//   handler_lookup_bench PDLIcon.dll [records] [rounds]
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/base/class_ids.h"
#include "config/handler_record.h"
#include "config/settings.h"
#include "iconhandler/crash_guard_win.h"
#include "iconhandler/icon_sources_win.h"

namespace {

constexpr char kRecords[] = "Software\\Quillory\\Pictora\\Deskline\\HandlerData\\exe";

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Program(int i) {
    char path[64];
    std::snprintf(path, sizeof path, "C:\\bench\\prog%04d.exe", i);
    return path;
}

// The lookup as first specified: enumerate the key's values, a 260-character name
// and a 524-byte data buffer each, until name and path both match.
bool EnumerationLookup(const char* path, char* out, size_t cap) {
    const char* slash = std::strrchr(path, '\\');
    const size_t len = std::strlen(path);
    std::string base(slash + 1, path + len - 4);
    std::replace(base.begin(), base.end(), ' ', '!');
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRecords, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD index = 0;; ++index) {
        char name[260];
        DWORD nameSize = sizeof name;
        unsigned char data[pdl::config::kHandlerRecordSize];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        if (lstrcmpiA(name, base.c_str()) != 0)
            continue;
        const char* program = reinterpret_cast<const char*>(data + 4);
        if (lstrcmpiA(program, path) != 0)
            continue;
        lstrcpynA(out, reinterpret_cast<const char*>(data + 264), static_cast<int>(cap));
        found = out[0] != '0';
        break;
    }
    RegCloseKey(key);
    return found;
}

bool DirectLookup(const char* path, char* out, size_t cap) {
    return pdl::iconhandler::FindCustomIcon(path, out, cap, nullptr);
}

template <typename Lookup> double TimeLookups(Lookup lookup, int programs, int* found) {
    char location[260];
    *found = 0;
    const double start = Now();
    for (int i = 0; i < programs; ++i)
        if (lookup(Program(i).c_str(), location, sizeof location))
            ++*found;
    return (Now() - start) / programs;
}

double TimeGuard(int calls) {
    const double start = Now();
    for (int i = 0; i < calls; ++i) {
        pdl::iconhandler::GuardScope guard(pdl::iconhandler::GuardedCall::Location,
                                           "C:\\bench\\none.exe");
    }
    return (Now() - start) / calls;
}

// GetIconLocation through COM on one object, for a program that has no record.
double TimeLocation(IExtractIconA* extract, int calls) {
    char where[MAX_PATH];
    int index = 0;
    UINT flags = 0;
    const double start = Now();
    for (int i = 0; i < calls; ++i)
        extract->GetIconLocation(0, where, sizeof where, &index, &flags);
    return (Now() - start) / calls;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: handler_lookup_bench PDLIcon.dll [records] [rounds]\n");
        return 2;
    }
    const int records = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRecords, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    for (int i = 0; i < records; ++i) {
        char name[32], icon[64];
        std::snprintf(name, sizeof name, "prog%04d", i);
        std::snprintf(icon, sizeof icon, "C:\\store\\sysicon%d.ico", i);
        unsigned char data[pdl::config::kHandlerRecordSize];
        pdl::config::EncodeHandlerRecord(Program(i).c_str(), icon, data);
        RegSetValueExA(key, name, 0, REG_BINARY, data, sizeof data);
    }
    RegCloseKey(key);

    HMODULE dll = LoadLibraryA(argv[1]);
    using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    IPersistFile* file = nullptr;
    IExtractIconA* extract = nullptr;
    if (!get || FAILED(get(pdl::kClsidPdlIcon, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
        FAILED(file->Load(L"C:\\bench\\none.exe", 0)) ||
        FAILED(file->QueryInterface(IID_IExtractIconA, reinterpret_cast<void**>(&extract)))) {
        std::fprintf(stderr, "cannot make the handler from %s\n", argv[1]);
        return 1;
    }

    double direct = 1e9, enumeration = 1e9, guard = 1e9, location = 1e9;
    int foundDirect = 0, foundEnumeration = 0;
    for (int r = 0; r < rounds; ++r) {
        direct = std::min(direct, TimeLookups(DirectLookup, records, &foundDirect));
        enumeration = std::min(enumeration, TimeLookups(EnumerationLookup, records, &foundEnumeration));
        guard = std::min(guard, TimeGuard(records));
        location = std::min(location, TimeLocation(extract, records));
    }
    std::printf("records: %d, programs asked: %d, rounds: %d (best round shown)\n", records,
                records, rounds);
    std::printf("found: by name %d, by enumeration %d\n", foundDirect, foundEnumeration);
    std::printf("lookup by name:        %9.1f us per call\n", direct * 1e6);
    std::printf("lookup by enumeration: %9.1f us per call\n", enumeration * 1e6);
    std::printf("ratio (name / enumeration): %.4f\n", direct / enumeration);
    std::printf("guard writes:          %9.1f us per call\n", guard * 1e6);
    std::printf("GetIconLocation, no record, with guard: %9.1f us per call (guard %.0f%%)\n",
                location * 1e6, 100.0 * guard / location);
    extract->Release();
    file->Release();
    factory->Release();
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecords);
    return foundDirect == records && foundEnumeration == records ? 0 : 1;
}
