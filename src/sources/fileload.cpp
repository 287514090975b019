#include "fileload.h"

#include "kisslog.h"
#include "satnogs.h"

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
    const QFileInfo info(file.fileName());
    if (!info.exists()) return QStringLiteral("no such file");
    if (info.isDir()) return QStringLiteral("is a directory");
    if (!file.open(mode)) return file.errorString();
    return {};
}

QStringList SortedPaths(QStringList paths) {
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return paths;
}

bool LoadFiles(ProgramState& state, Display& display, std::vector<FileToLoad> files) {
    for (const FileToLoad& file : std::as_const(files)) {
        const QString& path = file.Path;
        if (display.LoadAbandoned()) return false;
        state.InputPath = path;
        display.SetStatusText(path);
        if (file.Kind == FileKind::Kiss) {
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return false;
            LoadKissFile(state, display, path);
            continue;
        }
        if (file.NormaliseLineEnds) {
            QString error;
            if (!NormaliseFileLineEnds(path, &error)) {
                display.SetStatusText(
                    QStringLiteral("%1: line ends could not be converted: %2").arg(path, error));
                return false;
            }
        }
        LoadSatnogsCsv(state, display, path);
    }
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
