// The main window: its layout, the value panel and the record browser.

#include "shellfixtures.h"
#include "storecount.h"
#include "tabcontrol.h"

#include <QAbstractButton>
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
using orv::test::ChannelIndex;
using orv::test::TestWindow;
using orv::test::WindowControls;

namespace {

// A Qt Test suite for the main window. Each private slot builds a fresh TestWindow over the shared
// temporary directory dir_, then drives it through its public methods or by clicking its controls,
// and checks what the widgets show. Helpers in the anonymous namespace read a value box's
// background colour, fill the record store so that each record's first channel holds its own
// number, and turn any control into the text a user would read, so the data-driven layout test
// compares one string per row. The font tests measure glyph advances directly, and one of them
// reruns another in a child process whose fontconfig maps monospace onto a proportional face.
const QColor Highlight(255, 255, 192);
const QColor White(255, 255, 255);

// Reads the Base role of the channel's value-box palette; the tests expect Highlight on the
// selected channel and White elsewhere.
QColor BoxColour(const WindowControls& ui, int i) {
    return ui.channelValue(i)->palette().color(QPalette::Base);
}
// Resolves the caption to an index with ChannelIndex, so a caption that ChannelIndex does not know
// fails in there.
QColor BoxColour(const WindowControls& ui, std::string_view channel) {
    return BoxColour(ui, ChannelIndex(channel));
}

// Fills records 1..n so that channel 0 of record k holds k.
void FillRecords(MainWindow& w, int n) {
    for (int k = 1; k <= n; ++k) {
        // Records are indexed from 1, so slot 0 is never filled; the cast matches the store's
        // size_t index.
        TelemetryRecord& r = w.State().Records[static_cast<std::size_t>(k)];
        // Zeroing first makes every other channel read 0, which the browser tests rely on when
        // they only check this one channel.
        r.Values.fill(0);
        r.Values[ChannelIndex("Solar Panel 1 Curr")] = k;
        // The seconds cycle with k % 50; for k = 7 this gives "2021-04-21 13:35:17", and k = 50
        // wraps back to ":10".
        r.RxTime = "2021-04-21 13:35:" + std::to_string(10 + k % 50);
        r.UhfTime = "21.04.2021 13:00:00";
    }
    // Both the store's count and the window's record count are set to n, so the scroll bar's
    // maximum becomes n.
    test::SetStoreCount(w.State().Records, n);
    w.SetRecordCount(n);
}

// What a control shows the user: a button's caption with its tick, a label's
// or a box's text, a frame's title, the tabs (the current one marked *), the
// scroll bar's position and range, else the tooltip.
QString ShownText(const QWidget& c) {
    // Buttons are tried first. A checkable one gets its tick appended, so an unticked "TCP client"
    // check box reads "TCP client [ ]", while a plain push button gives only its caption.
    if (const auto* b = qobject_cast<const QAbstractButton*>(&c))
        return b->isCheckable() ? b->text() + (b->isChecked() ? " [x]" : " [ ]") : b->text();
    if (const auto* l = qobject_cast<const QLabel*>(&c)) return l->text();
    if (const auto* e = qobject_cast<const QLineEdit*>(&c)) return e->text();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(&c)) return e->toPlainText();
    if (const auto* g = qobject_cast<const QGroupBox*>(&c)) return g->title();
    // dynamic_cast is used here rather than qobject_cast because it does not need the class's
    // meta-object.
    if (const auto* t = dynamic_cast<const TabControl*>(&c)) {
        QStringList tabs;
        for (int i = 0; i < t->Count(); ++i)
            tabs << (i == t->CurrentIndex() ? u'*' + t->TabText(i) : t->TabText(i));
        return tabs.join(u'|');
    }
    if (const auto* s = qobject_cast<const QScrollBar*>(&c))
        return QStringLiteral("%1 of %2..%3").arg(s->value()).arg(s->minimum()).arg(s->maximum());
    // Controls that match none of the casts above, such as the shape, are compared by their
    // tooltip.
    return c.toolTip();
}

