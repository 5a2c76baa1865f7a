/*
 * Paints a 350 x 262 underwater scene. A vertical water gradient fills the image and five
 * translucent light shafts lean down from the top. Then 70 bubbles are placed with Uniform draws
 * from an Lcg seeded with a fixed constant. They are sorted by radius, so small bubbles are
 * painted first and large ones cover them. Each bubble is layered as a mostly clear body with a
 * bright rim, a highlight at the upper left, and an arc of light at the lower right.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <vector>

#include "CameraLook.h"
#include "PresetPictures.h"

namespace presets {
namespace {

struct Bubble {
    QPointF centre;
    double radius;
};

void DrawDeepWater(QPainter& p, const QRectF& area) {
    QLinearGradient water(area.topLeft(), area.bottomLeft());
    water.setColorAt(0.0, QColor(70, 160, 235));
    water.setColorAt(0.5, QColor(18, 90, 180));
    water.setColorAt(1.0, QColor(6, 28, 86));
    p.fillRect(area, water);
    // Shafts of light from the surface.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // The shafts start at x = 30, 105, 180, 255 and 330. Each polygon is 24 wide at the top
        // and 40 wide at the bottom, and leans 50 to 66 pixels to the right.
        const double x = 30 + i * 75;
        QLinearGradient shaft(QPointF(x, 0), QPointF(x + 40, area.height()));
        // Alpha 60 at the top fades to 0 at the bottom, so the light dies out with depth.
        shaft.setColorAt(0.0, QColor(200, 235, 255, 60));
        shaft.setColorAt(1.0, QColor(200, 235, 255, 0));
        p.setBrush(shaft);
        p.drawPolygon(QPolygonF({QPointF(x, 0), QPointF(x + 24, 0), QPointF(x + 90, area.height()),
                                 QPointF(x + 50, area.height())}));
    }
}

std::vector<Bubble> ScatterBubbles(const QRectF& area) {
    Lcg random(1234567);
    std::vector<Bubble> bubbles;
    for (int i = 0; i < 70; ++i) {
        // Mostly small bubbles, a few large ones.
        const double r = random.Uniform(0, 1);
        // Cubing r pushes most radii toward the small end of the 4 to 44 range. For example, r =
        // 0.5 gives 4 + 40 * 0.125 = 9.
        const double radius = 4 + 40 * r * r * r;
        // Centres can fall up to 10 pixels outside the image, so some bubbles are cut off by the
        // edges.
        bubbles.push_back({QPointF(random.Uniform(-10, area.width() + 10),
                                   random.Uniform(-10, area.height() + 10)),
                           radius});
    }
    // The sort puts radii in ascending order, so larger bubbles are drawn later and on top. The
    // stable sort keeps bubbles of equal radius in the order they were made.
    std::stable_sort(bubbles.begin(), bubbles.end(),
                     [](const Bubble& a, const Bubble& b) { return a.radius < b.radius; });
    return bubbles;
}

void DrawBubble(QPainter& p, const Bubble& b) {
    const QPointF c = b.centre;
    const double r = b.radius;
    // The body is nearly transparent at the centre and opaque from 0.93 of the radius outward, so
    // the bubble reads as a thin shell.
    QRadialGradient body(c, r);
    body.setColorAt(0.0, QColor(120, 200, 255, 10));
    body.setColorAt(0.75, QColor(140, 210, 255, 40));
    body.setColorAt(0.93, QColor(200, 240, 255, 140));
    body.setColorAt(1.0, QColor(230, 250, 255, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(c, r, r);

    // The highlight is offset up and to the left of the centre. Its ellipse is flattened to 0.35r
    // by 0.28r, inside a gradient of radius 0.35r.
    QRadialGradient highlight(c - QPointF(r * 0.4, r * 0.45), r * 0.35);
    highlight.setColorAt(0.0, QColor(255, 255, 255, 240));
    highlight.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(highlight);
    p.drawEllipse(c - QPointF(r * 0.4, r * 0.45), r * 0.35, r * 0.28);

    // Light passing through the bubble gathers at the far rim.
    p.setBrush(Qt::NoBrush);
    // The pen width is 8% of the radius, but never less than 1 pixel: r = 4 gives 1.0, and r = 40
    // gives 3.2.
    p.setPen(
        QPen(QColor(255, 255, 255, 110), std::max(1.0, r * 0.08), Qt::SolidLine, Qt::RoundCap));
    const double inner = r * 0.78;
    // Qt measures angles in sixteenths of a degree, counterclockwise from three o'clock. This arc
    // runs from 280 to 340 degrees on a circle of 0.78r, which puts it at the lower right,
    // opposite the highlight.
    p.drawArc(QRectF(c - QPointF(inner, inner), QSizeF(2 * inner, 2 * inner)), 280 * 16, 60 * 16);
}

}  // namespace

QImage DrawBlueBubbles() {
    // The image is not cleared when it is made. DrawDeepWater fills the whole area first, so every
    // pixel gets set.
    QImage image(350, 262, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(image.rect());
    DrawDeepWater(p, area);
    for (const Bubble& bubble : ScatterBubbles(area)) {
        DrawBubble(p, bubble);
    }
    return image;
}

}  // namespace presets
