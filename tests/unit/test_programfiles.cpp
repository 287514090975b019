// Where the programs keep their files (a portable copy or an installed
// program), with a fake home, and the one version of both programs.

#include "beacon_generator.h"
#include "filelocations.h"
#include "version.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace orv;
using orv::test::WaitUntil;

namespace {

const char* const EnvNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// A temporary home, a program directory and the variables of this process set
// to them; the old values come back at the end.
class FakeHome : public ::testing::Test {
  protected:
    // Records each variable as it was, with nullopt for one that was unset, so TearDown can unset
    // it again rather than set it empty. Then HOME points into the temporary folder and both XDG
    // variables are unset, so every test starts from the default per-user folders.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        for (const char* name : EnvNames)
            saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                         ? std::optional<QByteArray>(qgetenv(name))
                                         : std::nullopt);
        // Both folders must exist before a test writes into them. ProgramDir plays the directory
        // the program lies in.
        ASSERT_TRUE(QDir().mkpath(Home()) && QDir().mkpath(ProgramDir()));
        qputenv("HOME", Home().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        // A test may leave the program directory read-only. Owner rights come back first so that
        // the temporary folder and its files can be removed afterwards.
        QFile::setPermissions(ProgramDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    QString Home() const { return tmp.filePath(QStringLiteral("home")); }
    QString ProgramDir() const { return tmp.filePath(QStringLiteral("bin")); }
    // Parent folders are made first, and QFile's WriteOnly truncates an existing file. An ASSERT
    // here only returns from this helper, not from the calling test.
    static void Write(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Holds home and bin beneath it; deleted with its contents when the fixture is destroyed.
    QTemporaryDir tmp;
    // One entry per name in EnvNames, filled by SetUp and replayed by TearDown.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

// Only the conf.ini beside the program decides portability; one in the per-user config folder
// loses.
TEST_F(FakeHome, ConfIniBesideTheProgramMakesAPortableCopy) {
    // Even with the per-user folders set and holding a conf.ini of their own.
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("cfg")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("data")).toLocal8Bit());
    // A decoy with TCP_PORT = 1; if LocateFiles picked this one, ConfIni below would differ.
    Write(tmp.filePath(QStringLiteral("cfg/orvanta-decoder/conf.ini")), "TCP_PORT = 1\n");
    const QString dir = ProgramDir();
    // An empty conf.ini counts as well; a read-only directory changes nothing.
    for (const QByteArray& content : {QByteArray("TCP_PORT = 8001\n"), QByteArray()}) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(content.isEmpty() ? "empty conf.ini" : "conf.ini");
            SCOPED_TRACE(readOnly ? "read-only program directory" : "writable");
            // Restores write rights left by the previous read-only run; without this, Write would
            // fail.
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            Write(QDir(dir).filePath(QStringLiteral("conf.ini")), content);
            // The directory is made read-only only after conf.ini exists, and the copy must still
            // count as portable.
            if (readOnly) QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
            // Everything lies beside the program, e.g. ImageDir "…/bin/" with a trailing slash.
            // CreateLogDir is false because the log folder is the existing program directory.
            const FileLocations files = LocateFiles(dir);
            EXPECT_TRUE(files.Portable);
            EXPECT_EQ(files.ConfIni, dir + QStringLiteral("/conf.ini"));
            EXPECT_EQ(files.LogDir, dir);
            EXPECT_FALSE(files.CreateLogDir);
            EXPECT_EQ(files.ImageDir, dir + u'/');
        }
    }
}

