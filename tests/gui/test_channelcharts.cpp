// The charts of the channels: the spacing rule, the row labels, the group
// table, the key query, sticky settings, blank slots, the readout's values and
// units, and a click on a row moving the record browser.
#include "channelcharts.h"
#include "chartprobe.h"
#include "kisslog.h"
#include "rowlabel.h"
#include "shellfixtures.h"
#include "storecount.h"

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
using orv::test::Click;
using orv::test::CountColour;
using orv::test::Hover;
using orv::test::InPlotAtRow;
using orv::test::ShownRows;
using orv::test::Wheel;

namespace {

// Stands in for the window the charts report to. ShowRecord and BrowseToRecord each append the
// record number to their own vector, so a test can check how often, in what order and with which
// record each was called. Both also set current, which ShownRecord returns, so after any mix of
// calls it answers with the last record shown or browsed to.
class FakeHost : public ChartHost {
  public:
    bool BarsChecked() const override { return bars; }
    // Indices inside the channel table give that channel's caption. Any other index, such as the
    // blank slots 50, 60 and 97 that the tests chart, falls through to an empty string, and the
    // tests then expect that empty string as the legend text.
    QString OptionCaption(int index) const override {
        if (index >= 0 && index < ChannelCount)
            return QString::fromLatin1(ChannelTable[static_cast<std::size_t>(index)].Caption);
        return QString(); // the blank slots carry no caption
    }
    // Keeps every call in order, so a repeated ShowRecord(1) shows up as a second entry rather
    // than being merged.
    void ShowRecord(int n) override {
        shown.push_back(n);
        current = n;
    }
    void BrowseToRecord(int n) override {
        browsed.push_back(n);
        current = n;
    }
    int ShownRecord() const override { return current; }

    // What BarsChecked answers: true for bars, false for a line. Tests flip it before BarsToggled
    // or DrawChart, and the chart type that follows changes with it, as
    // barsToggleRedrawsSingleWithoutKeyQuery checks.
    bool bars = true;
    // Zero until the first ShowRecord or BrowseToRecord; records are numbered from 1.
    int current = 0;
    std::vector<int> shown;
    std::vector<int> browsed;
};

// Everything a chart needs, with the tracker watching the application.
struct Rig {
    // Members are built in declaration order (chart, keys, host, state, then charts), not in the
    // order this list names them, so charts receives references to four objects that already
    // exist. Moving the charts member above any of them would hand it an unbuilt object. state is
    // given the C locale rather than the machine's own.
    Rig() : state(QLocale::c()), charts(chart, keys, state, host) {
        // A fixed size gives a fixed plot area, so the pixel positions the tests work out from
        // PlotArea land on the same rows on every run.
        chart.resize(681, 305);
        // The tracker filters every event the application delivers, so it sees the key and mouse
        // presses the tests send to the chart. The destructor removes it again, because the filter
        // object dies with the rig while qApp lives on.
        qApp->installEventFilter(&keys);
    }
    ~Rig() { qApp->removeEventFilter(&keys); }

