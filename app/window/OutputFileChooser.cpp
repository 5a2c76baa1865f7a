#include "OutputFileChooser.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStyle>

namespace {

// Where the dialog opens: the typed name when it is a path that exists
// (its folder) or a plain name (in the working folder).
QString StartingPoint(const QString& typed) {
    if (typed.isEmpty()) {
        return QDir::currentPath();
    }
    const QFileInfo name(typed);
    return name.absoluteDir().exists() ? name.absoluteFilePath() : QDir::currentPath();
}

void ChooseInto(QLineEdit& field) {
    QFileDialog dialog(field.window(), QObject::tr("Choose the AVI file"),
                       StartingPoint(field.text()), QObject::tr("AVI files (*.avi)"));
    dialog.setObjectName(QStringLiteral("OutputFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets ".avi"; one typed with another keeps it.
    dialog.setDefaultSuffix(QStringLiteral("avi"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    field.setText(dialog.selectedFiles().constFirst());
    field.setFocus(Qt::OtherFocusReason);
}

}  // namespace

QAction* AddOutputFileChooser(QLineEdit& field) {
    auto* action =
        new QAction(QIcon::fromTheme(QStringLiteral("document-save-as"),
                                     field.style()->standardIcon(QStyle::SP_DirOpenIcon)),
                    QObject::tr("Choose the AVI file (Ctrl+Shift+S)"), &field);
    action->setObjectName(QStringLiteral("ChooseOutputFile"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &field, [&field] { ChooseInto(field); });
    field.addAction(action, QLineEdit::TrailingPosition);
    return action;
}
