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

const QImage& TImage::Shown() {
    if (!shownIsCurrent_) {
        auto* bitmap = dynamic_cast<TBitmap*>(picture_.Graphic());
        shown_ = bitmap != nullptr ? ImageOfBitmap(*bitmap) : QImage();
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
