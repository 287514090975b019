#pragma once
// The program-wide state: owned by the main window (or the command-line tool)
// and passed by reference to everything that works on it.

#include "channeltable.h"
#include "datetext.h"
#include "fieldreaders.h"

#include <QString>
#include <string>
#include <vector>

namespace orv {

// Takes decoded records when the tool streams instead of storing.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual void Take(const TelemetryRecord& record) = 0;
};

struct ProgramState {
    explicit ProgramState(const QLocale& locale = QLocale::system())
        : Records(RecordCapacity + 1), DateText(locale) {}

    // Slots 1..RecordCapacity; slot 0 is never used.
    std::vector<TelemetryRecord> Records;
    // Records decoded since the last load; also the newest slot.
    int RecordCount = 0;
    FrameBuffer FrameBytes{};
    // Reception time and hex dump that a source sets before each decode.
    std::string RxTimestamp;
    std::string FrameHex;
    int SelectedChannel = 0;
    QString InputPath;
    QString ImageDir;
    std::string ReceiveBuffer;
    // The user's regional date-time text, read once at start.
    DateTextFormat DateText;

    // When set, decoded records go here instead of the store, without limit.
    RecordSink* Sink = nullptr;
    TelemetryRecord Scratch;
    std::string LineScratch;
};

} // namespace orv
