// The chart widget on its own: where bars, lines, labels and the legend land,
// the readout, clicks, zoom, pan and the keys, with series that the test draws
// itself.
#include "chartprobe.h"
#include "chartwidget.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace orv;
using namespace orv::test;

namespace {

// Writes values as "<value> u<series>" and notes the rows chosen.
class FakeReadout : public ChartReadout {
  public:
    QString ValueText(int series, double value) const override {
        return QStringLiteral("%1 u%2").arg(value).arg(series);
    }
    void RowChosen(int row) override { chosen.push_back(row); }
    int ShownRow() const override { return shown; }

    std::vector<int> chosen;
    // The row on show beside the chart; 0: none.
    int shown = 0;
};

// hh:mm:ss of row i, as the window labels a record received i seconds after
// midnight.
QString TimeLabel(int i) {
    return QStringLiteral("%1:%2:%3")
        .arg((i / 3600) % 24, 2, 10, QLatin1Char('0'))
        .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

// Series k (from 0) of row i (from 1) holds k * 10 + i, unless a test says
// otherwise.
double Staircase(int i, int k) {
    return k * 10.0 + i;
}

struct Rig {
    Rig() {
        chart.resize(681, 305);
        chart.SetReadout(&readout);
    }

    // Draws rows x series as the window's charts do: legend texts, the
    // spacing rule of the category axis, bars (pen 1) or a line (pen 30),
    // the group colours for more than one series, the grid and the labels.
    void Draw(int rows, int series = 1, const std::function<double(int, int)>& value = Staircase,
              bool bars = true) {
        chart.SetRowCount(rows);
        chart.SetSeriesCount(series);
        chart.SetLegendPlacement(LegendPlace::Bottom);
        const int every = CategorySpacingFor(rows);
        if (every == 0)
            chart.SetCategorySpacingAuto();
        else
            chart.SetCategorySpacing(every, every);
        chart.SetChartType(bars ? ChartType::Bar2d : ChartType::Line2d);
        chart.SetPenWidth(1, bars ? 1 : 30);
        for (int k = 1; k <= series; ++k) {
            if (series > 1) chart.SetSeriesColor(k, QColor(GroupColors[k - 1]));
            chart.SetLegendText(k, QStringLiteral("Series %1").arg(k));
        }
        ChartGrid grid(rows, series);
        for (int i = 0; i < rows; ++i)
            for (int k = 0; k < series; ++k) grid.At(i, k) = value(i + 1, k);
        chart.SetData(std::move(grid));
        for (int i = 1; i <= rows; ++i) chart.SetRowLabel(i, TimeLabel(i));
    }
    QImage Render() {
        QImage img(chart.size(), QImage::Format_RGB32);
        chart.render(&img);
        // ORV_CHART_DUMP=<dir> keeps the images for a look.
        const QString dir = qEnvironmentVariable("ORV_CHART_DUMP");
        if (!dir.isEmpty())
            img.save(QStringLiteral("%1/%2_%3_%4x%5_%6.png")
                         .arg(dir, QString::fromLatin1(QTest::currentTestFunction()),
                              chart.Type() == ChartType::Bar2d ? QStringLiteral("bars")
                                                               : QStringLiteral("line"))
                         .arg(chart.RowCount())
                         .arg(chart.SeriesCount())
                         .arg(++dumps));
        return img;
    }

    ChartWidget chart;
    FakeReadout readout;
    int dumps = 0;
};

// The values of one series, row 1 first.
std::function<double(int, int)> Values(std::vector<double> values) {
    return [values = std::move(values)](int i, int) {
        return values[static_cast<std::size_t>(i - 1)];
    };
}

} // namespace

class TestChartWidget : public QObject {
    Q_OBJECT
  private slots:
    void labelsFollowSpacingWithoutOverlap_data();
    void labelsFollowSpacingWithoutOverlap();
    void barsWhereValuesPutThem();
    void lineWhereValuesPutIt();
    void groupColoursOnImage();
    void reducedColumnsKeepPeaks();
    void readoutText();
    void readoutNearestRow();
    void readoutOfReducedRowsAtTheExactPosition();
    void readoutPaintedOverTheChartAndRemoved();
    void nothingToReadWithoutRows();
    void clickChoosesTheRow();
    void zoomLimitsAndReset();
    void zoomKeepsTheRowUnderTheCursor();
    void dragPans();
    void labelsAndAxisWhileZoomed_data();
    void labelsAndAxisWhileZoomed();
    void keyboardSteps();
    void keysStepFromTheShownRow_data();
    void keysStepFromTheShownRow();
    void doubleClickChoosesNoRow();
    void zoomStaysWithNewRows();
    void focusFrameOnlyWithFocus();
};

void TestChartWidget::labelsFollowSpacingWithoutOverlap_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("bars");
    for (int rows : {1, 8, 30, 100, 101, 175, 1000, 10000}) {
        QTest::addRow("%d bars", rows) << rows << true;
        QTest::addRow("%d line", rows) << rows << false;
    }
}

