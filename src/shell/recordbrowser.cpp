#include "recordbrowser.h"

#include "windowlayout.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace orv {

RecordBrowser::RecordBrowser(QWidget& client, QObject* parent) : QObject(parent) {
    positionBox_ = Place(new QLineEdit(&client), "Text2", 8160, 10680, 975, 285);
    positionBox_->setFrame(false);
    positionBox_->setReadOnly(true);
    positionBox_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(positionBox_, client.palette().color(QPalette::WindowText), WindowGrey);
    KeepTextsWhole(*positionBox_);

    recordScroller_ =
        Place(new QScrollBar(Qt::Horizontal, &client), "HScroll1", 9240, 10680, 1335, 375);
    recordScroller_->setRange(1, maximum_);
    recordScroller_->setValue(1);
    recordScroller_->setSingleStep(1);
    recordScroller_->setPageStep(1);
    // Positions passed while dragging the thumb are not shown, only the last.
    recordScroller_->setTracking(false);
    // The arrow keys, Page Up and Down, Home and End move it once it has the
    // focus; Tab reaches it, and so does a click.
    recordScroller_->setFocusPolicy(Qt::StrongFocus);
    recordScroller_->installEventFilter(this);
    connect(recordScroller_, &QScrollBar::valueChanged, this, &RecordBrowser::PositionChanged);
}

// Left and Right step back and forth, as on the arrows: the horizontal scroll
// bar of the toolkit takes them and does not move.
bool RecordBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == recordScroller_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Left) {
                recordScroller_->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return true;
            }
            if (key->key() == Qt::Key_Right) {
                recordScroller_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

int RecordBrowser::Position() const {
    return recordScroller_->value();
}

void RecordBrowser::SetMaximum(int maximum) {
    maximum_ = maximum;
    // The scroll bar moves a position above its new maximum, and the
    // position's text then reads the new maximum already.
    recordScroller_->setMaximum(std::max(maximum, recordScroller_->minimum()));
}

void RecordBrowser::ShowPosition() {
    ShowPosition(maximum_);
}

void RecordBrowser::ShowPosition(int count) {
    positionBox_->setText(QStringLiteral("#%1 / %2").arg(Position()).arg(count));
}

void RecordBrowser::MoveTo(int n) {
    if (recordScroller_->value() == n)
        emit PositionChanged();
    else
        recordScroller_->setValue(n);
}

void RecordBrowser::ShowText(const QString& text) {
    positionBox_->setText(text);
}

} // namespace orv
