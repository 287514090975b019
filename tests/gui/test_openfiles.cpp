// Opening files without the dialog: the command line's FILEs and files dropped
// on the window load as the open commands load the files of their dialog.

#include "arguments.h"
#include "fileaccess.h"
#include "kisslog.h"
#include "recordingdisplay.h"
#include "shellfixtures.h"
#include "waituntil.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using orv::test::AtLoadPoint;
using orv::test::ReadBytes;
using orv::test::TestWindow;
using orv::test::WindowControls;
using orv::test::WriteBytes;
using orv::test::WriteKissLog;

Q_DECLARE_METATYPE(orv::FileKind)

namespace {

QString WriteSatnogs(const QTemporaryDir& dir, const QString& name, int lines, std::uint32_t seed,
                     bool crLf = true) {
    test::BeaconGenerator gen(seed);
    test::SatnogsOptions options;
    options.CrLf = crLf;
    const QString path = dir.filePath(name);
    WriteBytes(path, test::BeaconGenerator::SatnogsCsv(gen.Beacons(lines), options));
    return path;
}

// A KISS log with LF bytes and no CR LF: what the line-end rewrite would alter.
QString WriteKissWithLineFeeds(const QTemporaryDir& dir, const QString& name) {
    test::BeaconGenerator gen(8);
    std::string bytes = test::BeaconGenerator::KissLog(gen.Beacons(3));
    bytes += std::string("\xC0\x00", 2) + "note one\nnote two\n\xC0";
    const QString path = dir.filePath(name);
    WriteBytes(path, bytes);
    return path;
}

// Everything the window shows after a load, and the store behind it.
QStringList Observed(MainWindow& w) {
    const WindowControls ui(w);
    QStringList o{ui.statusLine->text(),
                  ui.positionBox->text(),
                  ui.uhfTimeLabel->text(),
                  ui.rxTimeLabel->text(),
                  ui.addressLabel->text(),
                  ui.chartFrame->title(),
                  w.FrameLogText(),
                  w.State().InputPath,
                  w.Commands().LastChosenPaths().join(u'|'),
                  QString::number(w.State().RecordCount()),
                  QString::number(ui.recordScroller->maximum()),
                  QString::number(ui.recordScroller->value()),
                  QString::number(w.ChartControl().RowCount()),
                  QString::number(w.State().SelectedChannel)};
    for (int i = 0; i < ChannelCount; ++i)
        o << ui.channelButton(i)->text() + u'|' + ui.channelValue(i)->text() + u'|' +
                 ui.channelUnit(i)->text();
    return o;
}

// The records of the store: reception time and every value.
QStringList Records(MainWindow& w) {
    QStringList out;
    for (int n = 1; n <= w.State().RecordCount(); ++n) {
        const TelemetryRecord& r = w.State().Records[static_cast<std::size_t>(n)];
        QString line = QString::fromStdString(r.RxTime);
        for (const double v : r.Values) line += u';' + QString::number(v, 'g', 17);
        out << line;
    }
    return out;
}

// Every text the status line shows, in order.
struct StatusTexts {
    explicit StatusTexts(MainWindow& w) {
        QLineEdit* statusLine = WindowControls(w).statusLine;
        QObject::connect(statusLine, &QLineEdit::textChanged, statusLine,
                         [this](const QString& text) { texts << text; });
    }
    QStringList texts;
};

QAction* OpenItem(const TestWindow& w, FileKind kind) {
    return kind == FileKind::Kiss ? w.ui.openKissAction : w.ui.openSatnogsAction;
}

QMimeData* FileUrls(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    // File managers offer the names as text too, which text boxes would take.
    data->setText(paths.join(u'\n'));
    return data;
}

// A drag of data entering the window at pos (window coordinates) and dropped
// there, delivered as the platform's window delivers it: to the control under
// pos or its nearest ancestor that accepts drops. True when the drop was
// accepted.
bool DropOn(QWidget& window, QPoint pos, const QMimeData& data) {
    QWidget* target = window.childAt(pos);
    if (!target) target = &window;
    while (!target->acceptDrops() && !target->isWindow()) target = target->parentWidget();
    if (!target->acceptDrops()) return false;
    const QPoint local = target->mapFrom(&window, pos);
    QDragEnterEvent enter(local, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(local), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QPoint CentreOf(QWidget& window, QWidget* control) {
    return control->mapTo(&window, control->rect().center());
}

} // namespace

class OpenFilesTest : public QObject {
    Q_OBJECT
  private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("none") << QStringList{} << QStringList{} << QString();
        QTest::newRow("files in their order")
            << QStringList{"b.kss", "/x/A.csv", "pass"} << QStringList{"b.kss", "/x/A.csv", "pass"}
            << QString();
        QTest::newRow("a lone - is a file") << QStringList{"-"} << QStringList{"-"} << QString();
        QTest::newRow("unknown options") << QStringList{"a.kss", "-x", "--kiss", "b.kss"}
                                         << QStringList{"a.kss", "b.kss"} << QStringLiteral("-x");
        QTest::newRow("after -- everything is a file")
            << QStringList{"--", "-x.kss", "--", "--help"} << QStringList{"-x.kss", "--", "--help"}
            << QString();
    }
    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QFETCH(QString, unknown);
        const DecoderArguments parsed = ParseDecoderArguments(arguments);
        QCOMPARE(parsed.Files, files);
        QCOMPARE(parsed.UnknownOption, unknown);
    }

