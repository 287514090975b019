// End to end against a real KISS server: Dire Wolf demodulates AFSK 1200 audio
// made here and serves the frames over KISS TCP on a free port; the client
// decodes and logs them. Skipped when direwolf is not installed.

#include "beacon_generator.h"
#include "beacondecoder.h"
#include "fixedclock.h"
#include "kissescape.h"
#include "kisslog.h"
#include "liveclient.h"
#include "recordingdisplay.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace orv;
using orv::test::KissEscape;
using orv::test::WaitUntil;

namespace {

// Bell 202 AFSK at 1200 baud as 16-bit little-endian mono samples: HDLC flags,
// bit stuffing, NRZI, the AX.25 frame check sequence.
class AfskModulator {
  public:
    // Bit ends each bit at the rounded cumulative position bits_ * 22050 / 1200 instead of adding
    // a rounded length, so rounding never adds up: bit 1 ends at sample 18, bit 2 at 37 (36.75),
    // bit 3 at 55 (55.125). The ARATE written into the Dire Wolf config below must equal this
    // rate.
    static constexpr int SampleRate = 22050;

    // Appends zero-valued samples; 0.5 s gives 11025 of them.
    void Silence(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * SampleRate); ++i) Sample(0);
    }

    // Each frame is 60 unstuffed flags, the stuffed payload, the stuffed two-byte FCS, then four
    // closing flags.
    void Frame(std::string_view frame) {
        Flags(60); // preamble for the receiver's clock
        // The FCS is computed over the payload bits least significant first, starting from 0xFFFF
        // and inverted at the end; it is then sent low byte first.
        std::uint16_t crc = 0xFFFF;
        for (char c : frame) {
            crc ^= static_cast<std::uint8_t>(c);
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
        }
        crc ^= 0xFFFF;
        for (char c : frame) Byte(static_cast<std::uint8_t>(c), true);
        Byte(crc & 0xFF, true);
        Byte(crc >> 8, true);
        // Closing flags go out unstuffed, since their six ones in a row are what marks the frame's
        // end.
        for (int i = 0; i < 4; ++i) Byte(0x7E, false);
    }

    // Flags are never stuffed, and each of their bits resets the run of ones so the next stuffed
    // byte counts from zero.
    void Flags(int n) {
        for (int i = 0; i < n; ++i) Byte(0x7E, false);
    }

    const QByteArray& Audio() const { return audio_; }

  private:
    // Sends the byte least significant bit first. With stuff set, a zero is inserted after five
    // ones in a row, and the run carries across bytes: 0xFF gets a zero after its fifth bit and
    // leaves a run of three for the next byte.
    void Byte(std::uint8_t b, bool stuff) {
        for (int k = 0; k < 8; ++k) {
            const bool one = (b >> k) & 1;
            Bit(one);
            if (!stuff) {
                ones_ = 0;
                continue;
            }
            ones_ = one ? ones_ + 1 : 0;
            if (ones_ == 5) {
                Bit(false);
                ones_ = 0;
            }
        }
    }

    // A zero flips between the mark (1200 Hz) and space (2200 Hz) tones, a one keeps the tone. The
    // phase carries on across bits so the tone changes without a jump, and the amplitude 12000
    // stays inside the 16-bit range.
    void Bit(bool one) {
        if (!one) mark_ = !mark_; // NRZI: a zero changes the tone
        const double freq = mark_ ? 1200.0 : 2200.0;
        ++bits_;
        const auto end = static_cast<long long>(std::llround(bits_ * double(SampleRate) / 1200.0));
        while (samples_ < end) {
            phase_ += 2 * std::numbers::pi * freq / SampleRate;
            if (phase_ > 2 * std::numbers::pi) phase_ -= 2 * std::numbers::pi;
            Sample(static_cast<int>(12000 * std::sin(phase_)));
        }
    }

    // Stores v as two's-complement little-endian bytes: 12000 becomes 0xE0 0x2E and -1 becomes
    // 0xFF 0xFF.
    void Sample(int v) {
        audio_.append(static_cast<char>(v & 0xFF));
        audio_.append(static_cast<char>((v >> 8) & 0xFF));
        ++samples_;
    }

    QByteArray audio_;
    double phase_ = 0;
    bool mark_ = true;
    int ones_ = 0;
    long long bits_ = 0;
    long long samples_ = 0;
};

// Listening on port 0 lets the system pick an unused loopback port; the probe closes on return so
// Dire Wolf can bind it. Returns 0 if listening fails, which the test rejects.
quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

