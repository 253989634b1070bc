// The icon handler's custom record lookup, timed under Wine with 1,000 records
// under one extension key and 1,000 programs asked:
//  - the floor: open the record key, read the one value, close it (the registry
//    calls alone, nothing of the handler);
//  - GetIconLocation through COM, one loaded object per program, each with its
//    record: the handler's whole answer, crash guard included (the goal: at most
//    1.5 times the floor);
//  - by name: the handler's lookup alone (one read of the value named after the
//    program); by enumeration: every value in index order until name and path match;
//  - the crash guard's arming alone, and a whole GetIconLocation for a program
//    with no record (the guard's share of such a call).
// Rounds alternate the ways, so the machine's load falls on all alike.
//   handler_lookup_bench PDLIcon.dll [records] [rounds]
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/bench_clock_win.h"
#include "common/base/class_ids.h"
#include "config/handler_record.h"
#include "config/settings.h"
#include "iconhandler/crash_guard_win.h"
#include "iconhandler/icon_sources_win.h"

namespace {

using pdl::bench::Now;

constexpr char kRecords[] = "Software\\Quillory\\Pictora\\Deskline\\HandlerData\\exe";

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

// The floor of any record lookup: the key opened, the value read, the key closed.
double TimeFloor(int programs, int* found) {
    *found = 0;
    const double start = Now();
    for (int i = 0; i < programs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "prog%04d", i);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kRecords, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            continue;
        unsigned char data[pdl::config::kHandlerRecordSize];
        DWORD size = sizeof data;
        if (RegQueryValueExA(key, name, nullptr, nullptr, data, &size) == ERROR_SUCCESS)
            ++*found;
        RegCloseKey(key);
    }
    return (Now() - start) / programs;
}

// GetIconLocation of each program's own object; found: answers naming its copy.
double TimeRecordLocations(const std::vector<IExtractIconA*>& objects, int* found) {
    char where[MAX_PATH];
    int index = 0;
    UINT flags = 0;
    *found = 0;
    const double start = Now();
    for (IExtractIconA* extract : objects)
        if (extract->GetIconLocation(0, where, sizeof where, &index, &flags) == S_OK &&
            std::strstr(where, "sysicon"))
            ++*found;
    return (Now() - start) / static_cast<double>(objects.size());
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
    // A loaded object seen through IExtractIconA, as the shell makes one per file.
    auto make = [&factory](const wchar_t* path) -> IExtractIconA* {
        IPersistFile* file = nullptr;
        IExtractIconA* extract = nullptr;
        if (FAILED(factory->CreateInstance(nullptr, IID_IPersistFile,
                                           reinterpret_cast<void**>(&file))))
            return nullptr;
        if (FAILED(file->Load(path, 0)) ||
            FAILED(file->QueryInterface(IID_IExtractIconA, reinterpret_cast<void**>(&extract))))
            extract = nullptr;
        file->Release();
        return extract;
    };
    IExtractIconA* none = nullptr;
    if (!get ||
        FAILED(get(pdl::kClsidPdlIcon, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        !(none = make(L"C:\\bench\\none.exe"))) {
        std::fprintf(stderr, "cannot make the handler from %s\n", argv[1]);
        return 1;
    }
    std::vector<IExtractIconA*> withRecords;
    for (int i = 0; i < records; ++i) {
        wchar_t path[64];
        std::swprintf(path, 64, L"C:\\bench\\prog%04d.exe", i);
        if (IExtractIconA* extract = make(path))
            withRecords.push_back(extract);
    }
    // The guard of this program's own copy of the code, as the handler arms it.
    pdl::iconhandler::OpenCallMark();

    double floor = 1e9, recordLocation = 1e9, direct = 1e9, enumeration = 1e9, guard = 1e9,
           location = 1e9;
    int foundFloor = 0, foundLocation = 0, foundDirect = 0, foundEnumeration = 0;
    for (int r = 0; r < rounds; ++r) {
        floor = std::min(floor, TimeFloor(records, &foundFloor));
        recordLocation = std::min(recordLocation, TimeRecordLocations(withRecords, &foundLocation));
        direct = std::min(direct, TimeLookups(DirectLookup, records, &foundDirect));
        enumeration = std::min(enumeration, TimeLookups(EnumerationLookup, records, &foundEnumeration));
        guard = std::min(guard, TimeGuard(records));
        location = std::min(location, TimeLocation(none, records));
    }
    std::printf("records: %d, programs asked: %d, rounds: %d (best round shown)\n", records,
                records, rounds);
    std::printf("found: floor %d, GetIconLocation %d, by name %d, by enumeration %d\n", foundFloor,
                foundLocation, foundDirect, foundEnumeration);
    std::printf("floor (open, read, close):          %9.1f us per call\n", floor * 1e6);
    std::printf("GetIconLocation, with a record:     %9.1f us per call\n", recordLocation * 1e6);
    std::printf("ratio (GetIconLocation / floor): %.2f (goal: at most 1.50)\n",
                recordLocation / floor);
    std::printf("lookup by name:        %9.1f us per call\n", direct * 1e6);
    std::printf("lookup by enumeration: %9.1f us per call\n", enumeration * 1e6);
    std::printf("ratio (name / enumeration): %.4f\n", direct / enumeration);
    std::printf("guard arming:          %9.3f us per call\n", guard * 1e6);
    std::printf("GetIconLocation, no record, with guard: %9.1f us per call (guard %.1f%%)\n",
                location * 1e6, 100.0 * guard / location);
    for (IExtractIconA* extract : withRecords)
        extract->Release();
    none->Release();
    factory->Release();
    pdl::iconhandler::CloseCallMark();
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecords);
    const bool allFound = foundFloor == records && foundLocation == records &&
                          foundDirect == records && foundEnumeration == records;
    return allFound ? 0 : 1;
}
