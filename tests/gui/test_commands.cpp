// The menu commands of the main window: the two open commands with their
// dialog, the exports, the info window, and start-up with conf.ini.

#include "infowindow.h"
#include "shellfixtures.h"

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace orv;
using orv::test::ChannelIndex;
using orv::test::Control;
using orv::test::FakeDialog;
using orv::test::ReadBytes;
using orv::test::TestWindow;
using orv::test::WriteBytes;
using orv::test::WriteKissLog;

namespace {

// What a load leaves in the store, to compare two loads.
std::vector<std::string> RxTimes(MainWindow& w) {
    // Records is read from index 1 up to RecordCount inclusive, so slot 0 is never compared; the
    // list keeps load order, which lets a test check that one load's times open another load's
    // times.
    std::vector<std::string> out;
    for (int n = 1; n <= w.State().RecordCount(); ++n)
        out.push_back(w.State().Records[static_cast<std::size_t>(n)].RxTime);
    return out;
}

// Counts only newline characters, so a last line without a line end is not counted; the tests
// expect one line end per record in the frame log.
int LineCount(const QString& text) {
    return static_cast<int>(text.count(u'\n'));
}

} // namespace

// Each slot builds its own QTemporaryDir and TestWindow, so nothing carries over between slots;
// the fake dialog is primed with Cancel, Choose, TooMany or Fail before every command that opens
// it.
class CommandsTest : public QObject {
    Q_OBJECT
  private slots:
    void cancelAtFirstUseLoadsNothing() {
        QTemporaryDir dir;
        TestWindow w(dir);
        // Cancel before any file was ever chosen must leave everything untouched: store, chosen
        // paths, input path, log and every channel field stay empty.
        w.dialog->Cancel();
        w->Commands().OpenKissFile();
        w->Commands().OpenSatnogs();
        // Two calls for two commands: each open command asks the dialog exactly once.
        QCOMPARE(w.dialog->calls, 2);
        QCOMPARE(w->State().RecordCount(), 0);
        QVERIFY(w->Commands().LastChosenPaths().isEmpty());
        QVERIFY(w->State().InputPath.isEmpty());
        QVERIFY(w->FrameLogText().isEmpty());
        QCOMPARE(w.ui.recordScroller->maximum(), 32767); // no refresh took place
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w.ui.channelValue(i)->text().isEmpty());
    }

    void dialogFilters() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w.dialog->Cancel();
        w->Commands().OpenKissFile();
        // lastFilters holds the filters of the latest call only, so each command's first filter is
        // checked right after that command.
        QCOMPARE(w.dialog->lastFilters.front(), QStringLiteral("KISS Files (*.kss)"));
        w->Commands().OpenSatnogs();
        QCOMPARE(w.dialog->lastFilters.front(), QStringLiteral("Log Files (*.csv)"));
        QCOMPARE(w.dialog->lastFilters.size(), 2);
    }

    // Chosen as B.kss, a.kss: loaded a.kss first; a cancel loads them again.
    void sortedOrderAndCancelReloads() {
        QTemporaryDir dir;
        // The names differ in case: a plain case-sensitive sort would put "B.kss" first, but the
        // expected order below is a, B, so the chosen paths are sorted without regard to case.
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 11);
        const QString b = WriteKissLog(dir, QStringLiteral("B.kss"), 3, 22);

        TestWindow single(dir);
        single.dialog->Choose({a});
        single->Commands().OpenKissFile();
        // The single load of a.kss gives the reference times that the two-file load must begin
        // with.
        const std::vector<std::string> fromA = RxTimes(*single.window);
        QCOMPARE(fromA.size(), std::size_t(4));

        TestWindow w(dir);
        w.dialog->Choose({b, a});
        w->Commands().OpenKissFile();
        QCOMPARE(w->Commands().LastChosenPaths(), QStringList({a, b}));
        QCOMPARE(w->State().RecordCount(), 7);
        const std::vector<std::string> both = RxTimes(*w.window);
        // The first four times of the joint load equal those of a.kss alone, so a.kss is read
        // first and B.kss's three records follow: 4 + 3 = 7.
        QVERIFY(std::equal(fromA.begin(), fromA.end(), both.begin()));
        // InputPath and the status line name the last file loaded, B.kss, not the first.
        QCOMPARE(w->State().InputPath, b);
        QCOMPARE(w.ui.statusLine->text(), b);
        QCOMPARE(LineCount(w->FrameLogText()), 7);
        QVERIFY(!w.ui.addressLabel->text().isEmpty());
        // After a refresh the scroller's maximum equals the record count, 7, where a window that
        // never refreshed still shows 32767.
        QCOMPARE(w.ui.recordScroller->maximum(), 7);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#1 / 7"));
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("Solar Panel 1 Curr (mA)"));
        // The panel shows record 1's value with no decimals ('f', 0), so it is compared with the
        // same formatting of the stored value.
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(),
                 QString::number(w->State().Records[1].Values[ChannelIndex("Solar Panel 1 Curr")],
                                 'f', 0));

        // Cancel: the same files again, from record 1, the log afresh.
        w.dialog->Cancel();
        // A cancel after an earlier choice reopens LastChosenPaths: the times match the first load
        // and the log has 7 lines, not 14, so the log is cleared before the reload.
        w->Commands().OpenKissFile();
        QCOMPARE(w->State().RecordCount(), 7);
        QVERIFY(RxTimes(*w.window) == both);
        QCOMPARE(LineCount(w->FrameLogText()), 7);
    }

    void loadStartedAtRecord40EndsAtRecord1() {
        QTemporaryDir dir;
        const QString big = WriteKissLog(dir, QStringLiteral("big.kss"), 60, 5);
        const QString small = WriteKissLog(dir, QStringLiteral("small.kss"), 5, 6);
        TestWindow w(dir);
        w.dialog->Choose({big});
        w->Commands().OpenKissFile();
        // Setting the scroller updates the position box at once, without waiting for events.
        w.ui.recordScroller->setValue(40);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#40 / 60"));

        w.dialog->Choose({small});
        // Loading the smaller file must reset the position to 1, since 40 lies beyond its 5
        // records.
        w->Commands().OpenKissFile();
        QCOMPARE(w.ui.recordScroller->value(), 1);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#1 / 5"));
        QCOMPARE(w.ui.rxTimeLabel->text(), QStringLiteral("RX Timestamp: ") +
                                               QString::fromLatin1(w->State().Records[1].RxTime));
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(),
                 QString::number(w->State().Records[1].Values[ChannelIndex("Solar Panel 1 Curr")],
                                 'f', 0));
    }

    void tooManyFiles() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 11);
        TestWindow w(dir);
        w.dialog->Choose({a});
        w->Commands().OpenKissFile();
        QCOMPARE(w->State().RecordCount(), 4);

        // TooMany both reports a message, stored as "title|text", and empties a store that held
        // four records.
        w.dialog->TooMany();
        w->Commands().OpenKissFile();
        QCOMPARE(w.messages,
                 QStringList{QStringLiteral("Orvanta Telemetry Decoder|Es wurden zu viele Dateien "
                                            "ausgewählt!")});
        QCOMPARE(w->State().RecordCount(), 0);
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w.ui.channelValue(i)->text().isEmpty());
        QVERIFY(w->FrameLogText().isEmpty());

        // Any other failure ends the command silently.
        w.dialog->Fail();
        w->Commands().OpenKissFile();
        QCOMPARE(w.messages.size(), 1);
        QCOMPARE(w->State().RecordCount(), 0);
    }

    // A cancelled "Open SatNOGS CSV" never rewrites files chosen as KISS logs;
    // files chosen in its own dialog get CR LF line ends.
    void lineEndsOnlyForSatnogsChoices() {
        QTemporaryDir dir;
        const QString kiss = dir.filePath(QStringLiteral("lf.kss"));
        // The bytes are compared whole after the cancelled SatNOGS open, so any rewrite of this
        // file, such as turning its bare LF line ends into CR LF, would show.
        const std::string kissBytes = std::string("\xC0\x00", 2) + "line one\nline two\n" + "\xC0";
        QVERIFY(WriteBytes(kiss, kissBytes));
        TestWindow w(dir);
        w.dialog->Choose({kiss});
        w->Commands().OpenKissFile();
        w.dialog->Cancel();
        w->Commands().OpenSatnogs();
        QCOMPARE(ReadBytes(kiss), QByteArray::fromStdString(kissBytes));

        test::BeaconGenerator gen(3);
        test::SatnogsOptions lf;
        // Written with bare LF, so a "\r\n" found after the open can only come from the command
        // rewriting the chosen file.
        lf.CrLf = false;
        const QString csv = dir.filePath(QStringLiteral("obs.csv"));
        QVERIFY(WriteBytes(csv, test::BeaconGenerator::SatnogsCsv(gen.Beacons(3), lf)));
        w.dialog->Choose({csv});
        w->Commands().OpenSatnogs();
        QVERIFY(w->State().RecordCount() > 0);
        QVERIFY(ReadBytes(csv).contains("\r\n"));
    }

    void csvExportStatus() {
        QTemporaryDir dir;
        TestWindow w(dir);
        // Without a loaded file the export writes nothing and only reports "no input file".
        w->Commands().WriteCsv();
        QCOMPARE(w.ui.statusLine->text(), QStringLiteral("no input file"));

        // "pass.2021.kss" leads to "pass.csv": the export name keeps only the part before the
        // first dot of the file name.
        const QString a = WriteKissLog(dir, QStringLiteral("pass.2021.kss"), 4, 11);
        w.dialog->Choose({a});
        w->Commands().OpenKissFile();
        w->Commands().WriteCsv();
        const QString csv = dir.filePath(QStringLiteral("pass.csv"));
        QCOMPARE(w.ui.statusLine->text(), csv + QStringLiteral(" has been written"));
        const QByteArray bytes = ReadBytes(csv);
        QVERIFY(bytes.startsWith("time;Solar Panel 1 Curr;"));
        // Five CR LF line ends: one header line plus the four records.
        QCOMPARE(bytes.count("\r\n"), 5);
    }

    // The report prints the panel as it stands, typed text included.
    void tlmReportStatus() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 2, 11);
        TestWindow w(dir);
        w.dialog->Choose({a});
        w->Commands().OpenKissFile();
        // Text typed into a channel field goes into the report as it stands, not the stored value.
        w.ui.channelValue("Solar Panel 2 Curr")->setText(QStringLiteral("typed"));
        w->Commands().WriteTlm();
        const QString tlm = dir.filePath(QStringLiteral("a.tlm"));
        QCOMPARE(w.ui.statusLine->text(), tlm + QStringLiteral(" has been written"));
        const QString report = QString::fromLatin1(ReadBytes(tlm));
        QVERIFY(report.startsWith(QStringLiteral("Orvanta Telemetry Decoder\r\n")));
        // The name column is 22 characters wide, the value with its unit is padded to 12, then " |
        // " starts the second column; a value "123" gives "123 mA" plus six spaces.
        const QString line =
            QStringLiteral("Solar Panel 1 Curr    ") +
            (w.ui.channelValue("Solar Panel 1 Curr")->text() + QStringLiteral(" mA"))
                .leftJustified(12) +
            QStringLiteral(" |  Solar Panel 2 Curr    typed mA\r\n");
        QVERIFY2(report.contains(line), qPrintable(report));
        // Only the start of this line is fixed; what follows the value is not checked.
        QVERIFY(report.contains(QStringLiteral("Critical Batt Volt    ") +
                                w.ui.channelValue("Critical Batt Volt")->text()));
    }

    void tlmReportWithoutInput() {
        QTemporaryDir dir;
        // With no input the report is written under a name relative to the current directory, so
        // the test moves into the temporary directory and moves back at the end.
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        TestWindow w(dir);
        w->Commands().WriteTlm();
        QVERIFY(w.ui.statusLine->text().endsWith(QStringLiteral("vornel.tlm has been written")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vornel.tlm"))));
        // WriteTlm without input sets InputPath to "vornel.tlm", which is why the following
        // WriteCsv derives "vornel.csv".
        QCOMPARE(w->State().InputPath, QStringLiteral("vornel.tlm"));
        w->Commands().WriteCsv();
        QVERIFY(w.ui.statusLine->text().endsWith(QStringLiteral("vornel.csv has been written")));
        QDir::setCurrent(cwd);
    }

    void infoWindowIsOneWindow() {
        QTemporaryDir dir;
        TestWindow w(dir);
        // No info window exists before the first ShowInfo.
        QCOMPARE(w->Commands().ShownInfoWindow(), nullptr);
        w->Commands().ShowInfo();
        InfoWindow* first = w->Commands().ShownInfoWindow();
        QVERIFY(first && first->isVisible());
        // A second ShowInfo reuses the open window instead of making another.
        w->Commands().ShowInfo();
        QCOMPARE(w->Commands().ShownInfoWindow(), first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(first->size(), QSize(610, 356));
        QCOMPARE(Control<QLabel>(*first, "Label1")->text(),
                 QStringLiteral("Orvanta Telemetry Decoder"));
        QCOMPARE(Control<QLabel>(*first, "Label2")->text(),
                 QStringLiteral("Version 0.2    (21 Apr 2021)"));
        QVERIFY(!Control<QLabel>(*first, "Image1")->pixmap().isNull());
        const QLabel* disclaimer = Control<QLabel>(*first, "Label11");
        QVERIFY(disclaimer->wordWrap());
        QVERIFY(disclaimer->text().contains(QStringLiteral("warranty")));
        // The licence of the package and of the AppStream data: GPL-3.0-or-later.
        QVERIFY(disclaimer->text().contains(
            QStringLiteral("GNU General Public License as published by the Free Software "
                           "Foundation, either version 3 of the License, or (at your option) any "
                           "later version")));
        QCOMPARE(first->palette().color(QPalette::Window), QColor(Qt::white));
        // The main window stays enabled while the info window is shown.
        QVERIFY(w->isEnabled()); // not modal

        // Closed, it is discarded; the next command makes a new one.
        first->close();
        // close() deletes the window later through a deferred delete; flushing those posted events
        // now lets the pointer be checked as null at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w->Commands().ShownInfoWindow(), nullptr);
        w->Commands().ShowInfo();
        QVERIFY(w->Commands().ShownInfoWindow() && w->Commands().ShownInfoWindow()->isVisible());
    }

    // The info window's frame: its line on the frame's own edges at 120, 1440
    // twips (8, 96 px), the window's white inside.
    void infoFrame() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w->Commands().ShowInfo();
        InfoWindow* info = w->Commands().ShownInfoWindow();
        // The window must be exposed before grab() so the picture holds real painted content.
        QVERIFY(QTest::qWaitForWindowExposed(info));
        const QRect frame = Control<QFrame>(*info, "Frame1")->geometry();
        // 120 and 1440 twips at 15 twips per pixel give the origin (8, 96); the frame is 233 by 41
        // pixels.
        QCOMPARE(frame, QRect(8, 96, 233, 41));
        // Converted to RGB32 so pixel() values compare exactly with the opaque white below.
        const QImage picture = info->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb white = qRgb(255, 255, 255);
        // Walks from p by step until the first non-white pixel, so each start must lie in white
        // with the line ahead of it.
        const auto firstInk = [&](QPoint p, QPoint step) {
            while (picture.pixel(p) == white) p += step;
            return p;
        };
        // Starting 8 px above the frame and walking down, the first ink must sit exactly on the
        // frame's top edge; the second walk does the same from 6 px left of the left edge.
        QCOMPARE(firstInk(QPoint(frame.center().x(), frame.top() - 8), QPoint(0, 1)).y(),
                 frame.top());
        QCOMPARE(firstInk(QPoint(frame.left() - 6, frame.center().y()), QPoint(1, 0)).x(),
                 frame.left());
        // Inside the line: white above and left of the version line.
        const QLabel* version = Control<QLabel>(*info, "Label2");
        const QRect label(version->mapTo(info, QPoint()), version->size());
        // Skips a two-pixel border for the line itself; every pixel above or left of the version
        // label must be white, so the frame has no fill of its own.
        for (int y = frame.top() + 2; y < frame.bottom() - 1; ++y)
            for (int x = frame.left() + 2; x < frame.right() - 1; ++x)
                if (y < label.top() || x < label.left())
                    QVERIFY2(picture.pixel(x, y) == white,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    void startUpWithConfIni() {
        QTemporaryDir dir;
        // Checks the parser's rules: a "#" line is skipped, spaces around "=" are trimmed, and the
        // lower-case "tcp_server" is still read, so key names match without regard to case.
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("conf.ini")),
                           "# comment\r\nTCP_PORT = 8001\r\ntcp_server = kiss.Example.org\r\n"
                           "IMAGE_PATH = /tmp/Shots/\r\nSCREENSHOT = no\r\n"));
        TestWindow w(dir);
        // The label shows host and port as "[host:port]".
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("[kiss.Example.org:8001]"));
        QCOMPARE(w->LiveConnection().RemoteHost(), QStringLiteral("kiss.Example.org"));
        QCOMPARE(w->LiveConnection().RemotePort(), 8001);
        QCOMPARE(w->State().ImageDir, QStringLiteral("/tmp/Shots/"));
        // SCREENSHOT = no hides the screenshot button.
        QVERIFY(w.ui.screenshotButton->isHidden());
        QVERIFY(w.ui.statusLine->text().isEmpty());
        QCOMPARE(w.ui.channelButton("Solar Panel 1 Curr")->text(),
                 QStringLiteral("Solar Panel 1 Curr"));
    }

    void startUpDefaultsAndBadPort() {
        QTemporaryDir dir;
        {
            // Without conf.ini: no server label, the button shown, port 0 and the image directory
            // set to the directory's path with a trailing slash.
            TestWindow w(dir); // no conf.ini at all
            QVERIFY(w.ui.serverLabel->text().isEmpty());
            QVERIFY(!w.ui.screenshotButton->isHidden());
            QCOMPARE(w->State().ImageDir, dir.path() + u'/');
            QCOMPARE(w->LiveConnection().RemotePort(), 0);
            QVERIFY(w.ui.statusLine->text().isEmpty());
        }
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("conf.ini")),
                           "TCP_SERVER=host\nTCP_PORT=80x1\n"));
        TestWindow w(dir);
        QCOMPARE(w->LiveConnection().RemotePort(), 0);
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("[host:80x1]"));
        QVERIFY(w.ui.statusLine->text().contains(QStringLiteral("TCP_PORT")));
    }

    // "Exit" and closing the window both end the event loop at once.
    void exitAndCloseEndTheProgram() {
        QTemporaryDir dir;
        // Runs once per way of ending, each with a fresh window and an open info window that must
        // not keep the loop alive.
        for (const bool viaMenu : {true, false}) {
            TestWindow w(dir);
            w->show();
            w->Commands().ShowInfo();
            // A zero-delay timer fires only once exec() runs, so the command happens inside the
            // event loop it has to end.
            QTimer::singleShot(0, w.window.get(), [&w, viaMenu] {
                if (viaMenu)
                    w.ui.exitAction->trigger();
                else
                    w->close();
            });
            // After 10 seconds the loop ends with 1, so a command that fails to end it makes the
            // comparison fail instead of hanging the test.
            QTimer safety; // ends a loop that the command failed to end
            safety.setSingleShot(true);
            connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            safety.start(10000);
            QCOMPARE(QCoreApplication::exec(), 0);
        }
    }

    // The timer's tick shows the connection state in serverLabel.
    void timerShowsState() {
        QTemporaryDir dir;
        TestWindow w(dir);
        // Called directly, without waiting for the timer; with no connection the label reads
        // "Closed" and the lamp is grey (192, 192, 192).
        w->LiveConnection().OnConnectionTimer();
        QCOMPARE(w.ui.serverLabel->text(), QStringLiteral("Closed"));
        QCOMPARE(w.ui.connectionLamp->palette().color(QPalette::Window), QColor(192, 192, 192));
    }
};

// Creates the application and runs the private slots in order of declaration.
QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
