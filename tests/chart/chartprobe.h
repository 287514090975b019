#pragma once
// Helpers of the chart tests: the mouse and the wheel as the window system
// sends them, where rows and values lie on the chart, and runs of a colour in
// a rendered chart.

#include "chartwidget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace orv::test {

// Pixel of about the colour: exact inside a bar or a line, a little off
// on a bar's tinted edge.
inline bool Near(QRgb px, QRgb colour) {
    return std::abs(qRed(px) - qRed(colour)) <= 12 && std::abs(qGreen(px) - qGreen(colour)) <= 12 &&
           std::abs(qBlue(px) - qBlue(colour)) <= 12;
}

// Vertical run of pixels of about the colour in column x.
struct Run {
    int Top = -1;
    int Bottom = -1;
    bool Found() const { return Top >= 0; }
};
inline Run ColourRun(const QImage& img, int x, QRgb colour, int fromY, int toY) {
    Run run;
    for (int y = fromY; y <= toY; ++y) {
        if (Near(img.pixel(x, y), colour)) {
            if (!run.Found()) run.Top = y;
            run.Bottom = y;
        }
    }
    return run;
}
inline int CountColour(const QImage& img, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(img.pixel(x, y), colour)) ++n;
    return n;
}
inline int YOf(const ChartWidget& c, double v) {
    const QRect p = c.PlotArea();
    return static_cast<int>(std::lround(
        p.top() + (c.AxisMaximum() - v) / (c.AxisMaximum() - c.AxisMinimum()) * (p.height() - 1)));
}
inline int ShownRows(const ChartWidget& c) {
    return c.LastShownRow() - c.FirstShownRow() + 1;
}
// Row from 1, in the rows on show.
inline int XOfRow(const ChartWidget& c, int row) {
    const QRect p = c.PlotArea();
    return static_cast<int>(p.left() + (row - c.FirstShownRow() + 0.5) * p.width() / ShownRows(c));
}
inline QPointF InPlotAtRow(const ChartWidget& c, int row) {
    return QPointF(XOfRow(c, row), c.PlotArea().center().y());
}

// The mouse as the window system sends it.
inline void SendMouse(ChartWidget& c, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, c.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}
inline void Hover(ChartWidget& c, QPointF at) {
    SendMouse(c, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
// A click as it comes: its row is chosen once the double-click time has
// passed without a second click.
inline void PressAndRelease(ChartWidget& c, QPointF at) {
    SendMouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// A click, and the wait until its row is chosen.
inline void Click(ChartWidget& c, QPointF at) {
    PressAndRelease(c, at);
    if (!QTest::qWaitFor([&c] { return !c.ClickPending(); }, 60000)) qFatal("a click never ended");
}
inline void Drag(ChartWidget& c, QPointF from, QPointF to) {
    SendMouse(c, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        SendMouse(c, QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::NoButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
inline void DoubleClick(ChartWidget& c, QPointF at) {
    PressAndRelease(c, at);
    SendMouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
inline void Wheel(ChartWidget& c, QPointF at, int delta) {
    QWheelEvent e(at, c.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&c, &e);
}
inline void Leave(ChartWidget& c) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&c, &e);
}

} // namespace orv::test
