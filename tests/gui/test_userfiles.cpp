// The window's files with a fake home: an installed program reads conf.ini
// from the user's configuration folder, logs live frames into the user's data
// folder and saves screenshots in the pictures folder; a portable copy keeps
// everything beside the program.

#include "shellfixtures.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <optional>

using namespace orv;

// Each data row runs with a fake home, a fake data folder and a fake program folder, all inside
// one temporary folder that lives as long as the test object.
class UserFilesTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir tmp_;
    // Each variable's value before the test, or nullopt if it was unset, so cleanup can unset it
    // again instead of setting it empty.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;

    QString Home() const { return tmp_.filePath(QStringLiteral("home")); }
    // Not created by init: in the portable row the test checks that nothing ever creates it.
    QString DataHome() const { return tmp_.filePath(QStringLiteral("data")); }
    QString ProgramDir() const { return tmp_.filePath(QStringLiteral("bin")); }
    // Hidden entries are included, so a ".config" folder left in the fake home also counts.
    static QStringList Entries(const QString& dir) {
        return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden,
                                   QDir::Name);
    }

  private slots:
    void init() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<QByteArray>(qgetenv(name))
                                          : std::nullopt);
        QVERIFY(QDir().mkpath(Home()) && QDir().mkpath(ProgramDir()));
        qputenv("HOME", Home().toLocal8Bit());
        // With XDG_CONFIG_HOME unset, the configuration folder falls back to $HOME/.config, which
        // is where the installed row writes conf.ini.
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", DataHome().toLocal8Bit());
    }
    void cleanup() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        // Cleared so the next row's init does not append a second set of entries to restore.
        saved_.clear();
        // Only the three subfolders go; the temporary folder itself stays for the next row.
        QDir(Home()).removeRecursively();
        QDir(DataHome()).removeRecursively();
        QDir(ProgramDir()).removeRecursively();
    }

    void liveLogAndScreenshotGoWhereTheLayoutSays_data() {
        QTest::addColumn<bool>("portable");
        QTest::newRow("installed") << false;
        QTest::newRow("portable copy") << true;
    }
    void liveLogAndScreenshotGoWhereTheLayoutSays() {
        QFETCH(bool, portable);
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        // Port 0 lets the system pick a free port, which is then written into conf.ini.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this,
                [&] { peer = server.nextPendingConnection(); });
        const QString confIni = portable
                                    ? QDir(ProgramDir()).filePath(QStringLiteral("conf.ini"))
                                    : Home() + QStringLiteral("/.config/orvanta-decoder/conf.ini");
        QVERIFY(QDir().mkpath(QFileInfo(confIni).path()));
        QVERIFY(test::WriteBytes(confIni, QStringLiteral("TCP_SERVER = 127.0.0.1\nTCP_PORT = %1\n")
                                              .arg(server.serverPort())
                                              .toStdString()));

        // The layout comes from the program folder; the test expects the portable layout exactly
        // when conf.ini sits beside the program.
        MainWindow w(nullptr, LocateFiles(ProgramDir()));
        const test::WindowControls ui(w);
        QStringList messages;
        w.SetMessageHandler([&](const QString& c, const QString& t) { messages << c + u'|' + t; });
        // The port matching the server shows that conf.ini was found and read in this layout.
        QCOMPARE(w.LiveConnection().RemotePort(), int(server.serverPort()));
        const QString logDir =
            portable ? ProgramDir() : DataHome() + QStringLiteral("/orvanta-decoder");
        const QString imageDir =
            portable ? ProgramDir() + u'/' : Home() + QStringLiteral("/Pictures/");
        QCOMPARE(w.State().ImageDir, imageDir);

        // The first click starts the live client and the second click, further down, stops it.
        QTest::mouseClick(ui.liveClientBox, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr, 10000);
        test::BeaconGenerator gen(16);
        peer->write(
            QByteArray::fromStdString(test::BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame)));
        peer->flush();
        // One record means the frame was received and decoded, so it has been logged as well.
        QTRY_COMPARE_WITH_TIMEOUT(w.State().RecordCount(), 1, 10000);
        QTest::mouseClick(ui.liveClientBox, Qt::LeftButton);

        // The log folder of an installed program is made for the first frame.
        const QStringList logs = QDir(logDir).entryList({QStringLiteral("*_tessik.kss")});
        QCOMPARE(logs.size(), 1);
        QVERIFY2(ui.statusLine->text().endsWith(
                     QDir::toNativeSeparators(QDir(logDir).filePath(logs[0]))),
                 qPrintable(ui.statusLine->text()));

        // So is the pictures folder for the first screenshot.
        w.show();
        w.Commands().TakeScreenshot();
        // Any message through the handler fails the test, with every message listed.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QCOMPARE(QDir(imageDir).entryList({QStringLiteral("*.png")}).size(), 1);

        if (portable) {
            QCOMPARE(Entries(Home()), QStringList());
            QVERIFY(!QFileInfo::exists(DataHome()));
        } else {
            // Nothing beside the program.
            QCOMPARE(Entries(ProgramDir()), QStringList());
        }
    }
};

int main(int argc, char** argv) {
    // Runs offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UserFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_userfiles.moc"
