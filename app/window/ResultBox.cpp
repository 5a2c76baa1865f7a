#include "ResultBox.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/vcl/Forms.h"

void ShowWriteResult(bool saved, const QString& reason) {
    const QString caption = Application != nullptr ? Application->Title() : QString();
    // Not owned by the window: centred on the screen, like the toolkit's
    // simple box, and modal to the whole application all the same.
    QMessageBox box(saved ? QMessageBox::Information : QMessageBox::Warning, caption,
                    saved ? QStringLiteral("File successfully saved to disk")
                          : QStringLiteral("File Save terminated with error"));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    if (!saved && !reason.isEmpty()) {
        box.setDetailedText(reason);
    }
    box.exec();
}