    // Writes records 1 to count; index 0 is never touched. Channel c of record i holds c * 10 + i,
    // so channel 3 of record 5 holds 35, and a single chart of channel 3 shows 31, 32 and so on,
    // row by row. Pairs in channelValues then overwrite a whole channel in every record with one
    // value.
    void Fill(int count, const std::vector<std::pair<int, double>>& channelValues = {}) {
        test::SetStoreCount(state.Records, count);
        for (int i = 1; i <= count; ++i) {
            auto& rec = state.Records[static_cast<std::size_t>(i)];
            for (int c = 0; c < ChannelCount; ++c)
                rec.Values[static_cast<std::size_t>(c)] = c * 10 + i;
            for (const auto& [c, v] : channelValues) rec.Values[static_cast<std::size_t>(c)] = v;
            char buf[40];
            // Record i's receive time counts i seconds from midnight. Record 175 gets 00:02:55
            // (175 / 3600 = 0 hours, 175 / 60 = 2 minutes, 175 % 60 = 55 seconds), and the tests
            // expect its row label to be that time of day.
            std::snprintf(buf, sizeof buf, "2021-04-21 %02d:%02d:%02d.000 UTC", (i / 3600) % 24,
                          (i / 60) % 60, i % 60);
            rec.RxTime = buf;
        }
    }
    // Paints the widget into an image of its own size without showing it; the pixel checks read
    // this image, and the no-crash checks only need the paint to finish.
    QImage Render() {
        QImage img(chart.size(), QImage::Format_RGB32);
        chart.render(&img);
        // ORV_CHART_DUMP=<dir> keeps the images for a look.
        const QString dir = qEnvironmentVariable("ORV_CHART_DUMP");
        // Each saved file is named by the test function, bars or line, rows x series and a running
        // count, so several renders in one test don't overwrite one another.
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
    // The press goes to the chart, and the tracker notes it through the application filter. A
    // ChartStep that follows then draws a group chart, as groupTable shows.
    void PressShift() { QTest::keyPress(&chart, Qt::Key_Shift); }
    void ReleaseShift() { QTest::keyRelease(&chart, Qt::Key_Shift); }

    ChartWidget chart;
    KeyPressTracker keys;
    FakeHost host;
    ProgramState state;
    // Holds references to chart, keys, state and host, handed over in the constructor, so it has
    // to stay declared after all four.
    ChannelCharts charts;
    // Running number for the dump file names, counted across every Render of one rig.
    int dumps = 0;
};

} // namespace

// QTest::qExec runs each private slot in declaration order. A slot with a _data twin runs once per
// row the twin adds, and QFETCH reads that row's columns.
class TestChannelCharts : public QObject {
    Q_OBJECT
  private slots:
    void spacingRule_data();
    void spacingRule();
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
    void readoutText_data();
    void readoutText();
    void clickBrowsesToTheRow();
    void clickMovesTheRecordBrowser();
    void everyChartKeepsTheZoom();
};

// Expected CategorySpacingFor results. Up to 100 rows the spacing stays automatic (0). Above that
// the rows match rows / 50 rounded half to even: 124 / 50 = 2.48 gives 2, 125 / 50 = 2.5 gives the
// even 2, 126 gives 3, 175 / 50 = 3.5 gives 4, 225 / 50 = 4.5 gives 4, 275 / 50 = 5.5 gives 6, and
// 10000 gives 200.
void TestChannelCharts::spacingRule_data() {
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

// Checks the rule twice, once as a free function and once as DrawChart applies it. Spacing stays
// automatic for 0; otherwise a label and a tick go on every every-th category.
void TestChannelCharts::spacingRule() {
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

// Row labels taken from receive times. Where the text holds no time of day, the label is whatever
// follows the first 11 characters. That gives empty for an empty or 11-character text, 1 for 12
// characters, and 0 UTC for the date alone, whose 11th character falls inside .000. A time is kept
// as written, with an am or pm marker after it but without a longer word, even when its numbers
// are out of range.
void TestChannelCharts::rowLabels_data() {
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

// Checks RowLabelOf directly and then through a drawn chart. Only record 2's receive time is
// replaced, so row 1 keeping the label Fill gave it shows that labels come from each record
// separately.
void TestChannelCharts::rowLabels() {
    QFETCH(QByteArray, rxTime);
    QFETCH(QString, label);
    QCOMPARE(RowLabelOf(rxTime.toStdString()), label);
    Rig rig;
    rig.Fill(3);
    rig.state.Records[2].RxTime = rxTime.toStdString();
    rig.charts.DrawChart(5);
    QCOMPARE(rig.chart.RowLabel(2), label);
    QCOMPARE(rig.chart.RowLabel(1), QStringLiteral("00:00:01"));
}

// Channel 3 charted alone with the host's default of bars. Expected: seven rows, one series, the
// legend below the plot, pen width 1, values 31 to 37 from Fill's c * 10 + i, the tooltip text,
// and record 1 shown exactly once by the single draw.
void TestChannelCharts::singleChartSettings() {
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

// Which channels a Shift-click on a channel charts together, series 1 first. Any member of a group
// gives the same group: 0 and 1 both give 0, 1, 2, and 29 and 45 both give the pair 29, 45. A
// group need not be made of neighbouring channels.
void TestChannelCharts::groupTable_data() {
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

// The Shift press before ChartStep makes it chart the clicked channel's group. Series k + 1 then
// carries channels[k]: that channel's caption, the k-th group colour and the values ch * 10 + i.
// For example, channel 9 in row 3 holds 93.
void TestChannelCharts::groupTable() {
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

// Channels that belong to no group. Even with a fresh Shift press, ChartStep draws nothing and
// shows no record, so the earlier chart of channel 12 remains, its first value being 12 * 10 + 1 =
// 121. A new rig for each channel keeps every Shift press fresh.
void TestChannelCharts::groupWithoutGroupDrawsNothing() {
    for (int clicked : {3, 7, 11, 28, 30, 44, 50, 97}) {
        Rig rig;
        rig.Fill(4);
        rig.charts.DrawChart(12);
        // Clearing here means only calls made by the step itself can land in shown.
        rig.host.shown.clear();
        rig.PressShift();
        rig.charts.ChartStep(clicked);
        QVERIFY2(rig.host.shown.empty(), qPrintable(QString::number(clicked)));
        QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Critical Batt Volt"));
        QCOMPARE(rig.chart.Value(1, 1), 121.0);
    }
}

// Follows one Shift press through several chart steps. Channel 1 lies in the group 0, 1, 2, hence
// three series at first and its single chart afterwards.
void TestChannelCharts::shiftHeldCountsOnce() {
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
    // 38 pairs with 39, so there are two series, the second with channel 39's caption.
    rig.charts.ChartStep(38);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    QCOMPARE(rig.chart.LegendText(2), QStringLiteral("Reflected Power"));
}

// A right mouse press acts as a fresh Shift press does: it is reported to one ChartStep only.
// Channel 34 pairs with 35, and channel 5 lies in the group 4, 5, 6.
void TestChannelCharts::rightButtonAndRightClick() {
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
    // The press seen by the filter and the noted right-click together give a single report; the
    // first query uses up both.
    QVERIFY(rig.keys.RightButtonNewlyPressed());
    QVERIFY(!rig.keys.RightButtonNewlyPressed());
    QTest::mouseRelease(&rig.chart, Qt::RightButton);
}

// A press counts only if its key is still down when asked, and asking about the right button
// leaves a pending Shift press for the Shift query.
void TestChannelCharts::pressReleasedBeforeQueryDoesNotCount() {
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

// BarsToggled redraws the single chart of state.SelectedChannel, here 45, in the type the host now
// reports: a line with pen width 30. Each of the four draws (group, toggle, toggle, group) shows
// record 1, giving four entries.
void TestChannelCharts::barsToggleRedrawsSingleWithoutKeyQuery() {
    Rig rig;
    rig.Fill(6);
    rig.state.SelectedChannel = 45;
    rig.PressShift();
    rig.charts.ChartStep(45);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    rig.host.bars = false;
    // The group drawn just before is replaced by channel 45 alone.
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

// Settings a chart does not set itself stay on the widget from whatever set them last: colour,
// type and pen width, and category spacing.
void TestChannelCharts::stickySettings() {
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
    // Channel 8 groups with 9 and 10, and the group colours overwrite the red set above.
    rig.charts.ChartStep(8);
    QCOMPARE(rig.chart.SeriesCount(), 3);
    QCOMPARE(rig.chart.Type(), ChartType::Line2d);
    QCOMPARE(rig.chart.PenWidth(1), 30);
    QCOMPARE(rig.chart.SeriesColor(1), QColor(GroupColors[0]));

    // The single chart keeps the colour the group gave series 1.
    rig.host.bars = true;
    // The single chart here is of channel 0, as its legend shows, not of the clicked channel 8.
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
    rig.state.Records.Clear();
    rig.charts.DrawChart(0);
    QCOMPARE(rig.chart.CategoriesPerLabel(), 4);
    QCOMPARE(rig.chart.RowCount(), 175);
}

// With no records, neither a single chart nor a bars toggle draws or shows a record. The chart
// keeps its three rows and channel 0's legend from the first draw.
void TestChannelCharts::noRecords() {
    Rig rig;
    rig.Fill(3);
    rig.charts.DrawChart(0);
    rig.host.shown.clear();
    rig.state.Records.Clear();
    rig.charts.DrawChart(1);
    rig.charts.BarsToggled();
    QVERIFY(rig.host.shown.empty());
    QCOMPARE(rig.chart.RowCount(), 3);
    QCOMPARE(rig.chart.LegendText(1), QStringLiteral("Solar Panel 1 Curr"));

    // A group chart still sets its series, colours and legend texts.
    rig.chart.SetSeriesColor(2, QColor(1, 2, 3));
    // Even with zero rows the pair sets its two series and shows record 1 once.
    rig.charts.DrawChartPair(29, 45);
    QCOMPARE(rig.chart.RowCount(), 0);
    QCOMPARE(rig.chart.SeriesCount(), 2);
    QCOMPARE(rig.chart.SeriesColor(2), QColor(GroupColors[1]));
    QCOMPARE(rig.chart.LegendText(2), QStringLiteral("UHF Voltage"));
    QCOMPARE(rig.host.shown, std::vector<int>{1});
    // Painting a chart with series but no rows.
    rig.Render();
}

// Channel 50 lies outside the channel table. Its single chart has one series with an empty legend
// and NaN in every row, yet it still takes its row labels from the records and shows record 1.
void TestChannelCharts::blankSlot() {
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
    // Channel 97, another blank slot, drawn as bars and as a line. NaN values paint nothing, so
    // not one pixel of the series colour appears inside the plot; shrinking the plot by a pixel on
    // each side keeps its edge out of the count.
    for (bool bars : {true, false}) {
        rig.host.bars = bars;
        rig.charts.DrawChart(97);
        const QImage img = rig.Render();
        const QRect plot = rig.chart.PlotArea().adjusted(1, 1, -1, -1);
        QCOMPARE(CountColour(img, plot, rig.chart.SeriesColor(1).rgb()), 0);
    }
}

// Expected readout line per channel: caption, value, and a unit where the channel has one. Channel
// 12 shows its value as True or False, and channel 60, outside the table, shows only a dash.
void TestChannelCharts::readoutText_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("line");
    QTest::newRow("with unit") << 3 << -120.0 << "Battery Curr: -120 mA";
    QTest::newRow("without unit") << 30 << 4711.0 << "PSS Tlm Number: 4711";
    QTest::newRow("flag set") << 12 << 1.0 << "Critical Batt Volt: True";
    QTest::newRow("flag clear") << 12 << 0.0 << "Critical Batt Volt: False";
    QTest::newRow("blank slot") << 60 << 0.0 << "\u2013";
}

// Hovering over row 5 makes the readout: a first line of #5, two spaces and the row label, then
// one line for each series.
void TestChannelCharts::readoutText() {
    QFETCH(int, channel);
    QFETCH(double, value);
    QFETCH(QString, line);
    Rig rig;
    rig.Fill(8);
    // Only channels in the table have a value to write; for 60 the record stays as Fill left it.
    if (channel < ChannelCount)
        rig.state.Records[5].Values[static_cast<std::size_t>(channel)] = value;
    rig.charts.DrawChart(channel);
    Hover(rig.chart, InPlotAtRow(rig.chart, 5));
    QCOMPARE(rig.chart.ReadoutRow(), 5);
    QCOMPARE(rig.chart.ReadoutText(), (QStringList{"#5  00:00:05", line}));

    // A group: one line per series, in series order, each with its unit.
    rig.PressShift();
    // Channel 5's group is 4, 5, 6, so row 2 reads 4 * 10 + 2 = 42, then 52 and 62.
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

// A left click on row 7 browses the host to record 7.
void TestChannelCharts::clickBrowsesToTheRow() {
    Rig rig;
    rig.Fill(30);
    rig.charts.DrawChart(3);
    rig.host.shown.clear();
    Click(rig.chart, InPlotAtRow(rig.chart, 7));
    QCOMPARE(rig.host.browsed, std::vector<int>{7});
    // The chart step alone shows record 1; the click does not draw again.
    QVERIFY(rig.host.shown.empty());
}

// Runs the whole window. Fifty generated beacons are loaded as a KISS log, then the chart, the
// record browser's scroll bar, the position text and the receive-time label are looked up by
// object name.
void TestChannelCharts::clickMovesTheRecordBrowser() {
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
    // Builds the expected receive-time label for record n from the loaded record itself.
    const auto rxText = [&](int n) {
        return QStringLiteral("RX Timestamp: ") +
               QString::fromLatin1(w->State().Records[static_cast<std::size_t>(n)].RxTime);
    };

    // Clicking row 20 moves the scroll bar, the position text and the receive-time label to record
    // 20.
    Click(*chart, InPlotAtRow(*chart, 20));
    QCOMPARE(browser->value(), 20);
    QCOMPARE(position->text(), QStringLiteral("#20 / 50"));
    QCOMPARE(rxTime->text(), rxText(20));
    // A channel click charts again and leaves the panel at record 1 with the
    // browser at 20; a click on row 20 shows it again.
    w->findChild<QAbstractButton*>(QStringLiteral("Option1_3"))->click();
    QCOMPARE(rxTime->text(), rxText(1));
    QCOMPARE(browser->value(), 20);
    // The browser already stands at 20, so this click has to show record 20 without the scroll
    // bar's value changing.
    Click(*chart, InPlotAtRow(*chart, 20));
    QCOMPARE(browser->value(), 20);
    QCOMPARE(rxTime->text(), rxText(20));
}

// A zoomed chart keeps its zoom with the next chart step, group or single,
// and the step's settings are the same zoomed or not.
void TestChannelCharts::everyChartKeepsTheZoom() {
    // Three notches in (360) zoom the view before the group step.
    Rig rig;
    rig.Fill(1000);
    rig.charts.DrawChart(3);
    const QPointF middle = rig.chart.PlotArea().center();
    Wheel(rig.chart, middle, 360);
    QVERIFY(rig.chart.Zoomed());
    const int first = rig.chart.FirstShownRow();
    const int shown = ShownRows(rig.chart);
    rig.PressShift();
    rig.charts.ChartStep(4);
    QCOMPARE(rig.chart.SeriesCount(), 3);
    QCOMPARE(rig.chart.FirstShownRow(), first);
    QCOMPARE(ShownRows(rig.chart), shown);
    // 20 is CategorySpacingFor(1000) = 1000 / 50, the spacing for all rows rather than for the
    // rows on show.
    QCOMPARE(rig.chart.CategoriesPerLabel(), 20);
    rig.charts.BarsToggled();
    QCOMPARE(rig.chart.SeriesCount(), 1);
    QCOMPARE(rig.chart.FirstShownRow(), first);
    QCOMPARE(ShownRows(rig.chart), shown);
    QCOMPARE(rig.chart.CategoriesPerLabel(), 20);
}

int main(int argc, char** argv) {
    // Without a chosen platform, the offscreen one lets the tests run with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChannelCharts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_channelcharts.moc"
