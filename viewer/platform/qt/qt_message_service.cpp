// SPDX-License-Identifier: LGPL-2.1-or-later
// The window layer's message service.
#include "viewer/platform/qt/qt_message_service.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

namespace zep3d::viewer::ui {
namespace {

// A request with the box it opened (user-interface thread only).
struct QtBoxRequest final : BoxRequest {
    using BoxRequest::BoxRequest;
    // Null until the box opens and again after it closes, which is how a close request tells
    // whether there is a box to end.
    QPointer<QMessageBox> box;
};

}  // namespace

QtMessageService::QtMessageService() = default;

QtMessageService::~QtMessageService() = default;

QString QtMessageService::Title() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void QtMessageService::Present(const std::string& text, std::stop_token dismiss) {
    // Each request is made as a QtBoxRequest here; the static casts in PostClose and ShowModal
    // rely on it.
    Run(std::make_shared<QtBoxRequest>(text), std::move(dismiss));
}

bool QtMessageService::OnUiThread() const { return QThread::currentThread() == thread(); }

void QtMessageService::PostShow(const std::shared_ptr<BoxRequest>& request) {
    // The lambda holds its own shared_ptr, so the request lives until the queued call has run.
    QMetaObject::invokeMethod(
        this, [this, request] { ShowOnUiThread(request); }, Qt::QueuedConnection);
}

void QtMessageService::PostClose(const std::shared_ptr<BoxRequest>& request) {
    QMetaObject::invokeMethod(
        this,
        [request] {
            auto& held = static_cast<QtBoxRequest&>(*request);
            if (held.box) held.box->done(QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

void QtMessageService::ShowModal(BoxRequest& request) {
    QWidget* owner = owner_ ? owner_.data() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Warning, Title(), QString::fromStdString(request.text),
                    QMessageBox::Ok, owner);
    // Plain text keeps Qt from reading markup in a message as rich text.
    box.setTextFormat(Qt::PlainText);
    auto& held = static_cast<QtBoxRequest&>(request);
    // Must be set before exec(): its nested event loop is where a queued close call finds the box.
    held.box = &box;
    (void)box.exec();  // only OK can close it
    held.box = nullptr;
}

}  // namespace zep3d::viewer::ui
