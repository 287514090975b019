// The window for a keyboard user and a reader of numbers: the menus and their
// shortcuts, the arrow keys on the channels, the chart's keys, focus and
// clicks, the zoom over live arrivals, and boxes that show their numbers
// whole. Run at QT_SCALE_FACTOR 1, 1.5 and 2 (see tests/CMakeLists.txt).
#include "chartprobe.h"
#include "kisslog.h"
#include "shellfixtures.h"
#include "storecount.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::ChannelIndex;
using orv::test::TestWindow;

namespace {

// The window shown and active, as a user has it.
void ShowActive(TestWindow& w) {
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.window.get())) qFatal("the window never became active");
}

// Loads n generated beacons as a KISS log does, with the end-of-load refresh.
void Load(TestWindow& w, int n) {
    BeaconGenerator gen(5);
    LoadKissBytes(w->State(), *w.window, BeaconGenerator::KissLog(gen.Beacons(n)));
    w->EndOfLoadRefresh();
}

ChartWidget& Chart(TestWindow& w) {
    return *test::Control<ChartWidget>(*w.window, QStringLiteral("MSChart1"));
}

QString RxText(TestWindow& w, int n) {
    return QStringLiteral("RX Timestamp: ") + QString::fromLatin1(w->State().Records[n].RxTime);
}

// The room a box gives its text without scrolling it, measured here from
// the style: its contents less the text margins, the box's margin of 2 pixels
// on either side, and a pixel for the cursor.
int TextRoom(const QLineEdit& box) {
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.lineWidth =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    return contents.width() - box.textMargins().left() - box.textMargins().right() - 4 - 1;
}

// Both ends of the range, and for each digit d the longest numbers of the
// range made of d (after a leading 1): the widest texts whatever the widths
// of the font's digits.
QStringList WidestNumbers(qint64 lowest, qint64 highest) {
    QStringList texts{QString::number(lowest), QString::number(highest)};
    const auto add = [&texts](qint64 limit, const QString& sign) {
        const auto digits = QString::number(limit).size();
        for (char d = '1'; d <= '9'; ++d)
            for (const QString& body : {QString(digits, QLatin1Char(d)),
                                        QLatin1Char('1') + QString(digits - 1, QLatin1Char(d))})
                if (body.toLongLong() <= limit) texts << sign + body;
    };
    add(highest, QString());
    if (lowest < 0) add(-lowest, QStringLiteral("-"));
    return texts;
}

QStringList WidestValues(int channel) {
    const Channel& c = ChannelTable[static_cast<std::size_t>(channel)];
    switch (c.Read) {
    case Reader::Bit:
        return {QStringLiteral("False"), QStringLiteral("True")};
    case Reader::U8:
        return WidestNumbers(0, 255);
    case Reader::S8:
        return WidestNumbers(-128, 127);
    case Reader::U16LE:
        return WidestNumbers(0, 65535);
    case Reader::S16LE:
        return WidestNumbers(-32768, 32767);
    case Reader::U32LE:
        return WidestNumbers(0, 4294967295LL);
    case Reader::S32LE:
        return WidestNumbers(-2147483648LL, 2147483647LL);
    }
    return {};
}

