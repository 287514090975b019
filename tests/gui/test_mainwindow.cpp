// The main window: its layout, the value panel and the record browser.

#include "shellfixtures.h"
#include "tabcontrol.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace orv;
using orv::test::TestWindow;

namespace {

const QColor Highlight(255, 255, 192);
const QColor White(255, 255, 255);

QColor BoxColour(MainWindow& w, int i) {
    return w.channelValue(i)->palette().color(QPalette::Base);
}

// Fills records 1..n so that channel 0 of record k holds k.
void FillRecords(MainWindow& w, int n) {
    for (int k = 1; k <= n; ++k) {
        TelemetryRecord& r = w.State().Records[static_cast<std::size_t>(k)];
        r.Values.fill(0);
        r.Values[0] = k;
        r.RxTime = "2021-04-21 13:35:" + std::to_string(10 + k % 50);
        r.UhfTime = "21.04.2021 13:00:00";
    }
    w.State().RecordCount = n;
    w.SetRecordCount(n);
}

// Whether every glyph of the font advances as far as "W".
bool Monospaced(const QFont& font) {
    const QFontMetricsF m(font);
    for (const QChar c : QStringLiteral("i.|m "))
        if (m.horizontalAdvance(c) != m.horizontalAdvance(u'W')) return false;
    return true;
}

bool AnyMonospacedFamily() {
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [](const QString& f) { return Monospaced(QFont(f)); });
}

// Set in the process that frameLogOnAProportionalMonospace starts.
const char* const ProportionalMonospace = "ORV_TEST_PROPORTIONAL_MONOSPACE";

