// MainWindow: building the window, its menu and its controls. Places and sizes are
// in twips (15 twips = 1 pixel at 96 dpi), measured from the client area, or
// from the container for controls inside one.
#include "mainwindow.h"

#include "artwork.h"
#include "filedialog.h"
#include "infowindow.h"
#include "tabcontrol.h"

#include "windowplace.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace orv {

namespace {
constexpr QColor WindowGrey(240, 240, 240);
constexpr QColor TextGrey(128, 128, 128);

// Client area 10665 x 11130 twips.
constexpr int ClientWidth = 10665;
constexpr int ClientHeight = 11130;
constexpr int TabRowHeight = 295;

template <class W> W* Place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

void SetColours(QWidget* w, const QColor& text, const QColor& back, bool fill = true) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Base, back);
    w->setPalette(p);
    w->setAutoFillBackground(fill);
}

// "MS Sans Serif" of the given size: the default sans-serif font.
QFont SansFont(double points, bool bold) {
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The window's own font: the default sans-serif at 8.25 pt.
constexpr double WindowFontPoints = 8.25;

// Every glyph advances as far as "W", measured: what the font database says
// of a face (fixed pitch or not) is not reliable on every platform plugin.
bool MeasuresMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(u'W');
    for (const QChar c : QStringLiteral("il.:M0 |"))
        if (metrics.horizontalAdvance(c) != advance) return false;
    return advance > 0;
}

// "Consolas" of the given size: the first face that measures monospaced of
// Consolas, the platform's fixed font, the usual monospace families and at
// last any installed family. A name that the font database does not know
// resolves to whatever it falls back to, which is measured too.
QFont MonospaceFont(double points) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QStringList families{QStringLiteral("Consolas"),         system.family(),
                         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                         QStringLiteral("Noto Sans Mono"),   QStringLiteral("Noto Mono"),
                         QStringLiteral("Cousine"),          QStringLiteral("Courier New"),
                         QStringLiteral("Nimbus Mono PS"),   QStringLiteral("monospace")};
    families += QFontDatabase::families();
    for (const QString& family : std::as_const(families)) {
        QFont font(family);
        font.setStyleHint(QFont::TypeWriter);
        font.setPointSizeF(points);
        if (MeasuresMonospaced(font)) return font;
    }
    QFont font = system; // no monospaced face at all
    font.setPointSizeF(points);
    return font;
}
} // namespace

MainWindow::MainWindow(QWidget* parent, const FileLocations& files)
    : QMainWindow(parent), files_(files) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(SansFont(WindowFontPoints, false));
    QPalette p = palette();
    p.setColor(QPalette::Window, WindowGrey);
    p.setColor(QPalette::Button, WindowGrey);
    setPalette(p);
    setAutoFillBackground(true);

    BuildMenu();
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(Px(ClientWidth), Px(ClientHeight));
    setCentralWidget(client);
    BuildControls(client);
    setFixedSize(Px(ClientWidth), Px(ClientHeight) + menuBar()->sizeHint().height());

    charts_ = std::make_unique<Charts>(*chart, keys_, state_, *this);
    qApp->installEventFilter(&keys_);
    dialog_ = std::make_unique<QtOpenFileDialog>();

    liveClient = new LiveClient(state_, *this, clock_, files_.LogDir, this);
    liveClient->setObjectName(QStringLiteral("LiveClient"));

    connectionTimer = new QTimer(this);
    connectionTimer->setObjectName(QStringLiteral("Timer1"));
    connectionTimer->setInterval(1000);
    connect(connectionTimer, &QTimer::timeout, this, [this] { onConnectionTimer(); });
    connectionTimer->start();

    StartUp();
}

