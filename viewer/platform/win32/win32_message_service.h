// Message boxes of the Win32 backend: MessageBoxW, from any thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "viewer/platform/message_service.h"

namespace zep3d::viewer::ui {

// Create it on the user-interface thread and keep it while that thread pumps messages. A box
// asked for on that thread is shown at once (modal over the active window); one asked for by
// another thread is posted to the user-interface thread's hidden window and the asking thread
// waits until the box is closed or its dismiss request comes. A dismissed box is closed, or
// never opened if the user-interface thread has not reached it.
class Win32MessageService final : public MessageService {
public:
    Win32MessageService();
    ~Win32MessageService() override;

    // The program's file name without its extension.
    static std::wstring Title();

protected:
    void Present(const std::string& text, std::stop_token dismiss) override;

private:
    struct Request;
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void ShowOnUiThread(const std::shared_ptr<Request>& request);
    static void CloseOnUiThread(const std::shared_ptr<Request>& request);

    DWORD uiThread_;
    HWND relay_ = nullptr;  // message-only window of the user-interface thread
};

}  // namespace zep3d::viewer::ui
