// The chart's row labels after a load through the window, for reception
// times written in the regional forms of several locales and for text
// timestamps that a log brings from another locale.

#include "shellfixtures.h"

#include <QTest>

using namespace orv;
using orv::test::BeaconGenerator;
using orv::test::TestWindow;

namespace {

// 2021-04-21 13:35:10.250 and 09:05:07.000 UTC.
constexpr std::int64_t Afternoon = 1619012110250;
constexpr std::int64_t Morning = 1618995907000;

// A timestamp frame whose text is given: FEND 9 text FEND.
std::string TextTimestamp(const std::string& text) {
    return std::string("\xC0\x09", 2) + text + "\xC0";
}

} // namespace

class RowLabelsTest : public QObject {
    Q_OBJECT

  private slots:
    // Binary timestamps, turned into text by the window's regional form.
    void regionalForms_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("afternoon");
        QTest::addColumn<QString>("morning");
        QTest::newRow("sv_SE") << "sv_SE"
                               << "13:35:10"
                               << "09:05:07";
        QTest::newRow("de_DE") << "de_DE"
                               << "13:35:10"
                               << "09:05:07";
        QTest::newRow("en_US") << "en_US"
                               << "1:35:10 PM"
                               << "9:05:07 AM";
        QTest::newRow("en_GB") << "en_GB"
                               << "13:35:10"
                               << "09:05:07";
        QTest::newRow("fr_FR") << "fr_FR"
                               << "13:35:10"
                               << "09:05:07";
        // The Japanese hour, minute and second signs are outside the
        // single-byte reception time text and arrive as "?": no time of day
        // is recognised, and characters 12 to 19 are the label.
        QTest::newRow("ja_JP") << "ja_JP"
                               << "13?35?10"
                               << "9?05?07?";
        QTest::newRow("C") << "C"
                           << "13:35:10"
                           << "09:05:07";
    }
    void regionalForms() {
        QFETCH(QString, locale);
        QFETCH(QString, afternoon);
        QFETCH(QString, morning);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pass.kss"));
        BeaconGenerator gen(5);
        const auto beacons = gen.Beacons(2);
        test::WriteBytes(path, BeaconGenerator::BinaryTimestampFrame(Afternoon) +
                                   BeaconGenerator::DataFrame(beacons[0].Frame) +
                                   BeaconGenerator::BinaryTimestampFrame(Morning) +
                                   BeaconGenerator::DataFrame(beacons[1].Frame));
        TestWindow w(dir);
        w->State().DateText = DateTextFormat(QLocale(locale));
        w.dialog->Choose({path});
        w.ui.openKissAction->trigger();

        QCOMPARE(w->ChartControl().RowCount(), 2);
        QCOMPARE(w->ChartControl().RowLabel(1), afternoon);
        QCOMPARE(w->ChartControl().RowLabel(2), morning);
    }

    // Text timestamps as a log written elsewhere holds them (24 characters
    // before "UTC"), read under this machine's locale.
    void textFromOtherLocales_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("this program's own form")
            << QByteArray("2021-04-21 13:35:10.250 UTC") << "13:35:10";
        QTest::newRow("en_US") << QByteArray("04/21/21 01:35:10 PM.25 UTC") << "01:35:10 PM";
        QTest::newRow("de_DE") << QByteArray("21.04.21 13:35:10.250   UTC") << "13:35:10";
        QTest::newRow("C") << QByteArray("21 Apr 2021 13:35:10.25 UTC") << "13:35:10";
        QTest::newRow("fi_FI") << QByteArray("21.4.2021 13.35.10.250  UTC") << "13.35.10";
    }
    void textFromOtherLocales() {
        QFETCH(QByteArray, text);
        QFETCH(QString, label);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pass.kss"));
        BeaconGenerator gen(6);
        test::WriteBytes(path, TextTimestamp(text.toStdString()) +
                                   BeaconGenerator::DataFrame(gen.Beacons(1)[0].Frame));
        TestWindow w(dir);
        w.dialog->Choose({path});
        w.ui.openKissAction->trigger();

        QCOMPARE(QByteArray::fromStdString(w->State().Records[1].RxTime), text);
        QCOMPARE(w->ChartControl().RowLabel(1), label);
    }
};

QTEST_MAIN(RowLabelsTest)
#include "test_rowlabels.moc"
