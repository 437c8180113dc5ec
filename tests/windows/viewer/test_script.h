// SPDX-License-Identifier: LGPL-2.1-or-later
// The Windows viewer test's hook: a script of operator actions run inside a test build of the
// program (never in the program that ships).
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "viewer/platform/win32/test_hook.h"

namespace zep3d::viewer::ui {

// Run when ZEPSAM_TEST_SCRIPT names a script file and ZEPSAM_TEST_LOG the file its results go
// to. Each line is one step (blank lines and '#' comments are skipped); DLG is a dialog
// template number, ID a control id:
//   click DLG ID              presses the button as a mouse click would (posted)
//   set-text DLG ID TEXT      puts TEXT into the control
//   expect-text DLG ID TEXT   waits until the control shows TEXT (empty TEXT: empty)
//   expect-text-not DLG ID TEXT, expect-checked DLG ID 0|1, expect-enabled DLG ID 0|1
//   expect-caption DLG TEXT   waits until the caption starts with TEXT
//   expect-drawn DLG ID       waits until the picture pane holds a picture of several colours
//   mouse DLG ID X Y          moves the pointer to X, Y of the control (a posted WM_MOUSEMOVE)
//   message TEXT              presses OK of each message box until one containing TEXT (the
//                             others are logged as "box closed: ...")
//   file-dialog PATH          waits for a file dialog, types PATH as its file name, presses OK
//   syscommand DLG COMMAND    chooses the system menu item
//   close DLG                 the dialog's close box
//   expect-open DLG, expect-closed DLG
//   expect-string ID TEXT     the string table of the program's resources holds TEXT as ID
//   host WORDS                logs "host N WORDS" and waits until the file <log>.hostN exists
//                             (the driver outside does what WORDS ask: screenshots, the
//                             simulator's commands)
//   log-draws DLG ID...       logs how many pictures each pane has drawn, with the time
//   log-cpu                   logs the processor time the process has used, with the time
//   host-click DLG ID         asks the driver for a real click at the control's centre
//                             ("host N xclick X Y", screen coordinates)
//   host-right-click DLG ID   the same with the right button ("host N xrclick X Y")
//   host-click-menu TEXT      waits for an open popup menu with an item TEXT and asks the
//                             driver for a real click on it ("host N xclick X Y")
//   wait MS
// Waiting steps fail after 15 s. The log gets "ok N" or "FAIL N: line: why" per step, then
// "done"; a failure closes every dialog, so that the program ends.
class TestScript final : public TestHook {
public:
    // Null when the environment asks for no script or the script cannot be read (then the
    // reason goes to the log when there is one).
    static std::unique_ptr<TestScript> FromEnvironment();
    TestScript(std::vector<std::string> steps, std::wstring logPath);
    ~TestScript() override;
    TestScript(const TestScript&) = delete;
    TestScript& operator=(const TestScript&) = delete;

private:
    enum class Outcome { kDone, kWaiting, kFailed };
    struct Result {
        Outcome outcome;
        std::string why;
    };

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    Result Run(const std::vector<std::string>& words, const std::string& rest);
    // Logs "host N REQUEST" once and waits for the driver's answer file.
    Result AskHost(const std::string& request);
    Result ClickPopupMenuItem(const std::string& text);
    void Log(const std::string& line);
    void Fail(const std::string& why);

    std::vector<std::string> steps_;
    std::wstring logPath_;
    std::size_t next_ = 0;
    bool stepStarted_ = false;
    std::chrono::steady_clock::time_point stepStart_;
    int hostRequests_ = 0;
    std::string pendingRequest_;  // of a step that asked the driver and waits
    bool stepStartedHost_ = false;
    bool finished_ = false;
    bool ticking_ = false;
    UINT_PTR timer_ = 0;
};

}  // namespace zep3d::viewer::ui
