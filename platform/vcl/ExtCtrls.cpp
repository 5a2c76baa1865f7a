#include "ExtCtrls.h"

#include <QFile>
#include <QPainter>
#include <cstddef>
#include <span>

#include "BitmapToQImage.h"
#include "Exceptions.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void TImage::LoadPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception("Cannot open picture " + path.toStdString());
    }
    const QByteArray bytes = file.readAll();
    TBitmap bitmap;
    bitmap.LoadFromMemory(
        std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    picture_.SetGraphic(&bitmap);
}

void TImage::PictureChanged() {
    shownIsCurrent_ = false;
    update();
}

// A picture at least twice the control's size each way is reduced to it as
// it is read: the window's preview of large pictures during a write costs
// what its own size does. Smaller ones are scaled as they are painted.
const QImage& TImage::Shown() {
    auto* bitmap = dynamic_cast<TBitmap*>(picture_.Graphic());
    const bool reduce = stretch_ && bitmap != nullptr && bitmap->Width() >= 2 * width() &&
                        bitmap->Height() >= 2 * height();
    if (!shownIsCurrent_ || (reduce && shown_.size() != size())) {
        shown_ = bitmap == nullptr ? QImage()
                 : reduce          ? ReducedImageOfBitmap(*bitmap, size())
                                   : ImageOfBitmap(*bitmap);
        shownIsCurrent_ = true;
    }
    return shown_;
}

void TImage::paintEvent(QPaintEvent*) {
    const QImage& shown = Shown();
    if (shown.isNull()) {
        return;  // no picture: the window's background shows through
    }
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), shown);
    } else {
        painter.drawImage(0, 0, shown);
    }
}
