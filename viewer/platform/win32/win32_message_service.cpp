// Message boxes of the Win32 backend.
#include "viewer/platform/win32/win32_message_service.h"

#include <condition_variable>
#include <mutex>

#include "viewer/platform/win32/wide_text.h"

namespace zep3d::viewer::ui {
namespace {

constexpr UINT kShowRequest = WM_APP + 1;
constexpr UINT kCloseRequest = WM_APP + 2;
constexpr wchar_t kRelayClass[] = L"ZEPsamMessageRelay";

}  // namespace

// One box: the text, and the hand-over between the asking thread and the user-interface thread.
struct Win32MessageService::Request {
    explicit Request(std::string message) : text(Utf8ToWide(message)) {}

    const std::wstring text;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool finished = false;   // the box was closed, or will never be opened
    bool dismissed = false;  // the asker no longer waits
    HWND box = nullptr;      // user-interface thread only
};

namespace {

// Where the hook puts the window of the box being opened on this thread.
thread_local HWND* openingBox = nullptr;

LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && openingBox != nullptr && *openingBox == nullptr) {
        *openingBox = reinterpret_cast<HWND>(wParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Hands a request to a posted message and takes it back.
template <typename Request>
LPARAM Pack(const std::shared_ptr<Request>& request) {
    return reinterpret_cast<LPARAM>(new std::shared_ptr<Request>(request));
}
template <typename Request>
std::shared_ptr<Request> Unpack(LPARAM lParam) {
    std::unique_ptr<std::shared_ptr<Request>> held(
        reinterpret_cast<std::shared_ptr<Request>*>(lParam));
    return *held;
}

}  // namespace

Win32MessageService::Win32MessageService() : uiThread_(GetCurrentThreadId()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRelayClass;
    RegisterClassExW(&windowClass);
    relay_ = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
}

Win32MessageService::~Win32MessageService() {
    if (relay_ != nullptr) {
        DestroyWindow(relay_);
    }
}

std::wstring Win32MessageService::Title() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

void Win32MessageService::Present(const std::string& text, std::stop_token dismiss) {
    if (dismiss.stop_requested()) {
        return;
    }
    auto request = std::make_shared<Request>(text);
    // Runs on whichever thread asks for the dismissal: marks the request and has the
    // user-interface thread close the box (posted, so it never waits for that thread).
    std::stop_callback onDismiss(dismiss, [this, request] {
        {
            std::lock_guard lock(request->mutex);
            request->dismissed = true;
        }
        request->changed.notify_all();
        PostMessageW(relay_, kCloseRequest, 0, Pack(request));
    });

    if (GetCurrentThreadId() == uiThread_ || relay_ == nullptr) {
        ShowOnUiThread(request);
        return;
    }
    PostMessageW(relay_, kShowRequest, 0, Pack(request));
    std::unique_lock lock(request->mutex);
    request->changed.wait(lock, [&] { return request->finished || request->dismissed; });
}

LRESULT CALLBACK Win32MessageService::Procedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == kShowRequest) {
        ShowOnUiThread(Unpack<Request>(lParam));
        return 0;
    }
    if (message == kCloseRequest) {
        CloseOnUiThread(Unpack<Request>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32MessageService::ShowOnUiThread(const std::shared_ptr<Request>& request) {
    {
        std::lock_guard lock(request->mutex);
        if (request->dismissed) {
            request->finished = true;
            return;
        }
    }
    HWND* const outerBox = openingBox;
    openingBox = &request->box;
    HHOOK hook = SetWindowsHookExW(WH_CBT, &CatchBox, nullptr, GetCurrentThreadId());
    const std::wstring title = Title();
    // Modal over the active window of this thread; only OK closes it.
    (void)MessageBoxW(GetActiveWindow(), request->text.c_str(), title.c_str(),
                      MB_OK | MB_ICONWARNING);
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    openingBox = outerBox;
    request->box = nullptr;
    {
        std::lock_guard lock(request->mutex);
        request->finished = true;
    }
    request->changed.notify_all();
}

void Win32MessageService::CloseOnUiThread(const std::shared_ptr<Request>& request) {
    if (request->box != nullptr) {
        PostMessageW(request->box, WM_COMMAND, IDOK, 0);
    }
}

}  // namespace zep3d::viewer::ui
