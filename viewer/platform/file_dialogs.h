// File dialogs of the window layer: open and save, with filters written as "Text|patterns||".
#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace zep3d::viewer::ui {

// "Bitmap (*.bmp)|*.bmp|All files (*.*)|*.*||" -> "Bitmap (*.bmp);;All files (*)": each pair of
// description and patterns (separated by ';') becomes one Qt filter.
QString FilterToQt(const std::string& filter);

// The chosen file, or empty when the operator cancelled.
std::optional<std::string> GetOpenFilePath(QWidget* parent, const std::string& filter,
                                           const std::string& initialPath);
// As above for a file to write; `defaultExtension` (without the dot) is added to a name typed
// without one, and replacing an existing file is confirmed.
std::optional<std::string> GetSaveFilePath(QWidget* parent, const std::string& filter,
                                           const std::string& defaultExtension,
                                           const std::string& initialPath);

}  // namespace zep3d::viewer::ui