TEST_F(FakeHome, WithoutConfIniTheUsersFoldersAreUsed) {
    struct Case {
        const char* name;
        // Relative to the temporary folder, or "=value" as it is; nullptr: unset.
        const char* configHome;
        const char* dataHome;
        QByteArray userDirs; // $XDG_CONFIG_HOME/user-dirs.dirs; empty: none
        const char* conf;    // expected paths, relative to the temporary folder
        const char* log;
        const char* pictures;
    };
    // In the relative case, "=rel/cfg" puts the literal relative path into XDG_CONFIG_HOME, and
    // the expected paths fall back to home/.config and home/.local/share. In the last case,
    // XDG_PICTURES_DIR="$HOME/Bilder" resolves against the fake home to home/Bilder/.
    const Case cases[] = {
        {"defaults",
         nullptr,
         nullptr,
         {},
         "home/.config/orvanta-decoder/conf.ini",
         "home/.local/share/orvanta-decoder",
         "home/Pictures/"},
        {"XDG folders set",
         "cfg",
         "data",
         {},
         "cfg/orvanta-decoder/conf.ini",
         "data/orvanta-decoder",
         "home/Pictures/"},
        {"relative XDG folders are ignored",
         "=rel/cfg",
         "=rel/data",
         {},
         "home/.config/orvanta-decoder/conf.ini",
         "home/.local/share/orvanta-decoder",
         "home/Pictures/"},
        {"pictures folder named in user-dirs.dirs", "cfg", nullptr,
         "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "cfg/orvanta-decoder/conf.ini", "home/.local/share/orvanta-decoder", "home/Bilder/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets or unsets both variables, so nothing from the previous case carries
        // over.
        for (const auto& [name, value] :
             {std::pair{"XDG_CONFIG_HOME", c.configHome}, std::pair{"XDG_DATA_HOME", c.dataHome}}) {
            if (!value)
                qunsetenv(name);
            else if (value[0] == '=')
                qputenv(name, value + 1);
            else
                qputenv(name, tmp.filePath(QLatin1String(value)).toLocal8Bit());
        }
        // user-dirs.dirs goes where the expected config folder is: tmp/cfg for a plain name,
        // otherwise home/.config, because relative or unset values fall back to it.
        const QString userDirs =
            c.configHome && c.configHome[0] != '='
                ? tmp.filePath(QLatin1String(c.configHome)) + QStringLiteral("/user-dirs.dirs")
                : Home() + QStringLiteral("/.config/user-dirs.dirs");
        // Removed on every case so that a file written for one case cannot sway the next.
        QFile::remove(userDirs);
        if (!c.userDirs.isEmpty()) Write(userDirs, c.userDirs);

        // The program directory has no conf.ini here, so every case must come out installed.
        const FileLocations files = LocateFiles(ProgramDir());
        EXPECT_FALSE(files.Portable);
        EXPECT_EQ(files.ConfIni, tmp.filePath(QLatin1String(c.conf)));
        EXPECT_EQ(files.LogDir, tmp.filePath(QLatin1String(c.log)));
        // True because the user's log folder does not exist yet and is left for the caller to
        // make.
        EXPECT_TRUE(files.CreateLogDir);
        EXPECT_EQ(files.ImageDir, tmp.filePath(QLatin1String(c.pictures)));
        // Looking creates nothing.
        EXPECT_FALSE(QFileInfo::exists(files.LogDir));
        EXPECT_EQ(QDir(ProgramDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
    }
}

// The programs themselves, copied into a directory of their own and run with
// the fake home.
class InstalledCopy : public FakeHome {
  protected:
    // HasFailure stops here after a failed ASSERT in the base SetUp. Whichever programs are built
    // are copied beside each other. A missing orvanta-decoder is tolerated by the tests; a missing
    // orvanta-tlm skips the whole test.
    void SetUp() override {
        FakeHome::SetUp();
        if (HasFailure()) return;
        for (const char* name : {"orvanta-tlm", "orvanta-decoder"}) {
            const QString built = QStringLiteral(ORV_BUILD_DIR "/") + QLatin1String(name);
            if (QFile::exists(built)) {
                ASSERT_TRUE(QFile::copy(built, QDir(ProgramDir()).filePath(QLatin1String(name))));
            }
        }
        if (!QFile::exists(Program("orvanta-tlm"))) GTEST_SKIP() << "orvanta-tlm is not built";
    }
    void TearDown() override {
        // A program still running, e.g. after a failed assertion in ListenToOneBeacon, is killed
        // before the environment is restored and the folder removed.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        FakeHome::TearDown();
    }
    QString Program(const char* name) const {
        return QDir(ProgramDir()).filePath(QLatin1String(name));
    }
    // Runs a program to its end; its standard output.
    QByteArray Run(const char* name, const QStringList& args) {
        proc.setProgram(Program(name));
        proc.setArguments(args);
        // Taken at call time, so the test's qputenv changes to HOME and the XDG variables reach
        // the child.
        proc.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        proc.start();
        // A timeout or a nonzero exit is reported, but whatever output was read is still returned.
        EXPECT_TRUE(proc.waitForFinished(30000)) << name;
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        return proc.readAllStandardOutput();
    }
    QStringList ProgramDirEntries() const {
        return QDir(ProgramDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
    }
    // orvanta-tlm listen with its defaults against a KISS server on loopback
    // that sends one beacon; ended by SIGTERM once the beacon is printed.
    void ListenToOneBeacon() {
        QTcpServer server;
        // Port 0 lets the system choose a free port; serverPort() then gives it to conf.ini.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        test::BeaconGenerator gen(16);
        const QByteArray frame =
            QByteArray::fromStdString(test::BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame));
        // Each connecting client receives the one frame. The socket is created as a child of the
        // server and is freed with it.
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            s->write(frame);
            s->flush();
        });
        const QByteArray conf =
            "TCP_SERVER = 127.0.0.1\nTCP_PORT = " + QByteArray::number(server.serverPort()) + '\n';
        // The test must set confIni first; its place decides whether the copy runs portable or
        // installed.
        Write(confIni, conf);
        proc.setProgram(Program("orvanta-tlm"));
        proc.setArguments({QStringLiteral("listen")});
        proc.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        proc.start();
        ASSERT_TRUE(proc.waitForStarted(10000));
        QByteArray out;
        ASSERT_TRUE(WaitUntil(
            [&] {
                // readAllStandardOutput drains the buffer, so output is gathered across polls. The
                // first newline marks the printed beacon.
                out += proc.readAllStandardOutput();
                return out.contains('\n');
            },
            30000))
            << proc.readAllStandardError().toStdString();
        // A zero exit code after terminate means the program ends cleanly on SIGTERM.
        proc.terminate();
        ASSERT_TRUE(proc.waitForFinished(10000));
        EXPECT_EQ(proc.exitCode(), 0);
    }

    // argc and argv must outlive app. Members are built in declaration order, so they exist before
    // app is constructed.
    int argc = 1;
    char name[24] = "test_programfiles";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    // Shared by Run and ListenToOneBeacon; TearDown kills it if it is still running.
    QProcess proc;
    QString confIni;
};

QStringList DailyLogs(const QString& dir) {
    // Names only, not paths, of files ending in _tessik.kss.
    return QDir(dir).entryList({QStringLiteral("*_tessik.kss")});
}

TEST_F(InstalledCopy, ListenKeepsItsLogInTheUsersDataFolder) {
    const QString dataHome = tmp.filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    // The default config folder, since XDG_CONFIG_HOME stays unset, so the copy is not portable.
    confIni = Home() + QStringLiteral("/.config/orvanta-decoder/conf.ini");
    ListenToOneBeacon();
    // The folder was made for the log; nothing lies beside the program.
    EXPECT_EQ(DailyLogs(dataHome + QStringLiteral("/orvanta-decoder")).size(), 1);
    // The archive lies beside the daily log.
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/orvanta-decoder/archive.sqlite")));
    // conf.ini went to the user's folder, not beside the program.
    EXPECT_FALSE(ProgramDirEntries().contains(QStringLiteral("conf.ini")));
    EXPECT_TRUE(DailyLogs(ProgramDir()).isEmpty());
}

TEST_F(InstalledCopy, ListenOfAPortableCopyKeepsItsLogBesideTheProgram) {
    // Writing conf.ini here is what makes this copy portable.
    confIni = QDir(ProgramDir()).filePath(QStringLiteral("conf.ini"));
    ListenToOneBeacon();
    EXPECT_EQ(DailyLogs(ProgramDir()).size(), 1);
    EXPECT_TRUE(ProgramDirEntries().contains(QStringLiteral("archive.sqlite")));
    // The portable copy must not touch the fake home at all.
    EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("/.local")));
    EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("/.config")));
}

