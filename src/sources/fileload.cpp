#include "fileload.h"

#include "kisslog.h"
#include "satnogs.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <utility>

namespace orv {

QStringList SortedPaths(QStringList paths) {
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return paths;
}

bool LoadFiles(ProgramState& state, Display& display, FileKind kind, QStringList paths,
               bool normaliseCsv) {
    for (const QString& path : std::as_const(paths)) {
        if (display.LoadAbandoned()) return false;
        state.InputPath = path;
        display.SetStatusText(path);
        if (kind == FileKind::Kiss) {
            display.ProcessPendingEvents();
            if (display.LoadAbandoned()) return false;
            LoadKissFile(state, display, path);
            continue;
        }
        if (normaliseCsv) {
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

} // namespace orv
