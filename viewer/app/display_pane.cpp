// CDisplay: the display pane.
#include "display_pane.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "channel/frame_data.h"
#include "platform/template_dialog.h"

namespace {

// The client area of a control: inside its border.
QRect ClientRect(const QWidget& control) {
    if (const auto* frame = qobject_cast<const QFrame*>(&control)) {
        return frame->contentsRect();
    }
    return control.rect();
}

}  // namespace

CDisplay::CDisplay() = default;

CDisplay::~CDisplay() {
    if (control_) {
        control_->removeEventFilter(this);
    }
}

int CDisplay::AttachToControl(int id, CDialog& dialog) {
    QWidget* control = dialog.GetDlgItem(id);
    if (control == nullptr) {
        return 0;
    }
    control_ = control;
    control->installEventFilter(this);
    const QRect client = ClientRect(*control);
    clientWidth_ = client.width();
    clientHeight_ = client.height();
    return 1;
}

void CDisplay::Reset() {
    offscreen_ = QImage();
    pixelCopy_ = QImage();
    pictureWidth_ = 0;
    pictureHeight_ = 0;
}

int CDisplay::DrawPicture(const CFrameData& picture) {
    if (!control_ || clientWidth_ <= 0 || clientHeight_ <= 0) {
        return 0;
    }
    if (offscreen_.isNull()) {
        offscreen_ = QImage(clientWidth_, clientHeight_, QImage::Format_RGB32);
        if (offscreen_.isNull()) {
            return 0;  // no memory for it: the pane stays empty, the next draw tries again
        }
    }
    offscreen_.fill(kBackground);
    if (!CopyPicture(picture)) {
        return 0;
    }
    {
        QPainter painter(&offscreen_);
        // Nearest-neighbour stretch over the whole image: fast, and the aspect ratio is not kept.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, clientWidth_, clientHeight_), pixelCopy_);
    }
    // The window system paints outside this call; the off-screen image is what it paints.
    control_->update();
    return 1;
}

bool CDisplay::CopyPicture(const CFrameData& picture) {
    const int width = static_cast<int>(std::min<uint32_t>(picture.Width(), INT32_MAX));
    const int height = static_cast<int>(std::min<uint32_t>(picture.Height(), INT32_MAX));
    const uint64_t rowBytes = 3 * static_cast<uint64_t>(width);
    if (width <= 0 || height <= 0 || picture.Buffer() == nullptr ||
        rowBytes * static_cast<uint64_t>(height) > static_cast<uint64_t>(picture.Capacity())) {
        return false;
    }
    if (width != pictureWidth_ || height != pictureHeight_ || pixelCopy_.isNull()) {
        pictureWidth_ = width;
        pictureHeight_ = height;
        // Rows of 3 x width bytes padded to a multiple of 4, as QImage keeps them.
        pixelCopy_ = QImage(width, height, QImage::Format_BGR888);
        if (pixelCopy_.isNull()) {
            return false;
        }
    }
    // The picture is bottom-up: its last row in memory is the top image row.
    for (int row = 0; row < height; ++row) {
        const uint8_t* source =
            picture.Buffer() + rowBytes * static_cast<uint64_t>(height - 1 - row);
        std::memcpy(pixelCopy_.scanLine(row), source, rowBytes);
    }
    return true;
}

bool CDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_) {
        if (event->type() == QEvent::Paint) {
            // The client area is the pane's; the control then draws its own border around it.
            Paint();
            return false;
        }
        if (event->type() == QEvent::Resize) {
            const QRect client = ClientRect(*control_);
            clientWidth_ = client.width();
            clientHeight_ = client.height();
        }
    }
    return QObject::eventFilter(watched, event);
}

void CDisplay::Paint() {
    QPainter painter(control_);
    const QRect client = ClientRect(*control_);
    if (!offscreen_.isNull()) {
        painter.drawImage(client.topLeft(), offscreen_, QRect(0, 0, clientWidth_, clientHeight_));
    } else {
        painter.fillRect(QRect(client.topLeft(), QSize(clientWidth_, clientHeight_)),
                         QColor(kBackground));
    }
}
