// A seeded monkey: a random sequence of window actions through the widgets'
// own signals and QTest input, some of them fired from inside the
// pending-events points of a running load or screenshot, against a loopback
// KISS server that keeps sending beacons in random pieces. After every action
// the window's invariants are checked.
//   ORV_MONKEY_ACTIONS  number of top-level actions (default 2000)
//   ORV_MONKEY_SEED     the seed to replay (default: taken from the clock)
// The seed is printed at the start and with every failure. A replay repeats
// the same actions; what the server sends meanwhile depends on timing.

#include "exports.h"
#include "infowindow.h"
#include "shellfixtures.h"
#include "tabcontrol.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::ReadBytes;
using orv::test::TestWindow;
using orv::test::WriteBytes;

namespace {

// splitmix64: the same numbers on every machine.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

  private:
    std::uint64_t state_;
};

// A KISS server on 127.0.0.1: to the client connected last it keeps sending
// beacons, and now and then a short frame, cut into pieces of random size.
class BeaconServer : public QObject {
  public:
    explicit BeaconServer(std::uint64_t seed) : rng_(seed), gen_(static_cast<std::uint32_t>(seed)) {
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                peer_ = socket;
                queue_.clear();
            }
        });
        connect(&timer_, &QTimer::timeout, this, [this] { SendPiece(); });
        timer_.start(20);
    }
    bool Listening() const { return listening_; }
    quint16 Port() const { return server_.serverPort(); }

  private:
    void SendPiece() {
        if (!peer_ || peer_->state() != QAbstractSocket::ConnectedState) return;
        while (queue_.size() < 300) {
            if (rng_.Chance(10)) {
                queue_ += BeaconGenerator::DataFrame("short frame");
                continue;
            }
            if (beacons_.empty()) beacons_ = gen_.Beacons(64);
            queue_ += BeaconGenerator::DataFrame(beacons_.back().Frame);
            beacons_.pop_back();
        }
        const auto size = static_cast<std::size_t>(1 + rng_.Below(100));
        peer_->write(queue_.data(), static_cast<qint64>(size));
        queue_.erase(0, size);
    }

    QTcpServer server_;
    QTimer timer_;
    QPointer<QTcpSocket> peer_;
    Rng rng_;
    BeaconGenerator gen_;
    std::vector<test::GeneratedBeacon> beacons_;
    std::string queue_;
    bool listening_ = false;
};

std::string NoisyBytes(Rng& rng, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(rng.Below(256)));
    return bytes;
}

// What may not change of an input file between two full comparisons.
struct Stamp {
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Written;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp StampOf(const QString& path) {
    std::error_code error;
    const std::filesystem::path p = path.toStdString();
    return {std::filesystem::file_size(p, error), std::filesystem::last_write_time(p, error)};
}

QByteArray Hash(const QString& path) {
    return QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256);
}

const QString WrittenSuffix = QStringLiteral(" has been written");

class Monkey {
  public:
    Monkey(std::uint64_t seed, const QTemporaryDir& data, const QTemporaryDir& logs)
        : seed_(seed), rng_(seed), data_(data), logs_(logs), server_(seed ^ 0x5EEDULL) {}