void TestChartWidget::labelsFollowSpacingWithoutOverlap() {
    QFETCH(int, rows);
    QFETCH(bool, bars);
    Rig rig;
    // Large values: wide value labels.
    rig.Draw(
        rows, 1, [](int i, int) { return 300.0 + i; }, bars);
    rig.Render();
    auto rects = rig.chart.LabelRects();
    QVERIFY(!rects.empty());
    std::sort(rects.begin(), rects.end(),
              [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    const QRectF widget(rig.chart.rect());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QVERIFY(widget.contains(rects[i]));
        QVERIFY(rects[i].top() > rig.chart.PlotArea().bottom());
        if (i > 0) QVERIFY2(!rects[i].intersects(rects[i - 1]), qPrintable(QString::number(i)));
    }
    const int every = CategorySpacingFor(rows);
    if (every > 0) {
        // One label every c categories from the first, each at its category.
        QCOMPARE(static_cast<int>(rects.size()), (rows + every - 1) / every);
        for (std::size_t i = 0; i < rects.size(); ++i)
            QVERIFY(std::abs(rects[i].center().x() -
                             XOfRow(rig.chart, 1 + static_cast<int>(i) * every)) <= 1.5);
    }
}

void TestChartWidget::barsWhereValuesPutThem() {
    Rig rig;
    rig.Draw(4, 1, Values({10, -5, 0, 20}));
    const QImage img = rig.Render();
    const QRgb colour = rig.chart.SeriesColor(1).rgb();
    const QRect plot = rig.chart.PlotArea();
    QVERIFY(rig.chart.AxisMinimum() <= -5 && rig.chart.AxisMaximum() >= 20);
    const int zero = YOf(rig.chart, 0);

    const Run r10 = ColourRun(img, XOfRow(rig.chart, 1), colour, plot.top(), plot.bottom());
    const Run rNeg = ColourRun(img, XOfRow(rig.chart, 2), colour, plot.top(), plot.bottom());
    const Run r0 = ColourRun(img, XOfRow(rig.chart, 3), colour, plot.top(), plot.bottom());
    const Run r20 = ColourRun(img, XOfRow(rig.chart, 4), colour, plot.top(), plot.bottom());
    QVERIFY(r10.Found() && rNeg.Found() && r20.Found());
    // Positive bars stand on the zero line, the negative one hangs below it.
    QVERIFY(std::abs(r10.Bottom - zero) <= 1);
    QVERIFY(std::abs(r20.Bottom - zero) <= 1);
    QVERIFY(rNeg.Top >= zero - 1);
    QVERIFY(std::abs(rNeg.Bottom - YOf(rig.chart, -5)) <= 1);
    QVERIFY(std::abs(r10.Top - YOf(rig.chart, 10)) <= 1);
    QVERIFY(std::abs(r20.Top - YOf(rig.chart, 20)) <= 1);
    // Heights in proportion to the values.
    const int h10 = r10.Bottom - r10.Top, h20 = r20.Bottom - r20.Top, h5 = rNeg.Bottom - rNeg.Top;
    QVERIFY(std::abs(h20 - 2 * h10) <= 3);
    QVERIFY(std::abs(2 * h5 - h10) <= 3);
    QVERIFY(!r0.Found() || r0.Bottom - r0.Top <= 1);
    // Nothing of the series between the bars.
    const int between = (XOfRow(rig.chart, 1) + XOfRow(rig.chart, 2)) / 2;
    QVERIFY(!ColourRun(img, between, colour, plot.top(), plot.bottom()).Found());
}

void TestChartWidget::lineWhereValuesPutIt() {
    const double values[5] = {10, 40, 10, 40, -20};
    Rig rig;
    rig.Draw(5, 1, Values({10, 40, 10, 40, -20}), false);
    const QImage img = rig.Render();
    const QRgb colour = rig.chart.SeriesColor(1).rgb();
    const QRect plot = rig.chart.PlotArea();
    const double half = 30 * ChartWidget::PenPixelsPerUnit / 2;
    for (int i = 1; i <= 5; ++i) {
        const Run run = ColourRun(img, XOfRow(rig.chart, i), colour, plot.top(), plot.bottom());
        QVERIFY2(run.Found(), qPrintable(QString::number(i)));
        const int y = YOf(rig.chart, values[i - 1]);
        // The point lies inside the stroke, which is about the pen wide.
        QVERIFY(run.Top - 1 <= y && y <= run.Bottom + 1);
        QVERIFY(run.Bottom - run.Top <= 4 * half + 4);
    }
    // The peaks and the valley stay apart: background between them.
    const int x2 = XOfRow(rig.chart, 2);
    QVERIFY(ColourRun(img, x2, colour, YOf(rig.chart, 10) - 2, YOf(rig.chart, 10) + 2).Top < 0);
    // The last point lies below the zero line.
    const Run last = ColourRun(img, XOfRow(rig.chart, 5), colour, plot.top(), plot.bottom());
    QVERIFY(last.Top > YOf(rig.chart, 0) - half - 2);
}

void TestChartWidget::groupColoursOnImage() {
    for (bool bars : {true, false}) {
        Rig rig;
        rig.Draw(30, 3, Staircase, bars);
        const QImage img = rig.Render();
        const QRect plot = rig.chart.PlotArea().adjusted(1, 1, -1, -1);
        for (QRgb c : GroupColors) QVERIFY(CountColour(img, plot, c) > 20);
        // One legend entry per series, below the plot.
        const QRect below(0, plot.bottom() + 2, img.width(), img.height() - plot.bottom() - 2);
        for (QRgb c : GroupColors) QVERIFY(CountColour(img, below, c) > 20);
    }
}

void TestChartWidget::reducedColumnsKeepPeaks() {
    for (bool bars : {true, false}) {
        Rig rig;
        // One spike that a pixel column must not lose.
        rig.Draw(
            10000, 1, [](int i, int) { return i == 2500   ? 300.0
                                              : i <= 5000 ? 100.0
                                                          : -50.0; },
            bars);
        const QImage img = rig.Render();
        const QRgb colour = rig.chart.SeriesColor(1).rgb();
        const QRect plot = rig.chart.PlotArea();
        const int zero = YOf(rig.chart, 0);
        // The row's pixel column, give or take one for rounding.
        Run spike;
        for (int dx = -1; dx <= 1; ++dx) {
            const Run r =
                ColourRun(img, XOfRow(rig.chart, 2500) + dx, colour, plot.top(), plot.bottom());
            if (r.Found() && (!spike.Found() || r.Top < spike.Top)) spike = r;
        }
        QVERIFY(std::abs(spike.Top - YOf(rig.chart, 300)) <= (bars ? 1 : 16));
        const Run left = ColourRun(img, XOfRow(rig.chart, 1000), colour, plot.top(), plot.bottom());
        const Run right =
            ColourRun(img, XOfRow(rig.chart, 9000), colour, plot.top(), plot.bottom());
        QVERIFY(left.Found() && right.Found());
        QVERIFY(left.Bottom < right.Top);
        if (bars) {
            QVERIFY(std::abs(left.Top - YOf(rig.chart, 100)) <= 1);
            QVERIFY(right.Top >= zero - 1);
        }
    }
}

void TestChartWidget::readoutText() {
    Rig rig;
    rig.Draw(8);
    Hover(rig.chart, InPlotAtRow(rig.chart, 5));
    QCOMPARE(rig.chart.ReadoutRow(), 5);
    QCOMPARE(rig.chart.ReadoutText(), (QStringList{"#5  00:00:05", "Series 1: 5 u1"}));

    // One line per series, in series order; an empty cell shows a dash, and
    // an empty legend text leaves the value alone.
    rig.Draw(8, 3);
    rig.chart.SetLegendText(3, QString());
    ChartGrid grid(8, 3);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) grid.At(i, k) = Staircase(i + 1, k);
    grid.At(1, 1) = ChartGrid::NoValue;
    rig.chart.SetData(std::move(grid));
    Hover(rig.chart, InPlotAtRow(rig.chart, 2));
    QCOMPARE(rig.chart.ReadoutText(),
             (QStringList{"#2  00:00:02", "Series 1: 2 u1", "Series 2: \u2013", "22 u3"}));
    // A row without a label names its number alone.
    rig.chart.SetRowLabel(2, QString());
    QCOMPARE(rig.chart.ReadoutText().front(), QStringLiteral("#2"));
}

