// SPDX-License-Identifier: LGPL-2.1-or-later
// Message boxes with an OK button, titled with the program's file name, from any thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "viewer/platform/box_hand_off.h"
#include "viewer/platform/message_service.h"

namespace zep3d::viewer::ui {

// The window layer's message service. Create it on the user-interface thread and keep it while
// that thread's event loop runs; boxes of other threads come to that thread as queued calls
// (box_hand_off.h).
class QtMessageService final : public QObject, public MessageService, private BoxHandOff {
public:
    QtMessageService();
    ~QtMessageService() override;

    // The window the boxes are modal over; null: the active window.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // The program's file name without its extension.
    static QString Title();

protected:
    void Present(const std::string& text, std::stop_token dismiss) override;

private:
    bool OnUiThread() const override;
    void PostShow(const std::shared_ptr<BoxRequest>& request) override;
    void PostClose(const std::shared_ptr<BoxRequest>& request) override;
    void ShowModal(BoxRequest& request) override;

    QPointer<QWidget> owner_;
};

}  // namespace zep3d::viewer::ui
