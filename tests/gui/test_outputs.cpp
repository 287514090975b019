// Where the exports write, chosen through the window's menus: beside the
// input, and never over a file of the current load or the daily log.

#include "kisslog.h"
#include "shellfixtures.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace orv;
using orv::test::ReadBytes;
using orv::test::TestWindow;
using orv::test::WriteBytes;

Q_DECLARE_METATYPE(orv::FileKind)

namespace {

enum class Command { Csv, Report, Screenshot };

QByteArray Hash(const QString& path) {
    return QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256);
}

// Runs the command as the user does and returns the path it reports.
QString Run(TestWindow& w, Command command) {
    switch (command) {
    case Command::Csv:
        w.ui.writeCsvAction->trigger();
        return w.ui.statusLine->text().chopped(int(strlen(" has been written")));
    case Command::Report:
        w.ui.writeTlmAction->trigger();
        return w.ui.statusLine->text().chopped(int(strlen(" has been written")));
    case Command::Screenshot:
        QTest::mouseClick(w.ui.screenshotButton, Qt::LeftButton);
        return w.ui.statusLine->text().chopped(int(strlen(" converted and saved")));
    }
    return {};
}

// A file with beacons in it, whatever its name: a KISS log, or a SatNOGS
// export when the name ends in ".csv".
void WriteInput(const QTemporaryDir& dir, const QString& name, std::uint32_t seed) {
    test::BeaconGenerator gen(seed);
    const auto beacons = gen.Beacons(6);
    WriteBytes(dir.filePath(name), name.endsWith(QStringLiteral(".csv"))
                                       ? test::BeaconGenerator::SatnogsCsv(beacons)
                                       : test::BeaconGenerator::KissLog(beacons));
}

} // namespace

class OutputsTest : public QObject {
    Q_OBJECT

  private slots:
    // Files chosen together: the output named after the last one would be
    // another one of them.
    void neverAFileOfTheLoad_data() {
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("command");
        QTest::newRow("CSV after pass.csv and pass.z.csv")
            << FileKind::Satnogs << QStringList{"pass.csv", "pass.z.csv"} << int(Command::Csv);
        QTest::newRow("report after pass.tlm and pass.z.kss")
            << FileKind::Kiss << QStringList{"pass.tlm", "pass.z.kss"} << int(Command::Report);
        QTest::newRow("screenshot bitmap after pass.bmp and pass.kss")
            << FileKind::Kiss << QStringList{"pass.bmp", "pass.kss"} << int(Command::Screenshot);
        QTest::newRow("screenshot PNG after pass.png and pass.zz")
            << FileKind::Kiss << QStringList{"pass.png", "pass.zz"} << int(Command::Screenshot);
    }
    void neverAFileOfTheLoad() {
        QFETCH(FileKind, kind);
        QFETCH(QStringList, names);
        QFETCH(int, command);
        QTemporaryDir dir;
        QStringList paths;
        QList<QByteArray> hashes;
        for (const QString& name : names) {
            WriteInput(dir, name, static_cast<std::uint32_t>(paths.size() + 1));
            paths << dir.filePath(name);
            hashes << Hash(paths.back());
        }
        TestWindow w(dir);
        w->State().ImageDir = dir.path() + u'/';
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w.dialog->Choose(paths);
        (kind == FileKind::Kiss ? w.ui.openKissAction : w.ui.openSatnogsAction)->trigger();
        QVERIFY(w->State().RecordCount() > 0);

        const QString written = Run(w, static_cast<Command>(command));

        QVERIFY2(QFile::exists(written), qPrintable(w.ui.statusLine->text()));
        QVERIFY2(!paths.contains(written), qPrintable(written));
        for (qsizetype i = 0; i < paths.size(); ++i)
            QVERIFY2(Hash(paths[i]) == hashes[i], qPrintable(paths[i]));
    }

    // An output name that is a link to the daily log (the daily log is only
    // ever named *_tessik.kss, so only a link can make an export reach it).
    void neverTheDailyLog_data() {
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<int>("command");
        QTest::newRow("CSV") << "pass.csv" << int(Command::Csv);
        QTest::newRow("report") << "pass.tlm" << int(Command::Report);
        QTest::newRow("screenshot bitmap") << "pass.bmp" << int(Command::Screenshot);
        QTest::newRow("screenshot PNG") << "pass.png" << int(Command::Screenshot);
    }
    void neverTheDailyLog() {
        QFETCH(QString, linkName);
        QFETCH(int, command);
        QTemporaryDir dir, logDir;
        WriteInput(dir, QStringLiteral("pass.kss"), 1);
        TestWindow w(dir);
        w->SetLogDir(logDir.path());
        const QString log = DailyLogPath(logDir.path(), SystemClock());
        const std::string logBytes = "\xC0\x09"
                                     "2026-12-13 10:00:00.000 UTC\xC0";
        QVERIFY(WriteBytes(log, logBytes));
        QVERIFY(QFile::link(log, dir.filePath(linkName)));
        w->State().ImageDir = dir.path() + u'/';
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w.dialog->Choose({dir.filePath(QStringLiteral("pass.kss"))});
        w.ui.openKissAction->trigger();

        const QString written = Run(w, static_cast<Command>(command));

        QVERIFY2(QFile::exists(written), qPrintable(w.ui.statusLine->text()));
        QCOMPARE(ReadBytes(log), QByteArray::fromStdString(logBytes));
        QCOMPARE(QFileInfo(dir.filePath(linkName)).symLinkTarget(), log);
    }

    // Outputs sit beside their input, whatever dots the folders hold; a file
    // name with several dots loses everything from its first dot.
    void besideTheInput_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("base");
        QTest::newRow("first.last user folder") << "first.last/passes/b.kss"
                                                << "first.last/passes/b";
        QTest::newRow("hidden folder") << ".local/share/b.kss"
                                       << ".local/share/b";
        QTest::newRow("several dots in the file name") << "v1.2/pass.2021.04.21.kss"
                                                       << "v1.2/pass";
        QTest::newRow("no dot in the file name") << "v1.2/capture"
                                                 << "v1.2/capture";
    }
    void besideTheInput() {
        QFETCH(QString, input);
        QFETCH(QString, base);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(input).path()));
        WriteInput(dir, input, 3);
        TestWindow w(dir);
        w.dialog->Choose({dir.filePath(input)});
        w.ui.openKissAction->trigger();

        QCOMPARE(Run(w, Command::Csv), dir.filePath(base + ".csv"));
        QVERIFY(QFile::exists(dir.filePath(base + ".csv")));
        QCOMPARE(Run(w, Command::Report), dir.filePath(base + ".tlm"));
        QVERIFY(QFile::exists(dir.filePath(base + ".tlm")));
        // Nothing lands in a folder above (where the window keeps its archive).
        QCOMPARE(test::EntriesButArchive(dir.path(), QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(OutputsTest)
#include "test_outputs.moc"