    // The files of a command line load exactly as the same files chosen in
    // the dialog of their kind: order, records, panel, chart, status texts,
    // the last chosen paths; relative names become full paths. A SatNOGS export with LF line
    // ends gets CR LF either way.
    void sameAsTheDialog_data() {
        QTest::addColumn<FileKind>("kind");
        QTest::newRow("KISS logs") << FileKind::Kiss;
        QTest::newRow("SatNOGS exports") << FileKind::Satnogs;
    }
    void sameAsTheDialog() {
        QFETCH(FileKind, kind);
        QTemporaryDir dir;
        const auto write = [&] {
            if (kind == FileKind::Kiss)
                return QStringList{WriteKissLog(dir, QStringLiteral("B.kss"), 3, 22),
                                   WriteKissLog(dir, QStringLiteral("a.kss"), 4, 11)};
            return QStringList{WriteSatnogs(dir, QStringLiteral("B.csv"), 3, 22),
                               WriteSatnogs(dir, QStringLiteral("a.CSV"), 5, 11, false)};
        };
        const QStringList given = write();
        const QStringList sorted{given[1], given[0]};

        TestWindow viaDialog(dir);
        StatusTexts dialogStatus(*viaDialog.window);
        viaDialog.dialog->Choose(given);
        OpenItem(viaDialog, kind)->trigger();
        const QByteArray afterDialog = ReadBytes(given[1]);

        write(); // the LF-only export again
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const DecoderArguments args =
            ParseDecoderArguments({QFileInfo(given[0]).fileName(), QFileInfo(given[1]).fileName()});
        TestWindow viaArguments(dir);
        StatusTexts argumentStatus(*viaArguments.window);
        viaArguments->OpenFiles(args.Files);
        QDir::setCurrent(cwd);

        QCOMPARE(viaArguments->Commands().LastChosenPaths(), sorted);
        QVERIFY(viaArguments->State().RecordCount() > 0);
        QCOMPARE(Records(*viaArguments.window), Records(*viaDialog.window));
        QCOMPARE(Observed(*viaArguments.window), Observed(*viaDialog.window));
        QCOMPARE(argumentStatus.texts, dialogStatus.texts);
        QCOMPARE(ReadBytes(given[1]), afterDialog);
        QCOMPARE(viaArguments.dialog->calls, 0);
    }

