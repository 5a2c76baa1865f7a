// The note over the preview's bottom edge while pictures of the user's own
// are chosen: how many there are. It lies over the preview, so that no
// control of the window moves.
#pragma once

#include <QLabel>

class OwnPicturesNote : public QLabel {
    Q_OBJECT

  public:
    explicit OwnPicturesNote(QWidget& preview);

    // Shows the count across the preview's bottom edge.
    void ShowCount(int pictures);
};
