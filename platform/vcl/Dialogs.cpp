#include "Dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "Forms.h"

void ShowMessage(const QString& message) {
    const QString caption = Application != nullptr ? Application->Title() : QString();
    // No parent: the box centres itself on the screen rather than on a window,
    // and application modality still keeps every window from taking input.
    QMessageBox box(QMessageBox::NoIcon, caption, message);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
