/*
 * Loads the extension library from the build tree and calls its entry points directly, so no
 * registration is needed. Data objects for paths and special folders go through one helper that
 * splits an item list, and they feed the menu object that Create() returns. Windows opened in this
 * way are found by polling: on a thread that owns windows through PumpUntil, which keeps its
 * messages moving, and during a modal call through ModalRobot's own thread. The rest reads results
 * back, from a child process's output or from the pixels a page has painted.
 */
#include "tests/shellext/pdlsys/pdlsys_host_win.h"

#include "common/base/class_ids.h"
#include "tests/support/pdltool_objects_win.h"
#include "tests/support/test_support.h"
#include "tests/support/window_shot_win.h"

#include <cstring>
#include <vector>

namespace pdl::test {

// A failed load leaves all three members null: Loaded() turns false and the two forwarding calls
// answer E_FAIL instead of jumping through a null pointer.
PdlSys::PdlSys() {
    module_ = ::LoadLibraryA(BinaryPath("bin/PDLSys.dll").c_str());
    if (!module_)
        return;
    // The step through void* turns the generic procedure pointer into the typed one without a
    // warning about mismatched function types.
    getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<decltype(canUnloadNow_)>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
}

// Interface pointers obtained from the library must be released before this runs, since their code
// may be unmapped by it.
PdlSys::~PdlSys() {
    if (module_)
        ::FreeLibrary(module_);
}

// Without the entry point, E_FAIL comes back and `out` is not written.
HRESULT PdlSys::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
    return getClassObject_ ? getClassObject_(clsid, iid, out) : E_FAIL;
}

HRESULT PdlSys::CanUnloadNow() const {
    return canUnloadNow_ ? canUnloadNow_() : E_FAIL;
}

// Empty when either step fails, so callers test the pointer. The factory is released on return and
// the menu object alone stays alive.
ComPtr<IContextMenu> PdlSys::Create() const {
    ComPtr<IClassFactory> factory;
    ComPtr<IContextMenu> menu;
    if (SUCCEEDED(GetClassObject(kClsidPdlSys, IID_IClassFactory, factory.PutVoid())) && factory)
        factory->CreateInstance(nullptr, IID_IContextMenu, menu.PutVoid());
    return menu;
}

namespace {

// Item lists come from the shell's allocator and must go back to it, not to delete or free. Null
// is accepted.
void FreeList(void* list) {
    ComPtr<IMalloc> allocator;
    if (list && SUCCEEDED(::SHGetMalloc(allocator.Put())) && allocator)
        allocator->Free(list);
}

// Splits the full list into its parent folder and last item and asks the parent.
ComPtr<IDataObject> DataObjectForList(LPITEMIDLIST full) {
    // Takes over `full` and frees it before returning; callers must not use the list afterwards.
    ComPtr<IDataObject> data;
    if (!full)
        return data;
    ComPtr<IShellFolder> desktop;
    ::SHGetDesktopFolder(desktop.Put());
    // Find the last item.
    auto* bytes = reinterpret_cast<unsigned char*>(full);
    // Each item starts with its own size in two bytes, and a size of 0 ends the list. With items
    // of 20 and 30 bytes, `offset` goes 0, 20, 50 and `last` ends at 20, the start of the second
    // item.
    size_t offset = 0, last = 0;
    for (;;) {
        USHORT cb = 0;
        // Items are packed by byte count, so a size may lie at an odd address; it is copied out
        // rather than read through a pointer.
        std::memcpy(&cb, bytes + offset, 2);
        if (!cb)
            break;
        last = offset;
        offset += cb;
    }
    // The bytes before the last item plus a zero size form a complete list of their own: 20 bytes
    // and 2 in the example above.
    std::vector<unsigned char> parent(bytes, bytes + last);
    parent.push_back(0);
    parent.push_back(0);
    ComPtr<IShellFolder> folder;
    // `last` is 0 for a list with a single item and for an empty one; the desktop is then the
    // parent itself and there is nothing to bind to.
    if (last == 0)
        folder = desktop;
    else
        desktop->BindToObject(reinterpret_cast<LPCITEMIDLIST>(parent.data()), nullptr,
                              IID_IShellFolder, folder.PutVoid());
    if (folder) {
        // Points into `full`, which is why the list is freed after this call and not before.
        LPCITEMIDLIST child = reinterpret_cast<LPCITEMIDLIST>(bytes + last);
        folder->GetUIObjectOf(nullptr, 1, &child, IID_IDataObject, nullptr, data.PutVoid());
    }
    FreeList(full);
    return data;
}

} // namespace

