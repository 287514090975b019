// The history window over a generated archive, offscreen: the pixels of a
// spike and of a gap, the readout against the archive, the export of the
// range in view, the pictures, the live growth, the settings and the keys.

#include "chartgeometry.h"
#include "historyarchive.h"
#include "historywindow.h"
#include "sqlrows.h"
#include "timeaxis.h"
#include "waituntil.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orv;

namespace {

// Channel index whose values Options overrides; the readout names it "Battery Voltage".
constexpr int BatteryVoltage = 29;
// Passes hold 60 beacons each, so beacon 70 lies in the second pass.
constexpr std::int64_t SpikeBeacon = 70; // in the second pass
// Far above the baseline of 7400 to 7404, so the spike reaches near the top of an autoscaled plot.
constexpr std::int64_t SpikeValue = 9000;

// For channel 29 beacon i gives 7400 + i % 5 (i = 12 gives 7402) and beacon 70 gives 9000; all
// other channels keep test::HistoryValue.
test::HistoryArchiveOptions Options(std::int64_t beacons) {
    test::HistoryArchiveOptions o;
    o.Beacons = beacons;
    o.Value = [](std::int64_t i, int c) -> std::int64_t {
        if (c == BatteryVoltage) return i == SpikeBeacon ? SpikeValue : 7400 + i % 5;
        return test::HistoryValue(i, c);
    };
    return o;
}

using test::QueryOne;

// Pixels of the series' colour in column x between the rows top and bottom.
int SeriesPixels(const QImage& image, int x, int top, int bottom, QRgb colour) {
    // Masks off alpha so only RGB is compared; rows top to bottom are both included.
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace

// dir_ lives as long as the test object and is shared by all slots; init() deletes archive and
// settings before each slot so each builds its own.
class HistoryWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString Archive() const { return dir_.filePath(QStringLiteral("archive.sqlite")); }
    QString Settings() const { return dir_.filePath(QStringLiteral("history.ini")); }

    // Now is replaced by a fixed clock so ranges measured from now are the same on every run; the
    // window is sized and shown so the plot has geometry to grab.
    std::unique_ptr<HistoryWindow> Open(std::int64_t nowMs) {
        auto w = std::make_unique<HistoryWindow>(Archive(), nullptr, Settings());
        w->Now = [nowMs] { return nowMs; };
        w->resize(1000, 600);
        w->show();
        return w;
    }

  private slots:
    void init() {
        QFile::remove(Archive());
        QFile::remove(Settings());
    }

    // Three passes, 95 minutes apart: the spike's pixels reach its height,
    // and nothing of the series stands in the pause between two passes.
    void spikeAndGapInPixels() {
        // 180 beacons: three passes of 60.
        const auto o = Options(180);
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        // The clock stands one second after the last beacon.
        auto w = Open(test::HistoryBeaconTime(o, 179) + 1000);
        w->SetChannels({BatteryVoltage});
        w->SetRange(HistoryRange::All);
        // Data load in steps; the picture is taken only once full resolution is in, or it could
        // show the summary.
        QVERIFY(test::WaitUntil([&] { return w->FullResolution(); }));
        HistoryPlot& plot = w->Plot();
        const QImage image = plot.grab().toImage();
        const QRect r = plot.PlotRect();
        const QRgb colour = DefaultSeriesColor(0);
        const TimeView v = plot.View();
        const int spikeX = static_cast<int>(XOfTime(v, r, test::HistoryBeaconTime(o, SpikeBeacon)));
        // The spike column reaches the top part of the plot; its neighbours
        // a few pixels away stay low (they are 7400).
        int highest = r.bottom();
        // Scans down from the top for the first series-coloured pixel; if none is found, highest
        // stays at the bottom and the check fails.
        for (int y = r.top(); y <= r.bottom(); ++y)
            if ((image.pixel(spikeX, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                highest = y;
                break;
            }
        QVERIFY2(highest < r.top() + r.height() / 4, qPrintable(QString::number(highest)));
        // Six pixels to the right the upper half holds no series pixel, since the neighbours near
        // 7400 are drawn low.
        QVERIFY(SeriesPixels(image, spikeX + 6, r.top(), r.top() + r.height() / 2, colour) == 0);
        // The pause between the first and second pass: no series pixel.
        const double gapFrom = XOfTime(v, r, test::HistoryBeaconTime(o, 59));
        const double gapTo = XOfTime(v, r, test::HistoryBeaconTime(o, 60));
        // The gap must be over 20 px wide so that, after a 3 px margin at each end for the line
        // next to each pass, columns remain to check.
        QVERIFY(gapTo - gapFrom > 20);
        for (int x = static_cast<int>(gapFrom) + 3; x < static_cast<int>(gapTo) - 3; ++x)
            QCOMPARE(SeriesPixels(image, x, r.top() + 1, r.bottom() - 1, colour), 0);
        // Within a pass the line is there.
        const int inPass = static_cast<int>(XOfTime(v, r, test::HistoryBeaconTime(o, 30)));
        QVERIFY(SeriesPixels(image, inPass, r.top(), r.bottom(), colour) > 0);
    }

    // A range of days: the hourly summary paints first, and it shows the
    // spike too; the beacons replace it.
    void summaryFirstShowsTheSpike() {
        // 2400 beacons at 60 per pass give 40 passes.
        auto o = Options(60 * 40); // 40 passes, about 2.6 days
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        auto w = Open(test::HistoryBeaconTime(o, o.Beacons - 1) + 1000);
        w->SetChannels({BatteryVoltage});
        QSignalSpy loaded(w.get(), &HistoryWindow::Loaded);
        w->SetRange(HistoryRange::All);
        // Checks three columns around the spike's x to allow for rounding, looking for series
        // pixels in the top quarter.
        const auto spiked = [&] {
            HistoryPlot& plot = w->Plot();
            const QImage image = plot.grab().toImage();
            const QRect r = plot.PlotRect();
            const int x =
                static_cast<int>(XOfTime(plot.View(), r, test::HistoryBeaconTime(o, SpikeBeacon)));
            int top = 0;
            for (int dx = -1; dx <= 1; ++dx)
                top += SeriesPixels(image, x + dx, r.top(), r.top() + r.height() / 4,
                                    DefaultSeriesColor(0));
            return top > 0;
        };
        // The summary may already be replaced by the time this runs, so it is checked only while
        // full resolution is not yet in.
        if (!w->FullResolution()) QVERIFY(spiked()); // the summary
        QVERIFY(test::WaitUntil([&] { return w->FullResolution(); }));
        QVERIFY(spiked());
    }

    // The readout of chosen beacons says what the archive holds.
    void readoutAgainstTheArchive() {
        const auto o = Options(180);
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        auto w = Open(test::HistoryBeaconTime(o, 179) + 1000);
        w->SetChannels({8, BatteryVoltage, 12}); // temp (C), voltage (mV), a flag
        w->SetRange(HistoryRange::All);
        QVERIFY(test::WaitUntil([&] { return w->FullResolution(); }));
        HistoryPlot& plot = w->Plot();
        for (std::int64_t i : {std::int64_t{0}, std::int64_t{7}, SpikeBeacon, std::int64_t{179}}) {
            const std::int64_t t = test::HistoryBeaconTime(o, i);
            // PointAt must map the x of beacon i back to i; the readout is read right after and
            // checked against that beacon.
            const std::int64_t at = plot.PointAt(XOfTime(plot.View(), plot.PlotRect(), t));
            QCOMPARE(at, i);
            const QString text = plot.ReadoutText();
            // Archive ids start at 1: beacon i has id i + 1.
            const std::string id = std::to_string(i + 1);
            QVERIFY2(text.startsWith(
                         QString::fromStdString(QueryOne(
                             Archive(),
                             "SELECT received_utc_text FROM beacons_readable WHERE id = " + id)) +
                         QStringLiteral(" UTC")),
                     qPrintable(text));
            const auto value = [&](const char* column) {
                return QString::fromStdString(QueryOne(
                    Archive(), std::string("SELECT ") + column + " FROM beacons WHERE id = " + id));
            };
            QVERIFY2(text.contains(QStringLiteral("Battery Temp 1: ") + value("battery_temp_1") +
                                   QStringLiteral(" C")),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Battery Voltage: ") + value("battery_voltage") +
                                   QStringLiteral(" mV")),
                     qPrintable(text));
            // The flag column holds "1" for true; the readout shows "True" or "False".
            const QString flag = value("critical_batt_volt") == QStringLiteral("1")
                                     ? QStringLiteral("True")
                                     : QStringLiteral("False");
            QVERIFY2(text.contains(QStringLiteral("Critical Batt Volt: ") + flag),
                     qPrintable(text));
            const QString receptions = QString::fromStdString(
                QueryOne(Archive(), "SELECT count(*) FROM receptions WHERE beacon_id = " + id));
            // A beacon with two receptions lists two stations in a fixed order; one reception
            // lists one station.
            QVERIFY2(
                text.contains(receptions + QStringLiteral(" reception(s), station ") +
                              (receptions == QStringLiteral("2") ? QStringLiteral("DL1XYZ, OH2ABC")
                                                                 : QStringLiteral("OH2ABC"))),
                qPrintable(text));
        }
        // Left and Right step one beacon; a click names the beacon.
        plot.SetCurrent(10);
        plot.setFocus();
        QTest::keyClick(&plot, Qt::Key_Right);
        QCOMPARE(plot.Current(), 11);
        QTest::keyClick(&plot, Qt::Key_Left);
        QTest::keyClick(&plot, Qt::Key_Left);
        QCOMPARE(plot.Current(), 9);
        QSignalSpy clicked(w.get(), &HistoryWindow::BeaconClicked);
        // A narrow view of 20 beacons leaves many pixels per beacon, so a click on beacon 100's
        // rounded x hits that beacon.
        plot.SetView({test::HistoryBeaconTime(o, 90), test::HistoryBeaconTime(o, 110)});
        const int x = static_cast<int>(
            std::lround(XOfTime(plot.View(), plot.PlotRect(), test::HistoryBeaconTime(o, 100))));
        QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(x, plot.PlotRect().center().y()));
        QCOMPARE(clicked.size(), 1);
        // The signal carries the 1-based id, 101, and the beacon's time.
        QCOMPARE(clicked[0][0].toLongLong(), 101);
        QCOMPARE(clicked[0][1].toLongLong(), test::HistoryBeaconTime(o, 100));
    }

    // The export holds the beacons in view, with the archive export's texts;
    // the pictures are written.
    void exportAndPictures() {
        const auto o = Options(180);
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        auto w = Open(test::HistoryBeaconTime(o, 179) + 1000);
        w->SetChannels({BatteryVoltage, 12});
        w->SetRange(HistoryRange::All);
        QVERIFY(test::WaitUntil([&] { return w->FullResolution(); }));
        // Beacons 60..119: the second pass.
        w->Plot().SetView({test::HistoryBeaconTime(o, 60), test::HistoryBeaconTime(o, 119)});
        const QString csv = dir_.filePath(QStringLiteral("range.csv"));
        QVERIFY(w->ExportCsvTo(csv, false));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Splitting on '\n' leaves an empty item after the final line end, hence 62 items.
        QCOMPARE(lines.size(), 1 + 60 + 1); // header, 60 beacons, the final line end
        QCOMPARE(lines[0], QByteArray("received_utc,critical_batt_volt,battery_voltage"));
        // Row 1 + 70 - 60 = 11 holds the spike: time text, flag, 9000; columns follow the header's
        // order, flag before voltage, not the order the channels were set.
        QCOMPARE(lines[1 + SpikeBeacon - 60],
                 QByteArray::fromStdString(QueryOne(
                     Archive(), "SELECT received_utc_text FROM beacons_readable WHERE id = " +
                                    std::to_string(SpikeBeacon + 1))) +
                     (test::HistoryValue(SpikeBeacon, 12) ? ",True" : ",False") + ",9000");
        f.close();
        QVERIFY(w->ExportCsvTo(csv, true));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // With true the header has 46 commas, 47 columns, instead of the three of the chosen
        // channels.
        QCOMPARE(f.readLine().count(','), 46);

        const QString svg = dir_.filePath(QStringLiteral("history.svg"));
        // The format follows the suffix: the .svg file holds SVG text, the .png image has the
        // window's size.
        QVERIFY(w->SavePictureTo(svg));
        QFile s(svg);
        QVERIFY(s.open(QIODevice::ReadOnly));
        QVERIFY(s.readAll().contains("<svg"));
        const QString png = dir_.filePath(QStringLiteral("history.png"));
        QVERIFY(w->SavePictureTo(png));
        QCOMPARE(QImage(png).size(), w->size());
    }

    // Beacons that arrive extend the plot; the view follows at the right
    // edge and stays where the user zoomed otherwise.
    void liveBeaconsExtendThePlot() {
        auto o = Options(180);
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        // The clock stands at beacon 400's time, past the last beacon in the archive.
        auto w = Open(test::HistoryBeaconTime(o, 400));
        w->SetChannels({BatteryVoltage});
        w->SetRange(HistoryRange::All);
        QVERIFY(test::WaitUntil([&] { return w->FullResolution(); }));
        HistoryPlot& plot = w->Plot();
        // The view ends at the last beacon, 179, not at the clock.
        QCOMPARE(plot.View().ToMs, test::HistoryBeaconTime(o, 179));
        QCOMPARE(test::AddHistoryBeacons(Archive(), o, 180, 200), QString());
        // Poll reads the new beacons; the view was at the right edge, so it moves to end at beacon
        // 199.
        w->Poll();
        QCOMPARE(plot.View().ToMs, test::HistoryBeaconTime(o, 199)); // followed
        std::size_t first, last;
        plot.SamplesInView(first, last);
        QCOMPARE(last, std::size_t{200});
        // Zoomed into the first pass: the view stays.
        const TimeView zoomed{test::HistoryBeaconTime(o, 10), test::HistoryBeaconTime(o, 20)};
        plot.SetView(zoomed);
        QCOMPARE(test::AddHistoryBeacons(Archive(), o, 200, 210), QString());
        w->Poll();
        // A view away from the right edge is kept when new beacons arrive.
        QCOMPARE(plot.View(), zoomed);
        // Home moves the view's end to the newest beacon, 209.
        QTest::keyClick(&plot, Qt::Key_Home);
        QCOMPARE(plot.View().ToMs, test::HistoryBeaconTime(o, 209));
    }

    // Channels, range and size come back in a new window.
    void remembersItsSettings() {
        const auto o = Options(60);
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        {
            // The inner scope closes the window, which stores its settings; the new window reads
            // them without being shown.
            auto w = Open(test::HistoryBeaconTime(o, 59));
            w->SetChannels({4, 5, 6});
            // A custom range from the archive's start to one minute later; the new view must start
            // there.
            w->SetRange(HistoryRange::Custom, o.StartUtcMs, o.StartUtcMs + 60'000);
            w->resize(1200, 700);
            w->close();
        }
        auto w = std::make_unique<HistoryWindow>(Archive(), nullptr, Settings());
        QCOMPARE(w->Channels(), (std::vector<int>{4, 5, 6}));
        QCOMPARE(w->size(), QSize(1200, 700));
        QCOMPARE(w->Plot().View().FromMs, o.StartUtcMs);
    }

    // Without an archive the window says so and makes none.
    void noArchiveMakesNone() {
        // init() removed the archive and the clock is 0.
        auto w = Open(0);
        const auto* status = w->findChild<QLabel*>(QStringLiteral("HistoryStatus"));
        QVERIFY(status);
        QVERIFY2(status->text().startsWith(QStringLiteral("No station archive at")),
                 qPrintable(status->text()));
        QVERIFY(!QFile::exists(Archive()));
        w->Poll();
        // Poll and export fail without an archive and create neither the archive nor the export
        // file.
        QVERIFY(!w->ExportCsvTo(dir_.filePath(QStringLiteral("x.csv")), true));
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("x.csv"))));
    }

    // Wheel, Ctrl+wheel, drag and double click.
    void zoomAndPan() {
        const auto o = Options(180);
        QCOMPARE(test::MakeHistoryArchive(Archive(), o), QString());
        auto w = Open(test::HistoryBeaconTime(o, 179) + 1000);
        w->SetRange(HistoryRange::All);
        QVERIFY(test::WaitUntil([&] { return w->FullResolution(); }));
        HistoryPlot& plot = w->Plot();
        const TimeView all = plot.View();
        const QPoint centre = plot.PlotRect().center();
        // The time under the centre before zooming; zoom must keep it under the cursor.
        const double anchor = TimeOfX(all, plot.PlotRect(), centre.x());
        // 120 is one wheel step; a positive step zooms in.
        QWheelEvent in(centre, plot.mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &in);
        QVERIFY(plot.View().Span() < all.Span());
        // After zooming the time under the centre has moved by less than 1/500 of the full span.
        QVERIFY(std::abs(TimeOfX(plot.View(), plot.PlotRect(), centre.x()) - anchor) <
                all.Span() / 500);
        QWheelEvent values(centre, plot.mapToGlobal(centre), {}, {0, 120}, Qt::NoButton,
                           Qt::ControlModifier, Qt::NoScrollPhase, false);
        const TimeView before = plot.View();
        QApplication::sendEvent(&plot, &values);
        QCOMPARE(plot.View(), before);
        QVERIFY(plot.ValueZoom(0) > 1);
        // Dragging right shows earlier times.
        QTest::mousePress(&plot, Qt::LeftButton, {}, centre);
        QTest::mouseMove(&plot, centre + QPoint(50, 0));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, centre + QPoint(50, 0));
        QVERIFY(plot.View().FromMs < before.FromMs);
        // Zooming out far ends at a century; in, at two seconds.
        QWheelEvent out(centre, plot.mapToGlobal(centre), {}, {0, -120 * 200}, Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &out);
        QVERIFY(plot.View().Span() <= 100.0 * 365 * 24 * 3600 * 1000);
        QVERIFY(plot.View().Span() > 50.0 * 365 * 24 * 3600 * 1000);
        // 400 steps in stop at the floor of exactly 2000 ms.
        QWheelEvent deep(centre, plot.mapToGlobal(centre), {}, {0, 120 * 400}, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &deep);
        QCOMPARE(plot.View().Span(), 2000.0);
        // A double click restores the full view and resets the value zoom to 1.
        QTest::mouseDClick(&plot, Qt::LeftButton, {}, centre);
        QCOMPARE(plot.View(), all);
        QCOMPARE(plot.ValueZoom(0), 1.0);
    }
};

// Creates the application and runs the private slots in order of declaration, with init() before
// each.
QTEST_MAIN(HistoryWindowTest)
#include "test_history.moc"