void TestChartWidget::readoutNearestRow() {
    Rig rig;
    rig.Draw(8);
    const QRect plot = rig.chart.PlotArea();
    const double w = plot.width() / 8.0;
    const double y = plot.center().y();
    // On a bar, in the gap either side of the middle between two bars, at
    // the plot's edges.
    const std::pair<double, int> cases[] = {{plot.left() + 2.5 * w, 3},
                                            {plot.left() + 3 * w - 1, 3},
                                            {plot.left() + 3 * w + 1, 4},
                                            {double(plot.left()), 1},
                                            {plot.left() + plot.width() - 0.5, 8}};
    for (const auto& [x, row] : cases) {
        Hover(rig.chart, QPointF(x, y));
        QVERIFY2(rig.chart.ReadoutRow() == row, qPrintable(QString::number(x)));
    }
    // Off the plot (the labels below it, the value axis) and out of the widget.
    Hover(rig.chart, QPointF(plot.left() + 2.5 * w, plot.bottom() + 10));
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    Hover(rig.chart, InPlotAtRow(rig.chart, 6));
    QCOMPARE(rig.chart.ReadoutRow(), 6);
    Hover(rig.chart, QPointF(plot.left() - 5, y));
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    Hover(rig.chart, InPlotAtRow(rig.chart, 6));
    Leave(rig.chart);
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    QVERIFY(rig.chart.ReadoutText().isEmpty());
}

