/*
 * Paints a 32 x 32 icon on a transparent background. It shows a dark rounded film strip with light
 * sprocket holes along the top and bottom. In the middle is a frame holding a sky gradient, a sun
 * and green hills.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "PresetPictures.h"

namespace presets {

// A strip of film with a landscape in its frame: pictures turned into a movie.
QImage DrawAppIcon() {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);

    // The half-pixel offsets let the 1-pixel antialiased outline cover whole pixels: x = 1.5 spans
    // 1.0 to 2.0.
    const QRectF strip(1.5, 4.5, 29, 23);
    QLinearGradient film(strip.topLeft(), strip.bottomLeft());
    film.setColorAt(0.0, QColor(70, 72, 80));
    film.setColorAt(1.0, QColor(24, 25, 30));
    p.setPen(QPen(QColor(10, 10, 12), 1.0));
    p.setBrush(film);
    p.drawRoundedRect(strip, 2, 2);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 238, 242));
    for (int i = 0; i < 6; ++i) {
        // The six holes start 4.5 apart from x = 3.5, so the last one spans 26 to 28.5, inside the
        // strip's right edge at 30.5.
        p.drawRoundedRect(QRectF(3.5 + i * 4.5, 6, 2.5, 2.5), 0.6, 0.6);
        p.drawRoundedRect(QRectF(3.5 + i * 4.5, 23.5, 2.5, 2.5), 0.6, 0.6);
    }

    const QRectF frame(4, 10, 24, 12);
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0.0, QColor(60, 140, 230));
    sky.setColorAt(1.0, QColor(170, 215, 250));
    p.setBrush(sky);
    p.drawRect(frame);
    p.save();
    // The clip keeps the sun and the hills' curves inside the frame. The save and restore calls
    // remove the clip again afterwards.
    p.setClipRect(frame);
    p.setBrush(QColor(255, 210, 60));
    p.drawEllipse(QPointF(22, 13.5), 2.5, 2.5);
    QPainterPath hills;
    hills.moveTo(4, 22);
    hills.lineTo(4, 18);
    hills.cubicTo(9, 13, 12, 14, 16, 18);
    hills.cubicTo(20, 15, 25, 15, 28, 18);
    hills.lineTo(28, 22);
    hills.closeSubpath();
    // The grass gradient runs over y 14 to 22, the vertical range the hills cover.
    QLinearGradient grass(QPointF(0, 14), QPointF(0, 22));
    grass.setColorAt(0.0, QColor(90, 190, 80));
    grass.setColorAt(1.0, QColor(30, 110, 40));
    p.setBrush(grass);
    p.drawPath(hills);
    p.restore();
    return icon;
}

}  // namespace presets
