#pragma once
// The state the program shares: the record store, the selected channel, the
// paths, and what the frame sources carry from one frame to the next. Owned by
// the main window (or the command-line tool) and passed by reference to
// everything that works on it.

#include "beacondecoder.h"
#include "channeltable.h"
#include "datetext.h"
#include "programinfo.h"
#include "reception.h"
#include "recordstore.h"

#include <QLocale>
#include <QString>
#include <string>

namespace orv {

// Takes decoded records when the tool streams instead of storing.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual void Take(const TelemetryRecord& record) = 0;
    // Whether the records it takes need their UHF time text (only the value
    // panel shows it). Without, the text stays empty and is not built.
    virtual bool NeedsUhfTime() const { return true; }
};

struct ProgramState {
    // A state with its store of RecordCapacity slots.
    explicit ProgramState(const QLocale& locale = QLocale::system())
        : Records(RecordCapacity), DateText(locale) {}
    // A state without a store: decoded records go to sink, without limit.
    explicit ProgramState(RecordSink& sink, const QLocale& locale = QLocale::system())
        : DateText(locale), Sink(&sink) {}

    // Slots 1..RecordCapacity, oldest first; no slots with a sink.
    RecordStore Records;
    // Records decoded since the last load, at most RecordCapacity; also the
    // newest slot.
    int RecordCount() const { return Records.Count(); }
    int SelectedChannel = 0;
    // The file loaded last; the exports take their names from it.
    QString InputPath;
    // Prefix of the screenshot files.
    QString ImageDir;

    // The reception time the next beacon receives. Timestamp frames, SatNOGS
    // lines and live arrivals set it; it carries over from frame to frame and
    // from file to file.
    std::string RxTimestamp;
    // The user's regional date-time text, read once at start.
    DateTextFormat DateText;
    DecoderMemory Decoder;
    // Where decoded records go instead of the store; null with a store.
    RecordSink* const Sink = nullptr;
    // Takes every beacon that a frame source gives with its origin (the
    // archive); null for none.
    ReceptionSink* Receptions = nullptr;
};

} // namespace orv
