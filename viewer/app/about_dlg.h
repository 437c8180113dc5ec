// CAboutDlg: the about box, opened from the main dialog's system menu.
#pragma once

#include <QPixmap>

#include "platform/template_dialog.h"

namespace zepsam {

class CAboutDlg final : public CDialog {
public:
    explicit CAboutDlg(const QPixmap& icon, QWidget* parent = nullptr);
};

}  // namespace zepsam