    // Each file goes to the loader of its name's kind, in the sorted order of
    // all of them: the store holds the records of each file alone, one file
    // after the other. Only the ".csv" exports get their line ends rewritten.
    void mixedKindsInSortedOrder() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("A.kss"), 4, 1);
        const QString b = WriteSatnogs(dir, QStringLiteral("b.csv"), 3, 2);
        const QString c = WriteKissWithLineFeeds(dir, QStringLiteral("c.KSS"));
        const QString d = WriteSatnogs(dir, QStringLiteral("D.CSV"), 6, 4, false);
        const QString e = WriteKissLog(dir, QStringLiteral("e"), 2, 5);
        const QByteArray cBytes = ReadBytes(c);
        QVERIFY(cBytes.contains('\n') && !cBytes.contains("\r\n"));

        QStringList expected;
        for (const QString& path : {a, b, c, d, e}) {
            TestWindow alone(dir);
            alone->OpenFiles({path});
            expected += Records(*alone.window);
        }
        WriteSatnogs(dir, QStringLiteral("D.CSV"), 6, 4, false);
        TestWindow w(dir);
        w->OpenFiles({e, d, c, b, a});
        QCOMPARE(w->Commands().LastChosenPaths(), QStringList({a, b, c, d, e}));
        QCOMPARE(Records(*w.window), expected);
        QCOMPARE(w.ui.statusLine->text(), e);
        QCOMPARE(ReadBytes(c), cBytes);
        QVERIFY(ReadBytes(d).contains("\r\n"));
    }

    // Files that cannot be read are named in the status line, the others
    // load; when none can be read, the last load stays as it was.
    void unreadableFilesNamed() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 1);
        const QString c = WriteSatnogs(dir, QStringLiteral("c.csv"), 3, 2);
        const QString missing = dir.filePath(QStringLiteral("b.kss"));
        const QString folder = dir.filePath(QStringLiteral("folder.csv"));
        QVERIFY(QDir().mkpath(folder));

        TestWindow readable(dir);
        readable->OpenFiles({a, c});

        TestWindow w(dir);
        w->OpenFiles({missing, c, folder, a});
        QCOMPARE(w->Commands().LastChosenPaths(), QStringList({a, c}));
        QCOMPARE(Records(*w.window), Records(*readable.window));
        QCOMPARE(w.ui.statusLine->text(),
                 QStringLiteral("cannot read %1: no such file; cannot read %2: "
                                "is a directory")
                     .arg(missing, folder));

        const QStringList before = Observed(*w.window).mid(1); // all but the status line
        w->OpenFiles({missing});
        QCOMPARE(w.ui.statusLine->text(),
                 QStringLiteral("cannot read %1: no such file").arg(missing));
        QCOMPARE(Observed(*w.window).mid(1), before);
        QCOMPARE(Records(*w.window), Records(*readable.window));
    }

    // Devices and FIFOs are refused as inputs, named in the status line, from
    // the command line as from the dialog; the window never waits in open()
    // on a FIFO, and the files around them load.
    void devicesAndFifosRefused_data() {
        QTest::addColumn<bool>("viaDialog");
        QTest::newRow("command line") << false;
        QTest::newRow("dialog") << true;
    }
    void devicesAndFifosRefused() {
        QFETCH(bool, viaDialog);
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 1);
        const QString c = WriteSatnogs(dir, QStringLiteral("c.csv"), 3, 2);
        const QString fifo = dir.filePath(QStringLiteral("b.kss"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString device = QStringLiteral("/dev/zero");
        // Should the window wait for a writer after all, this ends each wait.
        std::atomic<bool> done = false;
        std::thread rescue([&] {
            for (int i = 0; i < 1000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!done) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        TestWindow readable(dir);
        readable->OpenFiles({a, c});

        TestWindow w(dir);
        if (viaDialog) {
            w.dialog->Choose({c, fifo, device, a});
            w.ui.openKissAction->trigger();
        } else {
            w->OpenFiles({c, fifo, device, a});
        }
        const QString status = w.ui.statusLine->text();
        const QStringList records = Records(*w.window);
        done = true;
        rescue.join();

        QCOMPARE(status, QStringLiteral("%1: not a regular file; %2: not a regular file")
                             .arg(viaDialog ? device : fifo, viaDialog ? fifo : device));
        if (!viaDialog) {
            QCOMPARE(records, Records(*readable.window));
            QCOMPARE(w->Commands().LastChosenPaths(), QStringList({a, c}));
        } else {
            QCOMPARE(w->State().RecordCount(), 4); // "Open KISS File" reads c.csv as a KISS log
        }
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    }

    // A file name that is no UTF-8 reaches its own file or none: never the
    // file whose name Qt's decoding makes of it (U+FFFD for the bad byte).
    // The command line is read from its bytes; the dialog and drops give the
    // decoded text, refused when the folder holds such a file.
    void namesThatAreNoUtf8() {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray raw = folder + "/in\xE9.kss";
        const QByteArray twin = folder + "/in\xEF\xBF\xBD.kss"; // "in\uFFFD.kss"
        test::BeaconGenerator gen(3);
        const std::string log = test::BeaconGenerator::KissLog(gen.Beacons(5));
        // QTemporaryDir cannot remove a file whose name is no UTF-8.
        const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
        const QString cwd = QDir::currentPath();
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(cwd); });
        for (const QByteArray& name : {raw, twin}) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) QSKIP("the file system takes no names that are no UTF-8");
            QCOMPARE(::write(fd, log.data(), log.size()), ssize_t(log.size()));
            ::close(fd);
        }
        const QString rawText = QFile::decodeName(folder) + QStringLiteral("/in\\xE9.kss");
        const QString refused =
            QStringLiteral("cannot read %1: the file name is not valid UTF-8").arg(rawText);
        const QString twinText = QString::fromUtf8(twin);
        const QByteArray relative = "in\xE9.kss";

        struct Case {
            const char* what;
            QStringList files;
            QString status;
            int records;
        };
        const char* absoluteArgv[] = {"orvanta-decoder", raw.constData()};
        const char* relativeArgv[] = {"orvanta-decoder", "--", relative.constData()};
        QVERIFY(QDir::setCurrent(dir.path()));
        const Case cases[] = {
            {"argument", ParseDecoderArguments(ArgumentsFromArgv(2, absoluteArgv)).Files, refused,
             0},
            {"relative argument", ParseDecoderArguments(ArgumentsFromArgv(3, relativeArgv)).Files,
             refused, 0},
            // What the dialog and a drop give for either file: it may stand for
            // both.
            {"a name from the dialog",
             {twinText},
             QStringLiteral("cannot read %1: the file name is not valid UTF-8").arg(twinText),
             0},
        };
        for (const Case& c : cases) {
            TestWindow w(dir);
            w->OpenFiles(c.files);
            QVERIFY2(w.ui.statusLine->text() == c.status,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what),
                                                             w.ui.statusLine->text())));
            QCOMPARE(w->State().RecordCount(), c.records);
        }

        // Alone, the file whose name is valid UTF-8 loads by it.
        QCOMPARE(::unlink(raw.constData()), 0);
        const char* twinArgv[] = {"orvanta-decoder", twin.constData()};
        TestWindow w(dir);
        w->OpenFiles(ParseDecoderArguments(ArgumentsFromArgv(2, twinArgv)).Files);
        QCOMPARE(w.ui.statusLine->text(), twinText);
        QCOMPARE(w->State().RecordCount(), 5);
    }

    // A later cancelled dialog loads the files again, with its own command's
    // loader as after any dialog; line ends are rewritten only in the ".csv"
    // files, and only by "Open SatNOGS CSV".
    void cancelledDialogReloads() {
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 11);
        const QString b = WriteKissLog(dir, QStringLiteral("B.kss"), 3, 22);
        TestWindow w(dir);
        w->OpenFiles({b, a});
        const QStringList loaded = Records(*w.window);
        QCOMPARE(loaded.size(), 7);
        w.dialog->Cancel();
        w.ui.openKissAction->trigger();
        QCOMPARE(w.dialog->calls, 1);
        QCOMPARE(w->Commands().LastChosenPaths(), QStringList({a, b}));
        QCOMPARE(Records(*w.window), loaded);

        const QString kiss = WriteKissWithLineFeeds(dir, QStringLiteral("k.kss"));
        const QByteArray kissBytes = ReadBytes(kiss);
        const QString csv = WriteSatnogs(dir, QStringLiteral("s.csv"), 4, 3, false);
        const QByteArray lf = ReadBytes(csv);
        w->OpenFiles({kiss, csv});
        const QByteArray crLf = ReadBytes(csv);
        QVERIFY(crLf.contains("\r\n"));

        WriteBytes(csv, lf.toStdString());
        w.ui.openKissAction->trigger();
        QCOMPARE(ReadBytes(csv), lf);
        QCOMPARE(ReadBytes(kiss), kissBytes);

        w.ui.openSatnogsAction->trigger();
        QCOMPARE(ReadBytes(csv), crLf);
        QCOMPARE(ReadBytes(kiss), kissBytes);
        QCOMPARE(w->Commands().LastChosenPaths(), QStringList({kiss, csv}));
        QCOMPARE(w.dialog->calls, 3);
    }

    // Files dropped on any control of the window load as OpenFiles loads
    // them; a drag of anything but local files is not taken.
    void dropLoads_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("a value box") << QStringLiteral("Text1_0");
        QTest::newRow("the chart") << QStringLiteral("MSChart1");
        QTest::newRow("the status line") << QStringLiteral("Text4");
        QTest::newRow("a channel") << QStringLiteral("Option1_7");
    }
    void dropLoads() {
        QFETCH(QString, control);
        QTemporaryDir dir;
        const QString a = WriteKissLog(dir, QStringLiteral("a.kss"), 4, 1);
        const QString b = WriteSatnogs(dir, QStringLiteral("b.csv"), 3, 2);
        TestWindow direct(dir);
        direct->OpenFiles({a, b});

        TestWindow w(dir);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        auto* target = w->findChild<QWidget*>(control);
        QVERIFY(target);
        const QPoint at = CentreOf(*w.window, target);

        QMimeData text;
        text.setText(QStringLiteral("a.kss"));
        QVERIFY(!DropOn(*w.window, at, text));
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/a.kss"))});
        QVERIFY(!DropOn(*w.window, at, remote));

        const std::unique_ptr<QMimeData> files(FileUrls({b, a}));
        QVERIFY(DropOn(*w.window, at, *files));
        QVERIFY(test::WaitUntil([&] { return w->State().RecordCount() > 0; }));
        QCOMPARE(Observed(*w.window), Observed(*direct.window));
        QCOMPARE(Records(*w.window), Records(*direct.window));
    }

    // A drop while a load waits at a pending-events point is refused like a
    // second open command: not taken, the status text of the refusal, and the
    // running load goes on undisturbed. So is OpenFiles called directly.
    void dropDuringLoadRefused_data() {
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<int>("point");
        QTest::newRow("before the second KISS file") << FileKind::Kiss << 2;
        QTest::newRow("inside a SatNOGS export") << FileKind::Satnogs << 3;
    }
    void dropDuringLoadRefused() {
        QFETCH(FileKind, kind);
        QFETCH(int, point);
        QTemporaryDir dir;
        const QStringList files =
            kind == FileKind::Kiss
                ? QStringList{WriteKissLog(dir, QStringLiteral("a.kss"), 30, 1),
                              WriteKissLog(dir, QStringLiteral("b.kss"), 40, 2)}
                : QStringList{WriteSatnogs(dir, QStringLiteral("obs.csv"), 251, 3)};
        const QString other = WriteKissLog(dir, QStringLiteral("other.kss"), 7, 9);
        TestWindow undisturbed(dir);
        undisturbed.dialog->Choose(files);
        OpenItem(undisturbed, kind)->trigger();

        TestWindow w(dir);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        const std::unique_ptr<QMimeData> drop(FileUrls({other}));
        bool taken = true;
        QString dropStatus, callStatus;
        AtLoadPoint(w, point, [&] {
            taken = DropOn(*w.window, CentreOf(*w.window, w.ui.channelValue(0)), *drop);
            dropStatus = w.ui.statusLine->text();
            w->OpenFiles({other});
            callStatus = w.ui.statusLine->text();
        });
        w.dialog->Choose(files);
        OpenItem(w, kind)->trigger();
        QTest::qWait(50); // anything the drop might have left queued

        QVERIFY(!taken);
        QVERIFY2(dropStatus.startsWith(QStringLiteral("open refused")), qPrintable(dropStatus));
        QCOMPARE(callStatus, dropStatus);
        QCOMPARE(w->Commands().LastChosenPaths(), files);
        QCOMPARE(Records(*w.window), Records(*undisturbed.window));
    }

    // A drop taken just before a load starts opens its files once events run,
    // which is at the load's first pending-events point: refused there too.
    void dropTakenBeforeALoadIsRefusedInIt() {
        QTemporaryDir dir;
        const QStringList files{WriteKissLog(dir, QStringLiteral("a.kss"), 3, 1),
                                WriteKissLog(dir, QStringLiteral("b.kss"), 4, 2)};
        const QString other = WriteKissLog(dir, QStringLiteral("other.kss"), 7, 9);
        TestWindow w(dir);
        StatusTexts status(*w.window);
        const std::unique_ptr<QMimeData> drop(FileUrls({other}));
        QVERIFY(DropOn(*w.window, QPoint(5, 5), *drop));
        w.dialog->Choose(files);
        w.ui.openKissAction->trigger();
        QTest::qWait(50);

        QCOMPARE(w->Commands().LastChosenPaths(), files);
        QCOMPARE(w->State().RecordCount(), 7);
        QCOMPARE(status.texts.size(), 3);
        QVERIFY2(status.texts[1].startsWith(QStringLiteral("open refused")),
                 qPrintable(status.texts.join(u'\n')));
    }

    // A load keeps the frame log to its newest lines, by the rule of live
    // frames: a load of more frames than that holds no more lines than live
    // frames leave, and its last lines are those of the newest frames.
    void frameLogOfALargeLoadKeepsTheNewestLines() {
        QTemporaryDir dir;
        const int frames = MainWindow::FrameLogKeptLines + 2 * MainWindow::FrameLogTrimLines + 500;
        const QString path = WriteKissLog(dir, QStringLiteral("large.kss"), frames, 31);
        test::RecordingDisplay all;
        ProgramState alone;
        LoadKissBytes(alone, all, ReadBytes(path).toStdString());
        QStringList expected = QString::fromLatin1(all.frameLog).split(QStringLiteral("\r\n"));
        expected.removeLast(); // after the last line end

        TestWindow w(dir);
        w->OpenFiles({path});
        QCOMPARE(w->State().RecordCount(), RecordCapacity);
        QStringList shown = w->FrameLogText().split(u'\n');
        shown.removeLast();
        QVERIFY2(shown.size() >= MainWindow::FrameLogKeptLines &&
                     shown.size() <= MainWindow::FrameLogKeptLines + MainWindow::FrameLogTrimLines,
                 qPrintable(QString::number(shown.size())));
        QCOMPARE(shown, expected.mid(expected.size() - shown.size()));
    }
};

QTEST_MAIN(OpenFilesTest)
#include "test_openfiles.moc"
