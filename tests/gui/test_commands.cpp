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
using orv::test::FakeDialog;
using orv::test::ReadBytes;
using orv::test::TestWindow;
using orv::test::WriteBytes;
using orv::test::WriteKissLog;

namespace {

// What a load leaves in the store, to compare two loads.
std::vector<std::string> RxTimes(Form1& w) {
    std::vector<std::string> out;
    for (int n = 1; n <= w.State().RecordCount; ++n)
        out.push_back(w.State().Records[static_cast<std::size_t>(n)].RxTime);
    return out;
}

int LineCount(const QString& text) {
    return static_cast<int>(text.count(u'\n'));
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
  private slots:
    void cancelAtFirstUseLoadsNothing() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w.dialog->Cancel();
        w->MnuOpenKISSFile_Click();
        w->MnuOpenServerLog_Click();
        QCOMPARE(w.dialog->calls, 2);
        QCOMPARE(w->State().RecordCount, 0);
        QVERIFY(w->List3().isEmpty());
        QVERIFY(w->State().InputPath.isEmpty());
        QVERIFY(w->FrameLogText().isEmpty());
        QCOMPARE(w->HScroll1->maximum(), 32767); // no refresh took place
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w->Text1(i)->text().isEmpty());
    }

    void dialogFilters() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w.dialog->Cancel();
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w.dialog->lastFilters.front(), QStringLiteral("KISS Files (*.kss)"));
        w->MnuOpenServerLog_Click();
        QCOMPARE(w.dialog->lastFilters.front(), QStringLiteral("Log Files (*.csv)"));
        QCOMPARE(w.dialog->lastFilters.size(), 2);
    }

    // Chosen as B.kss, a.kss: loaded a.kss first; a cancel loads them again.
    void sortedOrderAndCancelReloads() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 11);
        const QString b = WriteKissLog(dir, QStringLiteral("B.kss"), 3, 22);

        TestWindow single(dir);
        single.dialog->Choose({a});
        single->MnuOpenKISSFile_Click();
        const std::vector<std::string> fromA = RxTimes(*single.window);
        QCOMPARE(fromA.size(), std::size_t(4));

        TestWindow w(dir);
        w.dialog->Choose({b, a});
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w->List3(), QStringList({a, b}));
        QCOMPARE(w->State().RecordCount, 7);
        const std::vector<std::string> both = RxTimes(*w.window);
        QVERIFY(std::equal(fromA.begin(), fromA.end(), both.begin()));
        QCOMPARE(w->State().InputPath, b);
        QCOMPARE(w->Text4->text(), b);
        QCOMPARE(LineCount(w->FrameLogText()), 7);
        QVERIFY(!w->Label5->text().isEmpty());
        QCOMPARE(w->HScroll1->maximum(), 7);
        QCOMPARE(w->Text2->text(), QStringLiteral("#1 / 7"));
        QCOMPARE(w->Frame1->title(), QStringLiteral("Solar Panel 1 Curr (mA)"));
        QCOMPARE(w->Text1(0)->text(), QString::number(w->State().Records[1].Values[0], 'f', 0));

        // Cancel: the same files again, from record 1, the log afresh.
        w.dialog->Cancel();
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w->State().RecordCount, 7);
        QVERIFY(RxTimes(*w.window) == both);
        QCOMPARE(LineCount(w->FrameLogText()), 7);
    }

    void loadStartedAtRecord40EndsAtRecord1() {
        QTemporaryDir dir;
        const QString big = WriteKissLog(dir, QStringLiteral("big.kss"), 60, 5);
        const QString small = WriteKissLog(dir, QStringLiteral("small.kss"), 5, 6);
        TestWindow w(dir);
        w.dialog->Choose({big});
        w->MnuOpenKISSFile_Click();
        w->HScroll1->setValue(40);
        QCOMPARE(w->Text2->text(), QStringLiteral("#40 / 60"));

        w.dialog->Choose({small});
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w->HScroll1->value(), 1);
        QCOMPARE(w->Text2->text(), QStringLiteral("#1 / 5"));
        QCOMPARE(w->Label4->text(), QStringLiteral("RX Timestamp: ") +
                                        QString::fromLatin1(w->State().Records[1].RxTime));
        QCOMPARE(w->Text1(0)->text(), QString::number(w->State().Records[1].Values[0], 'f', 0));
    }

    void tooManyFiles() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 11);
        TestWindow w(dir);
        w.dialog->Choose({a});
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w->State().RecordCount, 4);

        w.dialog->TooMany();
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w.messages,
                 QStringList{QStringLiteral("Orvanta Telemetry Decoder|Es wurden zu viele Dateien "
                                            "ausgewählt!")});
        QCOMPARE(w->State().RecordCount, 0);
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w->Text1(i)->text().isEmpty());
        QVERIFY(w->FrameLogText().isEmpty());

        // Any other failure ends the command silently.
        w.dialog->Fail();
        w->MnuOpenKISSFile_Click();
        QCOMPARE(w.messages.size(), 1);
        QCOMPARE(w->State().RecordCount, 0);
    }

    // A cancelled "Open SatNOGS CSV" never rewrites files chosen as KISS logs;
    // files chosen in its own dialog get CR LF line ends.
    void lineEndsOnlyForSatnogsChoices() {
        QTemporaryDir dir;
        const QString kiss = dir.filePath(QStringLiteral("lf.kss"));
        const std::string kissBytes = std::string("\xC0\x00", 2) + "line one\nline two\n" + "\xC0";
        QVERIFY(WriteBytes(kiss, kissBytes));
        TestWindow w(dir);
        w.dialog->Choose({kiss});
        w->MnuOpenKISSFile_Click();
        w.dialog->Cancel();
        w->MnuOpenServerLog_Click();
        QCOMPARE(ReadBytes(kiss), QByteArray::fromStdString(kissBytes));

        test::BeaconGenerator gen(3);
        test::SatnogsOptions lf;
        lf.CrLf = false;
        const QString csv = dir.filePath(QStringLiteral("obs.csv"));
        QVERIFY(WriteBytes(csv, test::BeaconGenerator::SatnogsCsv(gen.Beacons(3), lf)));
        w.dialog->Choose({csv});
        w->MnuOpenServerLog_Click();
        QVERIFY(w->State().RecordCount > 0);
        QVERIFY(ReadBytes(csv).contains("\r\n"));
    }

    void csvExportStatus() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w->WriteCSVFile_Click();
        QCOMPARE(w->Text4->text(), QStringLiteral("no input file"));

        const QString a = WriteKissLog(dir, QStringLiteral("pass.2021.kss"), 4, 11);
        w.dialog->Choose({a});
        w->MnuOpenKISSFile_Click();
        w->WriteCSVFile_Click();
        const QString csv = dir.filePath(QStringLiteral("pass.csv"));
        QCOMPARE(w->Text4->text(), csv + QStringLiteral(" has been written"));
        const QByteArray bytes = ReadBytes(csv);
        QVERIFY(bytes.startsWith("time;Solar Panel 1 Curr;"));
        QCOMPARE(bytes.count("\r\n"), 5);
    }

    // The report prints the panel as it stands, typed text included.
    void tlmReportStatus() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 2, 11);
        TestWindow w(dir);
        w.dialog->Choose({a});
        w->MnuOpenKISSFile_Click();
        w->Text1(1)->setText(QStringLiteral("typed"));
        w->WriteTLMFile_Click();
        const QString tlm = dir.filePath(QStringLiteral("a.tlm"));
        QCOMPARE(w->Text4->text(), tlm + QStringLiteral(" has been written"));
        const QString report = QString::fromLatin1(ReadBytes(tlm));
        QVERIFY(report.startsWith(QStringLiteral("Orvanta Telemetry Decoder\r\n")));
        const QString line = QStringLiteral("Solar Panel 1 Curr    ") +
                             (w->Text1(0)->text() + QStringLiteral(" mA")).leftJustified(12) +
                             QStringLiteral(" |  Solar Panel 2 Curr    typed mA\r\n");
        QVERIFY2(report.contains(line), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Critical Batt Volt    ") + w->Text1(12)->text()));
    }

    void tlmReportWithoutInput() {
        QTemporaryDir dir;
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        TestWindow w(dir);
        w->WriteTLMFile_Click();
        QVERIFY(w->Text4->text().endsWith(QStringLiteral("vornel.tlm has been written")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vornel.tlm"))));
        QCOMPARE(w->State().InputPath, QStringLiteral("vornel.tlm"));
        w->WriteCSVFile_Click();
        QVERIFY(w->Text4->text().endsWith(QStringLiteral("vornel.csv has been written")));
        QDir::setCurrent(cwd);
    }

    void infoWindowIsOneWindow() {
        QTemporaryDir dir;
        TestWindow w(dir);
        QCOMPARE(w->Info(), nullptr);
        w->MnuInfo_Click();
        InfoWindow* first = w->Info();
        QVERIFY(first && first->isVisible());
        w->MnuInfo_Click();
        QCOMPARE(w->Info(), first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(first->size(), QSize(610, 356));
        QCOMPARE(first->Label1->text(), QStringLiteral("Orvanta Telemetry Decoder"));
        QCOMPARE(first->Label2->text(), QStringLiteral("Version 0.2    (21 Apr 2021)"));
        QVERIFY(!first->Image1->pixmap().isNull());
        QVERIFY(first->Label11->wordWrap());
        QVERIFY(first->Label11->text().contains(QStringLiteral("warranty")));
        // The licence of the package and of the AppStream data: GPL-3.0-or-later.
        QVERIFY(first->Label11->text().contains(
            QStringLiteral("GNU General Public License as published by the Free Software "
                           "Foundation, either version 3 of the License, or (at your option) any "
                           "later version")));
        QCOMPARE(first->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(w->isEnabled()); // not modal

        // Closed, it is discarded; the next command makes a new one.
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w->Info(), nullptr);
        w->MnuInfo_Click();
        QVERIFY(w->Info() && w->Info()->isVisible());
    }

    // The info window's frame: its line on the frame's own edges at 120, 1440
    // twips (8, 96 px), the window's white inside.
    void infoFrame() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w->MnuInfo_Click();
        InfoWindow* info = w->Info();
        QVERIFY(QTest::qWaitForWindowExposed(info));
        const QRect frame = info->Frame1->geometry();
        QCOMPARE(frame, QRect(8, 96, 233, 41));
        const QImage picture = info->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb white = qRgb(255, 255, 255);
        const auto firstInk = [&](QPoint p, QPoint step) {
            while (picture.pixel(p) == white) p += step;
            return p;
        };
        QCOMPARE(firstInk(QPoint(frame.center().x(), frame.top() - 8), QPoint(0, 1)).y(),
                 frame.top());
        QCOMPARE(firstInk(QPoint(frame.left() - 6, frame.center().y()), QPoint(1, 0)).x(),
                 frame.left());
        // Inside the line: white above and left of the version line.
        const QRect label(info->Label2->mapTo(info, QPoint()), info->Label2->size());
        for (int y = frame.top() + 2; y < frame.bottom() - 1; ++y)
            for (int x = frame.left() + 2; x < frame.right() - 1; ++x)
                if (y < label.top() || x < label.left())
                    QVERIFY2(picture.pixel(x, y) == white,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    void startUpWithConfIni() {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("conf.ini")),
                           "# comment\r\nTCP_PORT = 8001\r\ntcp_server = kiss.Example.org\r\n"
                           "IMAGE_PATH = /tmp/Shots/\r\nSCREENSHOT = no\r\n"));
        TestWindow w(dir);
        QCOMPARE(w->Label2->text(), QStringLiteral("[kiss.Example.org:8001]"));
        QCOMPARE(w->RemoteHost, QStringLiteral("kiss.Example.org"));
        QCOMPARE(w->RemotePort, 8001);
        QCOMPARE(w->State().ImageDir, QStringLiteral("/tmp/Shots/"));
        QVERIFY(w->Command1->isHidden());
        QVERIFY(w->Text4->text().isEmpty());
        QCOMPARE(w->Option1(0)->text(), QStringLiteral("Solar Panel 1 Curr"));
    }

    void startUpDefaultsAndBadPort() {
        QTemporaryDir dir;
        {
            TestWindow w(dir); // no conf.ini at all
            QVERIFY(w->Label2->text().isEmpty());
            QVERIFY(!w->Command1->isHidden());
            QCOMPARE(w->State().ImageDir, dir.path() + u'/');
            QCOMPARE(w->RemotePort, 0);
            QVERIFY(w->Text4->text().isEmpty());
        }
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("conf.ini")),
                           "TCP_SERVER=host\nTCP_PORT=80x1\n"));
        TestWindow w(dir);
        QCOMPARE(w->RemotePort, 0);
        QCOMPARE(w->Label2->text(), QStringLiteral("[host:80x1]"));
        QVERIFY(w->Text4->text().contains(QStringLiteral("TCP_PORT")));
    }

    // "Exit" and closing the window both end the event loop at once.
    void exitAndCloseEndTheProgram() {
        QTemporaryDir dir;
        for (const bool viaMenu : {true, false}) {
            TestWindow w(dir);
            w->show();
            w->MnuInfo_Click();
            QTimer::singleShot(0, w.window.get(), [&w, viaMenu] {
                if (viaMenu)
                    w->MenuFileExit->trigger();
                else
                    w->close();
            });
            QTimer safety; // ends a loop that the command failed to end
            safety.setSingleShot(true);
            connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            safety.start(10000);
            QCOMPARE(QCoreApplication::exec(), 0);
        }
    }

    // The timer's tick shows the connection state in Label2.
    void timerShowsState() {
        QTemporaryDir dir;
        TestWindow w(dir);
        w->Timer1_Timer();
        QCOMPARE(w->Label2->text(), QStringLiteral("Closed"));
        QCOMPARE(w->Shape10->palette().color(QPalette::Window), QColor(192, 192, 192));
    }
};

QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
