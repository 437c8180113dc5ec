// SPDX-License-Identifier: LGPL-2.1-or-later
// Message boxes of the Win32 backend: MessageBoxW, from any thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "viewer/platform/box_hand_off.h"
#include "viewer/platform/message_service.h"

namespace zep3d::viewer::ui {

// Create it on the user-interface thread and keep it while that thread pumps messages. Boxes of
// other threads are posted to the user-interface thread's hidden window (box_hand_off.h).
class Win32MessageService final : public MessageService, private BoxHandOff {
public:
    Win32MessageService();
    ~Win32MessageService() override;

    // The program's file name without its extension.
    static std::wstring Title();

protected:
    void Present(const std::string& text, std::stop_token dismiss) override;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnUiThread() const override;
    void PostShow(const std::shared_ptr<BoxRequest>& request) override;
    void PostClose(const std::shared_ptr<BoxRequest>& request) override;
    void ShowModal(BoxRequest& request) override;

    DWORD uiThread_;
    HWND relay_ = nullptr;  // message-only window of the user-interface thread
};

}  // namespace zep3d::viewer::ui
