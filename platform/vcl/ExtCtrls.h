// The image control: shows a TPicture, scaled to its whole rectangle when
// Stretch is set. Takes no focus and handles no input.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/vcl/Graphics.h"

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)

  public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

    // Replaces the picture by the BMP file at path (a file or a Qt resource).
    void LoadPicture(const QString& path);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The picture is converted for the screen when it is next painted, once
    // per change: a picture that changes many times between two paints (a
    // write's frames) is converted only for the paints.
    void PictureChanged();
    const QImage& Shown();

    TPicture picture_;
    QImage shown_;  // the picture as painted
    bool shownIsCurrent_ = true;
    bool stretch_ = false;
};
