// The chart: spacing, labels, the group table, the key query, sticky
// settings, and where bars and lines land on the rendered image; and reading
// it: the readout, click to show, zoom and pan, and the keys.
#include "chart.h"
#include "kisslog.h"
#include "shellfixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::ChannelIndex;

namespace {

// Stands in for the window the charts report to. ShowRecord and BrowseToRecord append the record
// number to their own vectors, so tests can compare the exact sequence of calls.
class FakeHost : public ChartHost {
  public:
    bool BarsChecked() const override { return bars; }
    // Captions come from the channel table for indices inside it; the blank slots the tests chart
    // get an empty string.
    QString OptionCaption(int index) const override {
        if (index >= 0 && index < ChannelCount)
            return QString::fromLatin1(ChannelTable[static_cast<std::size_t>(index)].Caption);
        return QString(); // the blank slots carry no caption
    }
    void ShowRecord(int n) override { shown.push_back(n); }
    void BrowseToRecord(int n) override { browsed.push_back(n); }

    // What BarsChecked answers: true for bars, false for a line; tests set it before drawing.
    bool bars = true;
    std::vector<int> shown;
    std::vector<int> browsed;
};

// Everything a chart needs, with the tracker watching the application.
struct Rig {
    // Members are built in declaration order (chart, keys, host, state, then charts), so charts
    // receives references to objects that already exist. state is given the C locale.
    Rig() : state(QLocale::c()), charts(chart, keys, state, host) {
        // A fixed size gives a fixed plot area, so pixel positions worked out from PlotArea hit
        // the same rows on every run.
        chart.resize(681, 305);
        // The tracker filters all application events to see presses sent to the chart. The
        // destructor removes it, because the filter dies with the rig while qApp lives on.
        qApp->installEventFilter(&keys);
    }
    ~Rig() { qApp->removeEventFilter(&keys); }

