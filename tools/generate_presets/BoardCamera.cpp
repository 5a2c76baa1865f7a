/*
 * Paints a fixed 350 x 262 picture of a small camera board with a lens, wires and a studio
 * backdrop. DrawBoardCamera creates the image and calls the helpers in a set order. Each call
 * paints over the earlier ones, so the order decides what covers what: backdrop, wires, board,
 * lens holder, lens. All positions are absolute pixel coordinates, and the board, holder and lens
 * are placed from kLensCentre.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "PresetPictures.h"

namespace presets {
namespace {

// Shared anchor: the holder and lens are centred on it, and the board square is derived from it in
// DrawBoardCamera.
const QPointF kLensCentre(172, 118);

void DrawStudioBackdrop(QPainter& p, const QRectF& area) {
    QLinearGradient backdrop(area.topLeft(), area.bottomLeft());
    backdrop.setColorAt(0.0, QColor(236, 240, 245));
    backdrop.setColorAt(0.6, QColor(206, 214, 224));
    backdrop.setColorAt(1.0, QColor(176, 186, 200));
    p.fillRect(area, backdrop);
}

// A soft shadow: stacked translucent shapes growing outwards.
void DrawSoftShadow(QPainter& p, const QRectF& shape, double radius) {
    p.setPen(Qt::NoPen);
    for (int i = 10; i >= 0; --i) {
        p.setBrush(QColor(20, 30, 50, 10));
        p.drawRoundedRect(shape.adjusted(-i, -i, i, i), radius + i, radius + i);
    }
}

// Three wires start 10 px apart at x = 158, 168 and 178, all at y = 206. Each is stroked three
// times: a dark copy offset by (3, 4) as a shadow, the coloured wire, and a thin light line
// shifted 1.5 px left. For i = 2, the end point is at x = 178 + 60 + 28 = 266 and y = 270, below
// the 262-pixel image, so the wires run off the bottom edge.
void DrawWires(QPainter& p) {
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 30, 34), QColor(230, 190, 30)};
    for (int i = 0; i < 3; ++i) {
        const double x = 158 + i * 10;
        QPainterPath wire;
        wire.moveTo(x, 206);
        wire.cubicTo(x, 236, x + 40 + i * 12, 226, x + 60 + i * 14, 270);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 60), 7, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wire.translated(3, 4));
        p.setPen(QPen(colours[i], 6, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wire);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wire.translated(-1.5, 0));
    }
}

// Layers from back to front: the soft shadow offset by (8, 10), a dark copy offset by (3, 4) that
// shows as the board's edge, and the gradient face.
void DrawBoard(QPainter& p, const QRectF& face) {
    DrawSoftShadow(p, face.translated(8, 10), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 40, 22));
    p.drawRoundedRect(face.translated(3, 4), 6, 6);
    QLinearGradient mask(face.topLeft(), face.bottomRight());
    mask.setColorAt(0.0, QColor(40, 120, 70));
    mask.setColorAt(1.0, QColor(16, 70, 38));
    p.setBrush(mask);
    p.drawRoundedRect(face, 6, 6);

    const double inset = 12;
    // One gold pad per corner, inset 12 px. The centre fill reuses the backdrop's middle colour,
    // so each pad looks drilled through.
    for (const QPointF corner :
         {face.topLeft() + QPointF(inset, inset), face.topRight() + QPointF(-inset, inset),
          face.bottomLeft() + QPointF(inset, -inset),
          face.bottomRight() + QPointF(-inset, -inset)}) {
        QRadialGradient ring(corner - QPointF(2, 2), 9);
        ring.setColorAt(0.0, QColor(255, 236, 170));
        ring.setColorAt(1.0, QColor(160, 120, 40));
        p.setBrush(ring);
        p.drawEllipse(corner, 7.5, 7.5);
        p.setBrush(QColor(206, 214, 224));
        p.drawEllipse(corner, 4.2, 4.2);
    }

    // Small parts around the lens holder.
    p.setBrush(QColor(200, 204, 210));
    // Five parts spaced 14 px apart, each an 8 x 4 metal rectangle with a 4 x 4 middle whose
    // colour alternates. The metal brush is restored at the end of each pass because the middle
    // colour replaces it.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(face.left() + 30 + i * 14, face.bottom() - 22, 8, 4));
        p.setBrush(i % 2 ? QColor(30, 30, 32) : QColor(170, 130, 90));
        p.drawRect(QRectF(face.left() + 32 + i * 14, face.bottom() - 22, 4, 4));
        p.setBrush(QColor(200, 204, 210));
    }
    QLinearGradient crystal(QPointF(0, face.top() + 10), QPointF(0, face.top() + 22));
    crystal.setColorAt(0.0, QColor(240, 242, 246));
    crystal.setColorAt(1.0, QColor(140, 146, 156));
    p.setBrush(crystal);
    p.drawRoundedRect(QRectF(face.center().x() - 14, face.top() + 8, 28, 10), 5, 5);

    // Connector for the supply and video wires.
    QLinearGradient housing(QPointF(0, face.bottom() - 14), QPointF(0, face.bottom() + 2));
    housing.setColorAt(0.0, QColor(250, 250, 246));
    housing.setColorAt(1.0, QColor(200, 198, 188));
    p.setBrush(housing);
    // The connector spans x 150 to 186, which covers the wire starts at x 158 to 178. Since the
    // board is drawn after the wires, the wires appear to come out of it. With the board's bottom
    // at 212, the connector spans y 196 to 212 and contains the wires' start at y = 206.
    p.drawRoundedRect(QRectF(150, face.bottom() - 16, 36, 16), 2, 2);
}

void DrawLensHolder(QPainter& p) {
    // A 92 x 92 square centred on the lens, from (126, 72) to (218, 164).
    const QRectF holder(kLensCentre - QPointF(46, 46), QSizeF(92, 92));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawRoundedRect(holder.translated(5, 6), 8, 8);
    QLinearGradient plastic(holder.topLeft(), holder.bottomRight());
    plastic.setColorAt(0.0, QColor(70, 72, 78));
    plastic.setColorAt(0.4, QColor(36, 37, 40));
    plastic.setColorAt(1.0, QColor(12, 12, 14));
    p.setBrush(plastic);
    p.drawRoundedRect(holder, 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(holder.adjusted(2, 2, -2, -2), 7, 7);

    // Two screws at opposite corners, 11 px in from the holder's edge.
    for (const QPointF screw :
         {holder.topLeft() + QPointF(11, 11), holder.bottomRight() - QPointF(11, 11)}) {
        QRadialGradient head(screw - QPointF(2, 2), 7);
        head.setColorAt(0.0, QColor(250, 250, 252));
        head.setColorAt(1.0, QColor(110, 114, 122));
        p.setPen(Qt::NoPen);
        p.setBrush(head);
        p.drawEllipse(screw, 5.5, 5.5);
        p.setPen(QPen(QColor(50, 52, 58), 1.4));
        p.drawLine(screw - QPointF(3, 0), screw + QPointF(3, 0));
        p.drawLine(screw - QPointF(0, 3), screw + QPointF(0, 3));
    }
}

// Concentric layers around the lens centre with shrinking radii: focusing ring 38, barrel 31,
// glass 23.
void DrawLens(QPainter& p) {
    const QPointF c = kLensCentre;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(c + QPointF(4, 5), 38, 38);

    // Knurled focusing ring.
    QRadialGradient ring(c - QPointF(12, 12), 52);
    ring.setColorAt(0.0, QColor(90, 92, 98));
    ring.setColorAt(1.0, QColor(18, 18, 20));
    p.setBrush(ring);
    p.drawEllipse(c, 38, 38);
    p.setPen(QPen(QColor(110, 112, 120), 1.0));
    // Sixty ticks 6 degrees apart, running from radius 33.5 to 37.5, so they stay inside the
    // ring's radius of 38.
    for (int i = 0; i < 60; ++i) {
        const double angle = i * 2 * std::numbers::pi / 60;
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(c + dir * 33.5, c + dir * 37.5);
    }

    // Barrel and the front glass.
    p.setPen(QPen(QColor(130, 134, 140), 1.2));
    QRadialGradient barrel(c + QPointF(8, 8), 36);
    barrel.setColorAt(0.0, QColor(20, 20, 22));
    barrel.setColorAt(1.0, QColor(64, 66, 72));
    p.setBrush(barrel);
    p.drawEllipse(c, 31, 31);
    p.setPen(Qt::NoPen);
    QRadialGradient glass(c + QPointF(4, 5), 24);
    glass.setColorAt(0.0, QColor(6, 8, 20));
    glass.setColorAt(0.55, QColor(24, 34, 80));
    glass.setColorAt(0.85, QColor(70, 40, 110));
    glass.setColorAt(1.0, QColor(10, 10, 14));
    p.setBrush(glass);
    p.drawEllipse(c, 23, 23);

    // Coating reflections and highlights.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 220, 150, 120), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt gives arc angles in sixteenths of a degree, so this arc starts at 200 degrees and spans
    // 70 degrees.
    p.drawArc(QRectF(c - QPointF(17, 17), QSizeF(34, 34)), 200 * 16, 70 * 16);
    p.setPen(QPen(QColor(200, 120, 255, 110), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(c - QPointF(12, 12), QSizeF(24, 24)), 20 * 16, 60 * 16);
    p.setPen(Qt::NoPen);
    QRadialGradient highlight(c - QPointF(9, 10), 8);
    highlight.setColorAt(0.0, QColor(255, 255, 255, 230));
    highlight.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(highlight);
    p.drawEllipse(c - QPointF(9, 10), 8, 6);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(c + QPointF(10, 11), 2.5, 2.0);
}

}  // namespace

// The backdrop fills the whole image rectangle first, so no pixel keeps the uninitialised contents
// of the freshly created image.
QImage DrawBoardCamera() {
    QImage image(350, 262, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawStudioBackdrop(p, QRectF(image.rect()));
    DrawWires(p);
    // A 172-pixel square around the lens centre, moved down 8 px: from (86, 40) to (258, 212).
    DrawBoard(p, QRectF(kLensCentre - QPointF(86, 86), QSizeF(172, 172)).adjusted(0, 8, 0, 8));
    DrawLensHolder(p);
    DrawLens(p);
    return image;
}

}  // namespace presets
