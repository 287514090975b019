#include "fileload.h"

#include "fileaccess.h"
#include "kisslog.h"
#include "satnogs.h"

#include <QBuffer>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <utility>

namespace orv {

FileKind FileKindOf(const QString& path) {
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? FileKind::Satnogs
                                                                     : FileKind::Kiss;
}

QString OpenForReading(QFile& file, QIODevice::OpenMode mode) {
    const QString refusal = ReadRefusal(file.fileName());
    if (!refusal.isEmpty()) return refusal;
    if (!file.open(mode)) return file.errorString();
    return {};
}

QString NotLoadedText(const QString& path, const QString& reason) {
    if (reason == QLatin1String(NotRegularReason))
        return QStringLiteral("%1: %2").arg(FileNameText(path), reason);
    return QStringLiteral("cannot read %1: %2").arg(FileNameText(path), reason);
}

QStringList SortedPaths(QStringList paths) {
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return paths;
}

namespace {

// What a load reads of a KISS log in one turn of the event loop: quick to
// decode, and fewer beacons than the frame log keeps.
constexpr std::size_t KissLoadPartBytes = std::size_t{1} << 18;

} // namespace

bool LoadFiles(ProgramState& state, Display& display, std::vector<FileToLoad> files,
               QStringList notes) {
    // What the status line says once the load has ended: the files refused or
    // unreadable, and the exports whose line ends stayed as they were.
    const auto showNotes = [&] {
        if (!notes.isEmpty()) display.SetStatusText(notes.join(QStringLiteral("; ")));
    };
    for (const FileToLoad& file : std::as_const(files)) {
        const QString& path = file.Path;
        if (display.LoadAbandoned()) return false;
        // Opened before anything else, and never waiting: a FIFO or a device
        // is not loaded at all.
        QFile in(path);
        QString reason = OpenRegularFile(in);
        if (reason == QLatin1String(NotRegularReason)) {
            notes << NotLoadedText(path, reason);
            continue;
        }
        state.InputPath = path;
        display.SetStatusText(path);
        if (file.Kind == FileKind::Kiss) {
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return false;
            // A file that cannot be opened loads as an empty one. The log is
            // read a part per turn of the event loop, with pending events
            // between parts: a log of any size holds one part in memory, and
            // Exit ends the load within a part. An arrival among the parts
            // leaves the file's own reception time to its next frames.
            if (reason.isEmpty()) {
                KissLogReader reader(state, display, path);
                const bool read = ReadKissParts(
                    reader, in, KissLoadPartBytes,
                    [&] {
                        const std::string rxTimestamp = state.RxTimestamp;
                        display.ProcessPendingEvents();
                        if (display.LoadAbandoned()) return false;
                        state.RxTimestamp = rxTimestamp;
                        return true;
                    },
                    reason);
                if (!read) return false;
            }
            if (!reason.isEmpty()) notes << NotLoadedText(path, reason);
            display.EndOfLoadRefresh();
            continue;
        }
        if (!reason.isEmpty()) {
            notes << NotLoadedText(path, reason);
            // One chosen as an export ends the command here, as a failed
            // line-end conversion always has; otherwise it loads as empty.
            if (file.NormaliseLineEnds) {
                showNotes();
                return false;
            }
            QBuffer empty;
            empty.open(QIODevice::ReadOnly);
            LoadSatnogsExport(state, display, empty, path);
            continue;
        }
        if (file.NormaliseLineEnds) {
            QString error;
            // A large export is scanned and rewritten with pending events
            // every MiB, so that Exit ends the command there.
            const bool normalised = NormaliseFileLineEnds(path, in, &error, [&] {
                display.ProcessPendingEvents();
                return !display.LoadAbandoned();
            });
            if (display.LoadAbandoned()) return false;
            if (!normalised)
                notes << QStringLiteral("%1 loaded without converting its line ends: %2")
                             .arg(FileNameText(path), error);
        }
        // Read from the file opened first: a rewrite has replaced the name's
        // file by one with the same lines.
        const QString unread = LoadSatnogsExport(state, display, in, path);
        if (display.LoadAbandoned()) return false;
        if (!unread.isEmpty()) notes << NotLoadedText(path, unread);
    }
    showNotes();
    return true;
}

bool LoadFiles(ProgramState& state, Display& display, FileKind kind, const QStringList& paths,
               bool normaliseCsv) {
    std::vector<FileToLoad> files;
    files.reserve(paths.size());
    for (const QString& path : paths) files.push_back({path, kind, normaliseCsv});
    return LoadFiles(state, display, std::move(files));
}

} // namespace orv
