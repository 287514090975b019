// The chart's geometry without pixels: value axis steps, label thinning and
// placement, the reduction of rows to pixel columns, bars and lines, and the
// view of a zoomed chart with its readout.
#include "chartgeometry.h"

#include <QtTest>

#include <cmath>

using namespace orv;

namespace {

// Text measured as 6 pixels a character, lines 13 high.
TextSizes FixedText() {
    TextSizes t;
    t.Height = 13;
    t.Ascent = 10;
    t.DigitsHeight = 9;
    t.Width = [](const QString& s) { return 6 * static_cast<int>(s.size()); };
    return t;
}

// The labels the painter would measure for rows hh:mm:ss, 48 pixels wide.
RowLabelSizes TimeLabels(RowSpan view, int step) {
    RowLabelSizes l;
    l.Rows = RowsEvery(view, step);
    l.Widths.assign(l.Rows.size(), 48);
    l.MaxWidth = l.Rows.empty() ? 0 : 48;
    l.InkAbove = 9;
    l.InkBelow = 1;
    return l;
}

ChartLayoutInput Input(int rows, QSize size = QSize(681, 305)) {
    ChartLayoutInput in;
    in.Area = QRect(QPoint(0, 0), size);
    in.Text = FixedText();
    in.SeriesCount = 1;
    in.LegendEntryWidths = {60};
    in.View = {0, rows};
    in.Data = {0, 4000, true};
    const int every = CategorySpacingFor(rows);
    in.Spacing = every == 0 ? CategorySpacing{} : CategorySpacing{false, every, every};
    in.Labels = TimeLabels(in.View, every == 0 ? 1 : every);
    return in;
}

// A plot 100 wide whose rows of 25 pixels and values -50 ... 50 give round
// coordinates: y = 50 - v.
ChartLayout SquareLayout(RowSpan view) {
    ChartLayout l;
    l.Plot = QRect(0, 0, 25 * view.Count, 101);
    l.Axis = {-50, 50, 10, 0};
    l.View = view;
    return l;
}

ChartGrid Column(const std::vector<double>& values) {
    ChartGrid g(static_cast<int>(values.size()), 1);
    for (std::size_t i = 0; i < values.size(); ++i) g.At(static_cast<int>(i), 0) = values[i];
    return g;
}

const double N = ChartGrid::NoValue;

} // namespace

class TestChartGeometry : public QObject {
    Q_OBJECT
  private slots:
    void valueAxis_data();
    void valueAxis();
    void valueRangeOfRowsOnShow();
    void rowsEvery_data();
    void rowsEvery();
    void labelThinning_data();
    void labelThinning();
    void layoutPlacesEverything_data();
    void layoutPlacesEverything();
    void emptyChartHasNoNumbers();
    void reductionKeepsPeaksAndGaps();
    void plotColumnsReduceOnlyBeyondThePixels();
    void barsStandOnTheZeroLine();
    void overlappedBarsLargestFirst();
    void lineSegmentsJointsAndDashes();
    void reducedLineJoinsColumns();
    void rowUnderThePointer();
    void zoomView_data();
    void zoomView();
    void panAndShowRow();
    void followView_data();
    void followView();
    void viewNote();
    void readoutBesideItsLine();
};

void TestChartGeometry::valueAxis_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("axisLo");
    QTest::addColumn<double>("axisHi");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("0..97 in 5") << 0.0 << 97.0 << true << 5 << 0.0 << 100.0 << 20.0 << 0;
    QTest::newRow("negative") << -5.0 << 20.0 << true << 5 << -5.0 << 20.0 << 5.0 << 0;
    QTest::newRow("whole skips 2.5") << 0.0 << 9.0 << true << 4 << 0.0 << 10.0 << 5.0 << 0;
    QTest::newRow("whole allows 25") << 0.0 << 90.0 << true << 4 << 0.0 << 100.0 << 25.0 << 0;
    QTest::newRow("whole never below 1") << 0.0 << 2.0 << true << 10 << 0.0 << 2.0 << 1.0 << 0;
    QTest::newRow("fractions") << 0.0 << 2.0 << false << 10 << 0.0 << 2.0 << 0.2 << 1;
    QTest::newRow("fractions both sides") << -0.2 << 0.9 << false << 4 << -0.5 << 1.0 << 0.5 << 1;
    QTest::newRow("all zero") << 0.0 << 0.0 << true << 5 << 0.0 << 1.0 << 1.0 << 0;
    QTest::newRow("all negative") << -30.0 << -10.0 << true << 3 << -30.0 << 0.0 << 10.0 << 0;
    QTest::newRow("at least two ticks")
        << 0.0 << 1000.0 << true << 0 << 0.0 << 1000.0 << 500.0 << 0;
}

