/*
 * Paints a fixed 350 x 262 picture of a hand holding a circuit board against a dark wall with
 * out-of-focus lights. DrawHandWithCircuitBoard sets the layering by its call order: background,
 * fingers, palm, board, thumb. That order puts the fingers behind the board and the thumb over it.
 * The board is drawn in its own coordinates, centred on the origin, and placed by a translate and
 * rotate inside save and restore. The helpers share the painter's pen and brush, and each sets the
 * ones it needs before drawing.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "CameraLook.h"
#include "PresetPictures.h"

namespace presets {
namespace {

// The copper colour is shared by the traces, vias and mounting-hole rings.
const QColor kCopper(216, 178, 74);
const QColor kSilkscreen(236, 240, 232);

void DrawWorkshopBackground(QPainter& p, const QRectF& area) {
    QLinearGradient wall(area.topLeft(), area.bottomLeft());
    wall.setColorAt(0.0, QColor(74, 88, 104));
    wall.setColorAt(1.0, QColor(28, 34, 44));
    p.fillRect(area, wall);
    // Out-of-focus lamps and reflections behind the subject.
    Lcg random(20020312);
    for (int i = 0; i < 14; ++i) {
        const QPointF centre(random.Uniform(0, area.width()),
                             random.Uniform(0, area.height() * 0.7));
        const double radius = random.Uniform(10, 34);
        QRadialGradient glow(centre, radius);
        // Lights 0, 3, 6, 9 and 12 are warm, five of the fourteen, and the rest are cool blue.
        const QColor warm = (i % 3 == 0) ? QColor(255, 214, 150) : QColor(170, 200, 235);
        glow.setColorAt(0.0, QColor(warm.red(), warm.green(), warm.blue(), 70));
        glow.setColorAt(0.8, QColor(warm.red(), warm.green(), warm.blue(), 40));
        glow.setColorAt(1.0, QColor(warm.red(), warm.green(), warm.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, radius, radius);
    }
}

// The list must hold at least one point, because the first element is read without a check. The
// stroke uses a half-transparent copper pen built here rather than the painter's current pen.
void DrawTrace(QPainter& p, std::initializer_list<QPointF> points) {
    QPainterPath path;
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it) {
        path.lineTo(*it);
    }
    p.strokePath(path, QPen(QColor(kCopper.red(), kCopper.green(), kCopper.blue(), 150), 1.6,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void DrawMountingHole(QPainter& p, QPointF centre) {
    p.setPen(Qt::NoPen);
    QRadialGradient ring(centre - QPointF(1.5, 1.5), 7);
    ring.setColorAt(0.0, QColor(255, 232, 160));
    ring.setColorAt(1.0, kCopper.darker(130));
    p.setBrush(ring);
    p.drawEllipse(centre, 6.0, 6.0);
    p.setBrush(QColor(20, 24, 30));
    p.drawEllipse(centre, 3.4, 3.4);
}

void DrawQuadFlatChip(QPainter& p, const QRectF& body) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 204, 210));
    const int pinsPerSide = 10;
    // Dividing the width into pinsPerSide + 1 gaps spaces the pins evenly with one gap free at
    // each end. For the 48-pixel chip the pitch is about 4.36, and the -1 centres each 2-pixel pin
    // on its mark. Each pass draws one pin on every side at the same offset.
    const double pitch = body.width() / (pinsPerSide + 1);
    for (int i = 1; i <= pinsPerSide; ++i) {
        const double offset = i * pitch - 1.0;
        p.drawRect(QRectF(body.left() + offset, body.top() - 4, 2.0, 4));
        p.drawRect(QRectF(body.left() + offset, body.bottom(), 2.0, 4));
        p.drawRect(QRectF(body.left() - 4, body.top() + offset, 4, 2.0));
        p.drawRect(QRectF(body.right(), body.top() + offset, 4, 2.0));
    }
    QLinearGradient plastic(body.topLeft(), body.bottomRight());
    plastic.setColorAt(0.0, QColor(58, 60, 64));
    plastic.setColorAt(1.0, QColor(16, 16, 18));
    p.setBrush(plastic);
    p.drawRoundedRect(body, 1.5, 1.5);
    p.setBrush(QColor(90, 92, 98));
    p.drawEllipse(body.topLeft() + QPointF(6, 6), 2.2, 2.2);
    // Faint laser-etched marking.
    p.setBrush(QColor(120, 122, 128, 140));
    p.drawRect(QRectF(body.left() + 10, body.center().y() - 4, body.width() - 20, 2.0));
    p.drawRect(QRectF(body.left() + 10, body.center().y() + 2, body.width() - 28, 2.0));
}

void DrawSmallOutlineChip(QPainter& p, const QRectF& body) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 204, 210));
    for (int i = 0; i < 4; ++i) {
        // Four leads from left + 3, stepping (width - 8) / 3. For the 34-pixel chip at x 38 they
        // start at 41, about 49.7, about 58.3 and 67, and the last ends at 69, 3 px inside the
        // right edge.
        const double x = body.left() + 3 + i * (body.width() - 8) / 3.0;
        p.drawRect(QRectF(x, body.top() - 3.5, 2.0, 3.5));
        p.drawRect(QRectF(x, body.bottom(), 2.0, 3.5));
    }
    QLinearGradient plastic(body.topLeft(), body.bottomLeft());
    plastic.setColorAt(0.0, QColor(52, 54, 58));
    plastic.setColorAt(1.0, QColor(20, 20, 22));
    p.setBrush(plastic);
    p.drawRect(body);
}

void DrawSurfaceResistor(QPainter& p, QPointF centre, bool vertical, QColor bodyColour) {
    // The whole body is first painted as metal end caps. The coloured middle then leaves 2 px of
    // metal at each end, along the long side.
    const QSizeF size = vertical ? QSizeF(4, 8) : QSizeF(8, 4);
    const QRectF body(centre - QPointF(size.width() / 2, size.height() / 2), size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 216, 220));
    p.drawRect(body);
    p.setBrush(bodyColour);
    p.drawRect(vertical ? body.adjusted(0, 2, 0, -2) : body.adjusted(2, 0, -2, 0));
}

void DrawElectrolyticCapacitor(QPainter& p, QPointF centre, double radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(centre + QPointF(2.5, 3), radius, radius);
    // The gradient centre sits up and to the left of the can, so it looks lit from there. The
    // cross marks the vent, and the blue pie covers 200 to 260 degrees.
    QRadialGradient can(centre - QPointF(radius * 0.4, radius * 0.4), radius * 1.6);
    can.setColorAt(0.0, QColor(236, 240, 246));
    can.setColorAt(0.5, QColor(150, 160, 175));
    can.setColorAt(1.0, QColor(70, 78, 92));
    p.setBrush(can);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(60, 64, 72), 1.2));
    p.drawLine(centre - QPointF(radius * 0.55, 0), centre + QPointF(radius * 0.55, 0));
    p.drawLine(centre - QPointF(0, radius * 0.55), centre + QPointF(0, radius * 0.55));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 50, 120, 170));
    p.drawPie(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 200 * 16,
              60 * 16);
}

void DrawPinHeader(QPainter& p, QPointF start, int pins) {
    // The housing begins 5 px before the first pin and gives each pin a 10-pixel cell, so every
    // pin is centred in its cell. For 11 pins at (-80, -54), it spans x -85 to 25 and y -59 to
    // -49, inside the silkscreen box drawn at (-86, -62).
    const QRectF housing(start - QPointF(5, 5), QSizeF(pins * 10.0, 10));
    QLinearGradient plastic(housing.topLeft(), housing.bottomLeft());
    plastic.setColorAt(0.0, QColor(60, 60, 62));
    plastic.setColorAt(1.0, QColor(14, 14, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(plastic);
    p.drawRect(housing);
    for (int i = 0; i < pins; ++i) {
        const QPointF pin = start + QPointF(i * 10.0, 0);
        QLinearGradient gold(pin - QPointF(2, 2), pin + QPointF(2, 2));
        gold.setColorAt(0.0, QColor(255, 236, 170));
        gold.setColorAt(1.0, QColor(170, 130, 40));
        p.setBrush(gold);
        p.drawRect(QRectF(pin - QPointF(2, 2), QSizeF(4, 4)));
    }
}

// The board in its own coordinates: centred on the origin, 200 x 130.
void DrawCircuitBoard(QPainter& p) {
    // The face spans -100 to 100 across and -65 to 65 down. Everything below is placed relative to
    // this.
    const QRectF face(-100, -65, 200, 130);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    // Three stacked copies give depth: a translucent shadow offset by (7, 9), a dark edge offset
    // by (2, 3), and the gradient face on top.
    p.drawRoundedRect(face.translated(7, 9), 5, 5);
    p.setBrush(QColor(12, 52, 26));
    p.drawRoundedRect(face.translated(2, 3), 5, 5);

    QLinearGradient mask(face.topLeft(), face.bottomRight());
    mask.setColorAt(0.0, QColor(52, 160, 82));
    mask.setColorAt(0.55, QColor(30, 118, 56));
    mask.setColorAt(1.0, QColor(18, 86, 40));
    p.setBrush(mask);
    p.drawRoundedRect(face, 5, 5);

    // Several traces end exactly on the via centres listed below. The vias are drawn afterwards,
    // so they cover those trace ends.
    DrawTrace(p, {{-38, -30}, {-38, -48}, {-20, -58}});
    DrawTrace(p, {{-30, -30}, {-30, -44}, {0, -44}, {10, -54}});
    DrawTrace(p, {{-22, -30}, {-22, -38}, {30, -38}, {40, -48}, {40, -54}});
    DrawTrace(p, {{-8, -14}, {20, -14}, {32, -26}, {46, -26}});
    DrawTrace(p, {{-8, -6}, {36, -6}, {46, 4}, {46, 14}});
    DrawTrace(p, {{-8, 2}, {14, 2}, {26, 14}, {26, 40}, {40, 54}});
    DrawTrace(p, {{-30, 20}, {-30, 36}, {-18, 48}, {20, 48}});
    DrawTrace(p, {{-38, 20}, {-38, 44}, {-60, 44}, {-76, 28}});
    DrawTrace(p, {{-54, -6}, {-70, -6}, {-80, -16}, {-80, -44}});
    DrawTrace(p, {{-54, 2}, {-84, 2}});
    DrawTrace(p, {{60, 30}, {84, 30}, {88, 26}, {88, -30}});
    for (const QPointF via : {QPointF(-20, -58), QPointF(10, -54), QPointF(46, 14), QPointF(20, 48),
                              QPointF(-76, 28), QPointF(-84, 2)}) {
        p.setBrush(kCopper);
        p.drawEllipse(via, 2.4, 2.4);
        p.setBrush(QColor(16, 40, 22));
        p.drawEllipse(via, 1.0, 1.0);
    }

    // Silkscreen outlines under the components.
    p.setPen(QPen(kSilkscreen, 0.9));
    p.setBrush(Qt::NoBrush);
    // The outlines are drawn before the parts, so the parts cover them. The quad chip at (-54,
    // -30, 48, 48) sits 6 px inside its 60 x 60 outline, and its 4-pixel pins reach to within 2 px
    // of it.
    p.drawRect(QRectF(-60, -36, 60, 60));
    p.drawRect(QRectF(34, -40, 42, 24));
    p.drawEllipse(QPointF(62, 30), 17, 17);
    p.drawRect(QRectF(-86, -62, 116, 16));

    DrawQuadFlatChip(p, QRectF(-54, -30, 48, 48));
    DrawSmallOutlineChip(p, QRectF(38, -35, 34, 14));
    DrawElectrolyticCapacitor(p, QPointF(62, 30), 14);
    DrawPinHeader(p, QPointF(-80, -54), 11);
    const QColor black(28, 28, 30);
    const QColor tan(190, 150, 100);
    DrawSurfaceResistor(p, QPointF(10, 22), false, black);
    DrawSurfaceResistor(p, QPointF(10, 32), false, black);
    DrawSurfaceResistor(p, QPointF(-76, 12), true, tan);
    DrawSurfaceResistor(p, QPointF(-68, 12), true, tan);
    DrawSurfaceResistor(p, QPointF(40, -4), true, black);
    DrawSurfaceResistor(p, QPointF(-6, 40), false, tan);

    // A status LED.
    p.setPen(Qt::NoPen);
    // A metal pad 10 px wide with a 6-pixel red body on top, leaving 2 px of pad showing at each
    // end.
    p.setBrush(QColor(210, 214, 220));
    p.drawRect(QRectF(76, -8, 10, 6));
    QRadialGradient led(QPointF(80, -6), 6);
    led.setColorAt(0.0, QColor(255, 190, 170));
    led.setColorAt(0.5, QColor(230, 30, 30));
    led.setColorAt(1.0, QColor(120, 0, 0));
    p.setBrush(led);
    p.drawRect(QRectF(78, -8, 6, 6));

    DrawMountingHole(p, QPointF(-90, 55));
    DrawMountingHole(p, QPointF(90, 55));
    DrawMountingHole(p, QPointF(90, -55));

    // Light falling across the glossy solder mask.
    QLinearGradient sheen(QPointF(-100, -65), QPointF(-20, 40));
    sheen.setColorAt(0.0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(face, 5, 5);
}

// Colours run from light at the lit point to dark at the shaded point, and the gradient is
// returned as a brush.
QBrush SkinBrush(QPointF lit, QPointF shaded) {
    QLinearGradient skin(lit, shaded);
    skin.setColorAt(0.0, QColor(246, 204, 170));
    skin.setColorAt(0.5, QColor(226, 168, 132));
    skin.setColorAt(1.0, QColor(172, 110, 80));
    return skin;
}

QPen SkinOutline() {
    return QPen(QColor(140, 84, 60), 1.2);
}

// A finger as a tapered capsule from base to tip.
QPainterPath FingerPath(QPointF base, QPointF tip, double baseWidth, double tipWidth) {
    const QLineF axis(base, tip);
    const QLineF unit = axis.unitVector();
    const QPointF along = unit.p2() - unit.p1();
    const QPointF across(-along.y(), along.x());
    QPainterPath path;
    path.moveTo(base + across * baseWidth / 2);
    path.lineTo(tip + across * tipWidth / 2);
    path.cubicTo(tip + across * tipWidth / 2 + along * tipWidth * 0.7,
                 tip - across * tipWidth / 2 + along * tipWidth * 0.7, tip - across * tipWidth / 2);
    path.lineTo(base - across * baseWidth / 2);
    path.closeSubpath();
    return path;
}

struct Finger {
    QPointF base;
    QPointF tip;
    double width;
};

// The fingers hold the board from behind; the components beside its right edge show.
void DrawFingersBehindBoard(QPainter& p) {
    // The bases sit low and to the right, and the tips point up and to the left, ending under
    // where the board is drawn later. The tips taper to 0.85 of each width.
    const Finger fingers[] = {{QPointF(324, 184), QPointF(250, 70), 25},
                              {QPointF(336, 204), QPointF(264, 100), 25},
                              {QPointF(346, 226), QPointF(278, 132), 23}};
    for (const Finger& f : fingers) {
        p.setPen(SkinOutline());
        p.setBrush(SkinBrush(f.tip, f.base));
        p.drawPath(FingerPath(f.base, f.tip, f.width, f.width * 0.85));
        // Crease of the middle joint, across the finger.
        const QPointF along = (f.tip - f.base) / QLineF(f.base, f.tip).length();
        const QPointF across(-along.y(), along.x());
        const QPointF joint = f.base + (f.tip - f.base) * 0.45;
        p.setPen(QPen(QColor(170, 104, 76), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(joint + across * f.width * 0.3, joint - across * f.width * 0.3);
    }
}

// The shape closes along the image's bottom edge, y = 262, and its right edge, x = 350, so the
// palm runs off the picture.
void DrawPalm(QPainter& p) {
    QPainterPath palm;
    palm.moveTo(196, 262);
    palm.cubicTo(200, 230, 222, 196, 258, 176);
    palm.cubicTo(284, 164, 312, 170, 332, 190);
    palm.cubicTo(350, 208, 350, 240, 350, 262);
    palm.closeSubpath();
    p.setPen(SkinOutline());
    p.setBrush(SkinBrush(QPointF(210, 180), QPointF(330, 262)));
    p.drawPath(palm);
}

void DrawThumb(QPainter& p) {
    QPainterPath thumb;
    thumb.moveTo(214, 262);
    thumb.cubicTo(214, 228, 212, 200, 196, 176);
    thumb.cubicTo(186, 160, 178, 146, 184, 136);
    thumb.cubicTo(190, 126, 206, 128, 216, 140);
    thumb.cubicTo(232, 158, 246, 180, 262, 206);
    thumb.cubicTo(274, 226, 276, 246, 278, 262);
    thumb.closeSubpath();

    // The shadow is the thumb's own outline moved by (-6, -3), so it falls up and to the left onto
    // the board. The save and restore put back the pen and brush used before the shadow.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawPath(thumb.translated(-6, -3));
    p.restore();

    p.setPen(SkinOutline());
    p.setBrush(SkinBrush(QPointF(180, 140), QPointF(270, 230)));
    p.drawPath(thumb);

    QPainterPath nail;
    nail.moveTo(188, 142);
    nail.cubicTo(190, 132, 204, 132, 210, 142);
    nail.cubicTo(214, 150, 212, 160, 204, 162);
    nail.cubicTo(196, 164, 188, 156, 188, 142);
    QLinearGradient nailShade(QPointF(188, 134), QPointF(210, 162));
    nailShade.setColorAt(0.0, QColor(252, 226, 214));
    nailShade.setColorAt(1.0, QColor(222, 160, 140));
    p.setPen(QPen(QColor(170, 110, 90), 1.0));
    p.setBrush(nailShade);
    p.drawPath(nail);
    p.setPen(QPen(QColor(255, 255, 255, 150), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(194, 140), QPointF(198, 137));

    // Crease of the joint and the soft highlight along the thumb's back.
    p.setPen(QPen(QColor(176, 112, 84), 1.3, Qt::SolidLine, Qt::RoundCap));
    // The crease arc starts at 200 degrees and spans 110 degrees, given in Qt's sixteenths of a
    // degree.
    p.drawArc(QRectF(196, 176, 30, 14), 200 * 16, 110 * 16);
    p.setPen(QPen(QColor(255, 226, 200, 110), 5.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(192, 172), QPointF(206, 200));
}

}  // namespace

QImage DrawHandWithCircuitBoard() {
    QImage image(350, 262, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawWorkshopBackground(p, QRectF(image.rect()));
    DrawFingersBehindBoard(p);
    DrawPalm(p);
    // The board's origin moves to (160, 108) and its axes turn by -7 degrees, which is
    // counter-clockwise on screen. Restoring afterwards returns the thumb to plain image
    // coordinates.
    p.save();
    p.translate(160, 108);
    p.rotate(-7);
    DrawCircuitBoard(p);
    p.restore();
    // Drawn after the board, so the thumb and its shadow lie over the board's left part.
    DrawThumb(p);
    return image;
}

}  // namespace presets
