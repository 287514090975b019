// Form1: the value panel, the record browser and what the frame sources report.
#include "mainwindow.h"

#include "exports.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>

namespace orv {

namespace {
const QColor HighlightColour(255, 255, 192);
const QColor PlainColour(255, 255, 255);

void SetBoxColour(QLineEdit* box, const QColor& colour) {
    if (box->palette().color(QPalette::Base) == colour) return;
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

} // namespace

void Form1::InitChannelLabels() {
    for (int i = 0; i < ChannelCount; ++i)
        Option1(i)->setText(QString::fromLatin1(ChannelTable[static_cast<std::size_t>(i)].Caption));
    for (int i = FirstBlankSlot; i <= LastBlankSlot; ++i) Option1(i)->setText(QString());
    // Channels without a unit keep their (empty) label.
    for (int i = 0; i < ChannelCount; ++i) {
        const char* unit = ChannelTable[static_cast<std::size_t>(i)].Unit;
        if (*unit) Label1(i)->setText(QString::fromLatin1(unit));
    }
}

void Form1::ShowRecord(int n) {
    // 0 shows nothing; numbers outside the store's slots leave the panel as is.
    if (n < 1 || n > RecordCapacity) return;
    const TelemetryRecord& r = state_.Records[static_cast<std::size_t>(n)];
    for (int i = 0; i < ChannelCount; ++i) {
        QLineEdit* box = Text1(i);
        box->setText(ValueText(r.Values[static_cast<std::size_t>(i)],
                               ChannelTable[static_cast<std::size_t>(i)].Kind));
        box->setCursorPosition(0); // a long number shows its first digits
    }
    Label3->setText(QStringLiteral("UHF Timestamp: ") + QString::fromLatin1(r.UhfTime));
    Label4->setText(QStringLiteral("RX Timestamp: ") + QString::fromLatin1(r.RxTime));
}

void Form1::ShowBrowserPosition() {
    Text2->setText(QStringLiteral("#%1 / %2").arg(HScroll1->value()).arg(browserMaximum_));
}

void Form1::HScroll1_Change() {
    ShowBrowserPosition();
    ShowRecord(HScroll1->value());
}

void Form1::BrowseToRecord(int n) {
    if (HScroll1->value() == n)
        HScroll1_Change();
    else
        HScroll1->setValue(n);
}

void Form1::SetBrowserMaximum(int maximum) {
    browserMaximum_ = maximum;
    // Lowering the maximum below the position moves the position, which runs
    // HScroll1_Change through valueChanged.
    HScroll1->setMaximum(std::max(maximum, HScroll1->minimum()));
}

void Form1::Option1_Click(int index) {
    if (!IsPanelIndex(index)) return;
    state_.SelectedChannel = index;

    const QString unit = Label1(index)->text();
    Frame1->setTitle(unit.isEmpty() ? Option1(index)->text()
                                    : Option1(index)->text() + QStringLiteral(" (") + unit +
                                          QStringLiteral(")"));
    ShowBrowserPosition();

    for (int i = 0; i < ChannelCount; ++i) {
        if (i == index) {
            SetBoxColour(Text1(i), HighlightColour);
            continue;
        }
        SetBoxColour(Text1(i), PlainColour);
        QRadioButton* option = Option1(i);
        if (option->isChecked()) {
            // An exclusive group refuses to uncheck its checked button.
            optionGroup_->setExclusive(false);
            option->setChecked(false);
            optionGroup_->setExclusive(true);
        }
    }

    charts_->ChartStep(index);
}

// --- Display ---

void Form1::SetRecordCount(int count) {
    SetBrowserMaximum(count);
}

void Form1::AppendFrameLog(std::string_view line) {
    // Collected here and written to Text5 in one piece when events run or the
    // load ends: appending line by line is far too slow for 10000 frames.
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    if (line.find('\r') == std::string_view::npos) {
        pendingLog_.append(QLatin1StringView(line.data(), static_cast<qsizetype>(line.size())));
    } else {
        for (char c : line)
            if (c != '\r') pendingLog_.append(QChar(static_cast<unsigned char>(c)));
    }
    pendingLog_.append(u'\n');
}

void Form1::FlushFrameLog() {
    if (pendingLog_.isEmpty()) return;
    QTextCursor cursor(Text5->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pendingLog_);
    pendingLog_.clear();
}

QString Form1::FrameLogText() {
    FlushFrameLog();
    return Text5->toPlainText();
}

void Form1::SetAddressText(std::string_view text) {
    Label5->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void Form1::SetStatusText(const QString& text) {
    Text4->setText(text);
}

void Form1::SetProgressText(const QString& text) {
    Text2->setText(text);
}

void Form1::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void Form1::EndOfLoadRefresh() {
    FlushFrameLog();
    SetBusy(false);
    Option1(0)->setChecked(true);
    Option1_Click(0);
    HScroll1_Change();
}

void Form1::RefreshAfterArrival() {
    FlushFrameLog();
    Text2->setText(QStringLiteral("#%1 / %2").arg(HScroll1->value()).arg(state_.RecordCount));
    SetBrowserMaximum(state_.RecordCount);
    ShowRecord(state_.RecordCount);
    Option1_Click(state_.SelectedChannel);
}

void Form1::ProcessPendingEvents() {
    FlushFrameLog();
    QCoreApplication::processEvents();
}

void Form1::ShowMessage(const QString& caption, const QString& text) {
    if (messageHandler_) {
        messageHandler_(caption, text);
        return;
    }
    QMessageBox::information(this, caption, text);
}

// --- Chart host ---

bool Form1::BarsChecked() const {
    return Check1->isChecked();
}

QString Form1::OptionCaption(int index) const {
    const QRadioButton* option = Option1(index);
    return option ? option->text() : QString();
}

} // namespace orv