void TestChartWidget::readoutOfReducedRowsAtTheExactPosition() {
    Rig rig;
    rig.Draw(10000);
    const QRect plot = rig.chart.PlotArea();
    QVERIFY(plot.width() < 10000);
    for (const double dx : {0.0, 0.25, 170.0, 170.5, 333.75, plot.width() - 0.25}) {
        Hover(rig.chart, QPointF(plot.left() + dx, plot.center().y()));
        const int row = static_cast<int>(std::floor(dx * 10000 / plot.width())) + 1;
        QVERIFY2(rig.chart.ReadoutRow() == row, qPrintable(QString::number(dx)));
        QCOMPARE(rig.chart.ReadoutText().at(1), QStringLiteral("Series 1: %1 u1").arg(row));
    }
}

void TestChartWidget::readoutPaintedOverTheChartAndRemoved() {
    Rig rig;
    rig.Draw(40);
    const QImage plain = rig.Render();
    Hover(rig.chart, InPlotAtRow(rig.chart, 10));
    const QImage read = rig.Render();
    QVERIFY(read != plain);
    // The line at the row and a box beside it; nothing else changes.
    const int x = XOfRow(rig.chart, 10);
    const QRect plot = rig.chart.PlotArea();
    int changedColumns = 0;
    for (int cx = 0; cx < plain.width(); ++cx) {
        bool changed = false;
        for (int cy = 0; cy < plain.height() && !changed; ++cy) {
            changed = plain.pixel(cx, cy) != read.pixel(cx, cy);
            if (changed) QVERIFY(cy >= plot.top() && cy <= plot.bottom());
        }
        if (changed) {
            ++changedColumns;
            QVERIFY(cx >= x - 1);
        }
    }
    QVERIFY(changedColumns > 20);
    Leave(rig.chart);
    QCOMPARE(rig.Render(), plain);
}