void TestChartGeometry::valueAxis() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(bool, whole);
    QFETCH(int, maxTicks);
    QFETCH(double, axisLo);
    QFETCH(double, axisHi);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const ValueAxis a = MakeValueAxis({lo, hi, whole}, maxTicks);
    QVERIFY(std::fabs(a.Lo - axisLo) < 1e-9);
    QVERIFY(std::fabs(a.Hi - axisHi) < 1e-9);
    QVERIFY(std::fabs(a.Step - step) < 1e-9);
    QCOMPARE(a.Decimals, decimals);
    // One tick a step from the bottom to the top, zero among them.
    const std::vector<double> ticks = AxisTicks(a);
    QCOMPARE(static_cast<long>(ticks.size()), std::lround((a.Hi - a.Lo) / step) + 1);
    QVERIFY(std::fabs(ticks.front() - a.Lo) < 1e-9 && std::fabs(ticks.back() - a.Hi) < 1e-9);
    QVERIFY(std::any_of(ticks.begin(), ticks.end(), [](double v) { return std::fabs(v) < 1e-9; }));
    // Zero that a sum of steps missed by a hair reads as zero.
    QCOMPARE(TickText(-1e-13, a.Decimals), QString::number(0.0, 'f', a.Decimals));
}

void TestChartGeometry::valueRangeOfRowsOnShow() {
    ChartGrid g(6, 2);
    const double cells[6][2] = {{3, -8}, {N, 2}, {40, N}, {-1.5, 7}, {N, N}, {500, 1}};
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 2; ++k) g.At(r, k) = cells[r][k];
    const ValueRange all = RangeOf(g, {0, 6});
    QCOMPARE(all.Lo, -8.0);
    QCOMPARE(all.Hi, 500.0);
    QVERIFY(!all.Whole);
    // Rows 2 and 3 alone; the axis keeps zero in its range.
    const ValueRange some = RangeOf(g, {1, 2});
    QCOMPARE(some.Lo, 0.0);
    QCOMPARE(some.Hi, 40.0);
    QVERIFY(some.Whole);
    const ValueRange none = RangeOf(g, {4, 1});
    QCOMPARE(none.Lo, 0.0);
    QCOMPARE(none.Hi, 0.0);
}

void TestChartGeometry::rowsEvery_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("all from 0") << 0 << 4 << 1 << QList<int>{0, 1, 2, 3};
    QTest::newRow("every third") << 0 << 10 << 3 << QList<int>{0, 3, 6, 9};
    QTest::newRow("multiples inside a view") << 5 << 10 << 4 << QList<int>{8, 12};
    QTest::newRow("first on a multiple") << 8 << 5 << 4 << QList<int>{8, 12};
    QTest::newRow("none inside") << 7 << 2 << 10 << QList<int>{};
    QTest::newRow("empty view") << 0 << 0 << 1 << QList<int>{};
}

void TestChartGeometry::rowsEvery() {
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, step);
    QFETCH(QList<int>, rows);
    const std::vector<int> got = RowsEvery({first, count}, step);
    QCOMPARE(QList<int>(got.begin(), got.end()), rows);
}

