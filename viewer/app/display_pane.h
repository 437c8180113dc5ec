// CDisplay: shows the latest picture stretched over a static control of a dialog, without flicker.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "picture/picture_views.h"

class CDialog;
class CFrameData;

// A pane takes over the painting and sizing of an existing picture control (an event filter on
// it, the window layer's form of subclassing). Each picture is stretched, without keeping its
// aspect ratio, into an off-screen image as large as the control's client area at the first
// draw; the same image repaints the control until Reset. A pane that never drew paints the
// background colour. User-interface thread only.
class CDisplay final : public QObject {
public:
    static constexpr QRgb kBackground = qRgb(236, 233, 216);

    CDisplay();
    ~CDisplay() override;

    // Takes over control `id` of `dialog`: 1, or 0 when there is no such control (the client
    // size then stays 0 x 0).
    int AttachToControl(int id, CDialog& dialog);
    // Forgets the off-screen image and the pixel copy; the control is not repainted.
    void Reset();
    // Draws a 24-bit bottom-up BGR picture: 1 if drawn, 0 if not (no client area, or a picture
    // that is empty or whose buffer does not hold its rows). The rows are read in place; the
    // stretch turns them the right way up, so no copy of the picture is made.
    int DrawPicture(const zep3d::picture::ConstBgrPicture& picture);

    // What the pane shows: the off-screen image (null before the first draw after a Reset).
    const QImage& Offscreen() const { return offscreen_; }
    QSize ClientSize() const { return {clientWidth_, clientHeight_}; }
    QSize PictureSize() const { return {pictureWidth_, pictureHeight_}; }
    QWidget* Control() const { return control_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();

    QPointer<QWidget> control_;
    QImage offscreen_;  // client size, created at the first draw
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};

// The display picture held by a frame store (3 bytes a pixel, rows not padded) as a picture view.
zep3d::picture::ConstBgrPicture PictureView(const CFrameData& picture);
