// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog units.
#include "viewer/platform/qt/dialog_units.h"

#include <QFontMetrics>

namespace zep3d::viewer::ui {
namespace {

// a * b / c rounded to the nearest integer (halves away from zero), as dialog layouts expect.
int ScaleRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average of 52 letters, rounded: (sum / 26 + 1) / 2.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    return {ScaleRounded(x, units.x, 4), ScaleRounded(y, units.y, 8),
            ScaleRounded(width, units.x, 4), ScaleRounded(height, units.y, 8)};
}

QSize DialogUnitsToPixels(const DialogBaseUnits& units, int width, int height) {
    return {ScaleRounded(width, units.x, 4), ScaleRounded(height, units.y, 8)};
}

}  // namespace zep3d::viewer::ui
