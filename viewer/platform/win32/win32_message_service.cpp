// SPDX-License-Identifier: LGPL-2.1-or-later
// Message boxes of the Win32 backend.
#include "viewer/platform/win32/win32_message_service.h"

#include "viewer/platform/win32/wide_text.h"

namespace zep3d::viewer::ui {
namespace {

// Private messages to the relay window. The lParam of both is a pointer made by Pack, which
// Procedure must take back with Unpack.
constexpr UINT kShowRequest = WM_APP + 1;
constexpr UINT kCloseRequest = WM_APP + 2;
constexpr wchar_t kRelayClass[] = L"ZEPsamMessageRelay";

// Where the hook puts the window of the box being opened on this thread.
thread_local HWND* openingBox = nullptr;

// Runs while ShowModal has its hook installed. The first window activated on the thread is taken
// as the box; later activations leave the stored handle alone.
LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && openingBox != nullptr && *openingBox == nullptr) {
        *openingBox = reinterpret_cast<HWND>(wParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A request with the box it opened (user-interface thread only).
struct Win32BoxRequest final : BoxRequest {
    using BoxRequest::BoxRequest;
    // Null until the box is activated and again once it has closed, so a close request outside
    // that span finds nothing to close.
    HWND box = nullptr;
};

// Hands a request to a posted message and takes it back.
LPARAM Pack(const std::shared_ptr<BoxRequest>& request) {
    // The heap copy holds a reference while the message waits in the queue, so the request
    // outlives a sender that stops waiting.
    return reinterpret_cast<LPARAM>(new std::shared_ptr<BoxRequest>(request));
}
std::shared_ptr<BoxRequest> Unpack(LPARAM lParam) {
    // Frees the heap copy made by Pack, so it must run exactly once for each message received.
    std::unique_ptr<std::shared_ptr<BoxRequest>> held(
        reinterpret_cast<std::shared_ptr<BoxRequest>*>(lParam));
    return *held;
}

}  // namespace

// The constructing thread becomes the user-interface thread, and its message loop serves the relay
// window.
Win32MessageService::Win32MessageService() : uiThread_(GetCurrentThreadId()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRelayClass;
    RegisterClassExW(&windowClass);
    relay_ = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    // Set only after creation, so messages sent during CreateWindowExW find a null service and go
    // to DefWindowProcW.
    if (relay_ != nullptr) SetWindowLongPtrW(relay_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32MessageService::~Win32MessageService() {
    if (relay_ != nullptr) {
        // Windows lets only the creating thread destroy a window, so the service must end on the
        // thread that made it.
        DestroyWindow(relay_);
    }
}

std::wstring Win32MessageService::Title() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut off. The buffer then doubles,
        // from 260 to 520 and so on, until the whole path fits.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: viewer.one.exe gives viewer.one.
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

void Win32MessageService::Present(const std::string& text, std::stop_token dismiss) {
    // The request is made as a Win32BoxRequest here because Procedure and ShowModal cast it back
    // to that type.
    Run(std::make_shared<Win32BoxRequest>(text), std::move(dismiss));
}

bool Win32MessageService::OnUiThread() const {
    // Without a relay window nothing can be posted, so every thread then counts as the
    // user-interface thread.
    return GetCurrentThreadId() == uiThread_ || relay_ == nullptr;
}

void Win32MessageService::PostShow(const std::shared_ptr<BoxRequest>& request) {
    PostMessageW(relay_, kShowRequest, 0, Pack(request));
}

void Win32MessageService::PostClose(const std::shared_ptr<BoxRequest>& request) {
    PostMessageW(relay_, kCloseRequest, 0, Pack(request));
}

LRESULT CALLBACK Win32MessageService::Procedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    auto* service =
        reinterpret_cast<Win32MessageService*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kShowRequest) {
        // Unpacked before the service is checked, so that the heap copy is freed even when there
        // is no service.
        const auto request = Unpack(lParam);
        if (service != nullptr) service->ShowOnUiThread(request);
        return 0;
    }
    if (message == kCloseRequest) {
        const auto request = Unpack(lParam);
        const HWND box = static_cast<Win32BoxRequest&>(*request).box;
        // Has the effect of pressing OK, which makes MessageBoxW return in ShowModal.
        if (box != nullptr) PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32MessageService::ShowModal(BoxRequest& request) {
    auto& held = static_cast<Win32BoxRequest&>(request);
    const std::wstring text = Utf8ToWide(request.text);
    // MessageBoxW pumps messages, so another show request can enter this method while a box is
    // open. The outer target is kept and put back afterwards.
    HWND* const outerBox = openingBox;
    openingBox = &held.box;
    // The hook covers this thread only. If it cannot be installed the box still appears, but its
    // handle stays null and a close request cannot reach it.
    HHOOK hook = SetWindowsHookExW(WH_CBT, &CatchBox, nullptr, GetCurrentThreadId());
    const std::wstring title = Title();
    // Modal over the active window of this thread; only OK closes it.
    (void)MessageBoxW(GetActiveWindow(), text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    openingBox = outerBox;
    held.box = nullptr;
}

}  // namespace zep3d::viewer::ui
