// SPDX-License-Identifier: LGPL-2.1-or-later
// File dialogs of the Qt backend.
#include "viewer/platform/qt/qt_file_dialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/qt/qt_dialog.h"

namespace zep3d::viewer::ui {
namespace {

// Turns '|'-separated filter strings into Qt's form and runs modal file dialogs with them. Both
// path functions build a QFileDialog over the owner's frame, set its mode and pass it to one
// shared runner, so a cancelled dialog and an empty selection both come back as nullopt. The
// pattern helper splits at ';', drops empty parts and turns *.* into *, because as a wildcard *.*
// matches only names that contain a dot.
QString QtPatterns(const QString& patterns) {
    QStringList parts = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString& part : parts) {
        part = part.trimmed();
        if (part == QStringLiteral("*.*")) {
            part = QStringLiteral("*");
        }
    }
    return parts.join(u' ');
}

std::optional<std::string> RunFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

QWidget* OwnerWindow(CDialog* owner) {
    return owner == nullptr ? nullptr : QtWindowOf(*owner).Frame();
}

}  // namespace

QString FilterToQt(const std::string& filter) {
    // A closing "||" yields two empty fields: the example in the header splits into six, and its
    // third pair is skipped below as empty.
    const QStringList fields = QString::fromStdString(filter).split(u'|');
    QStringList filters;
    // Fields are taken in pairs; a last field without a partner is dropped.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QString description = fields[i].trimmed();
        const QString patterns = QtPatterns(fields[i + 1]);
        if (description.isEmpty() || patterns.isEmpty()) {
            continue;
        }
        // Qt reads the patterns from the parentheses at the end of the description.
        if (description.endsWith(u')')) {
            // "All files (*.*)" is cut to "All files", so the old patterns do not stand beside the
            // converted ones. Without an opening parenthesis the description stays whole.
            const qsizetype open = description.lastIndexOf(u'(');
            if (open >= 0) {
                description = description.left(open).trimmed();
            }
        }
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> GetOpenFilePath(CDialog* owner, const std::string& filter,
                                           const std::string& initialPath) {
    QFileDialog dialog(OwnerWindow(owner), QString(), QString::fromStdString(initialPath),
                       FilterToQt(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog);
}

std::optional<std::string> GetSaveFilePath(CDialog* owner, const std::string& filter,
                                           const std::string& defaultExtension,
                                           const std::string& initialPath) {
    QFileDialog dialog(OwnerWindow(owner), QString(), QString::fromStdString(initialPath),
                       FilterToQt(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds this suffix only when the name typed has none.
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
    return RunFileDialog(dialog);
}

}  // namespace zep3d::viewer::ui