    // Writes records 1 to count with channel c of record i holding c * 10 + i, so channel 3 of row
    // 4 holds 34. Pairs in channelValues overwrite a channel in every record.
    void Fill(int count, const std::vector<std::pair<int, double>>& channelValues = {}) {
        // RecordCount alone says how many records exist; records past it keep whatever an earlier
        // Fill wrote.
        state.RecordCount = count;
        for (int i = 1; i <= count; ++i) {
            auto& rec = state.Records[static_cast<std::size_t>(i)];
            for (int c = 0; c < ChannelCount; ++c)
                rec.Values[static_cast<std::size_t>(c)] = c * 10 + i;
            for (const auto& [c, v] : channelValues) rec.Values[static_cast<std::size_t>(c)] = v;
            char buf[40];
            // Record i's receive time counts i seconds from midnight, so record 20's row label is
            // 00:00:20.
            std::snprintf(buf, sizeof buf, "2021-04-21 %02d:%02d:%02d.000 UTC", (i / 3600) % 24,
                          (i / 60) % 60, i % 60);
            rec.RxTime = buf;
        }
    }
    // Paints the widget offscreen into an image of its own size for the pixel checks.
    QImage Render() {
        QImage img(chart.size(), QImage::Format_RGB32);
        chart.render(&img);
        // ORV_CHART_DUMP=<dir> keeps the images for a look.
        const QString dir = qEnvironmentVariable("ORV_CHART_DUMP");
        // Saved files are named by test, type, rows x series and a running count, so renders
        // within one test don't overwrite one another.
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
    // The tracker notes the press through the application filter, and the next ChartStep then
    // charts a group.
    void PressShift() { QTest::keyPress(&chart, Qt::Key_Shift); }
    void ReleaseShift() { QTest::keyRelease(&chart, Qt::Key_Shift); }

    ChartWidget chart;
    KeyPressTracker keys;
    FakeHost host;
    ProgramState state;
    // Keeps references to the members above it, so it stays declared last of them.
    Charts charts;
    int dumps = 0;
};

// Pixel of about the colour: exact inside a bar or a line, a little off
// on a bar's tinted edge.
bool Near(QRgb px, QRgb colour) {
    return std::abs(qRed(px) - qRed(colour)) <= 12 && std::abs(qGreen(px) - qGreen(colour)) <= 12 &&
           std::abs(qBlue(px) - qBlue(colour)) <= 12;
}

// Vertical run of pixels of about the colour in column x.
struct Run {
    // top and bottom both stay -1 while nothing is found.
    int top = -1;
    int bottom = -1;
    bool found() const { return top >= 0; }
};
// Scans column x from fromY to toY inclusive. top is the first matching pixel and bottom the last,
// so gaps in between are ignored and a run may span two separate marks.
Run ColourRun(const QImage& img, int x, QRgb colour, int fromY, int toY) {
    Run run;
    for (int y = fromY; y <= toY; ++y) {
        if (Near(img.pixel(x, y), colour)) {
            if (!run.found()) run.top = y;
            run.bottom = y;
        }
    }
    return run;
}
// Counts every matching pixel of the area, edges included, row by row.
int CountColour(const QImage& img, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(img.pixel(x, y), colour)) ++n;
    return n;
}
// Maps a value to a pixel row of the plot, the axis maximum at the top. With minimum -10, maximum
// 30, top 10 and height 201: 10 + (30 - 0) / 40 * 200 = 160, so the zero line sits on row 160.
int YOf(const ChartWidget& c, double v) {
    const QRect p = c.PlotArea();
    return static_cast<int>(std::lround(
        p.top() + (c.AxisMaximum() - v) / (c.AxisMaximum() - c.AxisMinimum()) * (p.height() - 1)));
}
// Centre of a row's column among the rows on show. With left 50, width 600 and rows 1 to 8 on
// show, row 3 gives 50 + 2.5 * 600 / 8 = 237.5, truncated to 237.
int XOfRow(const ChartWidget& c, int row) { // row from 1, in the rows on show
    const QRect p = c.PlotArea();
    const int shown = c.LastShownRow() - c.FirstShownRow() + 1;
    return static_cast<int>(p.left() + (row - c.FirstShownRow() + 0.5) * p.width() / shown);
}

// The mouse as the window system sends it.
void SendMouse(ChartWidget& c, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // button is the one that changed and buttons is the state after the event, so a release passes
    // NoButton and a move with the button held passes LeftButton.
    QMouseEvent e(type, at, c.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}
// A move with no button held, which the chart answers with a readout.
void Hover(ChartWidget& c, QPointF at) {
    SendMouse(c, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
// Press and release at one spot, with no move in between.
void Click(ChartWidget& c, QPointF at) {
    SendMouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// Four moves with the left button held between press and release. The chart sees a press that
// moved, which clickShowsTheRow expects not to browse.
void Drag(ChartWidget& c, QPointF from, QPointF to) {
    SendMouse(c, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        SendMouse(c, QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::NoButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
// The order the window system uses: a full click, then press, double-click and release at the same
// spot.
void DoubleClick(ChartWidget& c, QPointF at) {
    Click(c, at);
    SendMouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// delta is in eighths of a degree, 120 per notch; positive goes in, negative goes out. The pixel
// delta stays empty.
void Wheel(ChartWidget& c, QPointF at, int delta) {
    QWheelEvent e(at, c.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&c, &e);
}
// The event a widget gets when the pointer leaves it, which clears the readout.
void Leave(ChartWidget& c) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&c, &e);
}
// The row's column centre at the plot's middle height, so the point lies inside the plot.
QPointF InPlotAtRow(const ChartWidget& c, int row) {
    return QPointF(XOfRow(c, row), c.PlotArea().center().y());
}
// Inclusive count: rows 11 to 20 on show give 10.
int ShownRows(const ChartWidget& c) {
    return c.LastShownRow() - c.FirstShownRow() + 1;
}

} // namespace

// QTest::qExec runs each private slot in order; a slot with a _data twin runs once per row the
// twin adds.
class TestChart : public QObject {
    Q_OBJECT
  private slots:
    void spacingRule_data();
    void spacingRule();
    void labelsFollowSpacingWithoutOverlap_data();
    void labelsFollowSpacingWithoutOverlap();
    void rowLabels_data();
    void rowLabels();
    void singleChartSettings();
    void groupTable_data();
    void groupTable();
    void groupWithoutGroupDrawsNothing();
    void shiftHeldCountsOnce();
    void rightButtonAndRightClick();
    void pressReleasedBeforeQueryDoesNotCount();
    void barsToggleRedrawsSingleWithoutKeyQuery();
    void stickySettings();
    void noRecords();
    void blankSlot();
    void barsWhereValuesPutThem();
    void lineWhereValuesPutIt();
    void groupColoursOnImage();
    void reducedColumnsKeepPeaks();
    void readoutText_data();
    void readoutText();
    void readoutNearestRow();
    void readoutOfReducedRowsAtTheExactPosition();
    void readoutPaintedOverTheChartAndRemoved();
    void nothingToReadBeforeTheFirstChart();
    void clickShowsTheRow();
    void clickMovesTheRecordBrowser();
    void zoomLimitsAndReset();
    void zoomKeepsTheRowUnderTheCursor();
    void dragPans();
    void labelsAndAxisWhileZoomed_data();
    void labelsAndAxisWhileZoomed();
    void keyboardSteps();
};

// Up to 100 rows the spacing is automatic (0); above that the expectations match rows / 50 rounded
// half to even: 125 gives 2, 126 gives 3, 175 gives 4, 225 gives 4, 275 gives 6.
void TestChart::spacingRule_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("every"); // 0 = automatic
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("100") << 100 << 0;
    QTest::newRow("101") << 101 << 2;
    QTest::newRow("124") << 124 << 2;
    QTest::newRow("125 half to even") << 125 << 2;
    QTest::newRow("126") << 126 << 3;
    QTest::newRow("175 half to even") << 175 << 4;
    QTest::newRow("225 half to even") << 225 << 4;
    QTest::newRow("275 half to even") << 275 << 6;
    QTest::newRow("10000") << 10000 << 200;
}

// Checks CategorySpacingFor itself and that DrawChart applies it to both labels and ticks.
void TestChart::spacingRule() {
    QFETCH(int, rows);
    QFETCH(int, every);
    QCOMPARE(CategorySpacingFor(rows), every);
    Rig rig;
    rig.Fill(rows);
    rig.charts.DrawChart(0);
    QCOMPARE(rig.chart.CategorySpacingAuto(), every == 0);
    if (every != 0) {
        QCOMPARE(rig.chart.CategoriesPerLabel(), every);
        QCOMPARE(rig.chart.CategoriesPerTick(), every);
    }
    rig.Render(); // paints without trouble at every size
}

// Every rows count in both chart types, from one row to 10000.
void TestChart::labelsFollowSpacingWithoutOverlap_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("bars");
    for (int rows : {1, 8, 30, 100, 101, 175, 1000, 10000}) {
        QTest::addRow("%d bars", rows) << rows << true;
        QTest::addRow("%d line", rows) << rows << false;
    }
}

// Labels under the chart must fit and never overlap at any number of rows, and, where spacing is
// fixed, they must stand on the rows the rule names.
void TestChart::labelsFollowSpacingWithoutOverlap() {
    QFETCH(int, rows);
    QFETCH(bool, bars);
    Rig rig;
    rig.Fill(rows);
    rig.host.bars = bars;
    rig.charts.DrawChart(30); // large values: wide value labels
    rig.Render();
    auto rects = rig.chart.LabelRects();
    QVERIFY(!rects.empty());
    std::sort(rects.begin(), rects.end(),
              [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    // Every label must lie fully inside the widget, wholly below the plot, and clear of its left
    // neighbour once the labels are sorted by left edge.
    const QRectF widget(rig.chart.rect());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QVERIFY(widget.contains(rects[i]));
        QVERIFY(rects[i].top() > rig.chart.PlotArea().bottom());
        if (i > 0) QVERIFY2(!rects[i].intersects(rects[i - 1]), qPrintable(QString::number(i)));
    }
    const int every = CategorySpacingFor(rows);
    // Only a fixed spacing fixes the count. For 175 rows every 4: (175 + 3) / 4 = 44 labels on
    // rows 1, 5, ..., 173, each centred within 1.5 px of its row's column.
    if (every > 0) {
        // One label every c categories from the first, each at its category.
        QCOMPARE(static_cast<int>(rects.size()), (rows + every - 1) / every);
        for (std::size_t i = 0; i < rects.size(); ++i)
            QVERIFY(std::abs(rects[i].center().x() -
                             XOfRow(rig.chart, 1 + static_cast<int>(i) * every)) <= 1.5);
    }
}

// Where the text holds no time of day, the label is whatever follows the first 11 characters,
// which is why the date alone gives 0 UTC. A time is kept as written, marker included, even with
// out-of-range numbers.
void TestChart::rowLabels_data() {
    QTest::addColumn<QByteArray>("rxTime");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << QByteArray("2021-04-21 13:35:10") << QStringLiteral("13:35:10");
    QTest::newRow("UTC text") << QByteArray("2021-04-21 13:35:10.123 UTC")
                              << QStringLiteral("13:35:10");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("11 characters") << QByteArray("2021-04-21 ") << QString();
    QTest::newRow("12 characters") << QByteArray("2021-04-21 1") << QStringLiteral("1");
    QTest::newRow("single-byte text")
        << QByteArray("21.04.2021 \xE9t\xE9 10") << QString::fromUtf8("\u00e9t\u00e9 10");
    // Other date forms: the time of day wherever it stands, as written.
    QTest::newRow("short date") << QByteArray("21.04.21 13:35:10.123 UTC")
                                << QStringLiteral("13:35:10");
    QTest::newRow("one-digit hour and marker")
        << QByteArray("4/21/21 1:35:10 PM.000 UTC") << QStringLiteral("1:35:10 PM");
    QTest::newRow("marker after a 10-character date")
        << QByteArray("04/21/2021 11:35:10 am") << QStringLiteral("11:35:10 am");
    QTest::newRow("marker with dots")
        << QByteArray("21/4/21 9:05:07\xA0p.m.") << QStringLiteral("9:05:07\u00a0p.m.");
    QTest::newRow("a word is no marker")
        << QByteArray("21/4/21 9:05:07 amended") << QStringLiteral("9:05:07");
    QTest::newRow("dots after a blank")
        << QByteArray("21.4.2021 13.35.10.000 UTC") << QStringLiteral("13.35.10");
    // A date alone (a time of exactly midnight) holds no time of day.
    QTest::newRow("date alone") << QByteArray("21.04.21.000 UTC") << QStringLiteral("0 UTC");
    QTest::newRow("not a time") << QByteArray("2021/04/21 25:61:00 x")
                                << QStringLiteral("25:61:00");
}

// Checks the static RowLabelOf and then a drawn chart in which only record 2's receive time
// differs, so row 1 keeps Fill's label.
void TestChart::rowLabels() {
    QFETCH(QByteArray, rxTime);
    QFETCH(QString, label);
    QCOMPARE(Charts::RowLabelOf(rxTime.toStdString()), label);
    Rig rig;
    rig.Fill(3);
    rig.state.Records[2].RxTime = rxTime.toStdString();
    rig.charts.DrawChart(5);
    QCOMPARE(rig.chart.RowLabel(2), label);
    QCOMPARE(rig.chart.RowLabel(1), QStringLiteral("00:00:01"));
}

// Channel 3 alone as bars: seven rows, one series, legend below, pen width 1, values 31 to 37, the
// tooltip, and record 1 shown once.
void TestChart::singleChartSettings() {
    Rig rig;
    rig.Fill(7);
    rig.charts.DrawChart(3);
    QCOMPARE(rig.chart.RowCount(), 7);
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QCOMPARE(rig.chart.LegendPlacement(), LegendPlace::Bottom);
    QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Battery Curr"));
    QCOMPARE(rig.chart.Type(), ChartType::Bar2d);
    QCOMPARE(rig.chart.PenWidth(1), 1);
    for (int i = 1; i <= 7; ++i) QCOMPARE(rig.chart.Value(i, 1), 30.0 + i);
    QCOMPARE(rig.chart.toolTip(), QStringLiteral("graphical value"));
    QCOMPARE(rig.host.shown, std::vector<int>{1});
}

// Which channels a Shift-click charts together. Any member of a group gives the same group, series
// 1 first: 29 and 45 both give 29, 45.
void TestChart::groupTable_data() {
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QList<int>>("channels");
    QTest::newRow("0") << 0 << QList<int>{0, 1, 2};
    QTest::newRow("1: series 1 is channel 0") << 1 << QList<int>{0, 1, 2};
    QTest::newRow("6") << 6 << QList<int>{4, 5, 6};
    QTest::newRow("9") << 9 << QList<int>{8, 9, 10};
    QTest::newRow("45") << 45 << QList<int>{29, 45};
    QTest::newRow("29") << 29 << QList<int>{29, 45};
    QTest::newRow("35") << 35 << QList<int>{34, 35};
    QTest::newRow("36") << 36 << QList<int>{36, 37};
    QTest::newRow("39") << 39 << QList<int>{38, 39};
}

// Series k + 1 carries channels[k]: its caption, the k-th group colour and ch * 10 + i, e.g. 93
// for channel 9 in row 3.
void TestChart::groupTable() {
    QFETCH(int, clicked);
    QFETCH(QList<int>, channels);
    Rig rig;
    rig.Fill(4);
    rig.PressShift();
    rig.charts.ChartStep(clicked);
    QCOMPARE(rig.chart.SeriesCount(), static_cast<int>(channels.size()));
    for (int k = 0; k < channels.size(); ++k) {
        const int ch = channels[k];
        QCOMPARE(rig.chart.LegendText(k + 1), rig.host.OptionCaption(ch));
        QCOMPARE(rig.chart.SeriesColor(k + 1), QColor(GroupColors[k]));
        for (int i = 1; i <= 4; ++i) QCOMPARE(rig.chart.Value(i, k + 1), ch * 10.0 + i);
    }
    QCOMPARE(rig.chart.RowLabel(4), QStringLiteral("00:00:04"));
    QCOMPARE(rig.host.shown, std::vector<int>{1});
}

// For channels in no group, a Shift-click draws nothing and shows no record; channel 12's chart
// stays with 12 * 10 + 1 = 121 in row 1. A fresh rig each time keeps every press fresh.
void TestChart::groupWithoutGroupDrawsNothing() {
    for (int clicked : {3, 7, 11, 28, 30, 44, 50, 97}) {
        Rig rig;
        rig.Fill(4);
        rig.charts.DrawChart(12);
        rig.host.shown.clear();
        rig.PressShift();
        rig.charts.ChartStep(clicked);
        QVERIFY2(rig.host.shown.empty(), qPrintable(QString::number(clicked)));
        QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Critical Batt Volt"));
        QCOMPARE(rig.chart.Value(1, 1), 121.0);
    }
}

// One Shift press serves one ChartStep; channel 1 lies in the group 0, 1, 2, hence three series
// and then one.
void TestChart::shiftHeldCountsOnce() {
    Rig rig;
    rig.Fill(5);
    rig.PressShift();
    rig.charts.ChartStep(1);
    QCOMPARE(rig.chart.SeriesCount(), 3);
    // Still held, no new press: the single chart of the clicked channel.
    rig.charts.ChartStep(1);
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Solar Panel 2 Curr"));
    // A click carrying the held Shift is no new press either.
    QTest::mouseClick(&rig.chart, Qt::LeftButton, Qt::ShiftModifier);
    rig.charts.ChartStep(1);
    QCOMPARE(rig.chart.SeriesCount(), 1);
    // Released and pressed again: a group once more.
    rig.ReleaseShift();
    rig.PressShift();
    // 38 pairs with 39; the second legend is channel 39's.
    rig.charts.ChartStep(38);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    QCOMPARE(rig.chart.LegendText(2), QStringLiteral("Reflected Power"));
}

// A right press counts once, as a Shift press does. Channel 34 pairs with 35, and channel 5 lies
// in 4, 5, 6.
void TestChart::rightButtonAndRightClick() {
    Rig rig;
    rig.Fill(5);
    QTest::mousePress(&rig.chart, Qt::RightButton);
    rig.charts.ChartStep(34);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    rig.charts.ChartStep(34); // still down, already reported
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QTest::mouseRelease(&rig.chart, Qt::RightButton);

    // The window notes a right-click on a channel after the button came up.
    rig.keys.NoteRightClick();
    rig.charts.ChartStep(5);
    QCOMPARE(rig.chart.SeriesCount(), 3);
    rig.charts.ChartStep(5);
    QCOMPARE(rig.chart.SeriesCount(), 1);

    // Press seen by the filter and noted by the window: reported once.
    QTest::mousePress(&rig.chart, Qt::RightButton);
    rig.keys.NoteRightClick();
    // The filter's press and the window's note give a single report, which the first query uses
    // up.
    QVERIFY(rig.keys.RightButtonNewlyPressed());
    QVERIFY(!rig.keys.RightButtonNewlyPressed());
    QTest::mouseRelease(&rig.chart, Qt::RightButton);
}

// A press counts only while its key is still down, and a right-button query leaves a pending Shift
// press alone.
void TestChart::pressReleasedBeforeQueryDoesNotCount() {
    Rig rig;
    rig.PressShift();
    rig.ReleaseShift();
    QVERIFY(!rig.keys.ShiftNewlyPressed()); // not down now
    rig.PressShift();
    // Shift is asked first, and each query asks about its own key only.
    QVERIFY(!rig.keys.RightButtonNewlyPressed());
    QVERIFY(rig.keys.ShiftNewlyPressed());
    QVERIFY(!rig.keys.ShiftNewlyPressed());
    rig.ReleaseShift();
}

// BarsToggled redraws the single chart of state.SelectedChannel (45) as a line with pen width 30
// and queries no keys. The four draws, group, toggle, toggle, group, each show record 1.
void TestChart::barsToggleRedrawsSingleWithoutKeyQuery() {
    Rig rig;
    rig.Fill(6);
    rig.state.SelectedChannel = 45;
    rig.PressShift();
    rig.charts.ChartStep(45);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    rig.host.bars = false;
    rig.charts.BarsToggled();
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QCOMPARE(rig.chart.LegendText(1), QStringLiteral("UHF Voltage"));
    QCOMPARE(rig.chart.Type(), ChartType::Line2d);
    QCOMPARE(rig.chart.PenWidth(1), 30);
    // The toggle did not ask for keys: a fresh press still counts afterwards.
    rig.ReleaseShift();
    rig.PressShift();
    rig.charts.BarsToggled();
    rig.charts.ChartStep(45);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    QCOMPARE(rig.host.shown, (std::vector<int>{1, 1, 1, 1}));
}

// Colour, type, pen width and spacing stay on the widget until some chart sets them again.
void TestChart::stickySettings() {
    Rig rig;
    rig.Fill(8);
    const QColor red(255, 0, 0);
    rig.chart.SetSeriesColor(1, red);
    rig.charts.DrawChart(0);
    QCOMPARE(rig.chart.SeriesColor(1), red); // the single chart sets no colour

    // Lines from the single chart carry over into a group chart.
    rig.host.bars = false;
    rig.charts.BarsToggled();
    rig.PressShift();
    // Channel 8 groups with 9 and 10; the group colours replace the red.
    rig.charts.ChartStep(8);
    QCOMPARE(rig.chart.SeriesCount(), 3);
    QCOMPARE(rig.chart.Type(), ChartType::Line2d);
    QCOMPARE(rig.chart.PenWidth(1), 30);
    QCOMPARE(rig.chart.SeriesColor(1), QColor(GroupColors[0]));

    // The single chart keeps the colour the group gave series 1.
    rig.host.bars = true;
    // The redraw is channel 0's chart, as the legend shows, not the clicked channel's.
    rig.charts.BarsToggled();
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QCOMPARE(rig.chart.Type(), ChartType::Bar2d);
    QCOMPARE(rig.chart.PenWidth(1), 1);
    QCOMPARE(rig.chart.SeriesColor(1), QColor(GroupColors[0]));
    QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Solar Panel 1 Curr"));

    // Category spacing stays until the next chart sets it.
    rig.Fill(175);
    rig.charts.DrawChart(0);
    QCOMPARE(rig.chart.CategoriesPerLabel(), 4);
    rig.state.RecordCount = 0;
    rig.charts.DrawChart(0);
    QCOMPARE(rig.chart.CategoriesPerLabel(), 4);
    QCOMPARE(rig.chart.RowCount(), 175);
}

// Without records, a single chart and a bars toggle draw and show nothing; the chart keeps three
// rows and channel 0's legend.
void TestChart::noRecords() {
    Rig rig;
    rig.Fill(3);
    rig.charts.DrawChart(0);
    rig.host.shown.clear();
    rig.state.RecordCount = 0;
    rig.charts.DrawChart(1);
    rig.charts.BarsToggled();
    QVERIFY(rig.host.shown.empty());
    QCOMPARE(rig.chart.RowCount(), 3);
    QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Solar Panel 1 Curr"));

    // A group chart still sets its series, colours and legend texts.
    rig.chart.SetSeriesColor(2, QColor(1, 2, 3));
    // With zero rows the pair still sets two series, their colours and captions, and shows record
    // 1 once.
    rig.charts.DrawChartPair(29, 45);
    QCOMPARE(rig.chart.RowCount(), 0);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    QCOMPARE(rig.chart.SeriesColor(2), QColor(GroupColors[1]));
    QCOMPARE(rig.chart.LegendText(2), QStringLiteral("UHF Voltage"));
    QCOMPARE(rig.host.shown, std::vector<int>{1});
    rig.Render();
}

// Channel 50 lies outside the table: one series, empty legend, NaN in every row, labels still from
// the records, record 1 shown.
void TestChart::blankSlot() {
    Rig rig;
    rig.Fill(20);
    rig.charts.DrawChart(0);
    rig.host.shown.clear();
    rig.charts.DrawChart(50);
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QCOMPARE(rig.chart.RowCount(), 20);
    QCOMPARE(rig.chart.LegendText(1), QString());
    for (int i = 1; i <= 20; ++i) QVERIFY(std::isnan(rig.chart.Value(i, 1)));
    QCOMPARE(rig.chart.RowLabel(20), QStringLiteral("00:00:20"));
    QCOMPARE(rig.host.shown, std::vector<int>{1});
    // Channel 97 in both types leaves no pixel of the series colour inside the plot; the one-pixel
    // shrink keeps the plot edge out of the count.
    for (bool bars : {true, false}) {
        rig.host.bars = bars;
        rig.charts.DrawChart(97);
        const QImage img = rig.Render();
        const QRect plot = rig.chart.PlotArea().adjusted(1, 1, -1, -1);
        QCOMPARE(CountColour(img, plot, rig.chart.SeriesColor(1).rgb()), 0);
    }
}

// Checks bar geometry on the image for channel 3 with the values 10, -5, 0 and 20 in rows 1 to 4.
void TestChart::barsWhereValuesPutThem() {
    const int channel = ChannelIndex("Battery Curr");
    const auto k = static_cast<std::size_t>(channel);
    Rig rig;
    rig.Fill(4);
    const double values[4] = {10, -5, 0, 20};
    for (int i = 1; i <= 4; ++i)
        rig.state.Records[static_cast<std::size_t>(i)].Values[k] = values[i - 1];
    rig.charts.DrawChart(channel);
    const QImage img = rig.Render();
    const QRgb colour = rig.chart.SeriesColor(1).rgb();
    const QRect plot = rig.chart.PlotArea();
    // The axis must span the values, or the checks against YOf would fall outside the plot.
    QVERIFY(rig.chart.AxisMinimum() <= -5 && rig.chart.AxisMaximum() >= 20);
    const int zero = YOf(rig.chart, 0);

    // The series colour in each bar's centre column across the whole plot height.
    const Run r10 = ColourRun(img, XOfRow(rig.chart, 1), colour, plot.top(), plot.bottom());
    const Run rNeg = ColourRun(img, XOfRow(rig.chart, 2), colour, plot.top(), plot.bottom());
    const Run r0 = ColourRun(img, XOfRow(rig.chart, 3), colour, plot.top(), plot.bottom());
    const Run r20 = ColourRun(img, XOfRow(rig.chart, 4), colour, plot.top(), plot.bottom());
    QVERIFY(r10.found() && rNeg.found() && r20.found());
    // Positive bars stand on the zero line, the negative one hangs below it.
    QVERIFY(std::abs(r10.bottom - zero) <= 1);
    QVERIFY(std::abs(r20.bottom - zero) <= 1);
    QVERIFY(rNeg.top >= zero - 1);
    QVERIFY(std::abs(rNeg.bottom - YOf(rig.chart, -5)) <= 1);
    QVERIFY(std::abs(r10.top - YOf(rig.chart, 10)) <= 1);
    QVERIFY(std::abs(r20.top - YOf(rig.chart, 20)) <= 1);
    // Heights in proportion to the values.
    const int h10 = r10.bottom - r10.top, h20 = r20.bottom - r20.top, h5 = rNeg.bottom - rNeg.top;
    QVERIFY(std::abs(h20 - 2 * h10) <= 3);
    QVERIFY(std::abs(2 * h5 - h10) <= 3);
    // The zero bar is at most one pixel high, if drawn at all.
    QVERIFY(!r0.found() || r0.bottom - r0.top <= 1);
    // Nothing of the series between the bars.
    const int between = (XOfRow(rig.chart, 1) + XOfRow(rig.chart, 2)) / 2;
    QVERIFY(!ColourRun(img, between, colour, plot.top(), plot.bottom()).found());
}

// Checks the line on the image for channel Battery Temp 1 with the values 10, 40, 10, 40 and -20
// in rows 1 to 5.
void TestChart::lineWhereValuesPutIt() {
    const int channel = ChannelIndex("Battery Temp 1");
    const auto k = static_cast<std::size_t>(channel);
    Rig rig;
    rig.Fill(5);
    const double values[5] = {10, 40, 10, 40, -20};
    for (int i = 1; i <= 5; ++i)
        rig.state.Records[static_cast<std::size_t>(i)].Values[k] = values[i - 1];
    rig.host.bars = false;
    rig.charts.DrawChart(channel);
    const QImage img = rig.Render();
    const QRgb colour = rig.chart.SeriesColor(1).rgb();
    const QRect plot = rig.chart.PlotArea();
    // Half the stroke width in pixels: pen width 30 times the widget's pixels per unit, halved.
    const double half = 30 * ChartWidget::PenPixelsPerUnit / 2;
    for (int i = 1; i <= 5; ++i) {
        const Run run = ColourRun(img, XOfRow(rig.chart, i), colour, plot.top(), plot.bottom());
        QVERIFY2(run.found(), qPrintable(QString::number(i)));
        const int y = YOf(rig.chart, values[i - 1]);
        // The point lies inside the stroke, which is about the pen wide.
        QVERIFY(run.top - 1 <= y && y <= run.bottom + 1);
        // Where the line slopes through a column the run can be longer than the pen, but never
        // more than 4 * half + 4 px.
        QVERIFY(run.bottom - run.top <= 4 * half + 4);
    }
    // The peaks and the valley stay apart: background between them.
    const int x2 = XOfRow(rig.chart, 2);
    // At row 2 (value 40) the band within 2 px of value 10's height holds no line colour; top < 0
    // means nothing was found.
    QVERIFY(ColourRun(img, x2, colour, YOf(rig.chart, 10) - 2, YOf(rig.chart, 10) + 2).top < 0);
    // The last point lies below the zero line.
    const Run last = ColourRun(img, XOfRow(rig.chart, 5), colour, plot.top(), plot.bottom());
    // Its top lies below the zero line's row, less half the stroke and 2 px.
    QVERIFY(last.top > YOf(rig.chart, 0) - half - 2);
}

// In both types, each GroupColors colour must cover more than 20 pixels inside the plot, and again
// below it where the legend is.
void TestChart::groupColoursOnImage() {
    for (bool bars : {true, false}) {
        Rig rig;
        rig.Fill(30);
        rig.host.bars = bars;
        rig.charts.DrawChart(0); // sets the type
        rig.PressShift();
        rig.charts.ChartStep(2);
        const QImage img = rig.Render();
        const QRect plot = rig.chart.PlotArea().adjusted(1, 1, -1, -1);
        for (QRgb c : GroupColors) QVERIFY(CountColour(img, plot, c) > 20);
        // One legend entry per series, below the plot.
        const QRect below(0, plot.bottom() + 2, img.width(), img.height() - plot.bottom() - 2);
        for (QRgb c : GroupColors) QVERIFY(CountColour(img, below, c) > 20);
    }
}

// 10000 rows are far more than the plot's pixel columns. Rows 1 to 5000 hold 100, the rest -50,
// and one spike of 300 sits at row 2500; for bars and for a line it has to survive the squeeze.
void TestChart::reducedColumnsKeepPeaks() {
    const int channel = ChannelIndex("Battery Curr");
    const auto k = static_cast<std::size_t>(channel);
    for (bool bars : {true, false}) {
        Rig rig;
        rig.Fill(10000);
        for (int i = 1; i <= 10000; ++i)
            rig.state.Records[static_cast<std::size_t>(i)].Values[k] = i <= 5000 ? 100 : -50;
        // One spike that a pixel column must not lose.
        rig.state.Records[2500].Values[k] = 300;
        rig.host.bars = bars;
        rig.charts.DrawChart(channel);
        const QImage img = rig.Render();
        const QRgb colour = rig.chart.SeriesColor(1).rgb();
        const QRect plot = rig.chart.PlotArea();
        const int zero = YOf(rig.chart, 0);
        // The row's pixel column, give or take one for rounding.
        Run spike;
        for (int dx = -1; dx <= 1; ++dx) {
            const Run r =
                ColourRun(img, XOfRow(rig.chart, 2500) + dx, colour, plot.top(), plot.bottom());
            // Keeps the highest-reaching run of the three columns checked.
            if (r.found() && (!spike.found() || r.top < spike.top)) spike = r;
        }
        // Bars must reach 300's height within 1 px; the line within 16 px.
        QVERIFY(std::abs(spike.top - YOf(rig.chart, 300)) <= (bars ? 1 : 16));
        const Run left = ColourRun(img, XOfRow(rig.chart, 1000), colour, plot.top(), plot.bottom());
        const Run right =
            ColourRun(img, XOfRow(rig.chart, 9000), colour, plot.top(), plot.bottom());
        QVERIFY(left.found() && right.found());
        // The left half's mark (100) lies wholly above the right half's (-50).
        QVERIFY(left.bottom < right.top);
        if (bars) {
            QVERIFY(std::abs(left.top - YOf(rig.chart, 100)) <= 1);
            // At row 9000 the bar hangs from the zero line.
            QVERIFY(right.top >= zero - 1);
        }
    }
}

// Channel 12 reads True or False; channel 60, outside the table, reads a dash.
void TestChart::readoutText_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("line");
    QTest::newRow("with unit") << 3 << -120.0 << "Battery Curr: -120 mA";
    QTest::newRow("without unit") << 30 << 4711.0 << "PSS Tlm Number: 4711";
    QTest::newRow("flag set") << 12 << 1.0 << "Critical Batt Volt: True";
    QTest::newRow("flag clear") << 12 << 0.0 << "Critical Batt Volt: False";
    QTest::newRow("blank slot") << 60 << 0.0 << "\u2013";
}

// Hover gives a first line of #, row number, two spaces and label, then one line per series.
void TestChart::readoutText() {
    QFETCH(int, channel);
    QFETCH(double, value);
    QFETCH(QString, line);
    Rig rig;
    rig.Fill(8);
    // Only channels in the table have a value to write.
    if (channel < ChannelCount)
        rig.state.Records[5].Values[static_cast<std::size_t>(channel)] = value;
    rig.charts.DrawChart(channel);
    Hover(rig.chart, InPlotAtRow(rig.chart, 5));
    QCOMPARE(rig.chart.ReadoutRow(), 5);
    QCOMPARE(rig.chart.ReadoutText(), (QStringList{"#5  00:00:05", line}));

    // A group: one line per series, in series order, each with its unit.
    rig.PressShift();
    // Group 4, 5, 6: row 2 reads 42, 52 and 62 from c * 10 + i.
    rig.charts.ChartStep(5);
    Hover(rig.chart, InPlotAtRow(rig.chart, 2));
    QCOMPARE(rig.chart.ReadoutText(),
             (QStringList{"#2  00:00:02", "Channel 1 Curr: 42 mA", "Channel 2 Curr: 52 mA",
                          "Channel 3 Curr: 62 mA"}));
    // A row without a label names its number alone.
    rig.state.Records[3].RxTime.clear();
    rig.charts.DrawChart(0);
    Hover(rig.chart, InPlotAtRow(rig.chart, 3));
    QCOMPARE(rig.chart.ReadoutText().front(), QStringLiteral("#3"));
}

// Row r covers [left + (r - 1) * w, left + r * w). So 2.5 w gives row 3, 3 w - 1 is still row 3, 3
// w + 1 is row 4, the left edge is row 1 and half a pixel short of the right edge is row 8.
void TestChart::readoutNearestRow() {
    Rig rig;
    rig.Fill(8);
    rig.charts.DrawChart(3);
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
    // Back on a row first, so the next 0 shows that moving off clears it.
    Hover(rig.chart, InPlotAtRow(rig.chart, 6));
    QCOMPARE(rig.chart.ReadoutRow(), 6);
    Hover(rig.chart, QPointF(plot.left() - 5, y));
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    Hover(rig.chart, InPlotAtRow(rig.chart, 6));
    // Leaving the widget clears both the row and the text.
    Leave(rig.chart);
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    QVERIFY(rig.chart.ReadoutText().isEmpty());
}

// Each pixel column spans 10000 / width rows. The expected row is floor(dx * 10000 / width) + 1;
// for a width of 600, dx 170 gives floor(2833.3) + 1 = 2834. The fractional dx values test
// positions between whole pixels.
void TestChart::readoutOfReducedRowsAtTheExactPosition() {
    Rig rig;
    rig.Fill(10000);
    rig.charts.DrawChart(3);
    const QRect plot = rig.chart.PlotArea();
    QVERIFY(plot.width() < 10000);
    for (const double dx : {0.0, 0.25, 170.0, 170.5, 333.75, plot.width() - 0.25}) {
        Hover(rig.chart, QPointF(plot.left() + dx, plot.center().y()));
        const int row = static_cast<int>(std::floor(dx * 10000 / plot.width())) + 1;
        QVERIFY2(rig.chart.ReadoutRow() == row, qPrintable(QString::number(dx)));
        // Channel 3 holds 30 + row, so the second line names that exact row's value.
        QCOMPARE(rig.chart.ReadoutText().at(1),
                 QStringLiteral("Battery Curr: %1 mA").arg(30 + row));
    }
}

// The readout is drawn on top of the chart and leaves no trace once gone.
void TestChart::readoutPaintedOverTheChartAndRemoved() {
    Rig rig;
    rig.Fill(40);
    rig.charts.DrawChart(3);
    const QImage plain = rig.Render();
    Hover(rig.chart, InPlotAtRow(rig.chart, 10));
    const QImage read = rig.Render();
    // Hovering over row 10 has to change the image.
    QVERIFY(read != plain);
    // The line at the row and a box beside it; nothing else changes.
    const int x = XOfRow(rig.chart, 10);
    const QRect plot = rig.chart.PlotArea();
    int changedColumns = 0;
    for (int cx = 0; cx < plain.width(); ++cx) {
        bool changed = false;
        for (int cy = 0; cy < plain.height() && !changed; ++cy) {
            changed = plain.pixel(cx, cy) != read.pixel(cx, cy);
            // Every changed pixel lies within the plot's rows.
            if (changed) QVERIFY(cy >= plot.top() && cy <= plot.bottom());
        }
        if (changed) {
            ++changedColumns;
            // No changed column lies left of the row's line, with one pixel allowed.
            QVERIFY(cx >= x - 1);
        }
    }
    // More than 20 columns changed: the line plus a box beside it.
    QVERIFY(changedColumns > 20);
    Leave(rig.chart);
    // After leaving, the image is equal pixel for pixel to the one before.
    QCOMPARE(rig.Render(), plain);
}

// Before any chart, hover, click, wheel and an arrow key read no row, zoom nothing, browse nothing
// and change no pixel.
void TestChart::nothingToReadBeforeTheFirstChart() {
    Rig rig;
    const QImage plain = rig.Render();
    const QPointF middle(rig.chart.width() / 2.0, rig.chart.height() / 2.0);
    Hover(rig.chart, middle);
    Click(rig.chart, middle);
    Wheel(rig.chart, middle, 120);
    QTest::keyClick(&rig.chart, Qt::Key_Right);
    QCOMPARE(rig.chart.ReadoutRow(), 0);
    QVERIFY(!rig.chart.Zoomed());
    QVERIFY(rig.host.browsed.empty());
    QCOMPARE(rig.Render(), plain);
    // A group chart without records has no rows to read either.
    rig.charts.DrawChartPair(29, 45);
    Hover(rig.chart, middle);
    QCOMPARE(rig.chart.ReadoutRow(), 0);
}

// A left click on row 7 browses to record 7 and moves the readout there.
void TestChart::clickShowsTheRow() {
    Rig rig;
    rig.Fill(30);
    rig.charts.DrawChart(3);
    rig.host.shown.clear();
    Click(rig.chart, InPlotAtRow(rig.chart, 7));
    QCOMPARE(rig.host.browsed, std::vector<int>{7});
    QCOMPARE(rig.chart.ReadoutRow(), 7);
    // Off the plot, with the right button, or after a drag: no record.
    Click(rig.chart, QPointF(XOfRow(rig.chart, 7), rig.chart.PlotArea().bottom() + 10));
    SendMouse(rig.chart, QEvent::MouseButtonPress, InPlotAtRow(rig.chart, 8), Qt::RightButton,
              Qt::RightButton);
    SendMouse(rig.chart, QEvent::MouseButtonRelease, InPlotAtRow(rig.chart, 8), Qt::RightButton,
              Qt::NoButton);
    Drag(rig.chart, InPlotAtRow(rig.chart, 8), InPlotAtRow(rig.chart, 20));
    QCOMPARE(rig.host.browsed, std::vector<int>{7});
    // The chart step alone shows record 1; the click does not draw again.
    QVERIFY(rig.host.shown.empty());
}

// The whole window with 50 generated beacons loaded as a KISS log; its widgets are looked up by
// object name.
void TestChart::clickMovesTheRecordBrowser() {
    QTemporaryDir dir;
    test::TestWindow w(dir);
    BeaconGenerator gen(3);
    LoadKissBytes(w->State(), *w.window, BeaconGenerator::KissLog(gen.Beacons(50)));
    w->EndOfLoadRefresh();
    auto* chart = w->findChild<ChartWidget*>(QStringLiteral("MSChart1"));
    auto* browser = w->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    auto* position = w->findChild<QLineEdit*>(QStringLiteral("Text2"));
    auto* rxTime = w->findChild<QLabel*>(QStringLiteral("Label4"));
    QVERIFY(chart && browser && position && rxTime);
    QCOMPARE(chart->RowCount(), 50);
    QCOMPARE(browser->value(), 1);
    // Expected receive-time label for record n, built from the loaded record.
    const auto rxText = [&](int n) {
        return QStringLiteral("RX Timestamp: ") +
               QString::fromLatin1(w->State().Records[static_cast<std::size_t>(n)].RxTime);
    };

    // Clicking row 20 moves the scroll bar, the position text and the receive-time label.
    Click(*chart, InPlotAtRow(*chart, 20));
    QCOMPARE(browser->value(), 20);
    QCOMPARE(position->text(), QStringLiteral("#20 / 50"));
    QCOMPARE(rxTime->text(), rxText(20));
    // A channel click charts again and leaves the panel at record 1 with the
    // browser at 20; a click on row 20 shows it again.
    w->findChild<QAbstractButton*>(QStringLiteral("Option1_3"))->click();
    QCOMPARE(rxTime->text(), rxText(1));
    QCOMPARE(browser->value(), 20);
    // The scroll bar already stands at 20, so the click must show record 20 without its value
    // changing.
    Click(*chart, InPlotAtRow(*chart, 20));
    QCOMPARE(browser->value(), 20);
    QCOMPARE(rxTime->text(), rxText(20));
}

// Wheel zoom over 1000 rows, its limits and what ends it.
void TestChart::zoomLimitsAndReset() {
    Rig rig;
    rig.Fill(1000);
    rig.charts.DrawChart(3);
    QVERIFY(!rig.chart.Zoomed());
    QVERIFY(rig.chart.ViewNoteText().isEmpty());
    const QPointF middle = rig.chart.PlotArea().center();
    // One notch in leaves 800 of 1000 rows on show.
    Wheel(rig.chart, middle, 120);
    QVERIFY(rig.chart.Zoomed());
    QCOMPARE(ShownRows(rig.chart), 800);
    // The note names the first and last rows on show, joined by an en dash, out of all rows.
    QCOMPARE(rig.chart.ViewNoteText(), QStringLiteral("rows %1\u2013%2 of 1000")
                                           .arg(rig.chart.FirstShownRow())
                                           .arg(rig.chart.LastShownRow()));
    // In as far as it goes: ten rows.
    for (int i = 0; i < 40; ++i) Wheel(rig.chart, middle, 120);
    QCOMPARE(ShownRows(rig.chart), MinimumZoomRows);
    // Painting at the deepest zoom.
    rig.Render();
    // Out as far as it goes: all rows.
    for (int i = 0; i < 40; ++i) Wheel(rig.chart, middle, -120);
    QVERIFY(!rig.chart.Zoomed());
    QCOMPARE(rig.chart.FirstShownRow(), 1);
    QCOMPARE(rig.chart.LastShownRow(), 1000);

    // A double click shows all rows again; so does the next chart.
    Wheel(rig.chart, middle, 360);
    // The double click ends the three-notch zoom.
    DoubleClick(rig.chart, middle);
    QVERIFY(!rig.chart.Zoomed());
    Wheel(rig.chart, middle, 360);
    rig.PressShift();
    // Here the chart step brings back all 1000 rows.
    rig.charts.ChartStep(4);
    QVERIFY(!rig.chart.Zoomed());
    QCOMPARE(ShownRows(rig.chart), 1000);
    // The chart step's settings are the Part's, zoomed or not.
    Wheel(rig.chart, middle, 360);
    // 20 = 1000 / 50, the spacing for all rows, although the view is zoomed.
    QCOMPARE(rig.chart.CategoriesPerLabel(), 20);
    // A bars toggle ends the zoom as well.
    rig.charts.BarsToggled();
    QVERIFY(!rig.chart.Zoomed());

    // Fewer rows than the least a zoom shows: nothing to zoom.
    rig.Fill(8);
    rig.charts.DrawChart(3);
    // Only 8 rows, fewer than MinimumZoomRows, so the notch leaves the view as it was.
    Wheel(rig.chart, rig.chart.PlotArea().center(), 120);
    QVERIFY(!rig.chart.Zoomed());
}

// Zooming to the deepest level at points 10 % to 99.9 % across the plot keeps the row under the
// pointer.
void TestChart::zoomKeepsTheRowUnderTheCursor() {
    Rig rig;
    rig.Fill(10000);
    rig.charts.DrawChart(3);
    const QRect plot = rig.chart.PlotArea();
    for (const double part : {0.1, 0.2, 0.5, 0.9, 0.999}) {
        const QPointF at(plot.left() + part * plot.width() + 0.5, plot.center().y());
        // Each case starts from all rows, with the readout taken before zooming.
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
    // Zooming at the very left edge keeps row 1 first.
    for (int i = 0; i < 40; ++i) Wheel(rig.chart, QPointF(plot.left(), plot.center().y()), 120);
    QCOMPARE(rig.chart.FirstShownRow(), 1);
}

// A left drag pans a zoomed chart without browsing, and stops at either end.
void TestChart::dragPans() {
    Rig rig;
    rig.Fill(1000);
    rig.charts.DrawChart(3);
    const QRect plot = rig.chart.PlotArea();
    for (int i = 0; i < 10; ++i) Wheel(rig.chart, plot.center(), 120);
    const int first = rig.chart.FirstShownRow();
    const int shown = ShownRows(rig.chart);
    // w is the width of one row in pixels.
    const double w = double(plot.width()) / shown;
    // Dragging to the left brings later rows in, by the rows dragged over.
    Drag(rig.chart, plot.center(), plot.center() - QPointF(20 * w, 0));
    // Dragging left by 20 rows' width moves the first row on show by 20; the span stays the same.
    QCOMPARE(rig.chart.FirstShownRow(), first + 20);
    QCOMPARE(ShownRows(rig.chart), shown);
    QVERIFY(rig.host.browsed.empty());
    // Not past either end.
    for (int i = 0; i < 30; ++i)
        Drag(rig.chart, QPointF(plot.left() + 1, plot.center().y()),
             QPointF(plot.right(), plot.center().y()));
    // Thirty drags to the right stop with row 1 first.
    QCOMPARE(rig.chart.FirstShownRow(), 1);
    for (int i = 0; i < 30; ++i)
        Drag(rig.chart, QPointF(plot.right(), plot.center().y()),
             QPointF(plot.left() + 1, plot.center().y()));
    // Thirty drags to the left stop with row 1000 last.
    QCOMPARE(rig.chart.LastShownRow(), 1000);
}

void TestChart::labelsAndAxisWhileZoomed_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("bars");
    for (int steps : {1, 5, 10, 15, 20, 30}) {
        QTest::addRow("%d steps, bars", steps) << steps << true;
        QTest::addRow("%d steps, line", steps) << steps << false;
    }
}

// Checks labels and the value axis at several zoom depths, for bars and for a line.
void TestChart::labelsAndAxisWhileZoomed() {
    const int channel = ChannelIndex("PSS Tlm Number");
    const auto k = static_cast<std::size_t>(channel);
    QFETCH(int, steps);
    QFETCH(bool, bars);
    Rig rig;
    // Small values on the left half, large on the right.
    rig.Fill(10000);
    for (int i = 1; i <= 10000; ++i)
        rig.state.Records[static_cast<std::size_t>(i)].Values[k] = i <= 5000 ? i % 7 : 90000 + i;
    rig.host.bars = bars;
    rig.charts.DrawChart(channel);
    const QRect full = rig.chart.PlotArea();
    for (int i = 0; i < steps; ++i)
        Wheel(rig.chart, QPointF(full.left() + full.width() / 4.0, full.center().y()), 120);
    rig.Render();
    // Spacing is taken from the rows on show, not from all rows.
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
    // The distance between the first two labels, or step when there is only one label.
    const int apart = rows.size() > 1 ? rows[1] - rows[0] : step;
    // Labels may be thinned, but only by whole multiples of the spacing.
    QCOMPARE(apart % step, 0);
    // No gap of a whole spacing is left before the first label or after the last.
    QVERIFY(rows.front() - first < apart);
    QVERIFY(rig.chart.LastShownRow() - rows.back() < apart);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each label stands on a row with (row - 1) % step == 0, so on rows 1, 1 + step, 1 + 2 *
        // step and so on.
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

// Arrow, Home and End keys move the readout, browse each step and bring rows into a zoomed view.
void TestChart::keyboardSteps() {
    Rig rig;
    rig.Fill(500);
    rig.charts.DrawChart(3);
    QVERIFY(rig.chart.focusPolicy() & Qt::TabFocus);
    QVERIFY(rig.chart.focusPolicy() & Qt::ClickFocus);
    // Shown and exposed so that the key clicks reach a focused window.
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
    // Every key step browses, even when the row stays: 500 after End and again after Right at the
    // end, 1 after Home and again after Left at the start.
    QCOMPARE(rig.host.browsed, (std::vector<int>{1, 2, 3, 2, 500, 500, 1, 1}));
    // Zoomed, a step out of the rows on show brings the row in.
    const QRect plot = rig.chart.PlotArea();
    // Fifteen notches at the left edge keep row 1 first.
    for (int i = 0; i < 15; ++i) Wheel(rig.chart, QPointF(plot.left(), plot.center().y()), 120);
    QCOMPARE(rig.chart.FirstShownRow(), 1);
    const int last = rig.chart.LastShownRow();
    Hover(rig.chart, InPlotAtRow(rig.chart, last));
    key(Qt::Key_Right);
    // One step past the last row on show brings that row into view.
    QCOMPARE(rig.chart.ReadoutRow(), last + 1);
    QCOMPARE(rig.chart.LastShownRow(), last + 1);
    key(Qt::Key_End);
    QCOMPARE(rig.chart.LastShownRow(), 500);
    // Other keys are not the chart's.
    QTest::keyClick(&rig.chart, Qt::Key_A);
    // A is ignored, and the readout stays on row 500 from End.
    QCOMPARE(rig.chart.ReadoutRow(), 500);
}

int main(int argc, char** argv) {
    // Without a chosen platform, the offscreen one lets the tests run with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chart.moc"