TEST(DireWolf, BeaconsArriveAndDecode) {
    const QString direwolf = QStandardPaths::findExecutable(QStringLiteral("direwolf"));
    if (direwolf.isEmpty()) GTEST_SKIP() << "direwolf is not installed (Debian package direwolf)";

    // QCoreApplication needs argc and argv to stay valid while it exists, so both live for the
    // whole test; name is a writable array because argv is char**.
    int argc = 1;
    char name[16] = "test_direwolf";
    char* argv[2] = {name, nullptr};
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    {
        QFile conf(dir.filePath(QStringLiteral("direwolf.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // Audio comes from the modem's standard input at the modulator's sample rate, in one
        // channel at 1200 baud; the KISS TCP server listens on the probed port.
        conf.write(QStringLiteral("ADEVICE stdin null\nARATE 22050\nACHANNELS 1\nCHANNEL 0\n"
                                  "MODEM 1200\nAGWPORT 0\nKISSPORT %1\nFIX_BITS 0\n")
                       .arg(port)
                       .toLatin1());
    }
    QProcess modem;
    modem.setWorkingDirectory(dir.path());
    modem.setProgram(direwolf);
    modem.setArguments({QStringLiteral("-c"), dir.filePath(QStringLiteral("direwolf.conf")),
                        QStringLiteral("-t"), QStringLiteral("0")});
    // Merging the channels lets readAll put all of Dire Wolf's output into the failure messages.
    modem.setProcessChannelMode(QProcess::MergedChannels);
    modem.start();
    ASSERT_TRUE(modem.waitForStarted(10000));
    // Kills Dire Wolf on every way out of the test, including an ASSERT that returns early.
    struct KillModem {
        QProcess& p;
        ~KillModem() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } killModem{modem};

    ProgramState state{QLocale::c()};
    test::RecordingDisplay display;
    test::FixedClock clock;
    // The fixed time feeds both the log's timestamps and the daily log's file name, which are
    // computed again below from the same clock.
    clock.Set(QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch(), 0);
    LiveClient client(state, display, clock, dir.path());
    client.SetRemoteHost(QStringLiteral("127.0.0.1"));
    client.SetRemotePort(port);

    // The server hands frames only to clients already connected.
    QElapsedTimer started;
    started.start();
    bool connected = false;
    // Each try waits 500 ms for the connection and then pauses 200 ms, for up to 20 s, and gives
    // up early if Dire Wolf exits; its KISS port may not be listening yet.
    while (!connected && started.elapsed() < 20000 && modem.state() == QProcess::Running) {
        client.Connect();
        connected = WaitUntil([&] { return client.State() == ConnectionState::Connected; }, 500);
        // A predicate that is never true turns WaitUntil into a 200 ms pause.
        if (!connected) WaitUntil([] { return false; }, 200);
    }
    ASSERT_TRUE(connected) << modem.readAll().toStdString();

    test::BeaconGenerator gen(5);
    const auto beacons = gen.Beacons(6); // the second and sixth hold FEND and FESC
    // If the generator stopped producing these bytes, the KISS escaping checked in the log would
    // go untested.
    ASSERT_NE(beacons[1].Frame.find('\xC0'), std::string::npos);
    ASSERT_NE(beacons[1].Frame.find('\xDB'), std::string::npos);
    AfskModulator afsk;
    afsk.Silence(0.5);
    // 300 flags are 2400 bits, two seconds of tone.
    afsk.Flags(300); // the demodulator settles on its first signal
    for (const auto& b : beacons) {
        afsk.Frame(b.Frame);
        afsk.Silence(0.3);
    }
    afsk.Silence(2.0); // the modem reads its input in blocks: let the last frame through
    // The whole recording goes to the modem's standard input in one write; the decoded frames come
    // back over the KISS connection.
    modem.write(afsk.Audio());

    const bool all = WaitUntil([&] { return state.RecordCount() == 6; }, 60000);
    const std::string modemOutput = modem.readAll().toStdString();
    ASSERT_TRUE(all) << "records: " << state.RecordCount() << "\n" << modemOutput;

    std::string expectedLog;
    for (int i = 0; i < 6; ++i) {
        const std::string& frame = beacons[static_cast<std::size_t>(i)].Frame;
        // The sent frame is decoded directly, without the modem, to get the values the client
        // should have stored; it is placed from index 1 with byte 0 left zero.
        FrameBuffer fb{};
        std::copy(frame.begin(), frame.end(), fb.begin() + 1);
        TelemetryRecord expected;
        DecodeValues(fb, state.DateText, expected);
        // Record slots count from 1, so beacon i lands in slot i + 1.
        EXPECT_EQ(state.Records[static_cast<std::size_t>(i + 1)].Values, expected.Values) << i;
        // Each frame is logged as two KISS frames: one with command byte 0x09 holding the clock's
        // time, then the frame itself after a zero command byte, with FEND and FESC escaped.
        expectedLog += "\xC0\x09" + UtcTimestamp(clock) + " UTC\xC0";
        expectedLog += "\xC0";
        expectedLog.push_back('\0');
        expectedLog += KissEscape(frame) + "\xC0";
    }
    // The log's name comes from the same fixed clock, so it is the file the client wrote.
    QFile log(DailyLogPath(dir.path(), clock));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().toStdString(), expectedLog);
    client.Close();
}
