// The window layer's message service.
#include "viewer/platform/qt/qt_message_service.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace zep3d::viewer::ui {

// One box: the text, and the hand-over between the asking thread and the user-interface thread.
struct QtMessageService::Request {
    explicit Request(std::string message) : text(std::move(message)) {}

    const std::string text;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool finished = false;      // the box was closed, or will never be opened
    bool dismissed = false;     // the asker no longer waits
    QPointer<QMessageBox> box;  // user-interface thread only
};

QtMessageService::QtMessageService() = default;

QtMessageService::~QtMessageService() = default;

QString QtMessageService::Title() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void QtMessageService::Present(const std::string& text, std::stop_token dismiss) {
    if (dismiss.stop_requested()) {
        return;
    }
    auto request = std::make_shared<Request>(text);
    // Runs on whichever thread asks for the dismissal: marks the request and has the
    // user-interface thread close the box (queued, so it never waits for that thread).
    std::stop_callback onDismiss(dismiss, [this, request] {
        {
            std::lock_guard lock(request->mutex);
            request->dismissed = true;
        }
        request->changed.notify_all();
        QMetaObject::invokeMethod(
            this, [this, request] { CloseOnUiThread(request); }, Qt::QueuedConnection);
    });

    if (QThread::currentThread() == thread()) {
        ShowOnUiThread(request);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, request] { ShowOnUiThread(request); }, Qt::QueuedConnection);
    std::unique_lock lock(request->mutex);
    request->changed.wait(lock, [&] { return request->finished || request->dismissed; });
}

void QtMessageService::ShowOnUiThread(const std::shared_ptr<Request>& request) {
    {
        std::lock_guard lock(request->mutex);
        if (request->dismissed) {
            request->finished = true;
            return;
        }
    }
    QWidget* owner = owner_ ? owner_.data() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Warning, Title(), QString::fromStdString(request->text),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    request->box = &box;
    (void)box.exec();  // only OK can close it
    request->box = nullptr;
    {
        std::lock_guard lock(request->mutex);
        request->finished = true;
    }
    request->changed.notify_all();
}

void QtMessageService::CloseOnUiThread(const std::shared_ptr<Request>& request) {
    if (request->box) {
        request->box->done(QMessageBox::Ok);
    }
}

}  // namespace zep3d::viewer::ui
