/*
 * Paints the program icon and the info picture with QPainter, sharing helpers for a satellite and
 * its radio waves. ProgramIcon draws DrawProgramIcon at five sizes, and InfoPictureJpeg paints a
 * fixed scene into an image and encodes it to JPEG in memory.
 */
#include "artwork.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace orv {

namespace {
// A small satellite: body, two solar wings and an antenna, centred at c with
// the body s pixels wide.
void DrawSatellite(QPainter& p, QPointF c, double s, double angleDegrees) {
    // save and restore around the translate and rotate leave the caller's painter state unchanged.
    p.save();
    p.translate(c);
    p.rotate(angleDegrees);
    const QColor panel(40, 70, 160), grid(150, 180, 235), body(210, 170, 60);
    for (int side : {-1, 1}) {
        // Each wing is 1.9 s wide and spans 0.7 s to 2.6 s out from the centre; with s = 10 the
        // left one covers x from -26 to -7.
        const QRectF wing(side < 0 ? -2.6 * s : 0.7 * s, -0.35 * s, 1.9 * s, 0.7 * s);
        p.setPen(QPen(grid, std::max(1.0, s / 14)));
        p.setBrush(panel);
        p.drawRect(wing);
        for (int k = 1; k < 4; ++k) {
            // Lines at a quarter, a half and three quarters of the wing width split it into four
            // cells.
            const double x = wing.left() + wing.width() * k / 4;
            p.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
        }
        // A short strut joins the body's edge at 0.5 s to the wing's inner edge at 0.7 s.
        p.drawLine(QPointF(side * 0.5 * s, 0), QPointF(side * 0.7 * s, 0));
    }
    p.setPen(QPen(QColor(90, 70, 20), std::max(1.0, s / 12)));
    p.setBrush(body);
    p.drawRect(QRectF(-0.5 * s, -0.5 * s, s, s));
    p.setPen(QPen(QColor(230, 230, 230), std::max(1.0, s / 10)));
    p.drawLine(QPointF(0, 0.5 * s), QPointF(0, 1.1 * s));
    p.restore();
}

// Radio waves as arcs spreading from c towards the given direction.
void DrawWaves(QPainter& p, QPointF c, double startRadius, double step, int count, int dirDeg,
               const QColor& colour, double width) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < count; ++k) {
        QColor col = colour;
        // Each further arc is 0.2 fainter: with three arcs the alphas are 1.0, 0.8 and 0.6.
        col.setAlphaF(1.0 - 0.2 * k);
        p.setPen(QPen(col, width, Qt::SolidLine, Qt::RoundCap));
        const double r = startRadius + step * k;
        // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so
        // the arc covers dirDeg ± 30 degrees; 270 points down.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), (dirDeg - 30) * 16, 60 * 16);
    }
    p.restore();
}

QPixmap IconPixmap(int size) {
    QPixmap pm(size, size);
    // The transparent fill keeps the corners outside the round icon see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawProgramIcon(p, size);
    return pm;
}
} // namespace

void DrawProgramIcon(QPainter& p, double s) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sky(QPointF(s * 0.5, s * 0.5), s * 0.5);
    sky.setColorAt(0, QColor(30, 50, 110));
    sky.setColorAt(1, QColor(10, 15, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    // Inset by half a pixel so the antialiased rim stays inside the square.
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    DrawSatellite(p, QPointF(s * 0.5, s * 0.42), s * 0.18, -20);
    DrawWaves(p, QPointF(s * 0.5, s * 0.42), s * 0.25, s * 0.09, 3, 270, QColor(120, 230, 120),
              std::max(1.0, s / 20));
    p.restore();
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(IconPixmap(size));
    return icon;
}

QByteArray InfoPictureJpeg(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    const double w = size.width(), h = size.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(5, 8, 30));
    sky.setColorAt(0.7, QColor(20, 35, 90));
    sky.setColorAt(1, QColor(60, 90, 160));
    p.fillRect(img.rect(), sky);

    // Stars from a fixed sequence, so the picture is the same every time.
    quint32 seed = 20210421u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits of the state divided by 2^24 give a value in [0, 1).
        return (seed >> 8) / double(1u << 24);
    };
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 90; ++k) {
        // Each star takes four draws: it sits in the upper 70% of the height, with a radius of 0.4
        // to 1.5 px and an alpha of 120 to 254.
        const double x = next() * w, y = next() * h * 0.7, r = 0.4 + next() * 1.1;
        p.setBrush(QColor(255, 255, 230, 120 + int(next() * 135)));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // The Earth's limb along the bottom.
    QRadialGradient earth(QPointF(w * 0.5, h * 2.4), h * 1.8);
    earth.setColorAt(0.0, QColor(30, 110, 60));
    earth.setColorAt(0.88, QColor(40, 120, 170));
    earth.setColorAt(0.97, QColor(110, 180, 240));
    earth.setColorAt(1.0, QColor(110, 180, 240, 0));
    p.setBrush(earth);
    // The circle is centred 2.4 h down with a radius of 1.8 h, so only its top shows, reaching up
    // to 0.6 h from the top edge.
    p.drawEllipse(QPointF(w * 0.5, h * 2.4), h * 1.8, h * 1.8);

    // A ground-station dish on the horizon, looking up at the satellite.
    const QPointF dish(w * 0.2, h * 0.74);
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.drawLine(dish, dish + QPointF(0, h * 0.1));
    p.save();
    p.translate(dish);
    p.rotate(-35);
    p.setBrush(QColor(235, 235, 235));
    p.setPen(QPen(QColor(150, 150, 150), 1.5));
    QPainterPath bowl;
    bowl.moveTo(-w * 0.07, 0);
    bowl.quadTo(0, h * 0.09, w * 0.07, 0);
    bowl.closeSubpath();
    p.drawPath(bowl);
    p.drawLine(QPointF(0, h * 0.045), QPointF(0, -h * 0.06));
    p.restore();

    // The satellite and its beacon.
    const QPointF sat(w * 0.66, h * 0.3);
    DrawWaves(p, sat, h * 0.08, h * 0.06, 4, 225, QColor(130, 240, 130), 2.0);
    DrawSatellite(p, sat, h * 0.1, -25);
    p.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    // A failed encode returns empty bytes rather than a partial JPEG.
    if (!writer.write(img)) return {};
    return bytes;
}

} // namespace orv