ComPtr<IDataObject> DataObjectForPath(const std::string& path) {
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Put())))
        return {};
    // The length -1 converts the terminator too, so the path and its terminator must fit into
    // MAX_PATH characters.
    WCHAR wide[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    LPITEMIDLIST full = nullptr;
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, &full, nullptr)))
        return {};
    return DataObjectForList(full);
}

ComPtr<IDataObject> DataObjectForFolder(int csidl) {
    LPITEMIDLIST full = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &full)))
        return {};
    return DataObjectForList(full);
}

// Messages are drained before `done` is asked, so it sees what they caused. The wait between
// rounds is capped at 10 ms because `done` may depend on something that sends no message, such as
// a file appearing.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (done())
            return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        if (::GetTickCount() - start > ms)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND WaitForDialog(const std::string& caption, DWORD ms) {
    HWND found = nullptr;
    // The search result is kept by the assignment inside the condition; after a timeout the last
    // search has left it null.
    PumpUntil([&] { return (found = FindDialog(caption)) != nullptr; }, ms);
    return found;
}

// Gives the first direct child of the dialog class in Z order, or null when there is none.
HWND PageOf(HWND frame) {
    HWND child = nullptr;
    while ((child = ::FindWindowExA(frame, child, "#32770", nullptr)) != nullptr)
        return child;
    return nullptr;
}

std::string ControlText(HWND dialog, int id) {
    char text[1024] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The thread uses this object as soon as it starts, so the members it reads are initialised before
// the body runs. Construct the robot before making the modal call.
ModalRobot::ModalRobot(const std::string& caption, std::function<void(HWND)> act, DWORD ms)
    : caption_(caption), act_(std::move(act)), ms_(ms) {
    thread_ = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

// Joins the thread before the members it uses are destroyed.
ModalRobot::~ModalRobot() {
    Found();
}

// Blocks until the thread ends, including the time `act` takes. The time is stored before the
// flag: in the other order the thread could see the flag with a time of 0 and give up at once.
bool ModalRobot::Found() {
    if (!asked_) {
        askedAt_ = ::GetTickCount();
        asked_ = true;
    }
    if (thread_) {
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        // A second call, such as the destructor's, then skips the wait and returns the same
        // answer.
        thread_ = nullptr;
    }
    return found_;
}

// `act` runs on this second thread. Stop() is looked at between searches and does not interrupt an
// `act` already running.
DWORD WINAPI ModalRobot::Run(void* param) {
    auto* self = static_cast<ModalRobot*>(param);
    while (!self->stop_) {
        if (HWND window = FindDialog(self->caption_)) {
            self->found_ = true;
            self->act_(window);
            return 0;
        }
        if (self->asked_ && ::GetTickCount() - self->askedAt_ >= self->ms_)
            return 0; // the main thread's call is over and the window never came
        ::Sleep(10); // polling another thread's windows; nothing to wait on
    }
    return 0;
}

// In "current: a\r\nkind: b" the key "kind: " is found at 12, right after a line feed, and its
// value starts at 18. A missing fact and one with an empty value both give an empty string.
std::string ToolRun::Fact(const std::string& name) const {
    const std::string key = name + ": ";
    size_t at = 0;
    while ((at = out.find(key, at)) != std::string::npos) {
        // A match counts at the start of a line, so a name that is the tail of a longer one is
        // passed over.
        if (at == 0 || out[at - 1] == '\n') {
            size_t end = out.find_first_of("\r\n", at);
            return out.substr(at + key.size(),
                              end == std::string::npos ? end : end - at - key.size());
        }
        at += key.size();
    }
    return {};
}

ToolRun RunPdltool(const std::vector<std::string>& args) {
    const ChildRun child = RunPdltoolCaptured(args, ErrorOutput::Together);
    ToolRun r;
    r.code = child.code;
    r.out = child.out;
    return r;
}

std::string SystemLibrary() {
    char system[MAX_PATH];
    ::GetSystemDirectoryA(system, sizeof system);
    ::CharLowerA(system);
    return std::string(system) + "\\shell32.dll";
}

// Call it from a thread other than the dialog's: sleeping on that one would keep the list from
// filling. An error answer is negative and counts as empty; a missing list ends the loop after one
// pass.
int WaitForIcons(HWND picker) {
    HWND list = ::GetDlgItem(picker, 1025); // the picker's icon list
    const DWORD start = ::GetTickCount();
    do {
        const LRESULT n = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
        if (n > 0)
            return static_cast<int>(n);
        ::Sleep(10); // the dialog's thread fills it
    } while (::IsWindow(list) && ::GetTickCount() - start < kHungMs);
    return 0;
}

// COM must be initialised on the calling thread.
bool MakeShortcut(const std::string& link, const std::string& target) {
    ComPtr<IShellLinkA> shell;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  shell.PutVoid())))
        return false;
    shell->SetPath(target.c_str());
    ComPtr<IPersistFile> persist;
    if (FAILED(shell->QueryInterface(IID_IPersistFile, persist.PutVoid())))
        return false;
    WCHAR wide[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
    return SUCCEEDED(persist->Save(wide, TRUE));
}

