// Writes the seed corpora of the fuzz targets: fuzz-corpus <fuzz/corpus folder>.
#include "beacon_generator.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <string>

namespace {
// Makes the folder and its parents first, then truncates the file. The result is true only when
// every byte was written, so a short write fails just like a failed open.
bool Write(const QString& dir, const QString& name, const std::string& bytes) {
    QDir().mkpath(dir);
    QFile f(dir + u'/' + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}
} // namespace

// Exits with 2 for wrong usage, 1 when any file failed and 0 otherwise. Because ok uses &= rather
// than a short-circuit, every Write still runs after a failure.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: fuzz-corpus <corpus folder>\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    using orv::test::BeaconGenerator;
    // A fixed seed, so each run writes the same corpus bytes.
    BeaconGenerator gen(2024);
    const auto beacons = gen.Beacons(6);
    bool ok = true;

    // The frames are joined raw, without KISS framing, into one seed for the decode target.
    std::string frames;
    for (const auto& b : beacons) frames += b.Frame;
    ok &= Write(root + "/decode", "beacons", frames);

    ok &= Write(root + "/kisslog", "mixed.kss", BeaconGenerator::KissLog(beacons));
    // The second log differs from the default: a binary timestamp before every beacon, another
    // command byte, and a short frame every second beacon.
    orv::test::KissLogOptions o;
    o.BinaryTimestampEvery = 1;
    o.Command = 0x19;
    o.ShortFrameEvery = 2;
    ok &= Write(root + "/kisslog", "binary.kss", BeaconGenerator::KissLog(beacons, o));

    ok &= Write(root + "/satnogs", "crlf.csv", BeaconGenerator::SatnogsCsv(beacons));
    // The second export has LF line ends, lower-case hex and every second line repeated.
    orv::test::SatnogsOptions s;
    s.CrLf = false;
    s.LowerCaseHex = true;
    s.RepeatEvery = 2;
    ok &= Write(root + "/satnogs", "lf.csv", BeaconGenerator::SatnogsCsv(beacons, s));

    std::string stream = "\x05"; // the chunking seed
    stream += BeaconGenerator::KissLog(beacons);
    ok &= Write(root + "/kissstream", "log", stream);

    // Path-like names with and without extensions, with dots in folder names and with both
    // separator styles. Each is written as raw text to its own file, name0, name1 and so on.
    const char* names[] = {"/home/op/logs/2021.04.21.kss",
                           "vornel.tlm",
                           "noext",
                           "/data/x.csv",
                           "C:\\logs\\a.b\\c",
                           "dir.v2/file"};
    int k = 0;
    for (const char* n : names)
        ok &= Write(root + "/outputnames", QStringLiteral("name%1").arg(k++), n);

    if (!ok) {
        std::fputs("fuzz-corpus: could not write the corpus\n", stderr);
        return 1;
    }
    return 0;
}
