#include "OwnPicturesNote.h"

OwnPicturesNote::OwnPicturesNote(QWidget& preview) : QLabel(&preview) {
    setObjectName(QStringLiteral("OwnPicturesNote"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160); color: white; padding: 3px;"));
    hide();
}

void OwnPicturesNote::ShowCount(int pictures) {
    setText(pictures == 1 ? tr("1 picture of your own")
                          : tr("%1 pictures of your own").arg(pictures));
    const QWidget& preview = *parentWidget();
    const int height = sizeHint().height();
    setGeometry(0, preview.height() - height, preview.width(), height);
    show();
}
