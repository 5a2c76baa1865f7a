/*
 * Builds the note as a hidden label on the preview; ShowCount fills in the count and the
 * frame-choices shortcut, then lays the note across the preview's bottom edge at the label's own
 * preferred height.
 */
#include "OwnPicturesNote.h"

#include "FrameChoicesDialog.h"

OwnPicturesNote::OwnPicturesNote(QWidget& preview) : QLabel(&preview) {
    setObjectName(QStringLiteral("OwnPicturesNote"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160); color: white; padding: 3px;"));
    hide();
}

void OwnPicturesNote::ShowCount(int pictures, bool choices) {
    const QString count =
        pictures == 1 ? tr("1 picture of your own") : tr("%1 pictures of your own").arg(pictures);
    const QString keys = FrameChoicesShortcut().toString(QKeySequence::NativeText);
    setText(choices ? tr("%1, with your frame choices (%2)").arg(count, keys)
                    : tr("%1 (frame choices: %2)").arg(count, keys));
    const QWidget& preview = *parentWidget();
    const int height = sizeHint().height();
    // Recomputed from the preview's current size on each call, so a preview resized since the last
    // call still gets a note as wide as itself.
    setGeometry(0, preview.height() - height, preview.width(), height);
    show();
}