MainWindow::MainWindow(QWidget* parent, const QString& confIniPath)
    : MainWindow(parent, [&confIniPath] {
          FileLocations files = PortableFileLocations(QFileInfo(confIniPath).absolutePath());
          files.ConfIni = confIniPath;
          return files;
      }()) {}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(&keys_);
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const char* name, const char* caption,
                      void (MainWindow::*slot)()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    openKissAction = add(file, "MnuOpenKISSFile", "Open KISS File", &MainWindow::onOpenKissFile);
    openSatnogsAction =
        add(file, "MnuOpenServerLog", "Open SatNOGS CSV", &MainWindow::onOpenSatnogs);
    exitAction = add(file, "MenuFileExit", "Exit", &MainWindow::onExit);
    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    writeCsvAction = add(tlm, "WriteCSVFile", "Write CSV File", &MainWindow::onWriteCsv);
    writeTlmAction = add(tlm, "WriteTLMFile", "Write TLM File", &MainWindow::onWriteTlm);
    // "Info" is a command of its own on the menu bar.
    infoAction = bar->addAction(QStringLiteral("Info"));
    infoAction->setObjectName(QStringLiteral("MnuInfo"));
    connect(infoAction, &QAction::triggered, this, [this] { onInfo(); });
}

void MainWindow::BuildControls(QWidget* client) {
    liveClientBox =
        Place(new QCheckBox(QStringLiteral("TCP client"), client), "Check5", 120, 120, 1215, 255);
    SetColours(liveClientBox, palette().color(QPalette::WindowText), WindowGrey);
    connect(liveClientBox, &QCheckBox::clicked, this, [this] { onLiveClientToggled(); });

    connectionLamp = Place(new QFrame(client), "Shape10", 1560, 180, 255, 135);
    connectionLamp->setFrameStyle(QFrame::Box | QFrame::Plain);
    connectionLamp->setLineWidth(1);
    SetLampColour(QColor(192, 192, 192));

    serverLabel = Place(new QLabel(client), "Label2", 1920, 120, 4215, 255);
    SetColours(serverLabel, TextGrey, WindowGrey);

    addressLabel = Place(new QLabel(client), "Label5", 6000, 120, 4455, 255);
    addressLabel->setFont(SansFont(8.25, true));
    addressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(addressLabel, QColor(0, 0, 255), WindowGrey);

    tabs = Place(new TabControl(client, Px(TabRowHeight)), "SSTab1", 120, 480, 10455, 4575);
    QWidget* beacon = tabs->AddTab(QStringLiteral("Beacon"));
    QWidget* extended = tabs->AddTab(QStringLiteral("Extended Beacon"));
    QWidget* debug = tabs->AddTab(QStringLiteral("debug"));
    tabs->setCurrentIndex(0);

    optionGroup_ = new QButtonGroup(this);
    optionGroup_->setExclusive(true);
    // Beacon: the third place of row 7 stays empty.
    for (int i = 0; i < ChannelCount; ++i) {
        const int place = i <= 22 ? i : i + 1;
        BuildPanelCell(beacon, i, place / 3, place % 3);
    }
    for (int i = FirstBlankSlot; i <= LastBlankSlot; ++i)
        BuildPanelCell(extended, i, (i - FirstBlankSlot) / 3, (i - FirstBlankSlot) % 3);
    connect(optionGroup_, &QButtonGroup::idClicked, this, [this](int id) { SelectChannel(id); });

    // 4335 twips high would reach 8 px below the tab control, which would cut
    // off the horizontal scroll bar: the log ends 2 px above its bottom edge.
    frameLog = Place(new QPlainTextEdit(debug), "Text5", 120, 360, 10215, 4335);
    frameLog->resize(frameLog->width(), tabs->height() - frameLog->y() - 2);
    frameLog->setFont(MonospaceFont(8.25));
    frameLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    frameLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frameLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frameLog->setUndoRedoEnabled(false);

    uhfTimeLabel = Place(new QLabel(client), "Label3", 2520, 5280, 3255, 255);
    rxTimeLabel = Place(new QLabel(client), "Label4", 5880, 5280, 4575, 255);
    rxTimeLabel->setFont(SansFont(8.25, true));

    chartFrame = Place(new QGroupBox(client), "Frame1", 120, 5640, 10455, 4935);
    chartFrame->setFont(SansFont(9.75, true));
    chart = Place(new orv::MSChart1(chartFrame), "MSChart1", 120, 240, 10215, 4575);
    chart->setToolTip(QStringLiteral("graphical value"));
    chart->setFont(font());
    barsBox = Place(new QCheckBox(QStringLiteral("B"), chartFrame), "Check1", 9720, 4560, 375, 255);
    barsBox->setFont(font());
    barsBox->setChecked(true);
    barsBox->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }")); // "B" fits its 25 px
    SetColours(barsBox, palette().color(QPalette::WindowText), WindowGrey);
    barsBox->raise(); // over the chart's lower right corner
    connect(barsBox, &QCheckBox::clicked, this, [this] { charts_->Check1_Click(); });

    screenshotButton =
        Place(new QPushButton(QStringLiteral("S"), client), "Command1", 120, 10680, 495, 315);
    // A click leaves the keyboard focus where it is, so the picture shows the
    // window as it was; Tab still reaches the button.
    screenshotButton->setFocusPolicy(Qt::TabFocus);
    connect(screenshotButton, &QPushButton::clicked, this, [this] { onScreenshot(); });

    statusLine = Place(new QLineEdit(client), "Text4", 720, 10680, 7335, 285);
    statusLine->setFrame(false);
    statusLine->setReadOnly(true);
    SetColours(statusLine, TextGrey, WindowGrey);

    positionBox = Place(new QLineEdit(client), "Text2", 8160, 10680, 975, 285);
    positionBox->setFrame(false);
    positionBox->setReadOnly(true);
    positionBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(positionBox, palette().color(QPalette::WindowText), WindowGrey);

    recordScroller =
        Place(new QScrollBar(Qt::Horizontal, client), "HScroll1", 9240, 10680, 1335, 375);
    recordScroller->setRange(1, 32767);
    recordScroller->setValue(1);
    recordScroller->setSingleStep(1);
    recordScroller->setPageStep(1);
    // Positions passed while dragging the thumb are not shown, only the last.
    recordScroller->setTracking(false);
    connect(recordScroller, &QScrollBar::valueChanged, this, [this] { ShowScrolledRecord(); });
}