int HighlightedCount(MainWindow& w) {
    int n = 0;
    for (int i = 0; i < ChannelCount; ++i) n += BoxColour(w, i) == Highlight;
    return n;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;

  private slots:
    void windowAndMenu() {
        TestWindow w(dir_);
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvanta Telemetry Decoder"));
        QCOMPARE(w->centralWidget()->size(), QSize(711, 742));
        QCOMPARE(w->size(), w->minimumSize());
        QCOMPARE(w->size(), w->maximumSize());
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->palette().color(QPalette::Window), QColor(240, 240, 240));

        const QList<QAction*> top = w->menuBar()->actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0]->text(), QStringLiteral("File"));
        QCOMPARE(top[1]->text(), QStringLiteral("TLM File"));
        QCOMPARE(top[2]->text(), QStringLiteral("Info"));
        QCOMPARE(top[2]->menu(), nullptr); // a command, not a menu
        const QList<QAction*> file = top[0]->menu()->actions();
        QCOMPARE(file.size(), 3);
        QCOMPARE(file[0]->objectName(), QStringLiteral("MnuOpenKISSFile"));
        QCOMPARE(file[0]->text(), QStringLiteral("Open KISS File"));
        QCOMPARE(file[1]->objectName(), QStringLiteral("MnuOpenServerLog"));
        QCOMPARE(file[1]->text(), QStringLiteral("Open SatNOGS CSV"));
        QCOMPARE(file[2]->objectName(), QStringLiteral("MenuFileExit"));
        QCOMPARE(file[2]->text(), QStringLiteral("Exit"));
        const QList<QAction*> tlm = top[1]->menu()->actions();
        QCOMPARE(tlm.size(), 2);
        QCOMPARE(tlm[0]->text(), QStringLiteral("Write CSV File"));
        QCOMPARE(tlm[1]->text(), QStringLiteral("Write TLM File"));
    }

    // Places in twips / 15 from the client area, or from the container.
    void controlPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Check5") << "Check5" << QRect(8, 8, 81, 17);
        QTest::newRow("Shape10") << "Shape10" << QRect(104, 12, 17, 9);
        QTest::newRow("Label5") << "Label5" << QRect(400, 8, 297, 17);
        QTest::newRow("SSTab1") << "SSTab1" << QRect(8, 32, 697, 305);
        QTest::newRow("Frame1") << "Frame1" << QRect(8, 376, 697, 329);
        QTest::newRow("MSChart1 in chartFrame") << "MSChart1" << QRect(8, 16, 681, 305);
        QTest::newRow("Check1 in chartFrame") << "Check1" << QRect(648, 304, 25, 17);
        QTest::newRow("Text4") << "Text4" << QRect(48, 712, 489, 19);
        QTest::newRow("HScroll1") << "HScroll1" << QRect(616, 712, 89, 25);
        QTest::newRow("Text5 on debug") << "Text5" << QRect(8, 24, 681, 279);
        // Channel cells: row r at 480 + 240 r; row 7 has no third place.
        QTest::newRow("Option1_0") << "Option1_0" << QRect(8, 32, 121, 17);
        QTest::newRow("Text1_0") << "Text1_0" << QRect(136, 32, 49, 19);
        QTest::newRow("Label1_0") << "Label1_0" << QRect(192, 32, 33, 17);
        QTest::newRow("Option1_22 row 7 col 1") << "Option1_22" << QRect(240, 144, 121, 17);
        QTest::newRow("Option1_23 row 8 col 0") << "Option1_23" << QRect(8, 160, 121, 17);
        QTest::newRow("Text1_45 row 15 col 1") << "Text1_45" << QRect(368, 272, 49, 19);
        QTest::newRow("Option1_97 blank row 15 col 2") << "Option1_97" << QRect(472, 272, 121, 17);
    }
    void controlPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        TestWindow w(dir_);
        auto* c = w->findChild<QWidget*>(name);
        QVERIFY2(c, qPrintable(name));
        QCOMPARE(c->geometry(), geometry);
    }

    void startState() {
        TestWindow w(dir_);
        QCOMPARE(w->tabs->count(), 3);
        QCOMPARE(w->tabs->tabText(0), QStringLiteral("Beacon"));
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Extended Beacon"));
        QCOMPARE(w->tabs->tabText(2), QStringLiteral("debug"));
        QCOMPARE(w->tabs->currentIndex(), 0);
        // Channel cells on the first tab, blank cells on the second.
        QVERIFY(w->channelButton(45)->parentWidget() == w->tabs->page(0));
        QVERIFY(w->channelButton(50)->parentWidget() == w->tabs->page(1));
        QVERIFY(w->frameLog->parentWidget() == w->tabs->page(2));
        QCOMPARE(w->channelButton(46), nullptr);
        QCOMPARE(w->channelButton(49), nullptr);

        QCOMPARE(w->channelButton(0)->text(), QStringLiteral("Solar Panel 1 Curr"));
        QCOMPARE(w->channelUnit(0)->text(), QStringLiteral("mA"));
        QCOMPARE(w->channelButton(45)->text(), QStringLiteral("UHF Voltage"));
        QCOMPARE(w->channelUnit(30)->text(), QString());
        QCOMPARE(w->channelButton(50)->text(), QString());
        QCOMPARE(w->channelUnit(43)->text(), QStringLiteral("sec"));

        QCOMPARE(w->recordScroller->minimum(), 1);
        QCOMPARE(w->recordScroller->maximum(), 32767);
        QCOMPARE(w->recordScroller->value(), 1);
        QCOMPARE(w->recordScroller->singleStep(), 1);
        QCOMPARE(w->recordScroller->pageStep(), 1);
        QVERIFY(w->barsBox->isChecked());
        QVERIFY(!w->liveClientBox->isChecked());
        QCOMPARE(w->barsBox->text(), QStringLiteral("B"));
        QCOMPARE(w->screenshotButton->text(), QStringLiteral("S"));
        QCOMPARE(w->chart->toolTip(), QStringLiteral("graphical value"));
        QCOMPARE(w->chartFrame->title(), QString());
        QVERIFY(w->positionBox->text().isEmpty());
        QVERIFY(w->statusLine->isReadOnly() && w->positionBox->isReadOnly());
        QVERIFY(!w->statusLine->hasFrame());
        QCOMPARE(w->positionBox->alignment() & Qt::AlignRight, Qt::AlignRight);
        QCOMPARE(w->serverLabel->palette().color(QPalette::WindowText), QColor(128, 128, 128));
        QCOMPARE(w->addressLabel->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(w->addressLabel->font().bold());
        QCOMPARE(w->frameLog->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w->frameLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(w->State().SelectedChannel, 0);
        QCOMPARE(HighlightedCount(*w.window), 0);
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w->channelValue(i)->text().isEmpty());
        QVERIFY(w->connectionTimer->isActive());
        QCOMPARE(w->connectionTimer->interval(), 1000);
    }

    // The frame log's glyphs all advance alike, measured with whatever fonts
    // this machine has (the database's fixed-pitch flag is not reliable).
    void frameLogIsMonospaced() {
        if (qEnvironmentVariableIsSet(ProportionalMonospace) &&
            Monospaced(QFontDatabase::systemFont(QFontDatabase::FixedFont)))
            QSKIP("the platform's fixed font could not be made proportional here");
        if (!AnyMonospacedFamily()) QSKIP("no monospaced face is installed");
        TestWindow w(dir_);
        QVERIFY2(Monospaced(w->frameLog->font()),
                 qPrintable(QFontInfo(w->frameLog->font()).family()));
        QCOMPARE(w->frameLog->font().pointSizeF(), 8.25);
    }

    // A machine whose "monospace" is a proportional face: the test above runs
    // again in a process whose fontconfig is told so.
    void frameLogOnAProportionalMonospace() {
        if (qEnvironmentVariableIsSet(ProportionalMonospace)) QSKIP("the process started below");
        const QString proportional = QFontInfo(QApplication::font()).family();
        if (Monospaced(QApplication::font())) QSKIP("no proportional face is installed");
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("fonts.conf"));
        QVERIFY(test::WriteBytes(
            conf, QStringLiteral(
                      "<?xml version=\"1.0\"?>\n"
                      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig>\n"
                      "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                      "  <match target=\"pattern\">\n"
                      "    <test qual=\"any\" name=\"family\"><string>monospace</string></test>\n"
                      "    <edit name=\"family\" mode=\"assign\" binding=\"strong\">"
                      "<string>%1</string></edit>\n"
                      "  </match>\n"
                      "</fontconfig>\n")
                      .arg(proportional.toHtmlEscaped())
                      .toStdString()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
        env.insert(QLatin1String(ProportionalMonospace), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("frameLogIsMonospaced")});
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (output.contains(QStringLiteral("SKIP   : MainWindowTest::frameLogIsMonospaced")))
            QSKIP(qPrintable(output));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : MainWindowTest::frameLogIsMonospaced")),
                 qPrintable(output));
    }

    // The tab row is 295 twips (20 px) high, and every tab fills it.
    void tabRowHeight() {
        TestWindow w(dir_);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(w->tabs->tabBar()->geometry(), QRect(0, 0, 697, 20));
        for (int i = 0; i < w->tabs->count(); ++i)
            QCOMPARE(w->tabs->tabBar()->tabRect(i).height(), 20);
    }

    // All 94 option buttons form one group across both tabs.
    void oneExclusiveGroup() {
        TestWindow w(dir_);
        w->channelButton(3)->click();
        QVERIFY(w->channelButton(3)->isChecked());
        w->channelButton(70)->click();
        QVERIFY(w->channelButton(70)->isChecked());
        QVERIFY(!w->channelButton(3)->isChecked());
        QCOMPARE(w->State().SelectedChannel, 70);
        QCOMPARE(w->channelButton(0)->group()->buttons().size(), 94);
    }

    void showRecordTexts() {
        TestWindow w(dir_);
        TelemetryRecord& r = w->State().Records[1];
        r.Values[3] = -120;
        r.Values[12] = 1;
        r.Values[13] = 0;
        r.Values[30] = 4000000000.0;
        r.RxTime = "2021-04-21 13:35:10.123";
        r.UhfTime = "21.04.2021 13:35:00";
        w->ShowRecord(1);
        QCOMPARE(w->channelValue(3)->text(), QStringLiteral("-120"));
        QCOMPARE(w->channelValue(12)->text(), QStringLiteral("True"));
        QCOMPARE(w->channelValue(13)->text(), QStringLiteral("False"));
        QCOMPARE(w->channelValue(28)->text(), QStringLiteral("False"));
        QCOMPARE(w->channelValue(29)->text(), QStringLiteral("0"));
        QCOMPARE(w->channelValue(30)->text(), QStringLiteral("4000000000"));
        QCOMPARE(w->uhfTimeLabel->text(), QStringLiteral("UHF Timestamp: 21.04.2021 13:35:00"));
        QCOMPARE(w->rxTimeLabel->text(), QStringLiteral("RX Timestamp: 2021-04-21 13:35:10.123"));

        // 0 and numbers outside the store leave everything as it is.
        for (int n : {0, -1, RecordCapacity + 1, 32767}) {
            w->ShowRecord(n);
            QCOMPARE(w->channelValue(3)->text(), QStringLiteral("-120"));
            QCOMPARE(w->rxTimeLabel->text(),
                     QStringLiteral("RX Timestamp: 2021-04-21 13:35:10.123"));
        }
        // Typed text stays until the next record is shown.
        w->channelValue(3)->setText(QStringLiteral("typed"));
        QCOMPARE(w->channelValue(3)->text(), QStringLiteral("typed"));
        w->ShowRecord(1);
        QCOMPARE(w->channelValue(3)->text(), QStringLiteral("-120"));
    }

    void frameCaptionAndHighlight() {
        TestWindow w(dir_);
        w->SelectChannel(0);
        QCOMPARE(w->chartFrame->title(), QStringLiteral("Solar Panel 1 Curr (mA)"));
        w->SelectChannel(30);
        QCOMPARE(w->chartFrame->title(), QStringLiteral("PSS Tlm Number"));
        w->SelectChannel(29);
        QCOMPARE(w->chartFrame->title(), QStringLiteral("Battery Voltage (mV)"));

        w->channelButton(2)->click();
        QCOMPARE(BoxColour(*w.window, 2), Highlight);
        w->SelectChannel(5); // called directly: option 5 itself is not touched
        QVERIFY(!w->channelButton(2)->isChecked());
        QCOMPARE(BoxColour(*w.window, 2), White);
        QCOMPARE(BoxColour(*w.window, 5), Highlight);
        QCOMPARE(HighlightedCount(*w.window), 1);
        QCOMPARE(w->State().SelectedChannel, 5);

        // A blank slot: empty caption, no highlight.
        w->tabs->setCurrentIndex(1);
        w->channelButton(61)->click();
        QCOMPARE(w->chartFrame->title(), QString());
        QCOMPARE(HighlightedCount(*w.window), 0);
        QCOMPARE(w->State().SelectedChannel, 61);
    }

    void clickBeforeLoad() {
        TestWindow w(dir_);
        w->channelButton(7)->click();
        QCOMPARE(w->positionBox->text(), QStringLiteral("#1 / 32767"));
        QCOMPARE(w->chartFrame->title(), QStringLiteral("Channel 4 Curr (mA)"));
        QCOMPARE(BoxColour(*w.window, 7), Highlight);
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w->channelValue(i)->text().isEmpty());
    }

    void browserAndChartStep() {
        TestWindow w(dir_);
        FillRecords(*w.window, 250);
        QCOMPARE(w->recordScroller->value(), 1);
        QCOMPARE(w->recordScroller->maximum(), 250);
        w->recordScroller->setValue(7);
        QCOMPARE(w->positionBox->text(), QStringLiteral("#7 / 250"));
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("7"));
        // The chart step ends by showing record 1; the browser stays.
        w->channelButton(4)->click();
        QCOMPARE(w->positionBox->text(), QStringLiteral("#7 / 250"));
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("1"));
        QCOMPARE(w->recordScroller->value(), 7);
    }

    void maximumBelowPositionMovesIt() {
        TestWindow w(dir_);
        FillRecords(*w.window, 250);
        w->recordScroller->setValue(100);
        w->SetRecordCount(50);
        QCOMPARE(w->recordScroller->value(), 50);
        QCOMPARE(w->positionBox->text(), QStringLiteral("#50 / 50"));
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("50"));
        // Raising it again does not move the position or show anything.
        w->channelValue(0)->clear();
        w->SetRecordCount(60);
        QCOMPARE(w->recordScroller->value(), 50);
        QVERIFY(w->channelValue(0)->text().isEmpty());
    }

    // Before any load the browser reaches past the store: nothing is read.
    void positionsBeyondTheStore() {
        TestWindow w(dir_);
        w->recordScroller->setValue(RecordCapacity);
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("0"));
        QCOMPARE(w->channelValue(12)->text(), QStringLiteral("False"));
        w->channelValue(0)->setText(QStringLiteral("kept"));
        w->recordScroller->setValue(20000);
        QCOMPARE(w->positionBox->text(), QStringLiteral("#20000 / 32767"));
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("kept"));
    }

    void rightClickSelectsChannel() {
        TestWindow w(dir_);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w->channelButton(0)->click();
        QTest::mouseClick(w->channelButton(36), Qt::RightButton, {}, QPoint(20, 8));
        QVERIFY(w->channelButton(36)->isChecked());
        QVERIFY(!w->channelButton(0)->isChecked());
        QCOMPARE(w->State().SelectedChannel, 36);
        QCOMPARE(w->chartFrame->title(), QStringLiteral("RX RSSI"));
        QCOMPARE(BoxColour(*w.window, 36), Highlight);
    }

    void endOfLoadRefresh() {
        TestWindow w(dir_);
        FillRecords(*w.window, 3);
        w->tabs->setCurrentIndex(1);
        w->channelButton(55)->click();
        w->SetBusy(true);
        w->EndOfLoadRefresh();
        QVERIFY(w->channelButton(0)->isChecked());
        QVERIFY(!w->channelButton(55)->isChecked());
        QCOMPARE(w->State().SelectedChannel, 0);
        QCOMPARE(w->chartFrame->title(), QStringLiteral("Solar Panel 1 Curr (mA)"));
        QCOMPARE(w->positionBox->text(), QStringLiteral("#1 / 3"));
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("1"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Step 6 of a live arrival: position text, maximum, newest record,
    // chart of the selected channel (which ends at record 1).
    void refreshAfterArrival() {
        TestWindow w(dir_);
        FillRecords(*w.window, 250);
        w->recordScroller->setValue(7);
        w->channelButton(29)->click();
        TelemetryRecord& r = w->State().Records[251];
        r.Values[0] = 251;
        w->State().RecordCount = 251;
        w->RefreshAfterArrival();
        QCOMPARE(w->recordScroller->maximum(), 251);
        QCOMPARE(w->recordScroller->value(), 7);
        QCOMPARE(w->positionBox->text(), QStringLiteral("#7 / 251"));
        QCOMPARE(w->channelValue(0)->text(), QStringLiteral("1"));
        QCOMPARE(w->chartFrame->title(), QStringLiteral("Battery Voltage (mV)"));

        // A short block before any record: the browser keeps position 1.
        TestWindow fresh(dir_);
        fresh->RefreshAfterArrival();
        QCOMPARE(fresh->recordScroller->value(), 1);
        QCOMPARE(fresh->positionBox->text(), QStringLiteral("#1 / 0"));
        QVERIFY(fresh->channelValue(0)->text().isEmpty());
    }

    void displayLines() {
        TestWindow w(dir_);
        w->AppendFrameLog("2021-04-21 13:35:10.123 UTC | C0FFEE\r\n");
        w->AppendFrameLog("second | 00\r\n");
        QCOMPARE(w->FrameLogText(),
                 QStringLiteral("2021-04-21 13:35:10.123 UTC | C0FFEE\nsecond | 00\n"));
        w->SetAddressText("OR1ORV-1->CQ");
        QCOMPARE(w->addressLabel->text(), QStringLiteral("OR1ORV-1->CQ"));
        w->SetStatusText(QStringLiteral("status"));
        QCOMPARE(w->statusLine->text(), QStringLiteral("status"));
        w->SetProgressText(QStringLiteral("12 / 40"));
        QCOMPARE(w->positionBox->text(), QStringLiteral("12 / 40"));
        w->SetBusy(true);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        w->SetBusy(true);
        w->SetBusy(false);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