void TestChartWidget::nothingToReadWithoutRows() {
    Rig rig;
    const QImage plain = rig.Render();
    const QPointF middle(rig.chart.width() / 2.0, rig.chart.height() / 2.0);
    Hover(rig.chart, middle);
    Click(rig.chart, middle);
    Wheel(rig.chart, middle, 120);
    QTest::keyClick(&rig.chart, Qt::Key_Right);
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    QVERIFY(!rig.chart.Zoomed());
    QVERIFY(rig.readout.chosen.empty());
    QCOMPARE(rig.Render(), plain);
    // A chart of several series without rows has no rows to read either.
    rig.Draw(0, 2);
    Hover(rig.chart, middle);
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    rig.Render();
}

void TestChartWidget::clickChoosesTheRow() {
    Rig rig;
    rig.Draw(30);
    Click(rig.chart, InPlotAtRow(rig.chart, 7));
    QCOMPARE(rig.readout.chosen, std::vector<int>{7});
    QCOMPARE(rig.chart.ReadoutRow(), 7);
    // Off the plot, with the right button, or after a drag: no row.
    Click(rig.chart, QPointF(XOfRow(rig.chart, 7), rig.chart.PlotArea().bottom() + 10));
    SendMouse(rig.chart, QEvent::MouseButtonPress, InPlotAtRow(rig.chart, 8), Qt::RightButton,
              Qt::RightButton);
    SendMouse(rig.chart, QEvent::MouseButtonRelease, InPlotAtRow(rig.chart, 8), Qt::RightButton,
              Qt::NoButton);
    Drag(rig.chart, InPlotAtRow(rig.chart, 8), InPlotAtRow(rig.chart, 20));
    QCOMPARE(rig.readout.chosen, std::vector<int>{7});
}

void TestChartWidget::zoomLimitsAndReset() {
    Rig rig;
    rig.Draw(1000);
    QVERIFY(!rig.chart.Zoomed());
    QVERIFY(rig.chart.ViewNoteText().isEmpty());
    const QPointF middle = rig.chart.PlotArea().center();
    Wheel(rig.chart, middle, 120);
    QVERIFY(rig.chart.Zoomed());
    QCOMPARE(ShownRows(rig.chart), 800);
    QCOMPARE(rig.chart.ViewNoteText(), QStringLiteral("rows %1\u2013%2 of 1000")
                                           .arg(rig.chart.FirstShownRow())
                                           .arg(rig.chart.LastShownRow()));
    // In as far as it goes: ten rows.
    for (int i = 0; i < 40; ++i) Wheel(rig.chart, middle, 120);
    QCOMPARE(ShownRows(rig.chart), MinimumZoomRows);
    rig.Render();
    // Out as far as it goes: all rows.
    for (int i = 0; i < 40; ++i) Wheel(rig.chart, middle, -120);
    QVERIFY(!rig.chart.Zoomed());
    QCOMPARE(rig.chart.FirstShownRow(), 1);
    QCOMPARE(rig.chart.LastShownRow(), 1000);

    // A double click shows all rows again, and its first click chooses no
    // row; so does ShowAllRows. The next grid keeps the zoom.
    Wheel(rig.chart, middle, 360);
    DoubleClick(rig.chart, middle);
    QVERIFY(!rig.chart.Zoomed());
    QVERIFY(!rig.chart.ClickPending());
    QVERIFY(rig.readout.chosen.empty());
    Wheel(rig.chart, middle, 360);
    const int first = rig.chart.FirstShownRow();
    const int last = rig.chart.LastShownRow();
    rig.Draw(1000, 3);
    QCOMPARE(rig.chart.FirstShownRow(), first);
    QCOMPARE(rig.chart.LastShownRow(), last);
    rig.chart.ShowAllRows();
    QVERIFY(!rig.chart.Zoomed());
    QCOMPARE(ShownRows(rig.chart), 1000);

    // Fewer rows than the least a zoom shows: nothing to zoom.
    rig.Draw(8);
    Wheel(rig.chart, rig.chart.PlotArea().center(), 120);
    QVERIFY(!rig.chart.Zoomed());
}

