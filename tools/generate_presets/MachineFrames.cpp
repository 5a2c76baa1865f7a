/*
 * Paints two made-up factory scenes, a hydraulic press and a lathe, with QPainter on a 384 x 288
 * image, then turns each into a grey frame through ToGreyFrame and burns a text stamp into its
 * top-left corner. Every machine part is a DrawBox call, so all parts share one lighting: a lit
 * top face, a dark right side and a front shaded from top to bottom. Each public function paints
 * from back to front (hall, then floor markings, lamp and props, then the machine), because later
 * shapes cover earlier ones. Its fixed seed and stamp make the frame the same on every run.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "CameraLook.h"
#include "PresetPictures.h"

namespace presets {
namespace {

// The size of both frames before and after FinishFrame; DrawSafetyLine repeats its width as 384.
constexpr QSize kFrameSize(384, 288);

// Callers keep level within 0..255, and DrawBox caps its brightened levels at 255.
QColor Grey(int level) {
    return QColor(level, level, level);
}

// A box seen slightly from above and from the left: front face, top face and right side.
void DrawBox(QPainter& p, const QRectF& front, double depth, int level) {
    // The top and side faces are the front edges moved by this offset. For depth 26 it is (15.6,
    // -13): right and up, as seen from above.
    const QPointF shift(depth * 0.6, -depth * 0.5);
    // With level 120 the outline is grey 40, the front runs from 140 down to 90, the top is 165
    // and the side is 80. The front comes first, so the top and side faces are painted over its
    // edges.
    p.setPen(QPen(Grey(level / 3), 1.0));
    QLinearGradient frontShade(front.topLeft(), front.bottomLeft());
    frontShade.setColorAt(0.0, Grey(std::min(255, level + 20)));
    frontShade.setColorAt(1.0, Grey(level - level / 4));
    p.setBrush(frontShade);
    p.drawRect(front);
    p.setBrush(Grey(std::min(255, level + 45)));
    p.drawPolygon(QPolygonF(
        {front.topLeft(), front.topLeft() + shift, front.topRight() + shift, front.topRight()}));
    p.setBrush(Grey(level * 2 / 3));
    p.drawPolygon(QPolygonF({front.topRight(), front.topRight() + shift,
                             front.bottomRight() + shift, front.bottomRight()}));
}

void DrawFactoryHall(QPainter& p, int floorTop) {
    const QRectF wall(0, 0, kFrameSize.width(), floorTop);
    QLinearGradient wallShade(wall.topLeft(), wall.bottomLeft());
    wallShade.setColorAt(0.0, Grey(96));
    wallShade.setColorAt(1.0, Grey(150));
    p.fillRect(wall, wallShade);
    // High windows, overexposed as they are on cheap cameras.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // Five windows 62 wide every 76 pixels. The last spans x 318..380, inside the 384 width.
        const QRectF window(14 + i * 76, 12, 62, 40);
        p.setBrush(Grey(240));
        p.drawRect(window);
        p.setBrush(Grey(120));
        // Two 3-pixel bars centred on the window form its cross of glazing bars.
        p.drawRect(QRectF(window.center().x() - 1.5, window.top(), 3, window.height()));
        p.drawRect(QRectF(window.left(), window.center().y() - 1.5, window.width(), 3));
    }
    // Glow of the windows bleeding into the wall.
    QLinearGradient bloom(QPointF(0, 52), QPointF(0, 80));
    bloom.setColorAt(0.0, QColor(255, 255, 255, 90));
    bloom.setColorAt(1.0, QColor(255, 255, 255, 0));
    // A band from y 52, where the windows end, fading to clear by y 80.
    p.fillRect(QRectF(0, 52, kFrameSize.width(), 28), bloom);

    const QRectF floor(0, floorTop, kFrameSize.width(), kFrameSize.height() - floorTop);
    QLinearGradient floorShade(floor.topLeft(), floor.bottomLeft());
    floorShade.setColorAt(0.0, Grey(118));
    floorShade.setColorAt(1.0, Grey(70));
    p.fillRect(floor, floorShade);
    p.setPen(QPen(Grey(60), 1.0));
    for (int i = -6; i <= 12; ++i) {
        // Each line runs from x = 40i at the floor's top edge to x = 80i - 200 at the bottom.
        // Extended above the floor, every one of them meets at x 200, floorTop - (288 - floorTop)
        // above (y 12 for floorTop 150), which gives the floor its perspective. Running i from -6
        // to 12 carries the fan past both sides of the frame.
        p.drawLine(QPointF(i * 40, floorTop), QPointF(i * 80 - 200, kFrameSize.height()));
    }
}

void DrawSafetyLine(QPainter& p, double y0, double y1) {
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(200));
    p.drawPolygon(QPolygonF(
        {QPointF(0, y0), QPointF(384, y0 - 8), QPointF(384, y0 - 2), QPointF(0, y0 + 8)}));
    p.drawPolygon(QPolygonF(
        {QPointF(0, y1), QPointF(384, y1 - 14), QPointF(384, y1 - 4), QPointF(0, y1 + 12)}));
}

void DrawHydraulicPress(QPainter& p) {
    // Shadow on the floor.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(QRectF(90, 228, 230, 34));

    // The order matters: the columns stand on the bed, the crown sits over their tops, and the ram
    // and dies are painted last, over the columns.
    DrawBox(p, QRectF(104, 196, 180, 50), 26, 120);  // bed
    DrawBox(p, QRectF(118, 64, 28, 134), 18, 150);   // left column
    DrawBox(p, QRectF(242, 64, 28, 134), 18, 150);   // right column
    DrawBox(p, QRectF(96, 36, 196, 40), 30, 135);    // crown
    DrawBox(p, QRectF(178, 10, 34, 28), 20, 110);    // cylinder
    DrawBox(p, QRectF(154, 112, 84, 34), 16, 170);   // ram
    DrawBox(p, QRectF(162, 146, 68, 10), 10, 90);    // upper die
    DrawBox(p, QRectF(150, 182, 92, 14), 14, 100);   // lower die

    // Hazard stripes on the ram.
    p.save();
    // The clip is the lower 16 pixels of the ram (y 130..146). The stripes start at x 140, left of
    // the ram, so their slanted ends fill its left edge; anything outside the clip is cut away.
    p.setClipRect(QRectF(154, 130, 84, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(40));
    for (int x = 140; x < 250; x += 14) {
        p.drawPolygon(QPolygonF(
            {QPointF(x, 146), QPointF(x + 7, 146), QPointF(x + 23, 130), QPointF(x + 16, 130)}));
    }
    // Undoes the clip, so the hose and later shapes are not cut to the ram.
    p.restore();

    // Hydraulic hose from the cylinder down the right column.
    QPainterPath hose;
    hose.moveTo(212, 24);
    hose.cubicTo(250, 20, 292, 40, 290, 100);
    hose.lineTo(292, 190);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Grey(30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hose);
    p.setPen(QPen(Grey(110), 1.5, Qt::SolidLine, Qt::RoundCap));
    // A thin lighter line, moved up and left over the dark 5-pixel stroke, makes the hose look
    // round.
    p.drawPath(hose.translated(-1.5, -1));
}

void DrawControlCabinet(QPainter& p) {
    DrawBox(p, QRectF(310, 104, 50, 128), 16, 140);
    p.setPen(QPen(Grey(60), 1.0));
    p.setBrush(Grey(60));
    p.drawRect(QRectF(318, 114, 34, 20));  // display
    p.setBrush(Grey(200));
    p.drawRect(QRectF(320, 116, 14, 4));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 2; ++col) {
            // Each gradient is centred 2 pixels up and left of its button's centre, giving an
            // off-centre highlight. The top-left button is the brightest one.
            QRadialGradient button(QPointF(324 + col * 18, 148 + row * 16), 6);
            button.setColorAt(0.0, Grey(row == 0 && col == 0 ? 250 : 200));
            button.setColorAt(1.0, Grey(70));
            p.setBrush(button);
            p.drawEllipse(QPointF(326 + col * 18, 150 + row * 16), 5, 5);
        }
    }
    // Emergency stop: a large dark mushroom.
    p.setBrush(Grey(45));
    p.drawEllipse(QPointF(335, 210), 9, 9);
}

// left and bottom place the pallet's bottom-left corner. Two boxes stand side by side on the
// 8-pixel pallet and a third rests on them, shifted right.
void DrawPalletOfBoxes(QPainter& p, double left, double bottom) {
    DrawBox(p, QRectF(left, bottom - 8, 72, 8), 20, 100);
    DrawBox(p, QRectF(left + 2, bottom - 38, 34, 30), 18, 175);
    DrawBox(p, QRectF(left + 36, bottom - 38, 34, 30), 18, 165);
    DrawBox(p, QRectF(left + 12, bottom - 66, 34, 28), 18, 185);
}

void DrawFluorescentLamp(QPainter& p, QPointF centre) {
    // The glow is round with radius 70 but fills a flat 90 x 36 ellipse, so it is clear before it
    // reaches the ellipse's left and right ends.
    QRadialGradient glow(centre, 70);
    glow.setColorAt(0.0, QColor(255, 255, 255, 90));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 90, 36);
    p.setBrush(Grey(250));
    p.drawRoundedRect(QRectF(centre.x() - 60, centre.y() - 3, 120, 6), 3, 3);
}

void DrawLathe(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(QRectF(30, 236, 330, 34));

    // Parts are painted from the base up: the cabinets and chip tray first, then the bed on them,
    // then the headstock, tailstock and carriage on the bed.
    DrawBox(p, QRectF(44, 196, 80, 52), 22, 105);   // left cabinet
    DrawBox(p, QRectF(264, 196, 70, 52), 22, 105);  // right cabinet
    DrawBox(p, QRectF(50, 226, 278, 14), 20, 70);   // chip tray
    DrawBox(p, QRectF(38, 166, 306, 30), 28, 150);  // bed
    DrawBox(p, QRectF(38, 100, 86, 66), 30, 165);   // headstock
    DrawBox(p, QRectF(288, 128, 42, 38), 22, 150);  // tailstock
    DrawBox(p, QRectF(176, 146, 58, 20), 26, 125);  // carriage
    DrawBox(p, QRectF(190, 128, 26, 18), 14, 185);  // tool post

    // Chuck, workpiece and centre.
    QLinearGradient chuck(QPointF(0, 112), QPointF(0, 158));
    chuck.setColorAt(0.0, Grey(230));
    chuck.setColorAt(0.5, Grey(150));
    chuck.setColorAt(1.0, Grey(70));
    p.setPen(QPen(Grey(40), 1.0));
    p.setBrush(chuck);
    p.drawRoundedRect(QRectF(124, 112, 22, 46), 3, 3);
    QLinearGradient bar(QPointF(0, 127), QPointF(0, 143));
    bar.setColorAt(0.0, Grey(245));
    bar.setColorAt(0.4, Grey(200));
    bar.setColorAt(1.0, Grey(90));
    p.setBrush(bar);
    p.drawRect(QRectF(146, 127, 126, 16));
    // The pointed centre runs from the bar's end at x 272 to x 288, the front face of the
    // tailstock.
    p.drawPolygon(QPolygonF({QPointF(272, 127), QPointF(288, 135), QPointF(272, 143)}));

    // Handwheels of the carriage and the tailstock.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Grey(210), 3.0));
    p.drawEllipse(QPointF(186, 178), 9, 9);
    p.drawEllipse(QPointF(348, 147), 8, 12);
    p.setPen(QPen(Grey(60), 2.0));
    // A dark spoke across the carriage handwheel, from its top to its bottom.
    p.drawLine(QPointF(186, 169), QPointF(186, 187));

    // Control knobs on the headstock.
    for (int i = 0; i < 3; ++i) {
        // As with the cabinet buttons, the highlight sits 2 pixels up and left of each knob's
        // centre.
        QRadialGradient knob(QPointF(56 + i * 22, 130), 8);
        knob.setColorAt(0.0, Grey(240));
        knob.setColorAt(1.0, Grey(50));
        p.setPen(Qt::NoPen);
        p.setBrush(knob);
        p.drawEllipse(QPointF(58 + i * 22, 132), 6, 6);
    }
}

void DrawToolBoard(QPainter& p) {
    // A depth of 4 makes a thin board that hangs close to the wall.
    DrawBox(p, QRectF(150, 64, 120, 52), 4, 175);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(150));
    // A peg grid every 8 pixels, 14 columns (x 156..260) by 6 rows (y 70..110).
    for (int y = 70; y < 112; y += 8) {
        for (int x = 156; x < 266; x += 8) {
            p.drawEllipse(QPointF(x, y), 1.0, 1.0);
        }
    }
    // Tool outlines painted on the board, with the tools hanging in them.
    p.setBrush(Grey(50));
    for (int i = 0; i < 4; ++i) {
        const double x = 162 + i * 9;
        p.drawRect(QRectF(x, 70, 5, 14));                // handle
        // Four hanging tools whose shafts get 2 pixels shorter each: 18, 16, 14 and 12.
        p.drawRect(QRectF(x + 1.5, 84, 2, 18 - i * 2));  // shaft
    }
    QPainterPath spanner;
    spanner.addEllipse(QPointF(214, 74), 5, 5);
    spanner.addRect(QRectF(212, 76, 4, 28));
    spanner.addEllipse(QPointF(214, 104), 4, 4);
    p.drawPath(spanner);
    p.drawEllipse(QPointF(244, 90), 13, 13);  // coil of cable
    p.setBrush(Grey(175));
    p.drawEllipse(QPointF(244, 90), 7, 7);
    p.drawRect(QRectF(212, 70, 4, 5));
}

QImage FinishFrame(const QImage& drawn, std::uint32_t seed, std::string_view stamp) {
    // The seed and the stamp are the only things that differ between the two frames; the other
    // CameraLook values are shared.
    QImage frame = ToGreyFrame(drawn, CameraLook{seed, 9, true, 0.45});
    BurnStamp(frame, 8, 8, stamp);
    return frame;
}

}  // namespace

QImage DrawPressCameraFrame() {
    QImage drawn(kFrameSize, QImage::Format_RGB32);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFactoryHall(p, 150);
    DrawSafetyLine(p, 176, 264);
    DrawFluorescentLamp(p, QPointF(196, 4));
    DrawPalletOfBoxes(p, 14, 236);
    DrawHydraulicPress(p);
    DrawControlCabinet(p);
    // The painter is ended before the image is handed on.
    p.end();
    return FinishFrame(drawn, 4242, "12-03-2002 14:27:05  0001234");
}

QImage DrawLatheCameraFrame() {
    QImage drawn(kFrameSize, QImage::Format_RGB32);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFactoryHall(p, 170);
    DrawToolBoard(p);
    DrawFluorescentLamp(p, QPointF(110, 2));
    DrawLathe(p);
    p.end();
    return FinishFrame(drawn, 777, "12-03-2002 14:31:48  0001375");
}

}  // namespace presets
