#pragma once
// Files into the station archive, for orvanta-tlm archive import/rebuild and
// orvanta-tlm forward: the beacons go to the state's ReceptionSink (the
// archive writer), the decoded records nowhere.

#include "fileload.h"
#include "programstate.h"

#include <QString>

namespace orv::cli {

// Decoded records go nowhere: the archive takes the beacons.
class NoRecords : public RecordSink {
  public:
    void Take(const TelemetryRecord&) override {}
    bool NeedsUhfTime() const override { return false; }
};

// Reads one file into the state's sink: a KISS log in parts, a SatNOGS
// export in blocks. The reason when it cannot be read.
QString ImportFile(ProgramState& state, const QString& path, FileKind kind);

} // namespace orv::cli