void TestChartWidget::zoomKeepsTheRowUnderTheCursor() {
    Rig rig;
    rig.Draw(10000);
    const QRect plot = rig.chart.PlotArea();
    for (const double part : {0.1, 0.2, 0.5, 0.9, 0.999}) {
        const QPointF at(plot.left() + part * plot.width() + 0.5, plot.center().y());
        rig.chart.ShowAllRows();
        Hover(rig.chart, at);
        const int before = rig.chart.ReadoutRow();
        for (int i = 0; i < 40; ++i) Wheel(rig.chart, at, 120);
        QCOMPARE(ShownRows(rig.chart), MinimumZoomRows);
        // The row under the cursor stays, give or take the new rows' width.
        QVERIFY2(std::abs(rig.chart.ReadoutRow() - before) <= 1, qPrintable(QString::number(part)));
    }
    // At the left edge the first row stays in view.
    rig.chart.ShowAllRows();
    for (int i = 0; i < 40; ++i) Wheel(rig.chart, QPointF(plot.left(), plot.center().y()), 120);
    QCOMPARE(rig.chart.FirstShownRow(), 1);
}

void TestChartWidget::dragPans() {
    Rig rig;
    rig.Draw(1000);
    const QRect plot = rig.chart.PlotArea();
    for (int i = 0; i < 10; ++i) Wheel(rig.chart, plot.center(), 120);
    const int first = rig.chart.FirstShownRow();
    const int shown = ShownRows(rig.chart);
    const double w = double(plot.width()) / shown;
    // Dragging to the left brings later rows in, by the rows dragged over.
    Drag(rig.chart, plot.center(), plot.center() - QPointF(20 * w, 0));
    QCOMPARE(rig.chart.FirstShownRow(), first + 20);
    QCOMPARE(ShownRows(rig.chart), shown);
    QVERIFY(rig.readout.chosen.empty());
    // Not past either end.
    for (int i = 0; i < 30; ++i)
        Drag(rig.chart, QPointF(plot.left() + 1, plot.center().y()),
             QPointF(plot.right(), plot.center().y()));
    QCOMPARE(rig.chart.FirstShownRow(), 1);
    for (int i = 0; i < 30; ++i)
        Drag(rig.chart, QPointF(plot.right(), plot.center().y()),
             QPointF(plot.left() + 1, plot.center().y()));
    QCOMPARE(rig.chart.LastShownRow(), 1000);
}

void TestChartWidget::labelsAndAxisWhileZoomed_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("bars");
    for (int steps : {1, 5, 10, 15, 20, 30}) {
        QTest::addRow("%d steps, bars", steps) << steps << true;
        QTest::addRow("%d steps, line", steps) << steps << false;
    }
}

void TestChartWidget::labelsAndAxisWhileZoomed() {
    QFETCH(int, steps);
    QFETCH(bool, bars);
    Rig rig;
    // Small values on the left half, large on the right.
    rig.Draw(
        10000, 1, [](int i, int) { return i <= 5000 ? i % 7 : 90000.0 + i; }, bars);
    const QRect full = rig.chart.PlotArea();
    for (int i = 0; i < steps; ++i)
        Wheel(rig.chart, QPointF(full.left() + full.width() / 4.0, full.center().y()), 120);
    rig.Render();
    const int shown = ShownRows(rig.chart);
    const int first = rig.chart.FirstShownRow();
    // Spacing rule over the rows on show: a label every c rows, on the rows
    // that are multiples of c (every row up to 100 rows), thinned as on the
    // whole chart where they have no room.
    const int every = CategorySpacingFor(shown);
    auto rects = rig.chart.LabelRects();
    QVERIFY(!rects.empty());
    std::sort(rects.begin(), rects.end(),
              [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QVERIFY(QRectF(rig.chart.rect()).contains(rects[i]));
        QVERIFY(rects[i].top() > rig.chart.PlotArea().bottom());
        if (i > 0) QVERIFY(!rects[i].intersects(rects[i - 1]));
    }
    const QRect plot = rig.chart.PlotArea();
    const double w = double(plot.width()) / shown;
    std::vector<int> rows;
    for (const QRectF& r : rects)
        rows.push_back(first + static_cast<int>(std::floor((r.center().x() - plot.left()) / w)));
    const int step = std::max(every, 1);
    const int apart = rows.size() > 1 ? rows[1] - rows[0] : step;
    QCOMPARE(apart % step, 0);
    QVERIFY(rows.front() - first < apart);
    QVERIFY(rig.chart.LastShownRow() - rows.back() < apart);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE((rows[i] - 1) % step, 0);
        if (i > 0) QCOMPARE(rows[i] - rows[i - 1], apart);
    }
    // Thinned only as far as room asks: half as many would stand apart.
    if (apart > step) QVERIFY((apart - step) * w < rects.front().width() + 3);
    // The value axis fits the values on show.
    if (rig.chart.LastShownRow() <= 5000)
        QCOMPARE(rig.chart.AxisMaximum(), 6.0);
    else
        QVERIFY(rig.chart.AxisMaximum() >= 90000 + rig.chart.LastShownRow());
}

