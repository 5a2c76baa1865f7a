// The note over the preview's bottom edge while pictures of the user's own
// are chosen: how many there are, and whether frame choices apply to them
// or where they are made. It lies over the preview, so that no control of
// the window moves.
#pragma once

#include <QLabel>

class OwnPicturesNote : public QLabel {
    Q_OBJECT

  public:
    explicit OwnPicturesNote(QWidget& preview);

    // Shows the count across the preview's bottom edge; choices: frame
    // choices of the user's own apply.
    void ShowCount(int pictures, bool choices);
};