std::string VersionName() {
    OSVERSIONINFOA os = {};
    os.dwOSVersionInfoSize = sizeof os;
    ::GetVersionExA(&os);
    // Minor versions are tested from the top down: 4.90 is winme, 4.10 win98, 4.0 win95. Further
    // down, 5.1 and 5.2 both give winxp, and NT versions with no name of their own give "nt".
    if (os.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return os.dwMinorVersion >= 90 ? "winme" : os.dwMinorVersion >= 10 ? "win98" : "win95";
    if (os.dwMajorVersion == 5)
        return os.dwMinorVersion == 0 ? "win2k" : "winxp";
    return os.dwMajorVersion == 6 && os.dwMinorVersion == 0 ? "vista" : "nt";
}

SIZE DrawnPreviewExtent(HWND page, int place, bool settle) {
    SIZE extent = {0, 0};
    HWND where = ::GetDlgItem(page, place);
    if (!where)
        return extent;
    ::RedrawWindow(::GetParent(page), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (settle)
        PumpUntil([] { return true; }, 0);
    // Screen coordinates are mapped to the page's client area, which is what the page's device
    // context counts in.
    RECT r;
    ::GetWindowRect(where, &r);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    HDC dc = ::GetDC(page);
    if (!dc)
        return extent;
    // The top left pixel stands for the background, so the picture must leave that corner free.
    const COLORREF background = ::GetPixel(dc, r.left, r.top);
    // The bounds start inside out. For a place from x 10 to 42, `left` is 42 and `right` 9; one
    // differing pixel at 20 makes both 20, a width of 1, and with none the test below fails and
    // the extent stays 0 x 0.
    LONG left = r.right, top = r.bottom, right = r.left - 1, bottom = r.top - 1;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            if (::GetPixel(dc, x, y) != background) {
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
    ::ReleaseDC(page, dc);
    if (right >= left && bottom >= top)
        extent = {right - left + 1, bottom - top + 1};
    return extent;
}

// For 32 pixels, a width and height from 24 to 32 pass.
void ExpectIconDrawn(HWND page, int place, int size) {
    const SIZE drawn = DrawnPreviewExtent(page, place);
    EXPECT_GE(drawn.cx, size * 3 / 4) << "drawn " << drawn.cx << " x " << drawn.cy;
    EXPECT_GE(drawn.cy, size * 3 / 4) << "drawn " << drawn.cx << " x " << drawn.cy;
    EXPECT_LE(drawn.cx, size);
    EXPECT_LE(drawn.cy, size);
}

bool SaveScreenshot(HWND window, const std::string& name) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // What the first paint posted (a themed page takes its background snapshot
    // and draws the preview then) belongs to the picture.
    PumpUntil([] { return true; }, 0);
    return SaveWindowShot(window, name + ".png");
}

} // namespace pdl::test
