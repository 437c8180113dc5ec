// SPDX-License-Identifier: LGPL-2.1-or-later
// The display pane: background before any picture, bottom-up rows, padding, stretch, sizes.
#include "viewer/app/display_pane.h"

#include <QFrame>
#include <QPainter>

#include "viewer/channel/frame_data.h"
#include "viewer/platform/cdialog.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

using ui::ControlKind;

// The tests attach a CDisplay to the only control of a small dialog and draw generated pictures
// whose four quadrants differ in colour. Results are read in two places: the pane's off-screen
// image and a grab of the control on the dialog. The dialog has to be created before the pane can
// attach, and a pane that is not attached refuses to draw. FillPicture supplies the frames, with
// their size in the header and their pixels in the buffer.
constexpr int kPaneId = 7;
constexpr ui::ControlTemplate kControls[] = {
    {kPaneId, ControlKind::kPicturePane, "", 4, 4, 80, 40},
};
constexpr ui::DialogTemplate kTemplate{1, "pane", 100, 60, "Arial", 9, kControls};

// A bottom-up BGR picture in quadrants: top left green, top right white, bottom left red, bottom
// right blue. Rows read with a wrong stride would shift the colours of the upper rows.
void FillPicture(CFrameData& picture, int width, int height) {
    ASSERT_EQ(picture.Allocate(width * height * 3), 1);
    FrameHeaderArea header{};
    // Width and height travel as 32-bit words in the header, apart from the pixel bytes.
    reinterpret_cast<uint32_t*>(header.data())[CFrameData::kWidthWord] = width;
    reinterpret_cast<uint32_t*>(header.data())[CFrameData::kHeightWord] = height;
    picture.SetHeader(header);
    for (int row = 0; row < height; ++row) {  // row 0 in memory is the bottom image row
        for (int x = 0; x < width; ++x) {
            // Rows are packed at three bytes a pixel with no padding. A 2 by 2 picture is
            // therefore stored as red, blue, green, white.
            uint8_t* pixel = picture.Buffer() + (row * width + x) * 3;
            const bool top = row >= height / 2;
            const bool right = x >= width / 2;
            const QRgb colour = top ? (right ? qRgb(255, 255, 255) : qRgb(0, 255, 0))
                                    : (right ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
            pixel[0] = static_cast<uint8_t>(qBlue(colour));
            pixel[1] = static_cast<uint8_t>(qGreen(colour));
            pixel[2] = static_cast<uint8_t>(qRed(colour));
        }
    }
}

class DisplayPane : public ::testing::Test {
protected:
    // Qt needs its application object before any widget exists, and this runs before the first
    // fixture is built.
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override {
        dialog_.Create();
        ASSERT_EQ(pane_.AttachToControl(kPaneId, dialog_), 1);
    }
    // Declared before the pane so that it is destroyed after it; the pane is attached to one of
    // its controls.
    CDialog dialog_{kTemplate};
    CDisplay pane_;
};

TEST_F(DisplayPane, PaintsTheBackgroundUntilTheFirstPicture) {
    const QRect client = qobject_cast<QFrame*>(Item<QWidget>(dialog_, kPaneId))->contentsRect();
    EXPECT_EQ(ToSize(pane_.ClientSize()), client.size());
    const QImage shown = Item<QWidget>(dialog_, kPaneId)->grab().toImage();
    // The mask drops the alpha byte of the grabbed pixel, leaving the colour alone to compare.
    EXPECT_EQ(shown.pixel(client.center()) & 0xFFFFFFu, CDisplay::kBackground);
    EXPECT_TRUE(ToImage(pane_.Offscreen()).isNull());

    // Attaching to an id the dialog lacks returns 0, and drawing a valid picture then returns 0 as
    // well.
    CDisplay detached;
    EXPECT_EQ(detached.AttachToControl(4242, dialog_), 0);
    CFrameData picture;
    FillPicture(picture, 4, 2);
    EXPECT_EQ(detached.DrawPicture(PictureView(picture)), 0);
}

TEST_F(DisplayPane, StretchesAnyPictureOverTheWholePaneWithoutSkew) {
    // 322 pixels: 966 bytes a row, padded to 968 in the pane's copy.
    for (const QSize size : {QSize(322, 4), QSize(2, 2), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        CFrameData picture;
        // The widths cover padded and unpadded rows: 2 pixels take 6 bytes and fill up to 8, while
        // 1000 pixels take 3000 and need no padding.
        FillPicture(picture, size.width(), size.height());
        ASSERT_EQ(pane_.DrawPicture(PictureView(picture)), 1);
        const QImage& image = ToImage(pane_.Offscreen());
        // The off-screen image has the size of the pane, whereas PictureSize below reports that of
        // the source picture.
        ASSERT_EQ(image.size(), ToSize(pane_.ClientSize()));
        EXPECT_EQ(ToSize(pane_.PictureSize()), size);
        const int w = image.width();
        const int h = image.height();
        // Every corner holds its quadrant's colour: filled to the edges, no border, no skew.
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(w - 1, 0), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(0, h - 1), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(w - 1, h - 1), qRgb(0, 0, 255));
        // The control repaints from the off-screen image.
        const QImage shown = Item<QWidget>(dialog_, kPaneId)->grab().toImage();
        const QRect client = qobject_cast<QFrame*>(Item<QWidget>(dialog_, kPaneId))->contentsRect();
        // The grab includes the control's frame, so the corner is taken from the contents
        // rectangle and not from the image.
        EXPECT_EQ(shown.pixel(client.bottomLeft()), qRgb(255, 0, 0));
    }
}

TEST_F(DisplayPane, RefusesAPictureWhoseBufferIsShorterThanItsSize) {
    CFrameData picture;
    FillPicture(picture, 8, 8);
    // An 8 by 8 picture needs 192 bytes and the buffer now has 191, so a single missing byte is
    // enough for a refusal.
    ASSERT_EQ(picture.Reallocate(8 * 8 * 3 - 1), 1);
    EXPECT_EQ(pane_.DrawPicture(PictureView(picture)), 0);
}

TEST_F(DisplayPane, KeepsItsImageSizeUntilResetAndPaintsTheBackgroundAfterIt) {
    CFrameData picture;
    FillPicture(picture, 8, 8);
    ASSERT_EQ(pane_.DrawPicture(PictureView(picture)), 1);
    const QSize first = ToImage(pane_.Offscreen()).size();
    auto* control = qobject_cast<QFrame*>(Item<QWidget>(dialog_, kPaneId));
    control->resize(control->width() + 40, control->height() + 20);
    EXPECT_EQ(ToSize(pane_.ClientSize()), control->contentsRect().size());
    // Makes sure the resize really changed the client area; otherwise the size check after the
    // next draw would prove nothing.
    EXPECT_NE(ToSize(pane_.ClientSize()), first);
    ASSERT_EQ(pane_.DrawPicture(PictureView(picture)), 1);
    EXPECT_EQ(ToImage(pane_.Offscreen()).size(), first);

    // Reset drops the image together with the remembered picture size, so the next draw makes a
    // new image at the enlarged client size.
    pane_.Reset();
    EXPECT_TRUE(ToImage(pane_.Offscreen()).isNull());
    EXPECT_EQ(ToSize(pane_.PictureSize()), QSize(0, 0));
    const QImage shown = Item<QWidget>(dialog_, kPaneId)->grab().toImage();
    EXPECT_EQ(shown.pixel(shown.rect().center()) & 0xFFFFFFu, CDisplay::kBackground);
    ASSERT_EQ(pane_.DrawPicture(PictureView(picture)), 1);
    EXPECT_EQ(ToImage(pane_.Offscreen()).size(), ToSize(pane_.ClientSize()));
}

}  // namespace
}  // namespace zep3d::viewer::test
