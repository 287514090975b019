// Form1: building the window, its menu and its controls. Places and sizes are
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

Form1::Form1(QWidget* parent, const FileLocations& files) : QMainWindow(parent), files_(files) {
    setObjectName(QStringLiteral("Form1"));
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

    charts_ = std::make_unique<Charts>(*MSChart1, keys_, state_, *this);
    qApp->installEventFilter(&keys_);
    dialog_ = std::make_unique<QtOpenFileDialog>();

    liveClient = new LiveClient(state_, *this, clock_, files_.LogDir, this);
    liveClient->setObjectName(QStringLiteral("LiveClient"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();

    Form_Load();
}

Form1::Form1(QWidget* parent, const QString& confIniPath)
    : Form1(parent, [&confIniPath] {
          FileLocations files = PortableFileLocations(QFileInfo(confIniPath).absolutePath());
          files.ConfIni = confIniPath;
          return files;
      }()) {}

Form1::~Form1() {
    qApp->removeEventFilter(&keys_);
}

void Form1::BuildMenu() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const char* name, const char* caption, void (Form1::*slot)()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    MnuOpenKISSFile = add(file, "MnuOpenKISSFile", "Open KISS File", &Form1::MnuOpenKISSFile_Click);
    MnuOpenServerLog =
        add(file, "MnuOpenServerLog", "Open SatNOGS CSV", &Form1::MnuOpenServerLog_Click);
    MenuFileExit = add(file, "MenuFileExit", "Exit", &Form1::MenuFileExit_Click);
    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    WriteCSVFile = add(tlm, "WriteCSVFile", "Write CSV File", &Form1::WriteCSVFile_Click);
    WriteTLMFile = add(tlm, "WriteTLMFile", "Write TLM File", &Form1::WriteTLMFile_Click);
    // "Info" is a command of its own on the menu bar.
    MnuInfo = bar->addAction(QStringLiteral("Info"));
    MnuInfo->setObjectName(QStringLiteral("MnuInfo"));
    connect(MnuInfo, &QAction::triggered, this, [this] { MnuInfo_Click(); });
}

void Form1::BuildControls(QWidget* client) {
    Check5 =
        Place(new QCheckBox(QStringLiteral("TCP client"), client), "Check5", 120, 120, 1215, 255);
    SetColours(Check5, palette().color(QPalette::WindowText), WindowGrey);
    connect(Check5, &QCheckBox::clicked, this, [this] { Check5_Click(); });

    Shape10 = Place(new QFrame(client), "Shape10", 1560, 180, 255, 135);
    Shape10->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape10->setLineWidth(1);
    SetShape10Colour(QColor(192, 192, 192));

    Label2 = Place(new QLabel(client), "Label2", 1920, 120, 4215, 255);
    SetColours(Label2, TextGrey, WindowGrey);

    Label5 = Place(new QLabel(client), "Label5", 6000, 120, 4455, 255);
    Label5->setFont(SansFont(8.25, true));
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(Label5, QColor(0, 0, 255), WindowGrey);

    SSTab1 = Place(new TabControl(client, Px(TabRowHeight)), "SSTab1", 120, 480, 10455, 4575);
    QWidget* beacon = SSTab1->AddTab(QStringLiteral("Beacon"));
    QWidget* extended = SSTab1->AddTab(QStringLiteral("Extended Beacon"));
    QWidget* debug = SSTab1->AddTab(QStringLiteral("debug"));
    SSTab1->setCurrentIndex(0);

    optionGroup_ = new QButtonGroup(this);
    optionGroup_->setExclusive(true);
    // Beacon: the third place of row 7 stays empty.
    for (int i = 0; i < ChannelCount; ++i) {
        const int place = i <= 22 ? i : i + 1;
        BuildPanelCell(beacon, i, place / 3, place % 3);
    }
    for (int i = FirstBlankSlot; i <= LastBlankSlot; ++i)
        BuildPanelCell(extended, i, (i - FirstBlankSlot) / 3, (i - FirstBlankSlot) % 3);
    connect(optionGroup_, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });

    // 4335 twips high would reach 8 px below the tab control, which would cut
    // off the horizontal scroll bar: the log ends 2 px above its bottom edge.
    Text5 = Place(new QPlainTextEdit(debug), "Text5", 120, 360, 10215, 4335);
    Text5->resize(Text5->width(), SSTab1->height() - Text5->y() - 2);
    Text5->setFont(MonospaceFont(8.25));
    Text5->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text5->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text5->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text5->setUndoRedoEnabled(false);

    Label3 = Place(new QLabel(client), "Label3", 2520, 5280, 3255, 255);
    Label4 = Place(new QLabel(client), "Label4", 5880, 5280, 4575, 255);
    Label4->setFont(SansFont(8.25, true));

    Frame1 = Place(new QGroupBox(client), "Frame1", 120, 5640, 10455, 4935);
    Frame1->setFont(SansFont(9.75, true));
    MSChart1 = Place(new orv::MSChart1(Frame1), "MSChart1", 120, 240, 10215, 4575);
    MSChart1->setToolTip(QStringLiteral("graphical value"));
    MSChart1->setFont(font());
    Check1 = Place(new QCheckBox(QStringLiteral("B"), Frame1), "Check1", 9720, 4560, 375, 255);
    Check1->setFont(font());
    Check1->setChecked(true);
    Check1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }")); // "B" fits its 25 px
    SetColours(Check1, palette().color(QPalette::WindowText), WindowGrey);
    Check1->raise(); // over the chart's lower right corner
    connect(Check1, &QCheckBox::clicked, this, [this] { charts_->Check1_Click(); });

    Command1 =
        Place(new QPushButton(QStringLiteral("S"), client), "Command1", 120, 10680, 495, 315);
    // A click leaves the keyboard focus where it is, so the picture shows the
    // window as it was; Tab still reaches the button.
    Command1->setFocusPolicy(Qt::TabFocus);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    Text4 = Place(new QLineEdit(client), "Text4", 720, 10680, 7335, 285);
    Text4->setFrame(false);
    Text4->setReadOnly(true);
    SetColours(Text4, TextGrey, WindowGrey);

    Text2 = Place(new QLineEdit(client), "Text2", 8160, 10680, 975, 285);
    Text2->setFrame(false);
    Text2->setReadOnly(true);
    Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(Text2, palette().color(QPalette::WindowText), WindowGrey);

    HScroll1 = Place(new QScrollBar(Qt::Horizontal, client), "HScroll1", 9240, 10680, 1335, 375);
    HScroll1->setRange(1, 32767);
    HScroll1->setValue(1);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    // Positions passed while dragging the thumb are not shown, only the last.
    HScroll1->setTracking(false);
    connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
}