void TestChartGeometry::labelThinning_data() {
    QTest::addColumn<int>("perLabel"); // 0: automatic
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("rowWidth");
    QTest::addColumn<bool>("labelled"); // false: every label empty
    QTest::addColumn<bool>("rotated");
    QTest::addColumn<int>("labelStep");
    QTest::addColumn<int>("drawEvery");
    QTest::addColumn<int>("height");
    // Labels 48 wide with 6 pixels between them; 9 + 1 high on end, 3 apart.
    QTest::newRow("automatic, side by side") << 0 << 8 << 80.0 << true << false << 1 << 1 << 20;
    QTest::newRow("automatic, on end") << 0 << 30 << 20.0 << true << true << 1 << 1 << 55;
    QTest::newRow("automatic, on end, thinned") << 0 << 100 << 6.5 << true << true << 2 << 1 << 55;
    QTest::newRow("fixed, side by side") << 2 << 101 << 40.0 << true << false << 2 << 1 << 20;
    QTest::newRow("fixed, on end") << 200 << 10000 << 0.0662 << true << true << 200 << 1 << 55;
    QTest::newRow("fixed, on end, every other") << 4 << 175 << 2.0 << true << true << 4 << 2 << 55;
    QTest::newRow("no labels") << 0 << 100 << 6.5 << false << false << 1 << 1 << 7;
}

void TestChartGeometry::labelThinning() {
    QFETCH(int, perLabel);
    QFETCH(int, rows);
    QFETCH(double, rowWidth);
    QFETCH(bool, labelled);
    QFETCH(bool, rotated);
    QFETCH(int, labelStep);
    QFETCH(int, drawEvery);
    QFETCH(int, height);
    const CategorySpacing spacing =
        perLabel == 0 ? CategorySpacing{} : CategorySpacing{false, perLabel, perLabel};
    const RowSpan view{0, rows};
    RowLabelSizes labels = TimeLabels(view, perLabel == 0 ? 1 : perLabel);
    if (!labelled) {
        labels.Widths.assign(labels.Rows.size(), -1);
        labels.MaxWidth = 0;
    }
    const CategoryLabels c = ThinLabels(spacing, view, rowWidth, labels, 13);
    QCOMPARE(c.Rotated, rotated);
    QCOMPARE(c.LabelStep, labelStep);
    // Automatic spacing thins ticks with the labels; fixed spacing keeps them.
    QCOMPARE(c.TickStep, perLabel == 0 ? labelStep : perLabel);
    QCOMPARE(c.DrawEvery, drawEvery);
    QCOMPARE(c.Height, height);
    const std::vector<int> expected = RowsEvery(view, labelStep);
    QCOMPARE(c.LabelRows, expected);
    // What is drawn has room: side by side 6 pixels between labels, on end 3.
    const double pitch = rowWidth * c.LabelStep * c.DrawEvery;
    if (labelled) QVERIFY(pitch >= (rotated ? 9 + 1 + 3 : 48 + 6) || rows == 1);
}

void TestChartGeometry::layoutPlacesEverything_data() {
    QTest::addColumn<int>("rows");
    for (int rows : {1, 30, 100, 175, 10000}) QTest::addRow("%d rows", rows) << rows;
}

void TestChartGeometry::layoutPlacesEverything() {
    QFETCH(int, rows);
    ChartLayoutInput in = Input(rows);
    in.SeriesCount = 3;
    in.LegendEntryWidths = {60, 90, 30};
    const ChartLayout l = LayOutChart(in);
    const QRect& plot = l.Plot;
    QVERIFY(in.Area.contains(plot));

    // The value axis spans the plot from its bottom to its top row of pixels.
    QCOMPARE(l.Y(l.Axis.Hi), double(plot.top()));
    QCOMPARE(l.Y(l.Axis.Lo), double(plot.bottom()));
    QVERIFY(l.Axis.Lo <= 0 && l.Axis.Hi >= 4000);
    for (const ValueTick& t : l.Ticks) {
        // Right-aligned against the tick marks, inside the widget.
        QCOMPARE(t.TextAt.x() + 6 * t.Text.size(), double(plot.left() - l.TickLength - 3));
        QVERIFY(t.TextAt.x() >= in.Area.left());
        QVERIFY(t.Y >= plot.top() && t.Y <= plot.bottom());
    }

    // Legend entries in a row below the plot, centred under the plot's area.
    QCOMPARE(static_cast<int>(l.Legend.size()), 3);
    for (const LegendEntry& e : l.Legend) {
        QVERIFY(in.Area.contains(e.Swatch));
        QVERIFY(e.Swatch.top() > plot.bottom());
    }
    const int left = l.Legend.front().Swatch.left();
    const int right = static_cast<int>(l.Legend.back().TextAt.x()) + 30;
    QVERIFY(std::abs((left - in.Area.left()) - (in.Area.right() - right)) <= 2);

    // Category ticks at the ticked rows, labels at their rows, none overlapping.
    QCOMPARE(static_cast<int>(l.CategoryTicks.size()),
             (rows + l.Categories.TickStep - 1) / l.Categories.TickStep);
    QVERIFY(!l.Labels.empty());
    QCOMPARE(l.Labels.front().Row, 0);
    for (std::size_t i = 0; i < l.Labels.size(); ++i) {
        const CategoryLabel& label = l.Labels[i];
        QVERIFY(label.Box.top() > plot.bottom());
        QVERIFY(QRectF(in.Area).contains(label.Box));
        QVERIFY(std::fabs(label.Box.center().x() - l.XCentre(label.Row)) < 1e-9);
        if (i > 0) QVERIFY(!label.Box.intersects(l.Labels[i - 1].Box));
    }
    QCOMPARE(l.XCentre(0) - plot.left(), l.RowWidth() / 2);
}