void TestChartWidget::keyboardSteps() {
    Rig rig;
    rig.Draw(500);
    QVERIFY(rig.chart.focusPolicy() & Qt::TabFocus);
    QVERIFY(rig.chart.focusPolicy() & Qt::ClickFocus);
    rig.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.chart));
    rig.chart.setFocus();
    const auto key = [&](Qt::Key k) { QTest::keyClick(&rig.chart, k); };
    // From no readout Right starts at the first row on show.
    key(Qt::Key_Right);
    QCOMPARE(rig.chart.ReadoutRow(), 1);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    QCOMPARE(rig.chart.ReadoutRow(), 2);
    key(Qt::Key_End);
    QCOMPARE(rig.chart.ReadoutRow(), 500);
    key(Qt::Key_Right); // stays on the last
    key(Qt::Key_Home);
    key(Qt::Key_Left); // stays on the first
    QCOMPARE(rig.chart.ReadoutRow(), 1);
    QCOMPARE(rig.readout.chosen, (std::vector<int>{1, 2, 3, 2, 500, 500, 1, 1}));
    // Zoomed, a step out of the rows on show brings the row in.
    const QRect plot = rig.chart.PlotArea();
    for (int i = 0; i < 15; ++i) Wheel(rig.chart, QPointF(plot.left(), plot.center().y()), 120);
    QCOMPARE(rig.chart.FirstShownRow(), 1);
    const int last = rig.chart.LastShownRow();
    Click(rig.chart, InPlotAtRow(rig.chart, last));
    key(Qt::Key_Right);
    QCOMPARE(rig.chart.ReadoutRow(), last + 1);
    QCOMPARE(rig.chart.LastShownRow(), last + 1);
    key(Qt::Key_End);
    QCOMPARE(rig.chart.LastShownRow(), 500);
    // Other keys are not the chart's.
    QTest::keyClick(&rig.chart, Qt::Key_A);
    QCOMPARE(rig.chart.ReadoutRow(), 500);
}

// Left and Right step from the row on show beside the chart wherever the
// mouse is; without one, from the row chosen last.
void TestChartWidget::keysStepFromTheShownRow_data() {
    QTest::addColumn<int>("shown"); // 0: none
    QTest::addColumn<int>("hover"); // row under the mouse; 0: off the chart
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chosen"); // row chosen by the key
    QTest::newRow("right, mouse away") << 96 << 0 << int(Qt::Key_Right) << 97;
    QTest::newRow("right, mouse elsewhere") << 96 << 20 << int(Qt::Key_Right) << 97;
    QTest::newRow("left, mouse elsewhere") << 96 << 150 << int(Qt::Key_Left) << 95;
    QTest::newRow("beyond the rows") << 500 << 0 << int(Qt::Key_Right) << 200;
    QTest::newRow("none: from the click") << 0 << 20 << int(Qt::Key_Right) << 97;
}
void TestChartWidget::keysStepFromTheShownRow() {
    QFETCH(int, shown);
    QFETCH(int, hover);
    QFETCH(int, key);
    QFETCH(int, chosen);
    Rig rig;
    rig.Draw(200);
    Click(rig.chart, InPlotAtRow(rig.chart, 96));
    QCOMPARE(rig.readout.chosen, std::vector<int>{96});
    rig.readout.shown = shown;
    if (hover > 0)
        Hover(rig.chart, InPlotAtRow(rig.chart, hover));
    else
        Leave(rig.chart);
    QTest::keyClick(&rig.chart, Qt::Key(key));
    QCOMPARE(rig.readout.chosen, (std::vector<int>{96, chosen}));
    QCOMPARE(rig.chart.ReadoutRow(), chosen);
}

