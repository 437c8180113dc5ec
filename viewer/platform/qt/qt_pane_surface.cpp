// SPDX-License-Identifier: LGPL-2.1-or-later
// The Qt backend's pane surface: an event filter paints the control from a QImage.
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTransform>

#include "viewer/platform/pane_surface.h"
#include "viewer/platform/qt/qt_dialog.h"

namespace zep3d::viewer::ui {
namespace {

// The client area of a control: inside its border.
QRect ClientRect(const QWidget& control) {
    if (const auto* frame = qobject_cast<const QFrame*>(&control)) {
        return frame->contentsRect();
    }
    return control.rect();
}

}  // namespace

struct PaneSurface::Native final : QObject {
    explicit Native(Rgb colour) : background(QColor::fromRgb(colour)) {}
    ~Native() override {
        if (control) {
            control->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control && event->type() == QEvent::Paint) {
            // The client area is the pane's; the control then draws its own border around it.
            Paint();
        }
        return QObject::eventFilter(watched, event);
    }

    void Paint() {
        QPainter painter(control);
        const QRect client = ClientRect(*control);
        if (!offscreen.isNull()) {
            painter.drawImage(client.topLeft(), offscreen);
        } else {
            painter.fillRect(client, background);
        }
    }

    QColor background;
    QPointer<QWidget> control;
    QImage offscreen;  // client size when made
    long long draws = 0;
};

PaneSurface::PaneSurface(Rgb background) : native_(std::make_unique<Native>(background)) {}

PaneSurface::~PaneSurface() = default;

bool PaneSurface::Attach(CDialog& dialog, int id) {
    QWidget* control = QtWindowOf(dialog).Control(id);
    if (control == nullptr) {
        return false;
    }
    native_->control = control;
    control->installEventFilter(native_.get());
    return true;
}

Size PaneSurface::ClientSize() const {
    if (!native_->control) {
        return {};
    }
    const QRect client = ClientRect(*native_->control);
    return {client.width(), client.height()};
}

bool PaneSurface::StretchPicture(const picture::ConstBgrPicture& picture) {
    const Size client = ClientSize();
    if (client.width <= 0 || client.height <= 0 || !picture.IsComplete()) {
        return false;
    }
    QImage& offscreen = native_->offscreen;
    if (offscreen.isNull()) {
        offscreen = QImage(client.width, client.height, QImage::Format_RGB32);
        if (offscreen.isNull()) {
            return false;  // no memory for it: the pane stays empty, the next draw tries again
        }
    }
    // A view of the caller's rows, no copy. They are bottom-up: the painter's mirror maps the
    // last row in memory to the top while it stretches.
    const QImage source(picture.pixels, picture.width, picture.height,
                        static_cast<qsizetype>(picture.stride), QImage::Format_BGR888);
    if (source.isNull()) {
        return false;
    }
    {
        QPainter painter(&offscreen);
        // Nearest-neighbour stretch over the whole image: fast, and the aspect ratio is not kept.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, offscreen.height()));
        painter.drawImage(offscreen.rect(), source);
    }
    // The window system paints outside this call; the off-screen image is what it paints.
    native_->control->update();
    ++native_->draws;
    return true;
}

void PaneSurface::DropBitmap() { native_->offscreen = QImage(); }

long long PaneSurface::DrawCount() const { return native_->draws; }

PixelImage PaneSurface::BitmapPixels() const {
    const QImage& offscreen = native_->offscreen;
    PixelImage image;
    if (offscreen.isNull()) {
        return image;
    }
    image.size = {offscreen.width(), offscreen.height()};
    image.pixels.reserve(static_cast<std::size_t>(image.size.width) * image.size.height);
    for (int y = 0; y < offscreen.height(); ++y) {
        for (int x = 0; x < offscreen.width(); ++x) {
            image.pixels.push_back(offscreen.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return image;
}

}  // namespace zep3d::viewer::ui