void TestChartGeometry::emptyChartHasNoNumbers() {
    ChartLayoutInput in = Input(0);
    const ChartLayout l = LayOutChart(in);
    QVERIFY(!l.Ticks.empty()); // grid lines and tick marks still stand
    for (const ValueTick& t : l.Ticks) QVERIFY(t.Text.isEmpty());
    QVERIFY(l.CategoryTicks.empty());
    QVERIFY(l.Labels.empty());
    QCOMPARE(static_cast<int>(l.Legend.size()), 1);
}

void TestChartGeometry::reductionKeepsPeaksAndGaps() {
    // Rows 0-3, 4-6 and 7-9 fall into the three columns.
    const ChartGrid g = Column({1, 5, -7, 2, 3, N, 4, N, 6, 0});
    const std::vector<ColumnSummary> s = ReduceToColumns(g, {0, 10}, 3);
    QCOMPARE(static_cast<int>(s.size()), 3);
    // The largest magnitude stands for the column, negative or not.
    QCOMPARE(s[0].Peak, -7.0);
    QCOMPARE(s[0].First, 1.0);
    QCOMPARE(s[0].Last, 2.0);
    QCOMPARE(s[0].Min, -7.0);
    QCOMPARE(s[0].Max, 5.0);
    QVERIFY(!s[0].GapBefore && !s[0].GapAfter);
    // A hole inside a column is bridged.
    QCOMPARE(s[1].Peak, 4.0);
    QVERIFY(!s[1].GapBefore && !s[1].GapAfter);
    // A hole before the column's first value parts it from the previous one.
    QVERIFY(s[2].GapBefore);
    QCOMPARE(s[2].First, 6.0);
    QCOMPARE(s[2].Last, 0.0);
    QCOMPARE(s[2].Peak, 6.0);

    // A hole after the last value of a column.
    const std::vector<ColumnSummary> t = ReduceToColumns(Column({1, N, N, 2}), {0, 4}, 2);
    QVERIFY(t[0].GapAfter);
    QVERIFY(t[1].GapBefore);
    // Only the rows on show: rows 2-5 into two columns.
    const std::vector<ColumnSummary> u = ReduceToColumns(g, {2, 4}, 2);
    QCOMPARE(u[0].Peak, -7.0);
    QCOMPARE(u[0].Last, 2.0);
    QCOMPARE(u[1].First, 3.0);
    QVERIFY(u[1].GapAfter);
    // An empty column has no value.
    QVERIFY(!HasValue(ReduceToColumns(Column({N, N, N, N}), {0, 4}, 2)[1].Peak));
}

