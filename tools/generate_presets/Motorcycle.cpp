/*
 * Paints a side view of a motorcycle in colour on a 384 x 288 image, then turns it into a grey
 * frame through ToGreyFrame. The wheels, swingarm, frame and fork are placed from a few shared
 * points (the two hubs, the swingarm pivot, the steering head) plus the tyre radius and the ground
 * line. Moving one of these points moves every part drawn from it, while the hard-coded shapes
 * around them stay put. DrawMotorcycle paints from back to front: setting, wheels, exhaust, frame,
 * engine, tank and seat, and last the fork and front end, which cover the front wheel. Chrome
 * supplies the banded gradient used for every bright metal part.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "CameraLook.h"
#include "PresetPictures.h"

namespace presets {
namespace {

const QPointF kRearHub(96, 206);
const QPointF kFrontHub(294, 206);
const QPointF kSwingarmPivot(178, 182);
const QPointF kSteeringHead(266, 102);
constexpr double kTyreRadius = 52;
// The hubs sit at y 206 and the tyres have radius 52, so 258 is where both tyres touch the ground.
constexpr double kGroundY = 258;

// Light, dark at 0.35, light again at 0.55, then dark: two bright bands give a polished-metal
// reflection along the line from `from` to `to`.
QBrush Chrome(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0.0, QColor(250, 250, 252));
    g.setColorAt(0.35, QColor(170, 174, 182));
    g.setColorAt(0.55, QColor(235, 238, 242));
    g.setColorAt(1.0, QColor(80, 84, 92));
    return g;
}

void DrawSetting(QPainter& p, const QRectF& area) {
    // The wall fades down to y 200, where the ground starts. Only area's size and bottom edge are
    // used.
    QLinearGradient wall(area.topLeft(), QPointF(0, 200));
    wall.setColorAt(0.0, QColor(205, 208, 212));
    wall.setColorAt(1.0, QColor(150, 152, 156));
    p.fillRect(QRectF(0, 0, area.width(), 200), wall);
    QLinearGradient ground(QPointF(0, 200), area.bottomLeft());
    ground.setColorAt(0.0, QColor(120, 120, 122));
    ground.setColorAt(1.0, QColor(70, 70, 72));
    p.fillRect(QRectF(0, 200, area.width(), area.height() - 200), ground);
    p.setPen(Qt::NoPen);
    // The gradient's radius of 170 matches the ellipse's horizontal radius, so the shadow fades to
    // nothing at its left and right ends. Vertically it is only 14 tall, so it stays dark across
    // its height.
    QRadialGradient shadow(QPointF(195, kGroundY), 170);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 150));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(QPointF(195, kGroundY + 2), 170, 14);
}

void DrawWheel(QPainter& p, QPointF hub, bool withDisc) {
    p.setPen(Qt::NoPen);
    // Lighting comes from up-left, at hub - (10, 14), with a radius of 67.6.
    QRadialGradient rubber(hub - QPointF(10, 14), kTyreRadius * 1.3);
    rubber.setColorAt(0.0, QColor(70, 70, 74));
    rubber.setColorAt(1.0, QColor(10, 10, 12));
    p.setBrush(rubber);
    p.drawEllipse(hub, kTyreRadius, kTyreRadius);
    // Tread blocks.
    p.setPen(QPen(QColor(40, 40, 44), 2.0));
    // 48 tread marks, one every 7.5 degrees, from radius 48 to 51.5 just inside the tyre's edge.
    for (int i = 0; i < 48; ++i) {
        const double a = i * 2 * std::numbers::pi / 48;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(hub + dir * (kTyreRadius - 4), hub + dir * (kTyreRadius - 0.5));
    }
    // Rim.
    p.setPen(Qt::NoPen);
    p.setBrush(Chrome(hub - QPointF(40, 40), hub + QPointF(40, 40)));
    p.drawEllipse(hub, 40, 40);
    p.setBrush(QColor(150, 154, 160));
    // The three nested discs (40, 36, 34.5) leave a 4-pixel chrome rim and a 1.5-pixel grey band
    // around the dark inside of the wheel.
    p.drawEllipse(hub, 36, 36);
    QRadialGradient inside(hub, 36);
    inside.setColorAt(0.0, QColor(90, 90, 94));
    inside.setColorAt(1.0, QColor(50, 50, 54));
    p.setBrush(inside);
    p.drawEllipse(hub, 34.5, 34.5);
    // Spokes cross from both sides of the hub.
    p.setPen(QPen(QColor(220, 222, 228), 1.0));
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * std::numbers::pi / 32;
        // The inner end of each spoke is turned 0.5 radian away from its outer end, one way on
        // even spokes and the other way on odd ones. Neighbouring spokes therefore lean in
        // opposite directions and cross, as laced spokes do.
        const double b = a + (i % 2 ? 0.5 : -0.5);
        p.drawLine(hub + QPointF(std::cos(b), std::sin(b)) * 6,
                   hub + QPointF(std::cos(a), std::sin(a)) * 35);
    }
    if (withDisc) {
        p.setPen(QPen(QColor(60, 60, 64), 1.0));
        p.setBrush(Chrome(hub - QPointF(18, 18), hub + QPointF(18, 18)));
        p.drawEllipse(hub, 19, 19);
        p.setBrush(QColor(40, 40, 44));
        for (int i = 0; i < 8; ++i) {
            const double a = i * 2 * std::numbers::pi / 8;
            // Eight bolt holes on a circle of radius 13, one every 45 degrees.
            p.drawEllipse(hub + QPointF(std::cos(a), std::sin(a)) * 13, 1.8, 1.8);
        }
        // Brake calliper.
        p.setBrush(QColor(30, 30, 34));
        // The calliper is a box left of and above the hub (x - 24..x - 12, y - 20..y + 2),
        // overlapping the disc's edge.
        p.drawRoundedRect(QRectF(hub.x() - 24, hub.y() - 20, 12, 22), 4, 4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Chrome(hub - QPointF(8, 8), hub + QPointF(8, 8)));
    // The hub cap and axle are painted last, over the inner ends of the spokes.
    p.drawEllipse(hub, 8, 8);
    p.setBrush(QColor(40, 40, 44));
    p.drawEllipse(hub, 3, 3);
}

void DrawExhaust(QPainter& p) {
    QPainterPath pipe;
    // The pipe runs from below the engine's cylinder, down and back to the muffler at x 130.
    pipe.moveTo(228, 150);
    pipe.cubicTo(246, 190, 220, 214, 180, 212);
    pipe.lineTo(130, 200);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 62, 66), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(pipe);
    p.setPen(QPen(QColor(220, 222, 228), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(pipe);
    p.setPen(QPen(QColor(255, 255, 255), 1.5, Qt::SolidLine, Qt::RoundCap));
    // Three strokes along the same path: a dark 9-pixel edge, a bright 6-pixel body and a
    // 1.5-pixel highlight raised 1.5 pixels.
    p.drawPath(pipe.translated(0, -1.5));

    QPainterPath muffler;
    muffler.moveTo(148, 192);
    muffler.lineTo(52, 168);
    muffler.cubicTo(44, 166, 42, 184, 50, 186);
    muffler.lineTo(146, 212);
    muffler.closeSubpath();
    p.setPen(QPen(QColor(60, 62, 66), 1.0));
    // The gradient runs across the muffler's depth, from its top toward its bottom edge.
    p.setBrush(Chrome(QPointF(100, 172), QPointF(96, 206)));
    p.drawPath(muffler);
    p.setBrush(QColor(30, 30, 34));
    // The dark tailpipe opening at the muffler's rear end.
    p.drawEllipse(QPointF(48, 176), 4, 9);
}

void DrawEngine(QPainter& p) {
    // Air-cooled cylinder, tilted forward, its fins catching the light.
    p.save();
    p.translate(210, 146);
    p.rotate(18);
    p.setPen(QPen(QColor(40, 40, 44), 1.0));
    p.setBrush(QColor(34, 34, 38));
    p.drawRect(QRectF(-16, -40, 32, 50));
    for (int i = 0; i < 7; ++i) {
        // The fins are widest in the middle: for i = 0..6 the half widths are 21.5, 23, 24.5, 26,
        // 24.5, 23 and 21.5, spaced 6.5 apart.
        const double halfWidth = 26 - std::abs(i - 3) * 1.5;
        p.setBrush(Chrome(QPointF(-halfWidth, 0), QPointF(halfWidth, 0)));
        p.drawRoundedRect(QRectF(-halfWidth, -38 + i * 6.5, 2 * halfWidth, 3.5), 1.5, 1.5);
    }
    p.setBrush(Chrome(QPointF(-14, -50), QPointF(14, -40)));
    p.drawRoundedRect(QRectF(-14, -48, 28, 10), 4, 4);
    // Restores page coordinates, so the crankcase below is placed without the rotation.
    p.restore();

    // Crankcase and gearbox.
    QPainterPath crankcase;
    crankcase.moveTo(168, 168);
    crankcase.cubicTo(170, 150, 200, 148, 222, 158);
    crankcase.cubicTo(240, 166, 244, 196, 226, 206);
    crankcase.cubicTo(200, 214, 176, 210, 168, 196);
    crankcase.closeSubpath();
    p.setPen(QPen(QColor(40, 40, 44), 1.0));
    p.setBrush(Chrome(QPointF(180, 150), QPointF(220, 212)));
    p.drawPath(crankcase);
    p.setBrush(QColor(120, 124, 130));
    p.drawEllipse(QPointF(204, 184), 13, 13);
    p.setBrush(Chrome(QPointF(196, 176), QPointF(212, 192)));
    // A chrome cover of radius 8 inside a grey one of radius 13.
    p.drawEllipse(QPointF(204, 184), 8, 8);
}

void DrawFrameAndSwingarm(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(25, 25, 28), 7, Qt::SolidLine, Qt::RoundCap));
    // The swingarm: a 7-pixel bar from the rear hub forward to the pivot.
    p.drawLine(kRearHub, kSwingarmPivot);
    p.setPen(QPen(QColor(25, 25, 28), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath frame;
    frame.moveTo(kSteeringHead);
    frame.lineTo(238, 208);
    frame.lineTo(kSwingarmPivot);
    frame.lineTo(160, 118);
    // A second subpath. The steering head, moved slightly, runs back to (160, 118), which the
    // first subpath also reaches, and then on to the seat rail's end at (110, 116).
    frame.moveTo(kSteeringHead + QPointF(-4, 6));
    frame.lineTo(160, 118);
    frame.lineTo(110, 116);
    p.drawPath(frame);
    // Rear shock absorber with its spring.
    p.setPen(QPen(QColor(30, 30, 34), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(116, 192), QPointF(136, 120));
    p.setPen(QPen(QColor(210, 214, 220), 2));
    for (int i = 0; i < 8; ++i) {
        // Coils are spaced at eighths of the way from (118, 184) toward (136, 126). i stops at 7,
        // so the last coil sits at 7/8 of the way.
        const QPointF at = QPointF(118, 184) + (QPointF(136, 126) - QPointF(118, 184)) * (i / 8.0);
        p.drawLine(at - QPointF(5, 0), at + QPointF(5, -2));
    }
}

void DrawForkAndFront(QPainter& p) {
    // Telescopic fork: chrome stanchion into a dark slider.
    const QPointF top = kSteeringHead + QPointF(-2, -8);
    // With top at (264, 94), mid is 55% of the way to the front hub: (280.5, 155.6).
    const QPointF mid = top + (kFrontHub - top) * 0.55;
    p.setPen(QPen(QColor(80, 84, 90), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(top, mid);
    p.setPen(QPen(QColor(235, 238, 242), 5, Qt::SolidLine, Qt::RoundCap));
    // A narrower bright stroke over the wider dark one leaves a chrome stanchion with dark edges.
    p.drawLine(top, mid);
    p.setPen(QPen(QColor(30, 30, 34), 9, Qt::SolidLine, Qt::RoundCap));
    // The slider is dark and 9 wide, wider than the stanchion, from mid down to the hub.
    p.drawLine(mid, kFrontHub);

    QPainterPath fender;
    fender.moveTo(kFrontHub + QPointF(-48, -10));
    fender.cubicTo(kFrontHub + QPointF(-40, -66), kFrontHub + QPointF(30, -70),
                   kFrontHub + QPointF(54, -20));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 20, 24), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(fender);
    p.setPen(QPen(QColor(255, 140, 140), 1.5, Qt::SolidLine, Qt::RoundCap));
    // A light-red highlight raised 2.5 pixels along the mudguard's top.
    p.drawPath(fender.translated(0, -2.5));

    // Handlebar, grip and mirror.
    p.setPen(QPen(QColor(210, 214, 220), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(top, top + QPointF(-10, -16));
    p.drawLine(top + QPointF(-10, -16), top + QPointF(-30, -14));
    p.setPen(QPen(QColor(20, 20, 22), 6, Qt::SolidLine, Qt::RoundCap));
    // The grip covers the outer end of the handlebar, from top + (-24, -14) outward.
    p.drawLine(top + QPointF(-24, -14), top + QPointF(-38, -12));
    p.setPen(QPen(QColor(60, 60, 64), 2));
    p.drawLine(top + QPointF(-6, -16), top + QPointF(-2, -36));
    p.setPen(Qt::NoPen);
    p.setBrush(Chrome(top + QPointF(-10, -44), top + QPointF(6, -32)));
    p.drawEllipse(top + QPointF(-2, -38), 8, 5);

    // Headlight.
    const QPointF lamp = kSteeringHead + QPointF(18, 4);
    p.setBrush(Chrome(lamp - QPointF(15, 15), lamp + QPointF(15, 15)));
    p.setPen(QPen(QColor(40, 40, 44), 1.0));
    p.drawEllipse(lamp, 15, 15);
    QRadialGradient glass(lamp + QPointF(3, -3), 12);
    glass.setColorAt(0.0, QColor(255, 255, 250));
    glass.setColorAt(0.6, QColor(220, 224, 230));
    glass.setColorAt(1.0, QColor(150, 156, 166));
    p.setBrush(glass);
    // The glass sits 4 pixels toward the front inside the chrome shell, and its highlight centre
    // sits off the middle.
    p.drawEllipse(lamp + QPointF(4, 0), 8, 12);
}

void DrawTankSeatAndTail(QPainter& p) {
    // Rear fender and tail light.
    QPainterPath rear;
    rear.moveTo(kRearHub + QPointF(50, -40));
    // An arc over the rear wheel, from 50 pixels ahead of the hub to 60 behind it, 40 pixels above
    // the hub.
    rear.cubicTo(kRearHub + QPointF(20, -70), kRearHub + QPointF(-40, -70),
                 kRearHub + QPointF(-60, -40));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 20, 24), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rear);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 40, 40));
    // The tail light sits just behind the arc's rear end, at x 30.
    p.drawRoundedRect(QRectF(kRearHub.x() - 66, kRearHub.y() - 50, 12, 8), 2, 2);

    // Seat.
    QPainterPath seat;
    seat.moveTo(96, 118);
    seat.cubicTo(100, 104, 140, 102, 170, 104);
    seat.cubicTo(186, 104, 192, 112, 190, 120);
    seat.lineTo(100, 124);
    seat.closeSubpath();
    QLinearGradient leather(QPointF(0, 100), QPointF(0, 124));
    leather.setColorAt(0.0, QColor(80, 70, 66));
    leather.setColorAt(1.0, QColor(14, 12, 12));
    p.setBrush(leather);
    p.drawPath(seat);

    // Side panel under the seat.
    p.setBrush(QColor(30, 30, 34));
    // The side panel is painted after the seat, so it covers the seat's lower edge.
    p.drawPolygon(
        QPolygonF({QPointF(128, 122), QPointF(176, 120), QPointF(170, 150), QPointF(140, 152)}));

    // Tank: deep paint with a long reflection.
    QPainterPath tank;
    tank.moveTo(176, 118);
    tank.cubicTo(180, 92, 220, 84, 262, 94);
    tank.cubicTo(272, 98, 270, 116, 258, 124);
    // The tank is painted after the seat, so its rear end (x 176..190) covers the seat's front.
    tank.cubicTo(236, 136, 200, 138, 180, 132);
    tank.closeSubpath();
    QLinearGradient paint(QPointF(0, 86), QPointF(0, 138));
    paint.setColorAt(0.0, QColor(240, 70, 70));
    paint.setColorAt(0.4, QColor(170, 20, 26));
    paint.setColorAt(1.0, QColor(70, 6, 10));
    p.setPen(QPen(QColor(60, 6, 8), 1.0));
    p.setBrush(paint);
    p.drawPath(tank);
    p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shine;
    shine.moveTo(190, 104);
    shine.cubicTo(210, 94, 236, 92, 254, 96);
    // The shine is a half-transparent white stroke, not filled, along the tank's upper curve.
    p.drawPath(shine);
    // Badge.
    p.setPen(QPen(QColor(230, 230, 236), 1.2));
    p.setBrush(QColor(120, 124, 130));
    // The badge sits on the dark lower part of the tank.
    p.drawEllipse(QPointF(222, 116), 9, 6);
}

}  // namespace

QImage DrawMotorcycle() {
    // The size matches the gradient and shadow positions in DrawSetting, which assume a ground
    // line at 200 and a width of about 384.
    QImage drawn(384, 288, QImage::Format_RGB32);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    // The order is back to front: each later call paints over the parts drawn before it.
    DrawSetting(p, QRectF(drawn.rect()));
    DrawWheel(p, kRearHub, false);
    DrawWheel(p, kFrontHub, true);
    DrawExhaust(p);
    DrawFrameAndSwingarm(p);
    DrawEngine(p);
    DrawTankSeatAndTail(p);
    DrawForkAndFront(p);
    // The painter is ended before the image is handed to ToGreyFrame.
    p.end();
    // Unlike the machine frames, no stamp is burnt into this picture.
    return ToGreyFrame(drawn, CameraLook{99, 3, false, 0.25});
}

}  // namespace presets