    // The inputs, the window and the server; false (and Failure()) when the
    // stage could not be set.
    bool SetUp() {
        if (!server_.Listening()) return Fail(QStringLiteral("no loopback server"));
        BeaconGenerator gen(static_cast<std::uint32_t>(seed_));
        test::KissLogOptions binary;
        binary.BinaryTimestampEvery = 1;
        test::SatnogsOptions repeats;
        repeats.RepeatEvery = 7;
        test::SatnogsOptions lower;
        lower.LowerCaseHex = true;
        const std::string cutLog = BeaconGenerator::KissLog(gen.Beacons(9));
        const std::string cutCsv = BeaconGenerator::SatnogsCsv(gen.Beacons(9));
        std::string noise = NoisyBytes(rng_, 3000) + "\r\n" + NoisyBytes(rng_, 500);
        // No export name of one file names another one, except for files
        // chosen together (s2.csv with s2.z.csv, always one choice), which
        // the exports must protect: a file chosen alone is replaced by an
        // export without a question.
        Add(kissPool_, {"k1.kss"}, BeaconGenerator::KissLog(gen.Beacons(12)));
        Add(kissPool_, {"k2.kss"}, BeaconGenerator::KissLog(gen.Beacons(40)));
        Add(kissPool_, {"K3.kss"}, BeaconGenerator::KissLog(gen.Beacons(150), binary));
        Add(kissPool_, {"kcut.kss"}, cutLog.substr(0, cutLog.size() / 2 + 37));
        Add(kissPool_, {"kempty.kss"}, "");
        Add(csvPool_, {"s1.csv"}, BeaconGenerator::SatnogsCsv(gen.Beacons(30)));
        Add(csvPool_, {"s2.csv"}, BeaconGenerator::SatnogsCsv(gen.Beacons(250), repeats));
        Add(csvPool_, {"s2.csv", "s2.z.csv"}, BeaconGenerator::SatnogsCsv(gen.Beacons(20), lower));
        Add(csvPool_, {"scut.csv"}, cutCsv.substr(0, cutCsv.size() / 2 + 51));
        Add(csvPool_, {"sempty.csv"}, "");
        Add(kissPool_, {"noise.bin"}, noise);
        csvPool_.push_back(kissPool_.back());
        // Above the store's 10000 slots, chosen rarely.
        std::vector<QStringList> rare;
        Add(rare, {"big.kss"}, BeaconGenerator::KissLog(gen.Beacons(10050)));
        big_ = rare.front().front();
        for (const QString& path : inputs_) {
            hashes_ << Hash(path);
            stamps_.push_back(StampOf(path));
        }

        WriteBytes(data_.filePath(QStringLiteral("conf.ini")),
                   QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n")
                       .arg(server_.Port())
                       .toStdString());
        window_ = std::make_unique<TestWindow>(data_);
        MainWindow& w = Window();
        w.SetLogDir(logs_.path());
        w.State().ImageDir = data_.path() + u'/';
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) return Fail(QStringLiteral("window not shown"));
        window_->window->atPoint = [this](int) { AtPendingEventsPoint(); };
        return true;
    }

    void TearDown() {
        if (!window_) return;
        window_->window->atPoint = nullptr;
        if (Ui().liveClientBox->isChecked()) Ui().liveClientBox->click();
        window_.reset();
    }

    // One top-level action and the checks after it; false once a check failed.
    bool Step(int n) {
        step_ = n;
        Act();
        QCoreApplication::processEvents(); // arrivals, paints
        Check(false);
        if (n % 50 == 0) CheckFully();
        return failure_.isEmpty();
    }

    void Finish() {
        if (failure_.isEmpty()) CheckFully();
    }

    // What the run got up to, for the log.
    QString Summary() const {
        qint64 logBytes = 0;
        for (const QByteArray& bytes : logSeen_) logBytes += bytes.size();
        return QStringLiteral("%1 actions inside pending-events points, %2 open commands refused, "
                              "%3 CSV files compared, %4 bytes of live frames logged")
            .arg(nested_)
            .arg(refused_)
            .arg(csvCompared_)
            .arg(logBytes);
    }

    const QString& Failure() const { return failure_; }
    QString Report() const {
        return QStringLiteral(
                   "seed %1 (replay: ORV_MONKEY_SEED=%1), action %2: %3\nlast actions: %4")
            .arg(seed_)
            .arg(step_)
            .arg(failure_, QStringList(trace_.begin(), trace_.end()).join(QStringLiteral(", ")));
    }

  private:
    MainWindow& Window() { return *window_->window; }
    const test::WindowControls& Ui() const { return window_->ui; }

    // Writes the last of names; the pool gains one choice of all of them.
    void Add(std::vector<QStringList>& pool, std::initializer_list<const char*> names,
             const std::string& bytes) {
        QStringList choice;
        for (const char* name : names) choice << data_.filePath(QLatin1String(name));
        WriteBytes(choice.back(), bytes);
        inputs_ << choice.back();
        pool.push_back(choice);
    }

    bool Fail(const QString& why) {
        if (failure_.isEmpty()) failure_ = why;
        return false;
    }

    void Trace(const QString& what) {
        trace_.push_back(QString(depth_, u'>') + what);
        if (trace_.size() > 30) trace_.pop_front();
    }

    // Runs at every pending-events point: now and then another action, from
    // inside the running load or screenshot (two levels at most).
    void AtPendingEventsPoint() {
        if (depth_ >= 2 || !failure_.isEmpty() || !rng_.Chance(30)) return;
        ++nested_;
        ++depth_;
        Act();
        Check(true);
        --depth_;
    }

    void Act() {
        const int r = rng_.Below(100);
        if (r < 8)
            Open(FileKind::Kiss);
        else if (r < 14)
            Open(FileKind::Satnogs);
        else if (r < 20)
            WriteCsv();
        else if (r < 24)
            WriteReport();
        else if (r < 26)
            Screenshot();
        else if (r < 40)
            Browse();
        else if (r < 62)
            ClickChannel();
        else if (r < 68)
            ClickB();
        else if (r < 71)
            ToggleTcp();
        else if (r < 74)
            Info();
        else if (r < 80)
            ClickTab(rng_.Below(3));
        else
            Wait();
    }

    void Open(FileKind kind) {
        MainWindow& w = Window();
        test::FakeDialog& dialog = *window_->dialog;
        const std::vector<QStringList>& pool = kind == FileKind::Kiss ? kissPool_ : csvPool_;
        const int outcome = rng_.Below(100);
        QString what;
        if (outcome < 72) {
            QStringList chosen;
            const int count = 1 + rng_.Below(3);
            for (int i = 0; i < count; ++i)
                for (const QString& path :
                     pool[static_cast<std::size_t>(rng_.Below(int(pool.size())))])
                    if (!chosen.contains(path)) chosen << path;
            if (kind == FileKind::Kiss && rng_.Chance(3)) chosen << big_;
            dialog.Choose(chosen);
            for (const QString& path : chosen) what += QFileInfo(path).fileName() + u' ';
        } else if (outcome < 88) {
            dialog.Cancel();
            what = QStringLiteral("cancel");
        } else if (outcome < 94) {
            dialog.TooMany();
            what = QStringLiteral("too many");
        } else {
            dialog.Fail();
            what = QStringLiteral("fail");
        }
        Trace(
            (kind == FileKind::Kiss ? QStringLiteral("open KISS ") : QStringLiteral("open CSV ")) +
            what.trimmed());
        // Inside a load or a screenshot every open command is refused, and
        // its menu items are disabled.
        QAction* item = kind == FileKind::Kiss ? Ui().openKissAction : Ui().openSatnogsAction;
        const bool refused = !item->isEnabled();
        if (refused != (loading_ > 0 || shooting_))
            Fail(QStringLiteral("open items enabled inside a command, or disabled outside one"));
        const int calls = dialog.calls;
        if (!refused) ++loading_;
        if (rng_.Chance(50))
            item->trigger();
        else if (kind == FileKind::Kiss)
            w.Commands().OpenKissFile();
        else
            w.Commands().OpenSatnogs();
        if (!refused) --loading_;
        if (refused) ++refused_;
        if (refused && dialog.calls != calls)
            Fail(QStringLiteral("an open command started inside a load or screenshot"));
        if (!refused && dialog.calls != calls + 1)
            Fail(QStringLiteral("the open command did not ask for files"));
    }

    // Every CSV written equals the CSV of the store at that moment.
    void WriteCsv() {
        Trace(QStringLiteral("write CSV"));
        MainWindow& w = Window();
        Ui().writeCsvAction->trigger();
        const QString status = Ui().statusLine->text();
        if (!status.endsWith(WrittenSuffix)) {
            if (status != QStringLiteral("no input file") || !w.State().InputPath.isEmpty())
                Fail(QStringLiteral("CSV export: ") + status);
            return;
        }
        const QString path = status.chopped(WrittenSuffix.size());
        if (ReadBytes(path) != QByteArray::fromStdString(CsvText(w.State())))
            Fail(QStringLiteral("the CSV written differs from the store: ") + path);
        ++csvCompared_;
    }

    void WriteReport() {
        Trace(QStringLiteral("write report"));
        Ui().writeTlmAction->trigger();
        const QString status = Ui().statusLine->text();
        if (!status.endsWith(WrittenSuffix) || !QFile::exists(status.chopped(WrittenSuffix.size())))
            Fail(QStringLiteral("report: ") + status);
    }

    void Screenshot() {
        MainWindow& w = Window();
        Trace(QStringLiteral("screenshot"));
        if (!Ui().screenshotButton->isVisible()) {
            w.Commands().TakeScreenshot(); // inside a screenshot: returns at once
            return;
        }
        shooting_ = true;
        QTest::mouseClick(Ui().screenshotButton, Qt::LeftButton);
        shooting_ = false;
        if (!Ui().statusLine->text().endsWith(QStringLiteral(" converted and saved")))
            Fail(QStringLiteral("screenshot: ") + Ui().statusLine->text());
    }

    void Browse() {
        QScrollBar* bar = Ui().recordScroller;
        const int before = bar->value();
        switch (rng_.Below(5)) {
        case 0:
            bar->setValue(1 + rng_.Below(bar->maximum()));
            break;
        case 1:
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case 2:
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case 3:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        default:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        }
        Trace(QStringLiteral("browse %1").arg(bar->value()));
        // A move shows the record under the browser.
        if (bar->value() != before && bar->value() <= RecordCapacity && !PanelShows(bar->value()))
            Fail(QStringLiteral("the panel does not show record %1").arg(bar->value()));
    }

    void ClickChannel() {
        MainWindow& w = Window();
        const int index = rng_.Chance(85) ? rng_.Below(ChannelCount) : 50 + rng_.Below(48);
        const int page = index < ChannelCount ? 0 : 1;
        if (Ui().tabs->CurrentIndex() != page) ClickTab(page);
        const int how = rng_.Below(10);
        const Qt::MouseButton button = how == 9 ? Qt::RightButton : Qt::LeftButton;
        const Qt::KeyboardModifiers keys =
            how >= 7 && how <= 8 ? Qt::ShiftModifier : Qt::NoModifier;
        Trace(QStringLiteral("channel %1%2%3")
                  .arg(index)
                  .arg(keys ? QStringLiteral(" shift") : QString())
                  .arg(button == Qt::RightButton ? QStringLiteral(" right") : QString()));
        QTest::mouseClick(Ui().channelButton(index), button, keys, QPoint(10, 8));
        if (w.State().SelectedChannel != index)
            Fail(QStringLiteral("channel %1 not selected").arg(index));
    }

    void ClickB() {
        Trace(QStringLiteral("B"));
        if (!Ui().barsBox->isVisible()) return; // hidden for a picture
        QTest::mouseClick(Ui().barsBox, Qt::LeftButton,
                          rng_.Chance(20) ? Qt::ShiftModifier : Qt::NoModifier);
    }

    void ToggleTcp() {
        Trace(QStringLiteral("TCP box"));
        QTest::mouseClick(Ui().liveClientBox, Qt::LeftButton);
    }

    void Info() {
        MainWindow& w = Window();
        if (w.Commands().ShownInfoWindow() && rng_.Chance(40)) {
            Trace(QStringLiteral("close Info"));
            w.Commands().ShownInfoWindow()->close();
            return;
        }
        Trace(QStringLiteral("Info"));
        Ui().infoAction->trigger();
    }

    void ClickTab(int index) {
        QTabBar* bar = Ui().tabs->TabBar();
        Trace(QStringLiteral("tab %1").arg(index));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    void Wait() {
        const int ms = 2 + rng_.Below(40);
        Trace(QStringLiteral("wait %1 ms").arg(ms));
        QTest::qWait(ms);
    }

    // The panel holds record n of the store: the 46 values and both
    // timestamp lines.
    bool PanelShows(int n) {
        MainWindow& w = Window();
        const TelemetryRecord& r = w.State().Records[static_cast<std::size_t>(n)];
        for (int i = 0; i < ChannelCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (Ui().channelValue(i)->text() != ValueText(r.Values[k], ChannelTable[k].Kind))
                return false;
        }
        return Ui().uhfTimeLabel->text() ==
                   QStringLiteral("UHF Timestamp: ") + QString::fromLatin1(r.UhfTime) &&
               Ui().rxTimeLabel->text() ==
                   QStringLiteral("RX Timestamp: ") + QString::fromLatin1(r.RxTime);
    }

    bool PanelEmpty() {
        for (int i = 0; i < ChannelCount; ++i)
            if (!Ui().channelValue(i)->text().isEmpty()) return false;
        return true;
    }

    void Check(bool nested) {
        MainWindow& w = Window();
        const int count = w.State().RecordCount();
        if (count < 0 || count > RecordCapacity) Fail(QStringLiteral("RecordCount %1").arg(count));
        for (qsizetype i = 0; i < inputs_.size(); ++i)
            if (!(StampOf(inputs_[i]) == stamps_[static_cast<std::size_t>(i)]))
                Fail(QStringLiteral("input changed: ") + inputs_[i]);
        if (nested) return;
        // Between top-level actions no command is running.
        if (!Ui().openKissAction->isEnabled() || !Ui().openSatnogsAction->isEnabled() ||
            !Ui().barsBox->isVisible() || !Ui().screenshotButton->isVisible())
            Fail(QStringLiteral("a command did not end cleanly"));
        // The panel shows one whole record of the store: the one under the
        // browser, or the first (where a chart was drawn last), or the newest
        // (a live arrival whose chart step drew nothing); or it is empty
        // (an open command cleared it). Positions beyond the store show
        // nothing new.
        const int position = Ui().recordScroller->value();
        if (position <= RecordCapacity && !PanelEmpty() && !PanelShows(position) &&
            !PanelShows(1) && !(count > 0 && PanelShows(count)))
            Fail(QStringLiteral("the panel shows no record of the store (browser at %1, %2 "
                                "records)")
                     .arg(position)
                     .arg(count));
    }

    // Input bytes against their hashes; the daily log only ever grows.
    void CheckFully() {
        for (qsizetype i = 0; i < inputs_.size(); ++i)
            if (Hash(inputs_[i]) != hashes_[i])
                Fail(QStringLiteral("input changed: ") + inputs_[i]);
        const QStringList logs = QDir(logs_.path()).entryList(QDir::Files);
        for (const QString& name : logs) {
            const QByteArray bytes = ReadBytes(QDir(logs_.path()).filePath(name));
            QByteArray& seen = logSeen_[name];
            if (!bytes.startsWith(seen)) Fail(QStringLiteral("daily log replaced: ") + name);
            seen = bytes;
        }
    }

    const std::uint64_t seed_;
    Rng rng_;
    const QTemporaryDir& data_;
    const QTemporaryDir& logs_;
    BeaconServer server_;
    std::unique_ptr<TestWindow> window_;
    // The choices of the two dialogs: one or more files each.
    std::vector<QStringList> kissPool_, csvPool_;
    QStringList inputs_;
    QString big_;
    QList<QByteArray> hashes_;
    std::vector<Stamp> stamps_;
    QHash<QString, QByteArray> logSeen_;
    std::deque<QString> trace_;
    QString failure_;
    int depth_ = 0;
    int step_ = 0;
    // Open commands and screenshots running further down the stack.
    int loading_ = 0;
    bool shooting_ = false;
    int nested_ = 0;
    int refused_ = 0;
    int csvCompared_ = 0;
};

} // namespace