void TestChartGeometry::plotColumnsReduceOnlyBeyondThePixels() {
    const ChartGrid g = Column({1, 5, -7, 2, 3, N, 4, N, 6, 0});
    const PlotColumns fit(g, {0, 10}, 10);
    QVERIFY(!fit.Reduced());
    QCOMPARE(fit.Count(), 10);
    QCOMPARE(fit.Value(2, 0), -7.0);
    const PlotColumns reduced(g, {0, 10}, 3);
    QVERIFY(reduced.Reduced());
    QCOMPARE(reduced.Count(), 3);
    QCOMPARE(reduced.Value(0, 0), -7.0);
    const PlotColumns zoomed(g, {4, 3}, 100);
    QCOMPARE(zoomed.Count(), 3);
    QCOMPARE(zoomed.Value(0, 0), 3.0);
    QVERIFY(!HasValue(zoomed.Value(1, 0)));
}

void TestChartGeometry::barsStandOnTheZeroLine() {
    const ChartLayout l = SquareLayout({0, 4});
    QCOMPARE(l.ZeroY(), 50);
    const ChartGrid g = Column({50, -25, 0, N});
    const PlotColumns columns(g, l.View, l.Plot.width());
    // Rows 25 wide: bars 20 wide in their middle. Zero and empty cells give none.
    const std::vector<BarShape> bars = LayOutBars(l, columns, {0.1});
    QCOMPARE(static_cast<int>(bars.size()), 2);
    QCOMPARE(bars[0].Rect, QRect(QPoint(3, 0), QPoint(22, 49)));
    QCOMPARE(bars[1].Rect, QRect(QPoint(28, 51), QPoint(47, 75)));
    // An outline below a pixel still takes the edge pixels.
    QCOMPARE(bars[0].Edge, 1);
    QCOMPARE(LayOutBars(l, columns, {3.0})[0].Edge, 3);
    QCOMPARE(LayOutBars(l, columns, {30.0})[0].Edge, 6); // a third of the bar at most
    QCOMPARE(LayOutBars(l, columns, {0.0})[0].Edge, 0);

    // Three series side by side, in series order, within the row.
    ChartGrid three(4, 3);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) three.At(r, k) = 10.0 * (k + 1);
    const PlotColumns c3(three, l.View, l.Plot.width());
    const std::vector<BarShape> side = LayOutBars(l, c3, {0.1, 0.1, 0.1});
    QCOMPARE(static_cast<int>(side.size()), 12);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(side[static_cast<std::size_t>(k)].Series, k);
        if (k > 0)
            QVERIFY(side[static_cast<std::size_t>(k)].Rect.left() >
                    side[static_cast<std::size_t>(k - 1)].Rect.right());
    }
    QVERIFY(side[0].Rect.left() >= 0 && side[2].Rect.right() < 25);
}

void TestChartGeometry::overlappedBarsLargestFirst() {
    // Rows 2 pixels wide: too narrow for three bars side by side.
    ChartLayout l = SquareLayout({0, 4});
    l.Plot = QRect(0, 0, 100, 101);
    l.View = {0, 50};
    ChartGrid g(50, 3);
    g.At(0, 0) = 10;
    g.At(0, 1) = -40;
    g.At(0, 2) = 20;
    const PlotColumns columns(g, l.View, l.Plot.width());
    const std::vector<BarShape> bars = LayOutBars(l, columns, {0.1, 0.1, 0.1});
    QCOMPARE(static_cast<int>(bars.size()), 3);
    QCOMPARE(bars[0].Series, 1);
    QCOMPARE(bars[1].Series, 2);
    QCOMPARE(bars[2].Series, 0);
    for (const BarShape& b : bars) QCOMPARE(b.Rect.left(), 0);
}

void TestChartGeometry::lineSegmentsJointsAndDashes() {
    const ChartLayout l = SquareLayout({0, 4});
    const ChartGrid g = Column({10, N, 20, 30});
    const LineShape line = LayOutLine(l, g, PlotColumns(g, l.View, 100), 0, 3.0);
    QCOMPARE(line.PenWidth, 3.0);
    // A lone value is a dash as wide as the pen; neighbours are joined and
    // their points get a dot.
    QCOMPARE(static_cast<int>(line.Segments.size()), 2);
    QCOMPARE(line.Segments[0], QLineF(11, 40, 14, 40));
    QCOMPARE(line.Segments[1], QLineF(62.5, 30, 87.5, 20));
    QCOMPARE(static_cast<int>(line.Joints.size()), 2);
    QCOMPARE(line.Joints[0], QPointF(62.5, 30));
    // A pen thinner than a pixel draws one pixel wide.
    QCOMPARE(LayOutLine(l, g, PlotColumns(g, l.View, 100), 0, 0.1).PenWidth, 1.0);

    // Zoomed to rows 1 and 2: the line still runs on to row 3, off the plot.
    const ChartLayout z = SquareLayout({1, 2});
    const LineShape part = LayOutLine(z, g, PlotColumns(g, z.View, 50), 0, 3.0);
    QCOMPARE(static_cast<int>(part.Segments.size()), 1);
    QCOMPARE(part.Segments[0], QLineF(37.5, 30, 62.5, 20));
    QVERIFY(part.Segments[0].x2() > z.Plot.right());
}

