#include "OutputFileChooser.h"

#include "platform/vcl/AfterFirstPaint.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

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

// An open folder in the field's own colours, drawn rather than read: no
// picture file, and so no image-format plug-in, is needed before the window
// shows.
QIcon FolderIcon(const QWidget& field) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(field.palette().color(QPalette::Text));
    painter.setBrush(field.palette().color(QPalette::Highlight).lighter(150));
    painter.drawPolygon(
        QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8.5, 5.5}, {14.5, 5.5}, {14.5, 13.5}, {1.5, 13.5}}));
    painter.setBrush(field.palette().color(QPalette::Base));
    painter.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
    return QIcon(pixmap);
}

}  // namespace

QAction* AddOutputFileChooser(QLineEdit& field) {
    auto* action =
        new QAction(FolderIcon(field), QObject::tr("Choose the AVI file (Ctrl+Shift+S)"), &field);
    // The desktop theme's icon, looked up once the field has been painted:
    // the lookup walks the theme's folders, which the first paint need not
    // wait for.
    AfterFirstPaint(field, [action] {
        const QString name = QStringLiteral("document-save-as");
        if (QIcon::hasThemeIcon(name)) {
            action->setIcon(QIcon::fromTheme(name));
        }
    });
    action->setObjectName(QStringLiteral("ChooseOutputFile"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &field, [&field] { ChooseInto(field); });
    field.addAction(action, QLineEdit::TrailingPosition);
    return action;
}
