// SPDX-License-Identifier: LGPL-2.1-or-later
// The test script: steps run from a thread timer, so they run inside any modal loop too.
#include "tests/windows/viewer/test_script.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "viewer/platform/win32/wide_text.h"
#include "viewer/platform/win32/win32_dialog.h"

namespace zep3d::viewer::ui {
namespace {

using namespace std::chrono_literals;

// Drives the program's own windows through a list of text steps and logs how each one went.
// FromEnvironment reads the script, the constructor starts a timer, and each tick tries the
// current step once: a finished step gives way to the next, a waiting one is tried again until
// this bound, a failed one ends the run and closes the windows. Steps that need real pointer input
// go into the log as numbered requests, which a driver outside the program answers by creating a
// file. All of it runs on the thread that made the script.
constexpr auto kStepBound = 15s;
constexpr UINT kTickMs = 20;
constexpr std::size_t kMaxScriptBytes = 64 * 1024;
// Control ids of the file dialog's name fields.
constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1

// A timer callback gets no pointer of ours, so the tick finds its script here. The constructor
// sets it and the destructor clears it, which allows one script at a time.
TestScript* running = nullptr;

// An unset variable gives an empty path. The first call counts the terminating null and the second
// does not: for a value of 4 characters they return 5 and 4, so the resize cuts the null off.
std::wstring EnvironmentPath(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

// The screen rectangle of the item of an open popup menu whose text is `wanted`.
std::optional<RECT> PopupMenuItemRect(const std::wstring& wanted) {
    // #32768 is the system's window class for popup menus. An open submenu has a window of its
    // own, so all of them are searched.
    for (HWND popup = FindWindowW(L"#32768", nullptr); popup != nullptr;
         popup = FindWindowExW(nullptr, popup, L"#32768", nullptr)) {
        if (!IsWindowVisible(popup)) continue;
        auto* menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        const int count = menu != nullptr ? GetMenuItemCount(menu) : 0;
        for (int item = 0; item < count; ++item) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, static_cast<UINT>(item), text, 256, MF_BYPOSITION);
            RECT rect{};
            // Without a window the call finds the popup of this menu itself and gives screen
            // coordinates.
            if (text == wanted && GetMenuItemRect(nullptr, menu, static_cast<UINT>(item), &rect)) {
                return rect;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// The text after the first `count` words of the line (one separating space taken off).
std::string RestAfter(const std::string& line, std::size_t count) {
    // For "expect-string 7 two  words" and a count of 2, the position goes to 13, the blank after
    // the verb, then to 15, the blank after the 7. The rest from 16 on is "two  words", with its
    // inner blanks kept. A line with nothing after the counted words gives an empty text.
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        position = line.find_first_not_of(' ', position);
        position = line.find(' ', position);
        if (position == std::string::npos) {
            return {};
        }
    }
    return line.substr(position + 1);
}

// Base 0 lets a script write ids as in C: "0x1F" is 31, and a leading zero means octal, so "010"
// is 8. A word that is no number gives 0.
int Number(const std::string& word) {
    return static_cast<int>(std::strtol(word.c_str(), nullptr, 0));
}

// Null when no dialog of this template is open; most callers then wait for it.
Win32DialogWindow* OpenDialog(int templateId) {
    Win32DialogWindow* found = nullptr;
    for (Win32DialogWindow* dialog : Win32DialogWindow::OpenDialogs()) {
        if (dialog->TemplateId() == templateId) {
            found = dialog;  // the newest
        }
    }
    return found;
}

// The texts of a window's static controls, one after the other: a message box's text is one
// of them, whatever its id.
std::wstring StaticTexts(HWND window) {
    std::wstring texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM all) -> BOOL {
            // A longer class name is cut to 15 characters, which still cannot equal the short name
            // looked for.
            wchar_t name[16] = {};
            GetClassNameW(child, name, static_cast<int>(std::size(name)));
            if (lstrcmpiW(name, L"Static") == 0) {
                wchar_t text[1024] = {};
                GetWindowTextW(child, text, static_cast<int>(std::size(text)));
                *reinterpret_cast<std::wstring*>(all) += std::wstring(text) + L" ";
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The visible system dialogs (message boxes, file dialogs) of this thread.
std::vector<HWND> SystemDialogs() {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, static_cast<int>(std::size(name)));
            // The program's own dialogs may share the system class #32770, so they are taken out
            // by the second test.
            if (std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
                !Win32DialogWindow::IsLayerDialog(window)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// An image without pixels counts as plain; the loop does not run, so front() is not reached.
bool IsPlainImage(const PixelImage& image) {
    for (Rgb pixel : image.pixels) {
        if (pixel != image.pixels.front()) {
            return false;
        }
    }
    return true;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Null means that the program runs without a script: one of the two variables is unset, or the
// script was refused, which the log then tells as step 0.
std::unique_ptr<TestScript> TestScript::FromEnvironment() {
    const std::wstring scriptPath = EnvironmentPath(L"ZEPSAM_TEST_SCRIPT");
    const std::wstring logPath = EnvironmentPath(L"ZEPSAM_TEST_LOG");
    if (scriptPath.empty() || logPath.empty()) {
        return nullptr;
    }
    std::ifstream in(std::filesystem::path(scriptPath), std::ios::binary);
    // One byte more than allowed, to tell a full script from one that is too large. A file of
    // 65536 bytes comes up short of the request and sets eof; one of 65537 fills it and does not.
    // A file that did not open sets no eof either.
    std::string content(kMaxScriptBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.eof() || content.size() > kMaxScriptBytes) {
        std::ofstream(std::filesystem::path(logPath), std::ios::trunc)
            << "FAIL 0: the script cannot be read or is larger than " << kMaxScriptBytes
            << " bytes\n";
        return nullptr;
    }
    std::vector<std::string> steps;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        // The file is read as binary, so the carriage return of a Windows line ending is still
        // there and would become part of the expected texts.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t first = line.find_first_not_of(' ');
        // Blank lines and comments are dropped here, so step numbers in the log count steps and
        // not lines of the script.
        if (first != std::string::npos && line[first] != '#') {
            steps.push_back(line.substr(first));
        }
    }
    return std::make_unique<TestScript>(std::move(steps), logPath);
}

TestScript::TestScript(std::vector<std::string> steps, std::wstring logPath)
    : steps_(std::move(steps)), logPath_(std::move(logPath)) {
    // Empties the log of an earlier run; later lines are appended.
    std::ofstream(std::filesystem::path(logPath_), std::ios::trunc) << "start\n";
    running = this;
    // A timer without a window gets its id from the system, and KillTimer needs that id.
    timer_ = ::SetTimer(nullptr, 0, kTickMs, &OnTick);
}

TestScript::~TestScript() {
    if (timer_ != 0) {
        ::KillTimer(nullptr, timer_);
    }
    running = nullptr;
}

void CALLBACK TestScript::OnTick(HWND, UINT, UINT_PTR, DWORD) {
    // KillTimer leaves timer messages that are already queued, so a tick can still come after the
    // script is gone.
    if (running != nullptr) {
        running->Tick();
    }
}

TestScript::Result TestScript::ClickPopupMenuItem(const std::string& text) {
    // The menu may already have closed from the click, so a second search could find nothing. The
    // kept request is used until the answer comes.
    if (stepStartedHost_) {
        return AskHost(pendingRequest_);  // the click asked for: wait for the driver's answer
    }
    const std::optional<RECT> item = PopupMenuItemRect(Utf8ToWide(text));
    if (!item) {
        return {Outcome::kWaiting, "no open menu holds the item"};
    }
    // The centre of the item: edges at 100 and 180 give 140.
    pendingRequest_ = "xclick " + std::to_string((item->left + item->right) / 2) + " " +
                      std::to_string((item->top + item->bottom) / 2);
    return AskHost(pendingRequest_);
}

void TestScript::Log(const std::string& line) {
    // Opened and closed for each line, so the driver sees a request at once and no line is lost
    // when the program ends.
    std::ofstream(std::filesystem::path(logPath_), std::ios::app) << line << "\n";
}

void TestScript::Fail(const std::string& why) {
    Log("FAIL " + std::to_string(next_ + 1) + ": " + steps_[next_] + ": " + why);
    // Set before the windows are closed, so that no further step runs while they go.
    finished_ = true;
    for (HWND box : SystemDialogs()) {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
    const std::vector<Win32DialogWindow*> open = Win32DialogWindow::OpenDialogs();
    // In reverse order, so that a dialog opened from another one is told to close before its
    // parent.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        PostMessageW((*it)->Handle(), WM_CLOSE, 0, 0);
    }
}

// The first call of a step writes the request, later calls only look for the answer. The first
// request appears as "host 1 ..." and is answered by a file with the log's name plus ".host1". The
// number rises with each request, so the answer to one cannot pass for the answer to the next.
TestScript::Result TestScript::AskHost(const std::string& request) {
    if (!stepStartedHost_) {
        stepStartedHost_ = true;
        ++hostRequests_;
        Log("host " + std::to_string(hostRequests_) + " " + request);
    }
    if (!FileExists(logPath_ + L".host" + std::to_wstring(hostRequests_))) {
        return {Outcome::kWaiting, "no answer from the driver"};
    }
    // Cleared so that the next step writes a request of its own.
    stepStartedHost_ = false;
    return {Outcome::kDone, ""};
}

void TestScript::Tick() {
    // A step's own messages may run a nested loop that ticks again: one step at a time.
    if (finished_ || ticking_) {
        return;
    }
    ticking_ = true;
    // Reached only by a script without steps; otherwise the last step has already written this.
    if (next_ >= steps_.size()) {
        Log("done");
        finished_ = true;
    } else {
        if (!stepStarted_) {
            stepStarted_ = true;
            // Time counts from the first try of the step, both for the bound and for "wait". A
            // "wait 20000" therefore fails, as 15 seconds pass first.
            stepStart_ = std::chrono::steady_clock::now();
        }
        const std::string& line = steps_[next_];
        const Result result = Run(Words(line), line);
        if (result.outcome == Outcome::kDone) {
            Log("ok " + std::to_string(next_ + 1) + ": " + line);
            ++next_;
            stepStarted_ = false;
            if (next_ == steps_.size()) {
                Log("done");  // now: the last step may end the program
                finished_ = true;
            }
        } else if (result.outcome == Outcome::kFailed) {
            Fail(result.why);
        } else if (std::chrono::steady_clock::now() - stepStart_ > kStepBound) {
            Fail("timed out" + (result.why.empty() ? "" : " (" + result.why + ")"));
        }
    }
    ticking_ = false;
}

// The checks go from steps without a dialog, to steps whose second word is a dialog's template id,
// to steps whose third word is a control id; a new verb belongs in the group whose words it has. A
// condition that may still come true returns kWaiting and is tried again, kFailed ends the whole
// run.
TestScript::Result TestScript::Run(const std::vector<std::string>& words, const std::string& line) {
    const std::string& verb = words[0];
    // The count includes the verb: need(3) asks for two words after it.
    const auto need = [&](std::size_t count) { return words.size() >= count; };
    if (verb == "wait" && need(2)) {
        const auto elapsed = std::chrono::steady_clock::now() - stepStart_;
        return {elapsed >= std::chrono::milliseconds(Number(words[1])) ? Outcome::kDone
                                                                       : Outcome::kWaiting,
                ""};
    }
    if (verb == "expect-string" && need(2)) {
        wchar_t text[512] = {};
        LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(Number(words[1])), text,
                    static_cast<int>(std::size(text)));
        const std::string found = WideToUtf8(text);
        // Fails at once instead of waiting, as a string resource does not change while the program
        // runs.
        return found == RestAfter(line, 2) ? Result{Outcome::kDone, ""}
                                           : Result{Outcome::kFailed, "found '" + found + "'"};
    }
    if (verb == "host" && need(2)) {
        return AskHost(RestAfter(line, 1));
    }
    if (verb == "message" || verb == "file-dialog") {
        const std::wstring wanted = Utf8ToWide(RestAfter(line, 1));
        for (HWND box : SystemDialogs()) {
            if (verb == "message") {
                // Boxes before the one waited for are closed too, and logged.
                const std::wstring text = StaticTexts(box);
                // Posted before the text is compared, so a box with another text cannot block the
                // one waited for. Without a wanted text, the first box found ends the step.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                if (text.find(wanted) != std::wstring::npos) {
                    return {Outcome::kDone, ""};
                }
                Log("box closed: " + WideToUtf8(text));
                continue;
            }
            if (verb == "file-dialog") {
                // The name field is a combo box in some file dialogs and a plain edit in others. A
                // box with neither is no file dialog and is passed over.
                const int field = GetDlgItem(box, kFileNameCombo)  ? kFileNameCombo
                                  : GetDlgItem(box, kFileNameEdit) ? kFileNameEdit
                                                                   : 0;
                if (field != 0) {
                    SetDlgItemTextW(box, field, wanted.c_str());
                    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
                    return {Outcome::kDone, ""};
                }
            }
        }
        return {Outcome::kWaiting, "no such window"};
    }
    if (verb == "host-click-menu") {
        return ClickPopupMenuItem(RestAfter(line, 1));
    }
    if (verb == "log-cpu") {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        const auto ticks = [](const FILETIME& t) {
            // Process times count in units of 100 ns, split into two halves: 5000000 kernel and
            // 10000000 user ticks are logged as 1.500 s.
            return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        char text[96];
        std::snprintf(text, sizeof text, "cpu %.3f s at %.3f s",
                      (ticks(kernel) + ticks(user)) / 1e7, GetTickCount64() / 1e3);
        Log(text);
        return {Outcome::kDone, ""};
    }
    // A verb above that lacks its argument, such as "wait" alone, also ends here.
    if (!need(2)) {
        return {Outcome::kFailed, "unknown step"};
    }
    Win32DialogWindow* dialog = OpenDialog(Number(words[1]));
    // Has to come before the test for a missing dialog, which is the success of this step.
    if (verb == "expect-closed") {
        return {dialog == nullptr ? Outcome::kDone : Outcome::kWaiting, "still open"};
    }
    // A step may name a dialog that is still to open, so scripts need no pause after the click
    // that opens it.
    if (dialog == nullptr) {
        return {Outcome::kWaiting, "dialog not open"};
    }
    HWND window = dialog->Handle();
    if (verb == "expect-open") {
        return {Outcome::kDone, ""};
    }
    if (verb == "close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return {Outcome::kDone, ""};
    }
    if (verb == "syscommand" && need(3)) {
        PostMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(Number(words[2])), 0);
        return {Outcome::kDone, ""};
    }
    if (verb == "log-draws") {
        std::string counts = "draws";
        for (std::size_t i = 2; i < words.size(); ++i) {
            counts += " " + words[i] + "=" +
                      std::to_string(PaneDrawsOfControl(dialog->Control(Number(words[i]))));
        }
        Log(counts + " at " + std::to_string(GetTickCount64()) + " ms");
        return {Outcome::kDone, ""};
    }
    if (verb == "expect-caption") {
        const std::string caption = dialog->Caption();
        const std::string wanted = RestAfter(line, 2);
        // Only the start has to match: "View" accepts the caption "View 1". An empty text accepts
        // any caption.
        return {caption.rfind(wanted, 0) == 0 ? Outcome::kDone : Outcome::kWaiting,
                "caption '" + caption + "'"};
    }
    if (!need(3)) {
        return {Outcome::kFailed, "unknown step"};
    }
    const int id = Number(words[2]);
    // A missing control fails at once; only a missing dialog is waited for.
    if (!dialog->HasControl(id)) {
        return {Outcome::kFailed, "no control " + words[2]};
    }
    const std::string text = RestAfter(line, 3);
    if (verb == "host-click" || verb == "host-right-click") {
        // The control's centre on the screen, which is the X display's root under wine.
        const Rect control = dialog->ControlRect(id);
        POINT centre{(control.left + control.right) / 2, (control.top + control.bottom) / 2};
        // The control's rectangle is relative to the dialog's client area, while the driver clicks
        // in screen coordinates.
        ClientToScreen(window, &centre);
        return AskHost((verb == "host-click" ? "xclick " : "xrclick ") + std::to_string(centre.x) +
                       " " + std::to_string(centre.y));
    }
    if (verb == "click") {
        if (!dialog->IsEnabled(id)) {
            return {Outcome::kWaiting, "disabled"};
        }
        // Posted, not sent: a click that opens a modal dialog would otherwise not return, ticking_
        // would stay set, and the ticks inside the dialog's loop would all be turned away.
        PostMessageW(dialog->Control(id), BM_CLICK, 0, 0);
        return {Outcome::kDone, ""};
    }
    if (verb == "set-text") {
        dialog->SetText(id, text);
        return {Outcome::kDone, ""};
    }
    if (verb == "expect-text" || verb == "expect-text-not") {
        const std::string shown = dialog->Text(id);
        const bool equal = shown == text;
        // For "expect-text-not" the right side is false, so the step is done once the texts
        // differ.
        return {equal == (verb == "expect-text") ? Outcome::kDone : Outcome::kWaiting,
                "shows '" + shown + "'"};
    }
    if (verb == "expect-checked" || verb == "expect-enabled") {
        const bool state = verb == "expect-checked" ? dialog->IsChecked(id) : dialog->IsEnabled(id);
        // The script gives 1 for on and 0 for off; without a value, off is expected.
        return {state == (Number(text) != 0) ? Outcome::kDone : Outcome::kWaiting,
                state ? "on" : "off"};
    }
    if (verb == "expect-drawn") {
        const PixelImage image = PanePixelsOfControl(dialog->Control(id));
        // At least two different colours have to be in the pane.
        return {!image.IsNull() && !IsPlainImage(image) ? Outcome::kDone : Outcome::kWaiting,
                "pane empty or plain"};
    }
    if (verb == "mouse" && words.size() >= 5) {
        const Rect control = dialog->ControlRect(id);
        // The offsets count from the control's top left corner, but the message goes to the dialog
        // in its own coordinates: a control at 10 and an offset of 5 give 15.
        const int x = control.left + Number(words[3]);
        const int y = control.top + Number(words[4]);
        PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        return {Outcome::kDone, ""};
    }
    return {Outcome::kFailed, "unknown step"};
}

namespace {

// Gives the registration a plain function to call later, when the environment decides whether
// there is a script.
std::unique_ptr<TestHook> MakeTestScript() { return TestScript::FromEnvironment(); }

// The test build links this file as an object of its own: the hook is registered before main.
const bool registered = (RegisterTestHook(&MakeTestScript), true);

}  // namespace

}  // namespace zep3d::viewer::ui