// Whether the box shows the text whole, in its own font as it is with the
// text.
bool ShowsWhole(QLineEdit& box, const QString& text) {
    box.setText(text);
    return box.fontMetrics().horizontalAdvance(text) <= TextRoom(box);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir dir_;

  private slots:
    // ------------------------------------------------------------ the boxes

    // The position box shows every position, maximum and progress count
    // whole, and so does each value box every value of its channel.
    void boxesShowTheirWidestTexts() {
        TestWindow w(dir_);
        ShowActive(w);
        QStringList positions;
        const QStringList numbers = WidestNumbers(1, 32767);
        for (const QString& p : numbers)
            for (const QString& m : numbers) positions << QStringLiteral("#%1 / %2").arg(p, m);
        positions << QStringLiteral("#100 / 10000") << QStringLiteral("#9991 / 10000")
                  << QStringLiteral("#10000 / 10000") << WidestNumbers(0, 4294967295LL);
        for (const QString& text : std::as_const(positions))
            QVERIFY2(ShowsWhole(*w.ui.positionBox, text), qPrintable(text));
        for (int i = 0; i < ChannelCount; ++i)
            for (const QString& text : WidestValues(i))
                QVERIFY2(ShowsWhole(*w.ui.channelValue(i), text),
                         qPrintable(QStringLiteral("%1: %2").arg(i).arg(text)));
        QVERIFY(ShowsWhole(*w.ui.channelValue("PSS Timestamp"), QStringLiteral("1618999200")));
        QVERIFY(ShowsWhole(*w.ui.channelValue("UHF Timestamp"), QStringLiteral("1618999200")));
        // A text that fits keeps the window's font, and so does an empty box.
        QVERIFY(ShowsWhole(*w.ui.positionBox, QStringLiteral("#1 / 200")));
        QCOMPARE(w.ui.positionBox->font(), w->font());
        QVERIFY(ShowsWhole(*w.ui.channelValue("PSS Timestamp"), QStringLiteral("12")));
        QCOMPARE(w.ui.channelValue("PSS Timestamp")->font(), w->font());
        w.ui.positionBox->setText("#10000 / 10000");
        w.ui.positionBox->clear();
        QCOMPARE(w.ui.positionBox->font(), w->font());
    }

    // ------------------------------------------------------------ the channels

    // The arrow keys move among the channels of the tab on show, and the
    // selection follows the focus.
    void arrowKeysStayOnTheirTab_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down from 0") << 0 << int(Qt::Key_Down) << 3;
        QTest::newRow("right from 0") << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("up from 0: none") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("left from 0: none") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("down over the gap") << 20 << int(Qt::Key_Down) << 25;
        QTest::newRow("down from 44") << 44 << int(Qt::Key_Down) << 44;
        QTest::newRow("right from 45: up the next column") << 45 << int(Qt::Key_Right) << 43;
        QTest::newRow("up from 23") << 23 << int(Qt::Key_Up) << 21;
        QTest::newRow("blank: down from 50") << 50 << int(Qt::Key_Down) << 53;
        QTest::newRow("blank: up from 50") << 50 << int(Qt::Key_Up) << 50;
        QTest::newRow("blank: down from 97") << 97 << int(Qt::Key_Down) << 97;
    }
    void arrowKeysStayOnTheirTab() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        TestWindow w(dir_);
        ShowActive(w);
        w.ui.tabs->SetCurrentIndex(from < ChannelCount ? 0 : 1);
        QAbstractButton* start = w.ui.channelButton(from);
        start->setFocus(Qt::TabFocusReason);
        start->click();
        QCOMPARE(w->State().SelectedChannel, from);
        QTest::keyClick(start, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), w.ui.channelButton(to));
        QVERIFY(w.ui.channelButton(to)->isVisible());
        QVERIFY(w.ui.channelButton(to)->isChecked());
        QCOMPARE(w->State().SelectedChannel, to);
    }

    // ------------------------------------------------------------ the chart

    // Left and Right step from the record the panel shows, wherever the
    // mouse is: a click on row 96, the mouse moved off the chart, then Right
    // shows record 97.
    void chartKeysStepFromTheRecordShown() {
        TestWindow w(dir_);
        ShowActive(w);
        Load(w, 200);
        ChartWidget& chart = Chart(w);
        test::Click(chart, test::InPlotAtRow(chart, 96));
        QCOMPARE(w.ui.recordScroller->value(), 96);
        QCOMPARE(w.ui.rxTimeLabel->text(), RxText(w, 96));
        test::Hover(chart, test::InPlotAtRow(chart, 20));
        test::Leave(chart);
        chart.setFocus();
        QTest::keyClick(&chart, Qt::Key_Right);
        QCOMPARE(w.ui.recordScroller->value(), 97);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#97 / 200"));
        QCOMPARE(w.ui.rxTimeLabel->text(), RxText(w, 97));
        // With the mouse over another row, too.
        test::Hover(chart, test::InPlotAtRow(chart, 150));
        QTest::keyClick(&chart, Qt::Key_Left);
        QCOMPARE(w.ui.recordScroller->value(), 96);
        // A channel click shows record 1 (the chart step's last action): the
        // keys go on from there.
        w.ui.channelButton(3)->click();
        QCOMPARE(w.ui.rxTimeLabel->text(), RxText(w, 1));
        QTest::keyClick(&chart, Qt::Key_Right);
        QCOMPARE(w.ui.recordScroller->value(), 2);
    }

    // The first click of a double click does not move the record browser;
    // the double click shows all rows.
    void doubleClickLeavesTheBrowser() {
        TestWindow w(dir_);
        ShowActive(w);
        Load(w, 200);
        ChartWidget& chart = Chart(w);
        test::Wheel(chart, chart.PlotArea().center(), 360);
        QVERIFY(chart.Zoomed());
        test::DoubleClick(chart, test::InPlotAtRow(chart, chart.FirstShownRow() + 5));
        QVERIFY(!chart.Zoomed());
        QVERIFY(QTest::qWaitFor([&chart] { return !chart.ClickPending(); }, 60000));
        QCOMPARE(w.ui.recordScroller->value(), 1);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#1 / 200"));
        QCOMPARE(w.ui.rxTimeLabel->text(), RxText(w, 1));
    }

    // Live beacons keep the reader's zoom; a view at the newest row follows
    // the newest; a load shows all rows.
    void liveArrivalsKeepTheZoom() {
        TestWindow w(dir_);
        ShowActive(w);
        Load(w, 200);
        ChartWidget& chart = Chart(w);
        const auto arrive = [&w] {
            const int n = w->State().RecordCount() + 1;
            w->State().Records[n] = w->State().Records[1];
            test::SetStoreCount(w->State().Records, n);
            w->RefreshAfterArrival();
        };
        test::Wheel(chart, chart.PlotArea().center(), 360);
        QVERIFY(chart.Zoomed());
        const int first = chart.FirstShownRow();
        const int last = chart.LastShownRow();
        arrive();
        QCOMPARE(chart.RowCount(), 201);
        QCOMPARE(chart.FirstShownRow(), first);
        QCOMPARE(chart.LastShownRow(), last);

        chart.setFocus();
        QTest::keyClick(&chart, Qt::Key_End);
        QCOMPARE(chart.LastShownRow(), 201);
        arrive();
        arrive();
        QCOMPARE(chart.LastShownRow(), 203);
        QCOMPARE(chart.LastShownRow() - chart.FirstShownRow(), last - first);

        chart.ShowAllRows();
        arrive();
        QVERIFY(!chart.Zoomed());
        QCOMPARE(chart.LastShownRow(), 204);

        test::Wheel(chart, chart.PlotArea().center(), 360);
        w->State().Records.Clear();
        Load(w, 150);
        QVERIFY(!chart.Zoomed());
        QCOMPARE(chart.LastShownRow(), 150);
    }

    // With the store full, each live beacon moves every record down a row:
    // a zoomed view moves with its records; one at the newest row stays
    // there.
    void fullStoreZoomKeepsItsRecords() {
        TestWindow w(dir_);
        ShowActive(w);
        RecordStore& store = w->State().Records;
        test::SetStoreCount(store, RecordCapacity);
        for (int n = 1; n <= RecordCapacity; ++n) store[n].RxTime = "2021-04-21 10:00:00";
        w->EndOfLoadRefresh();
        ChartWidget& chart = Chart(w);
        QCOMPARE(chart.RowCount(), RecordCapacity);
        test::Wheel(chart, chart.PlotArea().center(), 1200);
        QVERIFY(chart.Zoomed());
        const int first = chart.FirstShownRow();
        const int shown = test::ShownRows(chart);
        QVERIFY(first > 2);
        const auto arrive = [&] {
            QCOMPARE(store.Append(true), RecordCapacity);
            w->RefreshAfterArrival();
        };
        arrive();
        arrive();
        QCOMPARE(chart.RowCount(), RecordCapacity);
        QCOMPARE(chart.FirstShownRow(), first - 2);
        QCOMPARE(test::ShownRows(chart), shown);

        chart.setFocus();
        QTest::keyClick(&chart, Qt::Key_End);
        arrive();
        QCOMPARE(chart.LastShownRow(), RecordCapacity);
        QCOMPARE(test::ShownRows(chart), shown);
    }

    // ------------------------------------------------------------ the menus

    // F10 and Alt with a caption's letter open the menus.
    void menusFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("menu");
        QTest::newRow("F10") << int(Qt::Key_F10) << 0 << "MnuFile";
        QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << "MnuFile";
        QTest::newRow("Alt+T") << int(Qt::Key_T) << int(Qt::AltModifier) << "MnuSettings";
    }
    void menusFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, menu);
        TestWindow w(dir_);
        ShowActive(w);
        w.ui.channelButton(4)->setFocus();
        QTest::keyClick(w.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }

    // The commands carry the usual shortcuts, shown beside the items, and
    // the shortcuts run them.
    void shortcuts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Open KISS File") << "MnuOpenKISSFile" << QKeySequence(QKeySequence::Open);
        QTest::newRow("Open SatNOGS CSV") << "MnuOpenServerLog" << QKeySequence("Ctrl+Shift+O");
        QTest::newRow("Exit") << "MenuFileExit" << QKeySequence("Ctrl+Q");
        QTest::newRow("Write CSV File") << "WriteCSVFile" << QKeySequence(QKeySequence::Save);
        QTest::newRow("Write TLM File") << "WriteTLMFile" << QKeySequence("Ctrl+T");
        QTest::newRow("Info") << "MnuInfo" << QKeySequence(Qt::Key_F1);
    }
    void shortcuts() {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        TestWindow w(dir_);
        auto* a = test::Control<QAction>(*w.window, action);
        QVERIFY(!keys.isEmpty());
        QCOMPARE(a->shortcut(), keys);
        QVERIFY(a->isShortcutVisibleInContextMenu() || a->menu() == nullptr);
        QCOMPARE(a->text().remove(u'&'), QString(QTest::currentDataTag()));
    }
    void shortcutRunsTheCommand() {
        TestWindow w(dir_);
        ShowActive(w);
        w.dialog->next = {OpenDialogResult::Outcome::Cancelled, {}};
        QTest::keyClick(w.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(w.dialog->calls, 1);
        QTest::keyClick(w.window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.dialog->calls, 2);
        QTest::keyClick(w.window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.ui.statusLine->text(), QStringLiteral("no input file"));
    }

    // ------------------------------------------------------------ focus

    // The record scroll bar takes the focus, from Tab or a click, and its
    // keys move it.
    void scrollBarTakesTheFocus() {
        TestWindow w(dir_);
        ShowActive(w);
        Load(w, 30);
        QScrollBar* bar = w.ui.recordScroller;
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
        QVERIFY(bar->focusPolicy() & Qt::ClickFocus);
        w.ui.statusLine->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 200 && QApplication::focusWidget() != bar; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar);
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(bar->value(), 2);
        QCOMPARE(w.ui.positionBox->text(), QStringLiteral("#2 / 30"));
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(bar->value(), 30);
        QCOMPARE(w.ui.rxTimeLabel->text(), RxText(w, 30));
        QTest::keyClick(bar, Qt::Key_Left);
        QCOMPARE(bar->value(), 29);
        QTest::keyClick(bar, Qt::Key_Home);
        QCOMPARE(bar->value(), 1);
    }

    // At rest the window looks as it always has: no letter of a caption is
    // underlined and no control shows the focus.
    void windowAtRestUnchanged() {
        TestWindow w(dir_);
        ShowActive(w);
        QMenuBar* bar = w->menuBar();
        const QImage rest = w->grab().toImage();
        // The captions without their letters look the same.
        QStringList captions;
        for (QAction* a : bar->actions()) {
            captions << a->text();
            a->setText(a->text().remove(u'&'));
        }
        QCOMPARE(bar->grab().toImage(), bar->grab().toImage()); // settled
        const QImage plain = w->grab().toImage();
        for (int i = 0; i < captions.size(); ++i) bar->actions()[i]->setText(captions[i]);
        QCOMPARE(rest, plain);
        // Nothing shows the focus where it is at rest.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        QCOMPARE(w->grab().toImage(), rest);
    }

    // The chart shows the keyboard focus while it has it.
    void chartShowsTheFocus() {
        TestWindow w(dir_);
        ShowActive(w);
        Load(w, 50);
        ChartWidget& chart = Chart(w);
        w.ui.barsBox->setFocus();
        const QImage without = chart.grab().toImage();
        chart.setFocus(Qt::TabFocusReason);
        QVERIFY(chart.hasFocus());
        QVERIFY(chart.grab().toImage() != without);
        w.ui.barsBox->setFocus();
        QCOMPARE(chart.grab().toImage(), without);
    }
};

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KeyboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keyboard.moc"