void TestChartGeometry::reducedLineJoinsColumns() {
    ChartLayout l = SquareLayout({0, 4});
    l.Plot = QRect(0, 0, 3, 101);
    l.View = {0, 10};
    const ChartGrid g = Column({1, 5, -7, 2, 3, N, 4, N, 6, 0});
    const PlotColumns columns(g, l.View, l.Plot.width());
    QVERIFY(columns.Reduced());
    const LineShape line = LayOutLine(l, g, columns, 0, 1.0);
    // Each column's range upright; the last value of one column joined to the
    // first of the next, but not across the hole before the third.
    const std::vector<QLineF> expected = {
        QLineF(0.5, l.Y(-7), 0.5, l.Y(5)), QLineF(0.5, l.Y(2), 1.5, l.Y(3)),
        QLineF(1.5, l.Y(3), 1.5, l.Y(4)), QLineF(2.5, l.Y(0), 2.5, l.Y(6))};
    QCOMPARE(line.Segments, expected);
    QVERIFY(line.Joints.empty());
}

void TestChartGeometry::rowUnderThePointer() {
    ChartLayout l;
    l.Plot = QRect(50, 10, 400, 200);
    l.Axis = {0, 10, 1, 0};
    l.View = {100, 8}; // rows 50 pixels wide
    QCOMPARE(l.RowAt(49.9), -1);
    QCOMPARE(l.RowAt(50), 100);
    // Between two bars the nearer one: each row owns the half-gaps at its sides.
    QCOMPARE(l.RowAt(99.9), 100);
    QCOMPARE(l.RowAt(100), 101);
    QCOMPARE(l.RowAt(449.9), 107);
    QCOMPARE(l.RowAt(450), -1);
    QCOMPARE(l.RowPosition(75), 100.5);
    // Many rows to a pixel: the row at the exact position.
    l.View = {0, 10000};
    QCOMPARE(l.RowAt(50 + 170.3), 4257);
    QCOMPARE(l.RowAt(50 + 170.34), 4258);
}

void TestChartGeometry::zoomView_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("anchor");
    QTest::addColumn<double>("steps");
    QTest::addColumn<int>("newFirst");
    QTest::addColumn<int>("newCount");
    QTest::newRow("in about the middle") << 0 << 10000 << 10000 << 5000.0 << 1.0 << 1000 << 8000;
    QTest::newRow("in at the left edge") << 0 << 10000 << 10000 << 0.0 << 1.0 << 0 << 8000;
    QTest::newRow("in at the right edge") << 0 << 10000 << 10000 << 10000.0 << 1.0 << 2000 << 8000;
    QTest::newRow("two steps in") << 0 << 10000 << 10000 << 5000.0 << 2.0 << 1800 << 6400;
    QTest::newRow("out to all rows") << 1000 << 8000 << 10000 << 5000.0 << -1.0 << 0 << 10000;
    QTest::newRow("out, kept inside") << 9000 << 1000 << 10000 << 9900.0 << -1.0 << 8750 << 1250;
    QTest::newRow("down to ten rows") << 100 << 12 << 10000 << 106.0 << 3.0 << 101 << 10;
    QTest::newRow("not below ten rows") << 101 << 10 << 10000 << 105.0 << 1.0 << 101 << 10;
    QTest::newRow("fewer than ten rows stay whole") << 0 << 8 << 8 << 4.0 << 1.0 << 0 << 8;
    QTest::newRow("a small turn in takes a row") << 0 << 20 << 100 << 10.0 << 0.1 << 1 << 19;
    QTest::newRow("a small turn out adds one") << 40 << 20 << 100 << 50.0 << -0.1 << 40 << 21;
}

