#pragma once
// What the frame sources and the decoder need from the window that shows them.
// The main window implements it; the command-line tool and tests use their own.

#include <QString>
#include <string_view>

namespace orv {

class Display {
  public:
    virtual ~Display() = default;

    // The new record count: the maximum of the record browser.
    virtual void SetRecordCount(int count) = 0;
    // One line of the frame log, single-byte text ending in CR LF.
    virtual void AppendFrameLog(std::string_view line) = 0;
    // Address text of the frame decoded last, single-byte text.
    virtual void SetAddressText(std::string_view text) = 0;
    // Whether the frame log and the address text are shown at all. When not,
    // the decoder does not build them (nor the hex dump of the log line).
    virtual bool ShowsFrameTexts() const { return true; }
    // The status line.
    virtual void SetStatusText(const QString& text) = 0;
    // The record position / progress box.
    virtual void SetProgressText(const QString& text) = 0;
    // Busy (hourglass) pointer on or off.
    virtual void SetBusy(bool busy) = 0;
    // After each loaded file: pointer back, channel 0 selected and charted,
    // the record under the browser shown.
    virtual void EndOfLoadRefresh() = 0;
    // After each live arrival: position text, browser maximum, newest record,
    // chart of the selected channel.
    virtual void RefreshAfterArrival() = 0;
    // Lets other pending window events run.
    virtual void ProcessPendingEvents() = 0;
    // True once the program is ending: a load stops at its next pending-events
    // point instead of reading on.
    virtual bool LoadAbandoned() const { return false; }
    // An information message box with an OK button; returns once it is
    // closed.
    virtual void ShowMessage(const QString& caption, const QString& text) = 0;
    // The same box without waiting for it: it shows, and the caller goes on
    // at once. For a socket or timer handler, which must never wait for the
    // user.
    virtual void ShowMessageModeless(const QString& caption, const QString& text) = 0;
};

// A display that shows nothing: for headless use. A display built on it that
// does take the frame log or the address text says so in ShowsFrameTexts.
class NullDisplay : public Display {
  public:
    void SetRecordCount(int) override {}
    void AppendFrameLog(std::string_view) override {}
    void SetAddressText(std::string_view) override {}
    bool ShowsFrameTexts() const override { return false; }
    void SetStatusText(const QString&) override {}
    void SetProgressText(const QString&) override {}
    void SetBusy(bool) override {}
    void EndOfLoadRefresh() override {}
    void RefreshAfterArrival() override {}
    void ProcessPendingEvents() override {}
    void ShowMessage(const QString&, const QString&) override {}
    void ShowMessageModeless(const QString&, const QString&) override {}
};

} // namespace orv
