// Acting as the shell towards PDLSys.dll: the library loaded by path, its class
// factory and objects, real data objects for real items, the windows it opens,
// and screenshots of them.
#pragma once

#include "common/base/scoped_win.h"
#include "tests/support/own_dialog_win.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace pdl::test {

class PdlSys {
public:
    PdlSys();  // loads build/bin/PDLSys.dll
    ~PdlSys(); // frees it
    PdlSys(const PdlSys&) = delete;
    PdlSys& operator=(const PdlSys&) = delete;
    bool Loaded() const { return module_ != nullptr; }
    HMODULE Module() const { return module_; }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
    HRESULT CanUnloadNow() const;
    // A new CPDLSys, as IContextMenu.
    ComPtr<IContextMenu> Create() const;

private:
    HMODULE module_ = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
};

// The shell's data object for one item ("Shell IDList Array"), from its parent
// folder's GetUIObjectOf; a path or a special folder.
ComPtr<IDataObject> DataObjectForPath(const std::string& path);
ComPtr<IDataObject> DataObjectForFolder(int csidl);

// Pumps this thread's messages until `done` holds or `ms` pass (0: once); true
// when it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = kHungMs);
// Waits (pumping) for it.
HWND WaitForDialog(const std::string& caption, DWORD ms = kHungMs);
// The page of an Appearance dialog (its child dialog).
HWND PageOf(HWND frame);
std::string ControlText(HWND dialog, int id);

// Handles a modal window of this process from a second thread while the main
// thread is inside the call that shows it. `act` gets the window. The robot
// looks for as long as the main thread is in that call, however slow the
// machine: only once Found() is asked does it give the window `ms` more.
class ModalRobot {
public:
    ModalRobot(const std::string& caption, std::function<void(HWND)> act, DWORD ms = kHungMs);
    ~ModalRobot(); // waits
    ModalRobot(const ModalRobot&) = delete;
    ModalRobot& operator=(const ModalRobot&) = delete;
    bool Found();
    // Stops looking (the window will not come any more).
    void Stop() { stop_ = true; }
    // True once Stop() was called: an `act` that handles several windows in turn
    // looks for the next until then.
    bool Stopped() const { return stop_; }

private:
    static DWORD WINAPI Run(void* self);
    std::string caption_;
    std::function<void(HWND)> act_;
    DWORD ms_;
    std::atomic<bool> found_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> asked_{false};
    std::atomic<DWORD> askedAt_{0};
    HANDLE thread_ = nullptr;
};

// pdltool.exe of the build with these arguments: exit code and standard output
// as "name: value" facts.
struct ToolRun {
    DWORD code = 0xFFFFFFFF;
    std::string out;
    std::string Fact(const std::string& name) const;
};
ToolRun RunPdltool(const std::vector<std::string>& args);

// The Windows version Wine reports, as the tests name it (win98, winxp, vista...).
std::string VersionName();

// Wine's shell32.dll in the lower-cased system folder (the picker's test library).
std::string SystemLibrary();
// The picker's icon count once its list is filled (asked from another thread); 0
// when it stays empty until the wait means hung.
int WaitForIcons(HWND picker);
// A shortcut at `link` to `target`.
bool MakeShortcut(const std::string& link, const std::string& target);

// The extent of what a page has drawn in its preview place `place` (1107 unless
// told): the bounding box of the pixels that differ from the place's corner, as
// the page shows it after a full repaint (and, with `settle`, after what that
// repaint posted has run); 0 x 0 when nothing is drawn.
SIZE DrawnPreviewExtent(HWND page, int place = 1107, bool settle = true);
// Expects one icon of `size` pixels drawn there (its picture may leave a margin).
void ExpectIconDrawn(HWND page, int place, int size);

// The window as it shows on the screen, into build/win32/artifacts/NAME.png.
bool SaveScreenshot(HWND window, const std::string& name);

} // namespace pdl::test
