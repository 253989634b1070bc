// Answers a dialog that the code under test shows modally: a second thread waits
// for a top-level "#32770" window with the caption, reads the texts of some
// controls and presses a button.
#pragma once

#include "tests/support/test_support.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace pdl::test {

struct DialogSeen {
    bool found = false;
    // Control id -> text; ids that the dialog lacks are missing from the map.
    std::map<int, std::string> texts;
    std::map<int, bool> enabled;
    RECT window{};
    RECT client{};
    // Colors at the probed client points, in the order asked.
    std::vector<COLORREF> pixels;
    bool Has(int id) const { return texts.count(id) != 0; }
    std::string Text(int id) const {
        auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
};

class DialogRobot {
public:
    // press: the control to click (IDOK, IDCANCEL, a button id); 0 presses nothing.
    // screenshot: keep a picture of the dialog as this build artifact.
    DialogRobot(const std::string& caption, std::vector<int> ids, int press,
                DWORD timeoutMs = kHungMs, std::vector<int> clickFirst = {},
                std::vector<POINT> probes = {}, std::string screenshot = {});
    ~DialogRobot();
    DialogRobot(const DialogRobot&) = delete;
    DialogRobot& operator=(const DialogRobot&) = delete;
    // Waits for the thread and returns what it saw.
    const DialogSeen& Result();

private:
    static DWORD WINAPI Run(void* self);
    std::string caption_;
    std::vector<int> ids_;
    std::vector<int> clickFirst_;
    std::vector<POINT> probes_;
    std::string screenshot_; // artifact name, or empty
    int press_;
    DWORD timeout_;
    HANDLE thread_ = nullptr;
    DialogSeen seen_;
};

// True when no window with the class "#32770" and this caption appears within ms
// (0: none is there now).
bool NoDialogWithin(const std::string& caption, DWORD ms);

} // namespace pdl::test
