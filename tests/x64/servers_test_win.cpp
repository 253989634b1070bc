// The 64-bit deliverables as a 64-bit shell meets them: images for x64, loaded
// into a 64-bit process, their class factories making the objects the shell asks
// for, and the JPEG plug-in's entry points.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "common/base/class_ids.h"
#include "common/base/scoped_win.h"
#include "tests/support/test_support.h"

namespace pdl::test {
namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// The machine field of a module's file header, read from the file.
WORD MachineOf(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    IMAGE_DOS_HEADER dos;
    memcpy(&dos, bytes.data(), sizeof dos);
    const size_t at = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || at > bytes.size() - 6 || at + 6 > bytes.size())
        return 0;
    WORD machine = 0;
    memcpy(&machine, bytes.data() + at + 4, sizeof machine);
    return machine;
}

// A module loaded by path with its two COM entry points bound.
struct ComModule {
    explicit ComModule(const std::string& path)
        : module(::LoadLibraryA(path.c_str())),
          getClassObject(reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(
              module ? ::GetProcAddress(module.Get(), "DllGetClassObject") : nullptr))),
          canUnloadNow(reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(
              module ? ::GetProcAddress(module.Get(), "DllCanUnloadNow") : nullptr))) {}
    bool Bound() const { return getClassObject && canUnloadNow; }
    ScopedModule module;
    GetClassObjectFn getClassObject;
    CanUnloadNowFn canUnloadNow;
};

struct Server {
    const char* file;
    const GUID* clsid; // null: no class of its own (the desktop component)
    const IID* iid;
};

const Server kServers[] = {
    {"bin/PDLSys.dll", &kClsidPdlSys, &IID_IContextMenu},
    {"iconhandler/PDLIcon.dll", &kClsidPdlIcon, &IID_IExtractIconA},
    {"desktop/PDLDisp.dll", nullptr, nullptr},
    {"bin/voviri.dll", nullptr, nullptr},
};

TEST(X64Servers, ThisProcessIs64Bit) {
    EXPECT_EQ(8u, sizeof(void*));
    BOOL wow = TRUE;
    ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow));
    EXPECT_FALSE(wow);
}

TEST(X64Servers, EachModuleIsAnX64ImageAndLoads) {
    for (const Server& s : kServers) {
        SCOPED_TRACE(s.file);
        const std::string path = BinaryPath(s.file);
        EXPECT_EQ(IMAGE_FILE_MACHINE_AMD64, MachineOf(path));
        ScopedModule module(::LoadLibraryA(path.c_str()));
        ASSERT_TRUE(module) << "error " << ::GetLastError();
    }
    // The 32-bit build's library is refused here, as a 64-bit shell refuses it.
    const std::string narrow = Win32BinaryPath("bin/PDLSys.dll");
    if (FileExists(narrow)) {
        EXPECT_EQ(IMAGE_FILE_MACHINE_I386, MachineOf(narrow));
        ScopedModule module(::LoadLibraryA(narrow.c_str()));
        EXPECT_FALSE(module);
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_EXE_FORMAT), ::GetLastError());
    }
}

TEST(X64Servers, ClassFactoriesMakeTheShellsInterfaces) {
    ::CoInitialize(nullptr);
    for (const Server& s : kServers) {
        if (!s.clsid)
            continue;
        SCOPED_TRACE(s.file);
        ComModule server(BinaryPath(s.file));
        ASSERT_TRUE(server.Bound());
        {
            ComPtr<IClassFactory> factory;
            ASSERT_EQ(S_OK, server.getClassObject(*s.clsid, IID_IClassFactory, factory.PutVoid()));
            ComPtr<IUnknown> object;
            ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *s.iid, object.PutVoid()));
            ComPtr<IPersistFile> persist;
            ComPtr<IShellExtInit> init;
            // The handler is initialised through IPersistFile, the menu through IShellExtInit.
            if (*s.iid == IID_IExtractIconA)
                EXPECT_EQ(S_OK, object->QueryInterface(IID_IPersistFile, persist.PutVoid()));
            else
                EXPECT_EQ(S_OK, object->QueryInterface(IID_IShellExtInit, init.PutVoid()));
            EXPECT_EQ(S_FALSE, server.canUnloadNow());
        }
        EXPECT_EQ(S_OK, server.canUnloadNow());
    }
    ::CoUninitialize();
}

TEST(X64Servers, DesktopComponentWithoutADesktopRefusesAndStaysUnloadable) {
    ComModule component(BinaryPath("desktop/PDLDisp.dll"));
    ASSERT_TRUE(component.Bound());
    void* out = reinterpret_cast<void*>(1);
    // No desktop list view in this prefix: nothing to attach to.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              component.getClassObject(kClsidPdlDisp, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_OK, component.canUnloadNow());
}

TEST(X64Servers, JpegPluginExportsItsSevenEntryPoints) {
    ScopedModule module(::LoadLibraryA(BinaryPath("bin/voviri.dll").c_str()));
    ASSERT_TRUE(module);
    for (const char* name : {"JPGStdError", "JPGCreateDecompress", "JPGSource", "JPGReadHeader",
                             "JPGStartDecompress", "JPGDecompress", "JPGDestroy"})
        EXPECT_TRUE(::GetProcAddress(module.Get(), name)) << name;
}

} // namespace
} // namespace pdl::test