// Whether every glyph of the font advances as far as "W".
bool Monospaced(const QFont& font) {
    // QFontMetricsF reports fractional advances, so the exact != test catches differences smaller
    // than a pixel.
    const QFontMetricsF m(font);
    // The set mixes narrow glyphs, a wide one and a space; any one advancing differently from "W"
    // marks the face as proportional.
    for (const QChar c : QStringLiteral("i.|m "))
        if (m.horizontalAdvance(c) != m.horizontalAdvance(u'W')) return false;
    return true;
}

// True if at least one installed family measures as monospaced. It lets frameLogIsMonospaced skip,
// rather than fail, on machines that have none.
bool AnyMonospacedFamily() {
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [](const QString& f) { return Monospaced(QFont(f)); });
}

// Set in the process that frameLogOnAProportionalMonospace starts.
const char* const ProportionalMonospace = "ORV_TEST_PROPORTIONAL_MONOSPACE";

// Counts boxes in the Highlight colour across all ChannelCount indexes. The tests expect 1 after a
// real channel is selected and 0 after a blank slot.
int HighlightedCount(const WindowControls& ui) {
    int n = 0;
    for (int i = 0; i < ChannelCount; ++i) n += BoxColour(ui, i) == Highlight;
    return n;
}

} // namespace

// Every slot makes its own TestWindow, so no window state carries from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
  private:
    // One temporary directory for the whole test object, handed to every TestWindow it creates.
    QTemporaryDir dir_;

  private slots:
    void windowAndMenu() {
        TestWindow w(dir_);
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvanta Telemetry Decoder"));
        // The client area is checked, not the frame, and min, max and current size must all match,
        // so the window cannot be resized.
        QCOMPARE(w->centralWidget()->size(), QSize(711, 742));
        QCOMPARE(w->size(), w->minimumSize());
        QCOMPARE(w->size(), w->maximumSize());
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->palette().color(QPalette::Window), QColor(240, 240, 240));

        // The captions as shown; "&" marks the letter that Alt goes with.
        const auto Shown = [](const QAction* a) { return QString(a->text()).remove(u'&'); };
        // Of the five top-level entries, the last three are plain commands with no menu; the
        // checks below prove this through a null menu().
        const QList<QAction*> top = w->menuBar()->actions();
        QCOMPARE(top.size(), 5);
        QCOMPARE(Shown(top[0]), QStringLiteral("File"));
        QCOMPARE(Shown(top[1]), QStringLiteral("TLM File"));
        QCOMPARE(Shown(top[2]), QStringLiteral("Info"));
        QCOMPARE(top[2]->menu(), nullptr); // a command, not a menu
        QCOMPARE(Shown(top[3]), QStringLiteral("Archive"));
        QCOMPARE(top[3]->objectName(), QStringLiteral("MnuArchive"));
        QCOMPARE(top[3]->menu(), nullptr);
        QCOMPARE(Shown(top[4]), QStringLiteral("History"));
        QCOMPARE(top[4]->objectName(), QStringLiteral("MnuHistory"));
        QCOMPARE(top[4]->menu(), nullptr);
        // The File menu's object names are checked as well as its captions, and the Exit entry's
        // name starts with "MenuFile" rather than "Mnu".
        const QList<QAction*> file = top[0]->menu()->actions();
        QCOMPARE(file.size(), 3);
        QCOMPARE(file[0]->objectName(), QStringLiteral("MnuOpenKISSFile"));
        QCOMPARE(Shown(file[0]), QStringLiteral("Open KISS File"));
        QCOMPARE(file[1]->objectName(), QStringLiteral("MnuOpenServerLog"));
        QCOMPARE(Shown(file[1]), QStringLiteral("Open SatNOGS CSV"));
        QCOMPARE(file[2]->objectName(), QStringLiteral("MenuFileExit"));
        QCOMPARE(Shown(file[2]), QStringLiteral("Exit"));
        const QList<QAction*> tlm = top[1]->menu()->actions();
        QCOMPARE(tlm.size(), 2);
        QCOMPARE(Shown(tlm[0]), QStringLiteral("Write CSV File"));
        QCOMPARE(Shown(tlm[1]), QStringLiteral("Write TLM File"));
    }

    // What the user sees of each control when the window opens, in one
    // table: where it stands (on the client area, in the chart frame or on
    // a tab), its place (twips / 15 from its container) and what it shows. A
    // check box or an option button shows its tick as [x] or [ ].
    void whatTheUserSees_data() {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("shows");
        // The row name is the object name, so a failing row reports which control broke.
        const auto row = [](const char* name, const char* container, QRect geometry,
                            const char* shows) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(container)
                                << geometry << QString::fromLatin1(shows);
        };
        row("Check5", "client", QRect(8, 8, 81, 17), "TCP client [ ]");
        row("Shape10", "client", QRect(104, 12, 17, 9), "");
        row("Label2", "client", QRect(128, 8, 281, 17), ""); // no server in conf.ini
        row("Label5", "client", QRect(400, 8, 297, 17), "");
        row("SSTab1", "client", QRect(8, 32, 697, 305), "*Beacon|Extended Beacon|debug");
        row("Frame1", "client", QRect(8, 376, 697, 329), "");
        row("MSChart1", "chart frame", QRect(8, 16, 681, 305), "graphical value");
        row("Check1", "chart frame", QRect(648, 304, 25, 17), "B [x]");
        row("Label3", "client", QRect(168, 352, 217, 17), "");
        row("Label4", "client", QRect(392, 352, 305, 17), "");
        row("Command1", "client", QRect(8, 712, 33, 21), "S");
        row("Text4", "client", QRect(48, 712, 489, 19), "");
        row("Text2", "client", QRect(544, 712, 65, 19), "");
        row("HScroll1", "client", QRect(616, 712, 89, 25), "1 of 1..32767");
        row("Text5", "debug", QRect(8, 24, 681, 279), "");
        // Channel cells: row r at 480 + 240 r; row 7 has no third place.
        row("Option1_0", "Beacon", QRect(8, 32, 121, 17), "Solar Panel 1 Curr [ ]");
        row("Text1_0", "Beacon", QRect(136, 32, 49, 19), "");
        row("Label1_0", "Beacon", QRect(192, 32, 33, 17), "mA");
        row("Option1_22", "Beacon", QRect(240, 144, 121, 17), "Channel 2 is on [ ]");
        row("Option1_23", "Beacon", QRect(8, 160, 121, 17), "Channel 1 is on [ ]");
        row("Label1_29", "Beacon", QRect(192, 192, 33, 17), "mV");
        row("Label1_30", "Beacon", QRect(424, 192, 33, 17), "");
        row("Label1_43", "Beacon", QRect(656, 256, 33, 17), "sec");
        row("Option1_45", "Beacon", QRect(240, 272, 121, 17), "UHF Voltage [ ]");
        row("Text1_45", "Beacon", QRect(368, 272, 49, 19), "");
        // Blank cells on the second tab, without captions.
        row("Option1_50", "Extended Beacon", QRect(8, 32, 121, 17), " [ ]");
        row("Text1_50", "Extended Beacon", QRect(136, 32, 49, 19), "");
        row("Option1_61", "Extended Beacon", QRect(472, 80, 121, 17), " [ ]");
        row("Option1_97", "Extended Beacon", QRect(472, 272, 121, 17), " [ ]");
        // Indexes 46..49 have no cell.
        row("Option1_46", "none", QRect(), "");
        row("Option1_49", "none", QRect(), "");
    }
    void whatTheUserSees() {
        QFETCH(QString, objectName);
        QFETCH(QString, container);
        QFETCH(QRect, geometry);
        QFETCH(QString, shows);
        TestWindow w(dir_);
        // findChild searches the whole widget tree by object name, so tab pages and the chart
        // frame are covered.
        auto* c = w->findChild<QWidget*>(objectName);
        // Rows for missing controls stop here once the lookup is shown to be null.
        if (container == QLatin1String("none")) {
            QCOMPARE(c, nullptr);
            return;
        }
        // On failure the message names the control that was not found.
        QVERIFY2(c, qPrintable(objectName));
        // Maps each container name in the table to its widget: the client area, the chart frame
        // and tab pages 0 to 2.
        const QMap<QString, const QWidget*> containers{
            {QStringLiteral("client"), w->centralWidget()},
            {QStringLiteral("chart frame"), w.ui.chartFrame},
            {QStringLiteral("Beacon"), w.ui.tabs->Page(0)},
            {QStringLiteral("Extended Beacon"), w.ui.tabs->Page(1)},
            {QStringLiteral("debug"), w.ui.tabs->Page(2)}};
        // The direct parent is compared, so wrapping a control in any extra widget would fail this
        // row.
        QCOMPARE(c->parentWidget(), containers.value(container));
        // Geometry is in pixels relative to that parent; for example, Check1 sits at 648,304
        // inside the chart frame.
        QCOMPARE(c->geometry(), geometry);
        QCOMPARE(ShownText(*c), shows);
    }

    // The frame log's glyphs all advance alike, measured with whatever fonts
    // this machine has (the database's fixed-pitch flag is not reliable).
    void frameLogIsMonospaced() {
        // In the child process, a fixed font that still measures monospaced means the fontconfig
        // override did not take; the skip is passed back to the parent, which skips too.
        if (qEnvironmentVariableIsSet(ProportionalMonospace) &&
            Monospaced(QFontDatabase::systemFont(QFontDatabase::FixedFont)))
            QSKIP("the platform's fixed font could not be made proportional here");
        if (!AnyMonospacedFamily()) QSKIP("no monospaced face is installed");
        TestWindow w(dir_);
        // On failure the message is the family the font actually resolved to.
        QVERIFY2(Monospaced(w.ui.frameLog->font()),
                 qPrintable(QFontInfo(w.ui.frameLog->font()).family()));
        // Besides its face, the log font must be exactly 8.25 points.
        QCOMPARE(w.ui.frameLog->font().pointSizeF(), 8.25);
    }

    // A machine whose "monospace" is a proportional face: the test above runs
    // again in a process whose fontconfig is told so.
    void frameLogOnAProportionalMonospace() {
        // The child process runs with this variable set, and this guard stops it from starting yet
        // another child.
        if (qEnvironmentVariableIsSet(ProportionalMonospace)) QSKIP("the process started below");
        // The application's default family serves as the proportional face that "monospace" will
        // be mapped onto.
        const QString proportional = QFontInfo(QApplication::font()).family();
        // If the default font is itself monospaced, there is no proportional face to map to.
        if (Monospaced(QApplication::font())) QSKIP("no proportional face is installed");
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("fonts.conf"));
        // The file includes the system configuration if it exists, then strongly assigns any
        // "monospace" family request to the proportional face. The name is escaped so it stays
        // valid XML.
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
        // FONTCONFIG_FILE makes fontconfig in the child read the file above instead of its
        // default.
        env.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
        env.insert(QLatin1String(ProportionalMonospace), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Merging the channels lets readAll capture the child's whole test log, stdout and stderr
        // alike.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Reruns this same test binary with one function name as argument, so only
        // frameLogIsMonospaced runs in the child.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("frameLogIsMonospaced")});
        // The wait is capped at 120000 ms, two minutes; a child still running then fails this
        // test.
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        // A skip in the child becomes a skip here, with the child's log as the message.
        if (output.contains(QStringLiteral("SKIP   : MainWindowTest::frameLogIsMonospaced")))
            QSKIP(qPrintable(output));
        // Success needs a normal exit, code 0, and the PASS line below; any of them missing fails
        // with the child's log.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : MainWindowTest::frameLogIsMonospaced")),
                 qPrintable(output));
    }

    // The tab row is 295 twips (20 px) high, and every tab fills it.
    void tabRowHeight() {
        TestWindow w(dir_);
        // The window is shown and exposed first so the tab bar has its real laid-out geometry.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // The width 697 is the tab control's own width, as in the SSTab1 row of the layout table.
        QCOMPARE(w.ui.tabs->TabBar()->geometry(), QRect(0, 0, 697, 20));
        for (int i = 0; i < w.ui.tabs->Count(); ++i)
            QCOMPARE(w.ui.tabs->TabBar()->tabRect(i).height(), 20);
    }

    // All 94 option buttons form one group across both tabs.
    void oneExclusiveGroup() {
        TestWindow w(dir_);
        // One button is chosen by caption on the first tab and one by index 70; checking the
        // second must uncheck the first, proving they share an exclusive group.
        w.ui.channelButton("Battery Curr")->click();
        QVERIFY(w.ui.channelButton("Battery Curr")->isChecked());
        w.ui.channelButton(70)->click();
        QVERIFY(w.ui.channelButton(70)->isChecked());
        QVERIFY(!w.ui.channelButton("Battery Curr")->isChecked());
        QCOMPARE(w->State().SelectedChannel, 70);
        // 94 matches slots 0 to 97 minus the four missing indexes 46 to 49.
        QCOMPARE(w.ui.channelButton("Solar Panel 1 Curr")->group()->buttons().size(), 94);
    }

    void showRecordTexts() {
        TestWindow w(dir_);
        // Record 1 is written directly and the store count is never raised, yet ShowRecord(1)
        // still displays it.
        TelemetryRecord& r = w->State().Records[1];
        r.Values[ChannelIndex("Battery Curr")] = -120;
        // Nonzero and zero values in these channels are shown as True and False, not as numbers.
        r.Values[ChannelIndex("Critical Batt Volt")] = 1;
        r.Values[ChannelIndex("Minimal Batt Volt")] = 0;
        // 4000000000 is beyond a 32-bit int and must still appear as plain digits, with no
        // exponent or decimals.
        r.Values[ChannelIndex("PSS Tlm Number")] = 4000000000.0;
        r.RxTime = "2021-04-21 13:35:10.123";
        r.UhfTime = "21.04.2021 13:35:00";
        w->ShowRecord(1);
        QCOMPARE(w.ui.channelValue("Battery Curr")->text(), QStringLiteral("-120"));
        QCOMPARE(w.ui.channelValue("Critical Batt Volt")->text(), QStringLiteral("True"));
        QCOMPARE(w.ui.channelValue("Minimal Batt Volt")->text(), QStringLiteral("False"));
        // Untouched channels read 0 in this record: a True/False channel shows "False" and a
        // numeric one "0".
        QCOMPARE(w.ui.channelValue("Charging Voltage")->text(), QStringLiteral("False"));
        QCOMPARE(w.ui.channelValue("Battery Voltage")->text(), QStringLiteral("0"));
        QCOMPARE(w.ui.channelValue("PSS Tlm Number")->text(), QStringLiteral("4000000000"));
        QCOMPARE(w.ui.uhfTimeLabel->text(), QStringLiteral("UHF Timestamp: 21.04.2021 13:35:00"));
        QCOMPARE(w.ui.rxTimeLabel->text(), QStringLiteral("RX Timestamp: 2021-04-21 13:35:10.123"));

        // 0 and numbers outside the store leave everything as it is.
        for (int n : {0, -1, RecordCapacity + 1, 32767}) {
            w->ShowRecord(n);
            QCOMPARE(w.ui.channelValue("Battery Curr")->text(), QStringLiteral("-120"));
            QCOMPARE(w.ui.rxTimeLabel->text(),
                     QStringLiteral("RX Timestamp: 2021-04-21 13:35:10.123"));
        }
        // Typed text stays until the next record is shown.
        w.ui.channelValue("Battery Curr")->setText(QStringLiteral("typed"));
        QCOMPARE(w.ui.channelValue("Battery Curr")->text(), QStringLiteral("typed"));
        w->ShowRecord(1);
        QCOMPARE(w.ui.channelValue("Battery Curr")->text(), QStringLiteral("-120"));
    }

    void frameCaptionAndHighlight() {
        TestWindow w(dir_);
        // The caption is the channel name with its unit in parentheses; a channel without a unit,
        // such as PSS Tlm Number, gets no parentheses.
        w->SelectChannel(ChannelIndex("Solar Panel 1 Curr"));
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("Solar Panel 1 Curr (mA)"));
        w->SelectChannel(ChannelIndex("PSS Tlm Number"));
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("PSS Tlm Number"));
        w->SelectChannel(ChannelIndex("Battery Voltage"));
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("Battery Voltage (mV)"));

        w.ui.channelButton("Solar Panel 3 Curr")->click();
        QCOMPARE(BoxColour(w.ui, "Solar Panel 3 Curr"), Highlight);
        // SelectChannel moves the highlight and SelectedChannel but leaves the old button
        // unchecked, because the buttons are not touched here.
        w->SelectChannel(
            ChannelIndex("Channel 2 Curr")); // called directly: its button is not touched
        QVERIFY(!w.ui.channelButton("Solar Panel 3 Curr")->isChecked());
        QCOMPARE(BoxColour(w.ui, "Solar Panel 3 Curr"), White);
        QCOMPARE(BoxColour(w.ui, "Channel 2 Curr"), Highlight);
        QCOMPARE(HighlightedCount(w.ui), 1);
        QCOMPARE(w->State().SelectedChannel, ChannelIndex("Channel 2 Curr"));

        // A blank slot: empty caption, no highlight.
        w.ui.tabs->SetCurrentIndex(1);
        w.ui.channelButton(61)->click();
        // Selecting a slot without a caption clears the frame title and highlights no box, yet
        // SelectedChannel still becomes 61.
        QCOMPARE(w.ui.chartFrame->title(), QString());
        QCOMPARE(HighlightedCount(w.ui), 0);
        QCOMPARE(w->State().SelectedChannel, 61);
    }

    void clickBeforeLoad() {
        TestWindow w(dir_);
        w.ui.channelButton("Channel 4 Curr")->click();
        // Before any load the browser already spans 32767 positions, the same maximum the scroll
        // bar shows.
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#1 / 32767"));
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("Channel 4 Curr (mA)"));
        QCOMPARE(BoxColour(w.ui, "Channel 4 Curr"), Highlight);
        // Selecting a channel reads no record: every box stays empty.
        for (int i = 0; i < ChannelCount; ++i) QVERIFY(w.ui.channelValue(i)->text().isEmpty());
    }

    void browserAndChartStep() {
        TestWindow w(dir_);
        // After the fill, the scroll bar starts at 1 with maximum 250.
        FillRecords(*w.window, 250);
        QCOMPARE(w.ui.recordScroller->value(), 1);
        QCOMPARE(w.ui.recordScroller->maximum(), 250);
        // Moving the scroll bar shows that record, and FillRecords put 7 in its first channel.
        w.ui.recordScroller->setValue(7);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#7 / 250"));
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("7"));
        // The chart step ends by showing record 1; the browser stays.
        w.ui.channelButton("Channel 1 Curr")->click();
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#7 / 250"));
        // The box shows 1, record 1's value, although the position text and scroll bar still say
        // 7.
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("1"));
        QCOMPARE(w.ui.recordScroller->value(), 7);
    }

    void maximumBelowPositionMovesIt() {
        TestWindow w(dir_);
        FillRecords(*w.window, 250);
        w.ui.recordScroller->setValue(100);
        // A maximum below the current position clamps the scroll bar to 50, and that move shows
        // record 50.
        w->SetRecordCount(50);
        QCOMPARE(w.ui.recordScroller->value(), 50);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#50 / 50"));
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("50"));
        // Raising it again does not move the position or show anything.
        w.ui.channelValue("Solar Panel 1 Curr")->clear();
        // Raising the maximum does not change the value, so no record is shown and the cleared box
        // stays empty.
        w->SetRecordCount(60);
        QCOMPARE(w.ui.recordScroller->value(), 50);
        QVERIFY(w.ui.channelValue("Solar Panel 1 Curr")->text().isEmpty());
    }

    // Before any load the browser reaches past the store: nothing is read.
    void positionsBeyondTheStore() {
        TestWindow w(dir_);
        // At RecordCapacity an unfilled record is read and shows zeros, with "False" for a
        // True/False channel.
        w.ui.recordScroller->setValue(RecordCapacity);
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("0"));
        QCOMPARE(w.ui.channelValue("Critical Batt Volt")->text(), QStringLiteral("False"));
        w.ui.channelValue("Solar Panel 1 Curr")->setText(QStringLiteral("kept"));
        // 20000 is past the store: the position text follows the scroll bar, but no record is
        // read, so "kept" remains.
        w.ui.recordScroller->setValue(20000);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#20000 / 32767"));
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("kept"));
    }

    void rightClickSelectsChannel() {
        TestWindow w(dir_);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w.ui.channelButton("Solar Panel 1 Curr")->click();
        // The point 20,8 lies inside the 121 x 17 button; a right click must select the channel
        // just as a left click does.
        QTest::mouseClick(w.ui.channelButton("RX RSSI"), Qt::RightButton, {}, QPoint(20, 8));
        QVERIFY(w.ui.channelButton("RX RSSI")->isChecked());
        QVERIFY(!w.ui.channelButton("Solar Panel 1 Curr")->isChecked());
        QCOMPARE(w->State().SelectedChannel, ChannelIndex("RX RSSI"));
        // RX RSSI has no unit, so its caption has no parentheses.
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("RX RSSI"));
        QCOMPARE(BoxColour(w.ui, "RX RSSI"), Highlight);
    }

    void endOfLoadRefresh() {
        TestWindow w(dir_);
        FillRecords(*w.window, 3);
        w.ui.tabs->SetCurrentIndex(1);
        w.ui.channelButton(55)->click();
        // The busy state set here must be cleared by EndOfLoadRefresh, as the cursor check below
        // shows.
        w->SetBusy(true);
        w->EndOfLoadRefresh();
        // The refresh returns selection to channel 0 on the first tab, whatever was selected
        // before, and shows record 1 of the 3.
        QVERIFY(w.ui.channelButton("Solar Panel 1 Curr")->isChecked());
        QVERIFY(!w.ui.channelButton(55)->isChecked());
        QCOMPARE(w->State().SelectedChannel, 0);
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("Solar Panel 1 Curr (mA)"));
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#1 / 3"));
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("1"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The refresh after every live arrival: position text, maximum, newest record,
    // chart of the selected channel (which ends at record 1).
    void refreshAfterArrival() {
        TestWindow w(dir_);
        FillRecords(*w.window, 250);
        w.ui.recordScroller->setValue(7);
        w.ui.channelButton("Battery Voltage")->click();
        // Record 251 is filled and counted in the store only; the window learns the new count from
        // RefreshAfterArrival.
        TelemetryRecord& r = w->State().Records[251];
        r.Values[ChannelIndex("Solar Panel 1 Curr")] = 251;
        test::SetStoreCount(w->State().Records, 251);
        w->RefreshAfterArrival();
        QCOMPARE(w.ui.recordScroller->maximum(), 251);
        QCOMPARE(w.ui.recordScroller->value(), 7);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#7 / 251"));
        // The chart step ends on record 1, so the box shows 1 while the position stays at 7.
        QCOMPARE(w.ui.channelValue("Solar Panel 1 Curr")->text(), QStringLiteral("1"));
        QCOMPARE(w.ui.chartFrame->title(), QStringLiteral("Battery Voltage (mV)"));

        // A short block before any record: the browser keeps position 1.
        TestWindow fresh(dir_);
        // With an empty store the maximum text reads 0, the scroll bar stays at 1 and no value is
        // shown.
        fresh->RefreshAfterArrival();
        QCOMPARE(fresh.ui.recordScroller->value(), 1);
        QCOMPARE(fresh.ui.positionBox->text(), QStringLiteral("#1 / 0"));
        QVERIFY(fresh.ui.channelValue("Solar Panel 1 Curr")->text().isEmpty());
    }

    void displayLines() {
        TestWindow w(dir_);
        // Each "\r\n" line ending comes back from FrameLogText as a single "\n".
        w->AppendFrameLog("2021-04-21 13:35:10.123 UTC | C0FFEE\r\n");
        w->AppendFrameLog("second | 00\r\n");
        QCOMPARE(w->FrameLogText(),
                 QStringLiteral("2021-04-21 13:35:10.123 UTC | C0FFEE\nsecond | 00\n"));
        w->SetAddressText("OR1ORV-1->CQ");
        QCOMPARE(w.ui.addressLabel->text(), QStringLiteral("OR1ORV-1->CQ"));
        w->SetStatusText(QStringLiteral("status"));
        QCOMPARE(w.ui.statusLine->text(), QStringLiteral("status"));
        w->SetProgressText(QStringLiteral("12 / 40"));
        // Progress text goes into the same box that shows the record position.
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("12 / 40"));
        w->SetBusy(true);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Two busy calls followed by one release leave no override cursor, so the calls do not
        // stack.
        w->SetBusy(true);
        w->SetBusy(false);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

// QTEST_MAIN builds the application and runs the slots. Function names on the command line pick
// which slots run, which the child process above relies on.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
