// MainWindow: the value panel, the record browser and what the frame sources report.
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

void MainWindow::InitChannelLabels() {
    for (int i = 0; i < ChannelCount; ++i)
        channelButton(i)->setText(
            QString::fromLatin1(ChannelTable[static_cast<std::size_t>(i)].Caption));
    for (int i = FirstBlankSlot; i <= LastBlankSlot; ++i) channelButton(i)->setText(QString());
    // Channels without a unit keep their (empty) label.
    for (int i = 0; i < ChannelCount; ++i) {
        const char* unit = ChannelTable[static_cast<std::size_t>(i)].Unit;
        if (*unit) channelUnit(i)->setText(QString::fromLatin1(unit));
    }
}

void MainWindow::ShowRecord(int n) {
    // 0 shows nothing; numbers outside the store's slots leave the panel as is.
    if (n < 1 || n > RecordCapacity) return;
    const TelemetryRecord& r = state_.Records[static_cast<std::size_t>(n)];
    for (int i = 0; i < ChannelCount; ++i) {
        QLineEdit* box = channelValue(i);
        box->setText(ValueText(r.Values[static_cast<std::size_t>(i)],
                               ChannelTable[static_cast<std::size_t>(i)].Kind));
        box->setCursorPosition(0); // a long number shows its first digits
    }
    uhfTimeLabel->setText(QStringLiteral("UHF Timestamp: ") + QString::fromLatin1(r.UhfTime));
    rxTimeLabel->setText(QStringLiteral("RX Timestamp: ") + QString::fromLatin1(r.RxTime));
}

void MainWindow::ShowBrowserPosition() {
    positionBox->setText(
        QStringLiteral("#%1 / %2").arg(recordScroller->value()).arg(browserMaximum_));
}

void MainWindow::ShowScrolledRecord() {
    ShowBrowserPosition();
    ShowRecord(recordScroller->value());
}

void MainWindow::SetBrowserMaximum(int maximum) {
    browserMaximum_ = maximum;
    // Lowering the maximum below the position moves the position, which runs
    // ShowScrolledRecord through valueChanged.
    recordScroller->setMaximum(std::max(maximum, recordScroller->minimum()));
}

void MainWindow::SelectChannel(int index) {
    if (!IsPanelIndex(index)) return;
    state_.SelectedChannel = index;

    const QString unit = channelUnit(index)->text();
    chartFrame->setTitle(unit.isEmpty() ? channelButton(index)->text()
                                        : channelButton(index)->text() + QStringLiteral(" (") +
                                              unit + QStringLiteral(")"));
    ShowBrowserPosition();

    for (int i = 0; i < ChannelCount; ++i) {
        if (i == index) {
            SetBoxColour(channelValue(i), HighlightColour);
            continue;
        }
        SetBoxColour(channelValue(i), PlainColour);
        QRadioButton* option = channelButton(i);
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

void MainWindow::SetRecordCount(int count) {
    SetBrowserMaximum(count);
}

void MainWindow::AppendFrameLog(std::string_view line) {
    // Collected here and written to frameLog in one piece when events run or the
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

void MainWindow::FlushFrameLog() {
    if (pendingLog_.isEmpty()) return;
    QTextCursor cursor(frameLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pendingLog_);
    pendingLog_.clear();
}

QString MainWindow::FrameLogText() {
    FlushFrameLog();
    return frameLog->toPlainText();
}

void MainWindow::SetAddressText(std::string_view text) {
    addressLabel->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::SetStatusText(const QString& text) {
    statusLine->setText(text);
}

void MainWindow::SetProgressText(const QString& text) {
    positionBox->setText(text);
}

void MainWindow::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::EndOfLoadRefresh() {
    FlushFrameLog();
    SetBusy(false);
    channelButton(0)->setChecked(true);
    SelectChannel(0);
    ShowScrolledRecord();
}

void MainWindow::RefreshAfterArrival() {
    FlushFrameLog();
    positionBox->setText(
        QStringLiteral("#%1 / %2").arg(recordScroller->value()).arg(state_.RecordCount));
    SetBrowserMaximum(state_.RecordCount);
    ShowRecord(state_.RecordCount);
    SelectChannel(state_.SelectedChannel);
}

void MainWindow::ProcessPendingEvents() {
    FlushFrameLog();
    QCoreApplication::processEvents();
}

void MainWindow::ShowMessage(const QString& caption, const QString& text) {
    if (messageHandler_) {
        messageHandler_(caption, text);
        return;
    }
    QMessageBox::information(this, caption, text);
}

// --- Chart host ---

bool MainWindow::BarsChecked() const {
    return barsBox->isChecked();
}

QString MainWindow::OptionCaption(int index) const {
    const QRadioButton* option = channelButton(index);
    return option ? option->text() : QString();
}

} // namespace orv
