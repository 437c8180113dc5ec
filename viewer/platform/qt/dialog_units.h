// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversion of dialog units into pixels with the metrics of a dialog's font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace zep3d::viewer::ui {

// The font's base units: the average width of the Latin letters and the character height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// A rectangle in dialog units as pixels: x and widths scale by base x / 4, y and heights by
// base y / 8, each rounded to the nearest pixel.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);
QSize DialogUnitsToPixels(const DialogBaseUnits& units, int width, int height);

}  // namespace zep3d::viewer::ui