// The first click of a double click chooses no row; a single click chooses
// its row once the double-click time has passed, or at once when a key
// steps from it.
void TestChartWidget::doubleClickChoosesNoRow() {
    Rig rig;
    rig.Draw(200);
    DoubleClick(rig.chart, InPlotAtRow(rig.chart, 40));
    QVERIFY(!rig.chart.ClickPending());
    QVERIFY(rig.readout.chosen.empty());
    test::PressAndRelease(rig.chart, InPlotAtRow(rig.chart, 40));
    QVERIFY(rig.chart.ClickPending());
    QVERIFY(rig.readout.chosen.empty());
    QVERIFY(QTest::qWaitFor([&] { return !rig.chart.ClickPending(); }, 60000));
    QCOMPARE(rig.readout.chosen, std::vector<int>{40});
    test::PressAndRelease(rig.chart, InPlotAtRow(rig.chart, 60));
    QTest::keyClick(&rig.chart, Qt::Key_Right);
    QVERIFY(!rig.chart.ClickPending());
    QCOMPARE(rig.readout.chosen, (std::vector<int>{40, 60, 61}));
}

// A new grid keeps the reader's zoom (the rule is FollowView's): a view at
// the last row follows the new last row, any other keeps its rows; a view of
// all rows shows all the new ones.
void TestChartWidget::zoomStaysWithNewRows() {
    Rig rig;
    rig.Draw(500);
    Wheel(rig.chart, rig.chart.PlotArea().center(), 360);
    QVERIFY(rig.chart.Zoomed());
    const int first = rig.chart.FirstShownRow();
    const int last = rig.chart.LastShownRow();
    QVERIFY(first > 1 && last < 500);
    rig.Draw(501);
    QCOMPARE(rig.chart.FirstShownRow(), first);
    QCOMPARE(rig.chart.LastShownRow(), last);
    QCOMPARE(rig.chart.ViewNoteText(),
             QStringLiteral("rows %1\u2013%2 of 501").arg(first).arg(last));

    // Rows that left take the view along with the rows it shows.
    rig.chart.RowsLeft(2);
    rig.Draw(501);
    QCOMPARE(rig.chart.FirstShownRow(), first - 2);
    QCOMPARE(rig.chart.LastShownRow(), last - 2);

    QTest::keyClick(&rig.chart, Qt::Key_End);
    QCOMPARE(rig.chart.LastShownRow(), 501);
    rig.chart.RowsLeft(2); // a view at the last row stays there
    rig.Draw(502);
    QCOMPARE(rig.chart.LastShownRow(), 502);
    QCOMPARE(ShownRows(rig.chart), last - first + 1);
    rig.Draw(520);
    QCOMPARE(rig.chart.LastShownRow(), 520);
    QCOMPARE(ShownRows(rig.chart), last - first + 1);

    rig.chart.ShowAllRows();
    rig.Draw(521);
    QVERIFY(!rig.chart.Zoomed());
    QCOMPARE(ShownRows(rig.chart), 521);
}

// The chart shows when it has the keyboard focus, and only then.
void TestChartWidget::focusFrameOnlyWithFocus() {
    QWidget window;
    window.resize(700, 330);
    Rig rig;
    rig.chart.setParent(&window);
    rig.Draw(50);
    QLineEdit other(&window);
    other.move(0, 310);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other.setFocus();
    QVERIFY(!rig.chart.hasFocus());
    const QImage without = rig.chart.grab().toImage();
    // The whole edge is the chart's background without the focus.
    for (int x = 0; x < without.width(); ++x) QCOMPARE(without.pixel(x, 1), qRgb(255, 255, 255));
    QTest::keyClick(&other, Qt::Key_Tab);
    QVERIFY(rig.chart.hasFocus());
    const QImage with = rig.chart.grab().toImage();
    int changed = 0;
    for (int x = 0; x < with.width(); ++x) changed += with.pixel(x, 1) != without.pixel(x, 1);
    QVERIFY(changed > with.width() / 4);
    other.setFocus();
    QCOMPARE(rig.chart.grab().toImage(), without);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChartWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chartwidget.moc"
