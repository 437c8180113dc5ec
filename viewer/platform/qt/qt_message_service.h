// Message boxes with an OK button, titled with the program's file name, from any thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "viewer/platform/message_service.h"

namespace zep3d::viewer::ui {

// The window layer's message service. Create it on the user-interface thread and keep it while
// that thread's event loop runs. A box asked for on the user-interface thread is shown at once
// (modally); one asked for by another thread is handed to the user-interface thread as a queued
// call and the asking thread waits until the box is closed or its dismiss request comes. A
// dismissed box is closed, or never opened if the user-interface thread has not reached it.
class QtMessageService final : public QObject, public MessageService {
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
    struct Request;
    void ShowOnUiThread(const std::shared_ptr<Request>& request);
    void CloseOnUiThread(const std::shared_ptr<Request>& request);

    QPointer<QWidget> owner_;
};

}  // namespace zep3d::viewer::ui
