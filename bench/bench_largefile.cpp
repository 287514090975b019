// Memory and Exit on large files in the window (offscreen): loads the files
// given as the command line's FILEs, then prints the records, the frame log's
// lines, the time taken and the peak resident memory. With --exit-after MS,
// Exit is chosen MS milliseconds into the load, and the time until the load
// has ended is printed too.
//
//   bench_largefile [--exit-after MS] FILE...
//
// Make the files with orvanta-gen (valid logs and exports), or with dd or
// truncate (a file without FEND or line end); see README.md, "Benchmarks".
#include "mainwindow.h"
#include "procstatus.h"
#include "windowcommands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList files = QCoreApplication::arguments().mid(1);
    std::optional<int> exitAfterMs;
    if (files.size() >= 2 && files[0] == QLatin1String("--exit-after")) {
        exitAfterMs = files[1].toInt();
        files = files.mid(2);
    }
    if (files.isEmpty()) {
        std::fputs("Usage: bench_largefile [--exit-after MS] FILE...\n", stderr);
        return 2;
    }
    QTemporaryDir dir;
    orv::MainWindow window(nullptr, dir.filePath(QStringLiteral("conf.ini")));
    window.show();
    QCoreApplication::processEvents();
    const long baseKb = orv::test::StatusKb("VmRSS");

    QElapsedTimer clock;
    qint64 exitAtMs = -1;
    if (exitAfterMs)
        QTimer::singleShot(*exitAfterMs, Qt::PreciseTimer, &window, [&] {
            exitAtMs = clock.elapsed();
            window.Commands().Exit();
        });
    clock.start();
    window.OpenFiles(files);
    const qint64 loadMs = clock.elapsed();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("Text5"));
    std::printf("records %d, frame log lines %d, load %lld ms\n", window.State().RecordCount(),
                log->document()->blockCount() - 1, static_cast<long long>(loadMs));
    std::printf("resident at start %ld kB, now %ld kB, peak %ld kB\n", baseKb,
                orv::test::StatusKb("VmRSS"), usage.ru_maxrss);
    if (exitAtMs >= 0)
        std::printf(
            "Exit due at %d ms, chosen at %lld ms; the load ended %lld ms after it was due\n",
            *exitAfterMs, static_cast<long long>(exitAtMs),
            static_cast<long long>(loadMs - *exitAfterMs));
    return 0;
}
