/*
 * Opens the file, then reads it with a display that shows nothing: a SatNOGS export goes to its
 * loader, and any other kind goes to a KissLogReader in 64 KiB parts until the end of the file.
 */
#include "fileimport.h"

#include "display.h"
#include "kisslog.h"
#include "satnogs.h"

#include <QFile>
#include <vector>

namespace orv::cli {

QString ImportFile(ProgramState& state, const QString& path, FileKind kind) {
    QFile file(path);
    QString reason = OpenForReading(file);
    if (!reason.isEmpty()) return reason;
    NullDisplay display;
    if (kind == FileKind::Satnogs) {
        LoadSatnogsFrom(state, display, file, &reason, path);
        return reason;
    }
    KissLogReader reader(state, display, path);
    std::vector<char> part(std::size_t{1} << 16);
    for (;;) {
        const qint64 n = file.read(part.data(), static_cast<qint64>(part.size()));
        // A read of 0 bytes is the end of the file and gives an empty reason; a negative one gives
        // the file's error.
        if (n == 0) return {};
        if (n < 0) return file.errorString();
        reader.Feed(std::string_view(part.data(), static_cast<std::size_t>(n)));
    }
}

} // namespace orv::cli
