#include "valuepanel.h"

#include "windowlayout.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <cstdlib>

namespace orv {

namespace {
const QColor HighlightColour(255, 255, 192);
const QColor PlainColour(255, 255, 255);

// Cells lie in 16 rows of three; a cell's controls are placed by its row and
// column.
constexpr int RowTop(int row) {
    return 480 + 240 * row;
}
constexpr int ColumnOffset(int column) {
    return 3480 * column;
}

// The property that marks a cell's button with the cell's index.
constexpr const char* CellIndexProperty = "panelIndex";

void SetBoxColour(QLineEdit* box, const QColor& colour) {
    if (box->palette().color(QPalette::Base) == colour) return;
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

const Channel& ChannelAt(int i) {
    return ChannelTable[i];
}
} // namespace

ValuePanel::ValuePanel(QWidget& beaconPage, QWidget& extendedPage, QWidget& client,
                       const ProgramState& state, QObject* parent)
    : QObject(parent), state_(state) {
    channelGroup_ = new QButtonGroup(this);
    channelGroup_->setExclusive(true);
    // On "Beacon" the third place of row 7 stays empty.
    for (int i = 0; i < ChannelCount; ++i) {
        const int place = i <= 22 ? i : i + 1;
        BuildCell(beaconPage, i, place / 3, place % 3);
    }
    for (int i = FirstBlankSlot; i <= LastBlankSlot; ++i)
        BuildCell(extendedPage, i, (i - FirstBlankSlot) / 3, (i - FirstBlankSlot) % 3);
    connect(channelGroup_, &QButtonGroup::idClicked, this, &ValuePanel::ChannelClicked);

    uhfTimeLabel_ = Place(new QLabel(&client), "Label3", 2520, 5280, 3255, 255);
    rxTimeLabel_ = Place(new QLabel(&client), "Label4", 5880, 5280, 4575, 255);
    rxTimeLabel_->setFont(SansFont(WindowFontPoints, true));
}

void ValuePanel::BuildCell(QWidget& page, int index, int row, int column) {
    const int top = RowTop(row);
    const int offset = ColumnOffset(column);
    const QByteArray n = QByteArray::number(index);
    const QColor text = page.palette().color(QPalette::WindowText);

    auto* button = new QRadioButton(&page);
    Place(button, ("Option1_" + n).constData(), 120 + offset, top, 1815, 255);
    SetColours(button, text, WindowGrey);
    button->setProperty(CellIndexProperty, index);
    button->installEventFilter(this);
    channelGroup_->addButton(button, index);
    channelButtons_[index] = button;

    auto* value = new QLineEdit(&page);
    Place(value, ("Text1_" + n).constData(), 2040 + offset, top, 735, 285);
    QPalette vp = value->palette();
    vp.setColor(QPalette::Base, Qt::white);
    value->setPalette(vp);
    value->setTextMargins(0, 0, 0, 0);
    KeepTextsWhole(*value);
    channelValues_[index] = value;

    auto* unit = new QLabel(&page);
    Place(unit, ("Label1_" + n).constData(), 2880 + offset, top, 495, 255);
    SetColours(unit, text, WindowGrey, false);
    channelUnits_[index] = unit;
}

QRadioButton* ValuePanel::ChannelButton(int i) const {
    return IsPanelIndex(i) ? channelButtons_[i] : nullptr;
}
QLineEdit* ValuePanel::ChannelValue(int i) const {
    return IsPanelIndex(i) ? channelValues_[i] : nullptr;
}
QLabel* ValuePanel::ChannelUnit(int i) const {
    return IsPanelIndex(i) ? channelUnits_[i] : nullptr;
}

void ValuePanel::InitChannelLabels() {
    for (int i = 0; i < ChannelCount; ++i)
        ChannelButton(i)->setText(QString::fromLatin1(ChannelAt(i).Caption));
    for (int i = FirstBlankSlot; i <= LastBlankSlot; ++i) ChannelButton(i)->setText(QString());
    for (int i = 0; i < ChannelCount; ++i) {
        const char* unit = ChannelAt(i).Unit;
        if (*unit) ChannelUnit(i)->setText(QString::fromLatin1(unit));
    }
}

void ValuePanel::ShowRecord(int n) {
    if (n < 1 || n > RecordCapacity) return;
    const TelemetryRecord& r = state_.Records[n];
    shownRecord_ = n;
    for (int i = 0; i < ChannelCount; ++i) {
        QLineEdit* box = ChannelValue(i);
        box->setText(ValueText(r.Values[i], ChannelAt(i).Kind));
        box->setCursorPosition(0); // a long number shows its first digits
    }
    uhfTimeLabel_->setText(QStringLiteral("UHF Timestamp: ") + QString::fromLatin1(r.UhfTime));
    rxTimeLabel_->setText(QStringLiteral("RX Timestamp: ") + QString::fromLatin1(r.RxTime));
}

void ValuePanel::ClearValues() {
    for (int i = 0; i < ChannelCount; ++i) ChannelValue(i)->clear();
    shownRecord_ = 0;
}

QString ValuePanel::Caption(int i) const {
    const QRadioButton* button = ChannelButton(i);
    return button ? button->text() : QString();
}

QString ValuePanel::CaptionWithUnit(int i) const {
    const QString unit = ChannelUnit(i)->text();
    return unit.isEmpty() ? Caption(i) : Caption(i) + QStringLiteral(" (") + unit + u')';
}

void ValuePanel::CheckButton(int i) {
    ChannelButton(i)->setChecked(true);
}

void ValuePanel::MarkSelected(int index) {
    // Only the channels' buttons are unchecked here: a blank cell's button is
    // unchecked by the exclusive group as soon as another button is checked.
    for (int i = 0; i < ChannelCount; ++i) {
        if (i == index) {
            SetBoxColour(ChannelValue(i), HighlightColour);
            continue;
        }
        SetBoxColour(ChannelValue(i), PlainColour);
        QRadioButton* button = ChannelButton(i);
        if (button->isChecked()) {
            // An exclusive group refuses to uncheck its checked button.
            channelGroup_->setExclusive(false);
            button->setChecked(false);
            channelGroup_->setExclusive(true);
        }
    }
}

PanelCells ValuePanel::Cells() const {
    PanelCells cells;
    for (int i = 0; i < ChannelCount; ++i) {
        auto& c = cells[i];
        c.Caption = ChannelButton(i)->text();
        c.Value = ChannelValue(i)->text();
        c.Unit = ChannelUnit(i)->text();
    }
    return cells;
}

void ValuePanel::MoveFocus(int from, int key) {
    // The nearest button in the arrow's direction among the cells of the
    // button's own tab, scored as the toolkit scores the buttons of a group:
    // one in line with the button first, by its distance along the arrow.
    const QRect target = ChannelButton(from)->geometry();
    const QPoint goal = target.center();
    QRadioButton* candidate = nullptr;
    qint64 bestScore = 0;
    for (int i = 0; i < PanelSlots; ++i) {
        // The channels lie on one tab, the blank cells on the other.
        const bool sameTab = (i < ChannelCount) == (from < ChannelCount);
        if (!IsPanelIndex(i) || i == from || !sameTab) continue;
        QRadioButton* button = ChannelButton(i);
        if (!button->isEnabled() || button->isHidden()) continue;
        const QRect r = button->geometry();
        const QPoint p = r.center();
        const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
        const bool inColumn = r.x() < target.right() && target.x() < r.right();
        const bool inRow = r.y() < target.bottom() && target.y() < r.bottom();
        const qint64 dx = std::abs(p.x() - goal.x());
        const qint64 dy = std::abs(p.y() - goal.y());
        qint64 score;
        if (vertical && inColumn)
            score = (dy << 16) + dx;
        else if (!vertical && inRow)
            score = (dx << 16) + dy;
        else
            score = (qint64(1) << 40) + dx * dx + dy * dy;
        const bool ahead =
            (key == Qt::Key_Up && p.y() < goal.y()) || (key == Qt::Key_Down && p.y() > goal.y()) ||
            (key == Qt::Key_Left && p.x() < goal.x()) || (key == Qt::Key_Right && p.x() > goal.x());
        if (ahead && (!candidate || score < bestScore)) {
            candidate = button;
            bestScore = score;
        }
    }
    if (!candidate) return;
    const bool wasChecked = ChannelButton(from)->isChecked();
    candidate->setFocus(Qt::TabFocusReason);
    // As in an exclusive group: the check follows the focus.
    if (wasChecked) candidate->click();
}

// A right-click selects the channel as a left click does. Every right-button
// event on a button is taken here, so the button never reacts to it itself.
// The arrow keys move among the cells of the button's own tab only: the
// toolkit would move to the nearest button of the group, which may lie on a
// tab that is not shown.
bool ValuePanel::eventFilter(QObject* watched, QEvent* event) {
    const QVariant index = watched->property(CellIndexProperty);
    if (index.isValid() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
            key == Qt::Key_Right) {
            MoveFocus(index.toInt(), key);
            return true;
        }
    }
    if (index.isValid() && (event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseButtonDblClick ||
                            event->type() == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonRelease) {
                auto* button = static_cast<QRadioButton*>(watched);
                if (button->rect().contains(me->position().toPoint())) {
                    button->setChecked(true);
                    emit ChannelRightClicked(index.toInt());
                }
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orv