void Form1::BuildPanelCell(QWidget* page, int index, int row, int column) {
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
    option1_[idx] = option;

    auto* value = new QLineEdit(page);
    Place(value, ("Text1_" + n).constData(), 2040 + offset, top, 735, 285);
    QPalette vp = value->palette();
    vp.setColor(QPalette::Base, Qt::white);
    value->setPalette(vp);
    value->setTextMargins(0, 0, 0, 0);
    text1_[idx] = value;

    auto* unit = new QLabel(page);
    Place(unit, ("Label1_" + n).constData(), 2880 + offset, top, 495, 255);
    SetColours(unit, palette().color(QPalette::WindowText), WindowGrey, false);
    label1_[idx] = unit;
}

QRadioButton* Form1::Option1(int i) const {
    return IsPanelIndex(i) ? option1_[static_cast<std::size_t>(i)] : nullptr;
}
QLineEdit* Form1::Text1(int i) const {
    return IsPanelIndex(i) ? text1_[static_cast<std::size_t>(i)] : nullptr;
}
QLabel* Form1::Label1(int i) const {
    return IsPanelIndex(i) ? label1_[static_cast<std::size_t>(i)] : nullptr;
}

void Form1::SetShape10Colour(const QColor& colour) {
    QPalette p = Shape10->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    Shape10->setPalette(p);
    Shape10->setAutoFillBackground(true);
}

// A right-click on a channel selects it like a left click and counts as a
// newly pressed right button for the chart.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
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
                    Option1_Click(index.toInt());
                }
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
}

// Closing the window ends the program at once, without a question.
void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    EndProgram();
}

} // namespace orv