TEST_F(InstalledCopy, HelpSaysWhereTheFilesAre) {
    // Help prints native paths; on Unix this leaves them unchanged.
    const QString home = QDir::toNativeSeparators(Home());
    const QString dir = QDir::toNativeSeparators(ProgramDir());
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable copy" : "installed");
        // conf.ini stays once written, so the order false then true matters: the first pass runs
        // installed, the second portable.
        if (portable) Write(QDir(ProgramDir()).filePath(QStringLiteral("conf.ini")), "");
        // Portable gives two paths, because the log and the pictures both go to the program
        // directory with a trailing slash.
        const QStringList expected =
            portable ? QStringList{dir + QStringLiteral("/conf.ini"), dir + u'/'}
                     : QStringList{home + QStringLiteral("/.config/orvanta-decoder/conf.ini"),
                                   home + QStringLiteral("/.local/share/orvanta-decoder/"),
                                   home + QStringLiteral("/Pictures/")};
        std::vector<std::pair<const char*, QStringList>> runs{
            {"orvanta-tlm", {QStringLiteral("listen"), QStringLiteral("--help")}}};
        if (QFile::exists(Program("orvanta-decoder")))
            runs.push_back({"orvanta-decoder", {QStringLiteral("--help")}});
        for (const auto& [program, args] : runs) {
            // Run also checks for exit code 0, so --help must succeed.
            const QString help = QString::fromLocal8Bit(Run(program, args));
            for (const QString& path : expected)
                EXPECT_TRUE(help.contains(path))
                    << program << " lacks " << path.toStdString() << " in\n"
                    << help.toStdString();
        }
    }
    // Asking created nothing.
    EXPECT_EQ(QDir(Home()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList());
}

TEST_F(InstalledCopy, BothProgramsTellTheOneVersion) {
    for (const char* program : {"orvanta-tlm", "orvanta-decoder"}) {
        // orvanta-decoder may be absent; orvanta-tlm is there, or SetUp skipped the test.
        if (!QFile::exists(Program(program))) continue;
        // Exact output, e.g. "orvanta-tlm " followed by VersionNumber and a newline, from both
        // programs alike.
        EXPECT_EQ(Run(program, {QStringLiteral("--version")}),
                  QByteArray(program) + ' ' + VersionNumber + '\n');
    }
}

} // namespace
