// SPDX-License-Identifier: LGPL-2.1-or-later
// The Qt backend's form of file dialog filters.
#pragma once

#include <QString>
#include <string>

namespace zep3d::viewer::ui {

// "Bitmap (*.bmp)|*.bmp|All files (*.*)|*.*||" -> "Bitmap (*.bmp);;All files (*)": each pair of
// description and patterns (separated by ';') becomes one Qt filter.
QString FilterToQt(const std::string& filter);

}  // namespace zep3d::viewer::ui