void TestChartGeometry::zoomView() {
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, rows);
    QFETCH(double, anchor);
    QFETCH(double, steps);
    QFETCH(int, newFirst);
    QFETCH(int, newCount);
    const RowSpan v = ZoomView({first, count}, rows, anchor, steps);
    QCOMPARE(v.First, newFirst);
    QCOMPARE(v.Count, newCount);
}

void TestChartGeometry::panAndShowRow() {
    const RowSpan v{100, 50};
    QCOMPARE(PanView(v, 1000, -30), (RowSpan{70, 50}));
    QCOMPARE(PanView(v, 1000, -500), (RowSpan{0, 50}));
    QCOMPARE(PanView(v, 1000, 2000), (RowSpan{950, 50}));
    QCOMPARE(PanView({0, 1000}, 1000, 10), (RowSpan{0, 1000}));
    QCOMPARE(ViewShowing(v, 1000, 120), v);
    QCOMPARE(ViewShowing(v, 1000, 90), (RowSpan{90, 50}));
    QCOMPARE(ViewShowing(v, 1000, 160), (RowSpan{111, 50}));
}

void TestChartGeometry::followView_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("oldRows");
    QTest::addColumn<int>("newRows");
    QTest::addColumn<int>("newFirst");
    QTest::addColumn<int>("newCount");
    QTest::newRow("all rows") << 0 << 500 << 500 << 501 << 0 << 501;
    QTest::newRow("all rows, fewer") << 0 << 500 << 500 << 20 << 0 << 20;
    QTest::newRow("no rows before") << 0 << 0 << 0 << 30 << 0 << 30;
    QTest::newRow("in the middle") << 100 << 100 << 500 << 501 << 100 << 100;
    QTest::newRow("at the first row") << 0 << 100 << 500 << 501 << 0 << 100;
    QTest::newRow("at the last row") << 400 << 100 << 500 << 501 << 401 << 100;
    QTest::newRow("at the last row, many new") << 400 << 100 << 500 << 900 << 800 << 100;
    QTest::newRow("fewer rows, kept inside") << 300 << 100 << 500 << 350 << 250 << 100;
    QTest::newRow("fewer rows than the view") << 300 << 100 << 500 << 60 << 0 << 60;
    QTest::newRow("no rows now") << 300 << 100 << 500 << 0 << 0 << 0;
}

void TestChartGeometry::followView() {
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, oldRows);
    QFETCH(int, newRows);
    QFETCH(int, newFirst);
    QFETCH(int, newCount);
    QCOMPARE(FollowView({first, count}, oldRows, newRows), (RowSpan{newFirst, newCount}));
}

void TestChartGeometry::viewNote() {
    QCOMPARE(ViewNote({2300, 160}, 10000), QStringLiteral("rows 2301\u20132460 of 10000"));
}

void TestChartGeometry::readoutBesideItsLine() {
    ChartLayout l;
    l.Plot = QRect(50, 10, 400, 200);
    l.Axis = {0, 10, 1, 0};
    l.View = {0, 8};
    const QRect area(0, 0, 500, 250);
    // The line through the row's centre over the plot's height, the box right of it.
    const ReadoutPlace near = PlaceReadout(l, area, 1, QSize(100, 40));
    QCOMPARE(near.Line, QLineF(125.5, 10, 125.5, 209));
    QCOMPARE(near.Box, QRect(133, 14, 100, 40));
    // Left of the line where the right side has no room.
    const ReadoutPlace far = PlaceReadout(l, area, 7, QSize(100, 40));
    QCOMPARE(far.Box, QRect(317, 14, 100, 40));
    // Never out of the area.
    QVERIFY(area.contains(PlaceReadout(l, area, 0, QSize(460, 40)).Box));
    QCOMPARE(PlaceReadout(l, area, 3, QSize(100, 300)).Box.top(), 0);
}

QTEST_APPLESS_MAIN(TestChartGeometry)

#include "test_chartgeometry.moc"
