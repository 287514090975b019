/*
 * Stands in for Display: each override stores what it was given in a public member that tests read
 * directly. The count, frame log, address, refresh, arrival and pending-event calls also push a
 * tag onto events, so a test can check the order they came in. Status, progress, busy and message
 * calls leave no tag. Both message forms go into one list as "caption: text".
 */
#pragma once
// A display that records what it is given, for tests.

#include "display.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace orv::test {

class RecordingDisplay : public Display {
  public:
    void SetRecordCount(int count) override {
        counts.push_back(count);
        events.push_back("count");
    }
    // Lines are appended as given, so any line breaks must already be in them.
    void AppendFrameLog(std::string_view line) override {
        frameLog += line;
        events.push_back("log");
    }
    void SetAddressText(std::string_view text) override {
        address = std::string(text);
        events.push_back("address");
    }
    void SetStatusText(const QString& text) override { status << text; }
    void SetProgressText(const QString& text) override { progress << text; }
    void SetBusy(bool b) override { busy.push_back(b); }
    void EndOfLoadRefresh() override {
        ++refreshes;
        events.push_back("refresh");
    }
    void RefreshAfterArrival() override {
        ++arrivalRefreshes;
        events.push_back("arrival");
    }
    void ProcessPendingEvents() override {
        ++pendingEvents;
        events.push_back("events");
    }
    void ShowMessage(const QString& caption, const QString& text) override {
        messages << caption + QStringLiteral(": ") + text;
    }
    void ShowMessageModeless(const QString& caption, const QString& text) override {
        messages << caption + QStringLiteral(": ") + text;
    }

    // One entry per call, in call order, for each of these lists.
    std::vector<int> counts;
    std::string frameLog;
    std::string address;
    QStringList status;
    QStringList progress;
    std::vector<bool> busy;
    QStringList messages;
    std::vector<std::string> events;
    int refreshes = 0;
    int arrivalRefreshes = 0;
    int pendingEvents = 0;
};

} // namespace orv::test
