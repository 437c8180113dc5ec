// CDisplay: the display pane.
#include "display_pane.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QTransform>
#include <algorithm>

#include "viewer/channel/frame_data.h"
#include "viewer/platform/template_dialog.h"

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
    pictureWidth_ = 0;
    pictureHeight_ = 0;
}

int CDisplay::DrawPicture(const zep3d::picture::ConstBgrPicture& picture) {
    if (!control_ || clientWidth_ <= 0 || clientHeight_ <= 0 || !picture.IsComplete()) {
        return 0;
    }
    if (offscreen_.isNull()) {
        offscreen_ = QImage(clientWidth_, clientHeight_, QImage::Format_RGB32);
        if (offscreen_.isNull()) {
            return 0;  // no memory for it: the pane stays empty, the next draw tries again
        }
    }
    // A view of the caller's rows, no copy. They are bottom-up: the painter's mirror maps the
    // last row in memory to the top while it stretches.
    const QImage source(picture.pixels, picture.width, picture.height,
                        static_cast<qsizetype>(picture.stride), QImage::Format_BGR888);
    if (source.isNull()) {
        return 0;
    }
    pictureWidth_ = picture.width;
    pictureHeight_ = picture.height;
    {
        QPainter painter(&offscreen_);
        // Nearest-neighbour stretch over the whole image: fast, and the aspect ratio is not kept.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, clientHeight_));
        painter.drawImage(QRect(0, 0, clientWidth_, clientHeight_), source);
    }
    // The window system paints outside this call; the off-screen image is what it paints.
    control_->update();
    return 1;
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

zep3d::picture::ConstBgrPicture PictureView(const CFrameData& picture) {
    return zep3d::picture::ConstBgrPicture::Tight(
        picture.Buffer(), static_cast<size_t>(std::max(picture.Capacity(), 0)),
        static_cast<int>(std::min<uint32_t>(picture.Width(), INT32_MAX)),
        static_cast<int>(std::min<uint32_t>(picture.Height(), INT32_MAX)));
}