void MainWindow::BuildPanelCell(QWidget* page, int index, int row, int column) {
    const int top = 480 + 240 * row;
    const int offset = 3480 * column;
    const auto idx = static_cast<std::size_t>(index);
    const QByteArray n = QByteArray::number(index);

    auto* option = new QRadioButton(page);
    Place(option, ("Option1_" + n).constData(), 120 + offset, top, 1815, 255);
    SetColours(option, palette().color(QPalette::WindowText), WindowGrey);
    option->setProperty("panelIndex", index);
    option->installEventFilter(this);
    optionGroup_->addButton(option, index);
    channelButtons_[idx] = option;

    auto* value = new QLineEdit(page);
    Place(value, ("Text1_" + n).constData(), 2040 + offset, top, 735, 285);
    QPalette vp = value->palette();
    vp.setColor(QPalette::Base, Qt::white);
    value->setPalette(vp);
    value->setTextMargins(0, 0, 0, 0);
    channelValues_[idx] = value;

    auto* unit = new QLabel(page);
    Place(unit, ("Label1_" + n).constData(), 2880 + offset, top, 495, 255);
    SetColours(unit, palette().color(QPalette::WindowText), WindowGrey, false);
    channelUnits_[idx] = unit;
}

QRadioButton* MainWindow::channelButton(int i) const {
    return IsPanelIndex(i) ? channelButtons_[static_cast<std::size_t>(i)] : nullptr;
}
QLineEdit* MainWindow::channelValue(int i) const {
    return IsPanelIndex(i) ? channelValues_[static_cast<std::size_t>(i)] : nullptr;
}
QLabel* MainWindow::channelUnit(int i) const {
    return IsPanelIndex(i) ? channelUnits_[static_cast<std::size_t>(i)] : nullptr;
}

void MainWindow::SetLampColour(const QColor& colour) {
    QPalette p = connectionLamp->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    connectionLamp->setPalette(p);
    connectionLamp->setAutoFillBackground(true);
}

// A right-click on a channel selects it like a left click and counts as a
// newly pressed right button for the chart.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QVariant index = watched->property("panelIndex");
    if (index.isValid() && (event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseButtonDblClick ||
                            event->type() == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonRelease) {
                auto* option = static_cast<QRadioButton*>(watched);
                if (option->rect().contains(me->position().toPoint())) {
                    keys_.NoteRightClick();
                    option->setChecked(true);
                    SelectChannel(index.toInt());
                }
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
}

// Closing the window ends the program at once, without a question.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    EndProgram();
}

} // namespace orv