class MonkeyTest : public QObject {
    Q_OBJECT

  public:
    // Before the application starts: long runs outlast Qt Test's five minutes
    // per test function, so allow about 50 ms an action on top, unless a
    // limit is set already.
    static void initMain() {
        const int actions = qEnvironmentVariableIntValue("ORV_MONKEY_ACTIONS");
        if (actions > 0 && qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(300000 + 50LL * actions));
    }

  private slots:
    void randomActions() {
        bool ok = false;
        std::uint64_t seed = qEnvironmentVariable("ORV_MONKEY_SEED").toULongLong(&ok);
        if (!ok) seed = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
        int actions = qEnvironmentVariableIntValue("ORV_MONKEY_ACTIONS", &ok);
        if (!ok || actions <= 0) actions = 2000;
        qInfo("monkey seed %llu, %d actions (replay: ORV_MONKEY_SEED=%llu)",
              static_cast<unsigned long long>(seed), actions,
              static_cast<unsigned long long>(seed));

        QTemporaryDir data, logs;
        QVERIFY(data.isValid() && logs.isValid());
        // The report without an input file goes to the working directory.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(data.path());
        Monkey monkey(seed, data, logs);
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        if (monkey.SetUp()) {
            while (done < actions && monkey.Step(done + 1)) ++done;
            monkey.Finish();
        }
        const qint64 ms = clock.elapsed();
        const QString failure = monkey.Failure().isEmpty() ? QString() : monkey.Report();
        qInfo("%s", qPrintable(monkey.Summary()));
        monkey.TearDown();
        QDir::setCurrent(cwd);
        qInfo("%d actions in %lld ms", done, static_cast<long long>(ms));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_MAIN(MonkeyTest)
#include "test_monkey.moc"
