// The screenshot command: naming, the palette PNG, the hidden controls and the
// failure paths.

#include "fixedclock.h"
#include "recordingdisplay.h"
#include "screenshotcommand.h"
#include "screenshotfiles.h"
#include "screenshotname.h"
#include "shellfixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace orv;

namespace {

// A display that really lets the window repaint when asked to.
class PumpingDisplay : public test::RecordingDisplay {
  public:
    // Runs the recording base first and then one pass of Qt's event loop, so that any change the
    // command asks the window to show is actually painted before the picture is grabbed; the tests
    // expect exactly one such request per screenshot.
    void ProcessPendingEvents() override {
        RecordingDisplay::ProcessPendingEvents();
        QCoreApplication::processEvents();
    }
};

// Magenta marks the two controls and nothing else in the client area, so any magenta pixel left in
// a saved picture means a control was captured.
const QColor ControlColour(255, 0, 255); // only the two controls use it
const QColor PanelColour(30, 60, 200);

// The box is a child of the parent, so Qt's parent ownership deletes it with the area. Auto-fill
// is needed for the Window colour to be painted at all; without it the box would show the grey
// parent.
QWidget* ColouredBox(QWidget* parent, const QColor& colour, const QRect& geometry) {
    auto* box = new QWidget(parent);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    box->setAutoFillBackground(true);
    box->setGeometry(geometry);
    return box;
}

// A plain client area with a blue panel and the two controls left out of the
// picture in magenta.
struct ClientArea {
    // The area is 320 by 210 in light grey. The panel covers x 10 to 209 and y 10 to 109. The bars
    // box at x 150 to 174 and y 80 to 96 lies over the panel's lower right corner, so a picture
    // without it must still show all 200 by 100 panel pixels. The area is shown and waited for so
    // that grabs render real content.
    ClientArea() {
        QPalette palette = area.palette();
        palette.setColor(QPalette::Window, QColor(240, 240, 240));
        area.setPalette(palette);
        area.setAutoFillBackground(true);
        area.setFixedSize(320, 210);
        ColouredBox(&area, PanelColour, QRect(10, 10, 200, 100));
        barsBox = ColouredBox(&area, ControlColour, QRect(150, 80, 25, 17));
        screenshotButton = ColouredBox(&area, ControlColour, QRect(8, 180, 33, 21));
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
    }

    // The two widgets the screenshot command is asked to keep out of the picture.
    std::vector<QWidget*> LeftOut() const { return {barsBox, screenshotButton}; }

    QWidget area;
    QWidget* barsBox = nullptr;
    QWidget* screenshotButton = nullptr;
};

// Colour type from the IHDR chunk (3 = palette).
int PngColourType(const QString& path) {
    // The PNG signature is 8 bytes, then the first chunk's 4-byte length and the "IHDR" tag at
    // offset 12. Width, height and bit depth follow, which puts the colour type at byte 25. The
    // function gives -1 for an unreadable file, fewer than 26 bytes, or a wrong signature or tag.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = file.read(26);
    if (head.size() < 26 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return -1;
    return static_cast<unsigned char>(head[25]);
}

int CountPixels(const QImage& image, const QColor& colour) {
    // Converting to RGB32 lets indexed PNGs and grabbed pixmaps be compared pixel by pixel in one
    // format.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (QColor(rgb.pixel(x, y)) == colour) ++count;
    return count;
}

// Largest difference of one colour channel between two pictures of one size.
int MaxChannelDifference(const QImage& a, const QImage& b) {
    const QImage ra = a.convertToFormat(QImage::Format_RGB32);
    const QImage rb = b.convertToFormat(QImage::Format_RGB32);
    // 256 is above any real channel difference (0 to 255), so pictures of different sizes fail
    // every tolerance check. For example, (240,240,240) against (232,245,240) gives 8.
    if (ra.size() != rb.size()) return 256;
    int most = 0;
    for (int y = 0; y < ra.height(); ++y)
        for (int x = 0; x < ra.width(); ++x) {
            const QRgb p = ra.pixel(x, y);
            const QRgb q = rb.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

void VerifyPalettePng(const QString& path, const QSize& size) {
    // The colour type is read from the file header itself, independently of Qt's decoder. Qt must
    // then load it as 8-bit indexed, with 1 to 256 colours and the expected size.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QCOMPARE(PngColourType(path), 3);
    const QImage png(path);
    QCOMPARE(png.size(), size);
    QCOMPARE(png.format(), QImage::Format_Indexed8);
    QVERIFY(png.colorCount() > 0 && png.colorCount() <= 256);
}

} // namespace

class TestScreenshot : public QObject {
    Q_OBJECT

  private slots:
    // One clock serves every test. The naming rows expect 09:07:05, one hour before the time
    // passed here, as the UTC time in fallback names.
    void initTestCase() {
        // Local 10:07:05 at UTC+1.
        clock.Set(QDateTime(QDate(2026, 12, 13), QTime(10, 7, 5), Qt::UTC).toMSecsSinceEpoch(), 60);
    }

    // The rows show how the name is built. The image directory is joined to the name with no
    // separator added ("/home/me/shots" with "a"). Only the input's last path component counts,
    // and only its last extension is dropped. An empty input, an empty name before the dot or a
    // trailing separator falls back to "screenshot_" with the UTC date and time.
    void naming_data() {
        QTest::addColumn<QString>("imageDir");
        QTest::addColumn<QString>("inputPath");
        QTest::addColumn<QString>("base");

        QTest::newRow("kss file") << "/img/"
                                  << "/data/logs/pass.kss"
                                  << "/img/pass";
        QTest::newRow("several dots") << "/img/"
                                      << "/data/pass.2021.04.21.kss"
                                      << "/img/pass.2021.04.21";
        QTest::newRow("no dot") << "/img/"
                                << "/data/capture"
                                << "/img/capture";
        QTest::newRow("dot only in a directory") << "/img/"
                                                 << "/data.v2/capture"
                                                 << "/img/capture";
        QTest::newRow("report without input") << "/img/"
                                              << "vornel.tlm"
                                              << "/img/vornel";
        QTest::newRow("image dir without final separator") << "/home/me/shots"
                                                           << "/data/a.kss"
                                                           << "/home/me/shotsa";
        QTest::newRow("empty image dir") << ""
                                         << "/data/a.kss"
                                         << "a";
        // No input: named after the UTC time.
        QTest::newRow("no input") << "/img/"
                                  << ""
                                  << "/img/screenshot_2026-12-13_090705";
        QTest::newRow("nothing before the dot") << "/img/"
                                                << "/data/.kss"
                                                << "/img/screenshot_2026-12-13_090705";
        QTest::newRow("trailing separator") << "/img/"
                                            << "/data/"
                                            << "/img/screenshot_2026-12-13_090705";
    }
    void naming() {
        QFETCH(QString, imageDir);
        QFETCH(QString, inputPath);
        QFETCH(QString, base);
        // The bitmap and the PNG share one base and differ only in extension.
        const ScreenshotPaths paths = ScreenshotPathsFor(imageDir, inputPath, clock);
        QCOMPARE(paths.Bitmap, base + ".bmp");
        QCOMPARE(paths.Png, base + ".png");
    }

    // The conversion keeps size and gives a palette PNG, exact or reduced.
    void conversion_data() {
        QTest::addColumn<QImage>("picture");
        // The column holds the largest error allowed in any channel of any pixel once the picture
        // has been through the bitmap and palette PNG.
        QTest::addColumn<int>("tolerance"); // largest error of one channel

        // Two colours only, so the palette holds them exactly and the tolerance is 0.
        QImage grey(64, 32, QImage::Format_RGB32);
        grey.fill(QColor(240, 240, 240));
        QPainter(&grey).fillRect(4, 4, 20, 10, Qt::black);
        QTest::newRow("grey only") << grey << 0;

        QImage few(64, 32, QImage::Format_RGB32);
        few.fill(QColor(240, 240, 240));
        QPainter(&few).fillRect(4, 4, 20, 10, PanelColour);
        QTest::newRow("few colours") << few << 0;

        // The gradient gives far more than 256 colours, so the palette must be reduced. The small
        // magenta patch is a colour far from the gradient, so a reduction that drops it breaks the
        // bound of 8.
        QImage many(300, 160, QImage::Format_RGB32);
        many.fill(QColor(240, 240, 240));
        {
            QPainter painter(&many);
            QLinearGradient gradient(0, 40, 300, 160);
            gradient.setColorAt(0, Qt::red);
            gradient.setColorAt(0.5, Qt::green);
            gradient.setColorAt(1, Qt::blue);
            painter.fillRect(QRect(0, 40, 300, 120), gradient);
            painter.fillRect(QRect(10, 10, 3, 3), QColor(255, 0, 255)); // a few pixels
        }
        QTest::newRow("gradient, hundreds of colours") << many << 8;

        // The 256 by 256 block below a 32-row grey band has red = x, green = y and blue = (7x +
        // 13y) mod 256. Each (x, y) gives a distinct colour, 65536 in all. The flat band at the
        // top must still come through exactly at pixel (0,0).
        QImage noise(256, 288, QImage::Format_RGB32);
        noise.fill(QColor(240, 240, 240));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                noise.setPixel(x, y + 32, qRgb(x, y, (x * 7 + y * 13) & 0xff));
        QTest::newRow("below a flat band, every pixel its own colour") << noise << 40;
    }
    void conversion() {
        QFETCH(QImage, picture);
        QTemporaryDir dir;
        const QString bmp = dir.filePath("a.bmp");
        const QString png = dir.filePath("a.png");
        QString error;
        // The conversion goes file to file through a saved bitmap, the same route the command
        // takes.
        QVERIFY(SaveBitmap(picture, bmp, &error));
        QVERIFY2(ConvertToPalettePng(bmp, png, &error), qPrintable(error));
        VerifyPalettePng(png, picture.size());
        const QImage result = QImage(png).convertToFormat(QImage::Format_RGB32);
        // Up to 256 colours come through exactly; flat areas always do.
        if (picture.convertToFormat(QImage::Format_Indexed8).colorCount() < 256)
            QCOMPARE(result, picture.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(result.pixel(0, 0), picture.pixel(0, 0));
        QFETCH(int, tolerance);
        QVERIFY(MaxChannelDifference(result, picture) <= tolerance);
    }

    void screenshotWithoutTheControls() {
        ClientArea client;
        QTemporaryDir dir;
        ProgramState state;
        state.ImageDir = dir.path() + '/';
        // The input lies outside the image directory, so only its file name is used. The space and
        // the inner dots are kept, and only ".kss" is dropped.
        state.InputPath = "/somewhere/else/pass 2021.04.21.kss"; // a space and dots
        PumpingDisplay display;
        // Magenta must be visible in a live grab first, so the zero count later shows the controls
        // were left out rather than never drawn.
        QVERIFY(CountPixels(client.area.grab().toImage(), ControlColour) > 0);

        SaveScreenshot(client.area, client.LeftOut(), state, display, clock);

        const QString bmp = dir.filePath("pass 2021.04.21.bmp");
        const QString png = dir.filePath("pass 2021.04.21.png");
        // The order is fixed: the bitmap is saved, then the PNG is converted.
        QCOMPARE(display.status, QStringList({bmp + " saved", png + " converted and saved"}));
        QVERIFY(display.messages.isEmpty());
        QCOMPARE(display.pendingEvents, 1);
        VerifyPalettePng(png, client.area.size());
        // After a successful conversion the bitmap is removed and the PNG is the only file left.
        QVERIFY(!QFile::exists(bmp));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"pass 2021.04.21.png"});

        const QImage picture(png);
        QCOMPARE(CountPixels(picture, ControlColour), 0);
        // All 20000 panel pixels, including those under the bars box, must appear in the picture.
        QCOMPARE(CountPixels(picture, PanelColour), 200 * 100);
        // Both controls must be visible again once the command returns.
        QVERIFY(client.barsBox->isVisible());
        QVERIFY(client.screenshotButton->isVisible());
    }

    // A .png input in the image directory is never replaced by the picture.
    void inputFileIsKept() {
        ClientArea client;
        QTemporaryDir dir;
        // Its name gives the base "capture", the same as the picture's PNG name in this directory.
        const QString input = dir.filePath("capture.png");
        {
            QFile file(input);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("KISS bytes");
        }
        ProgramState state;
        state.ImageDir = dir.path() + '/';
        state.InputPath = input;
        PumpingDisplay display;

        SaveScreenshot(client.area, client.LeftOut(), state, display, clock);

        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("KISS bytes"));
        QVERIFY(display.status.last().endsWith(" converted and saved"));
        // The PNG's path is recovered from the last status line by cutting off the fixed suffix.
        VerifyPalettePng(display.status.last().chopped(int(strlen(" converted and saved"))),
                         client.area.size());
    }

    // Both rows make the bitmap's path impossible to open for writing.
    void unwritableBitmap_data() {
        QTest::addColumn<QString>("imageDir"); // below the temporary directory
        QTest::newRow("missing directory") << "/no such dir/";
        QTest::newRow("parent is a regular file") << "/plain.txt/";
    }
    void unwritableBitmap() {
        QFETCH(QString, imageDir);
        ClientArea client;
        QTemporaryDir dir;
        {
            // The second row needs this file to stand where a directory is expected.
            QFile file(dir.filePath("plain.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ProgramState state;
        state.ImageDir = dir.path() + imageDir;
        state.InputPath = "pass.kss";
        PumpingDisplay display;

        SaveScreenshot(client.area, client.LeftOut(), state, display, clock);

        const QString bmp = state.ImageDir + "pass.bmp";
        // Only one status line appears, so no conversion is attempted after the failed bitmap.
        QCOMPARE(display.status.size(), 1);
        QVERIFY2(display.status[0].startsWith(bmp + " could not be written: "),
                 qPrintable(display.status[0]));
        // " could not be written: " is 23 characters, so a size above the path plus 24 needs at
        // least two characters of reason.
        QVERIFY(display.status[0].size() > bmp.size() + 24); // the reason is given
        QVERIFY(display.messages.isEmpty());
        // The failure creates nothing; the temporary directory holds only the file made above.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"plain.txt"});
        QVERIFY(client.barsBox->isVisible());
        QVERIFY(client.screenshotButton->isVisible());
    }

    // The PNG cannot be written: the bitmap stays and an "Error" box says so.
    void failedConversionKeepsBitmap() {
        ClientArea client;
        QTemporaryDir dir;
        // A directory with the PNG's name makes writing the PNG fail after the bitmap is written.
        QVERIFY(QDir(dir.path()).mkdir("pass.png")); // a directory in the PNG's place
        ProgramState state;
        state.ImageDir = dir.path() + '/';
        state.InputPath = "pass.kss";
        PumpingDisplay display;

        SaveScreenshot(client.area, client.LeftOut(), state, display, clock);

        const QString bmp = dir.filePath("pass.bmp");
        const QString png = dir.filePath("pass.png");
        QCOMPARE(display.status, QStringList{bmp + " saved"});
        QCOMPARE(display.messages.size(), 1);
        // The failure goes to a message box prefixed "Error: " and not to the status line.
        QVERIFY2(display.messages[0].startsWith("Error: " + png + " could not be written"),
                 qPrintable(display.messages[0]));
        // The kept bitmap still holds the whole client area.
        QCOMPARE(QImage(bmp).size(), client.area.size());
        QVERIFY(client.barsBox->isVisible());
        QVERIFY(client.screenshotButton->isVisible());
    }

    // "S" on the main window with a KISS log loaded, the image directory being
    // the log's own directory.
    void mainWindowButton() {
        QTemporaryDir dir;
        // The log is written into the same directory that becomes the image directory, so its name
        // and the PNG's share the stem "pass.2026".
        const QString kss = test::WriteKissLog(dir, "pass.2026.kss", 5, 7);
        const QByteArray kssBytes = test::ReadBytes(kss);
        test::TestWindow w(dir);
        w.dialog->Choose({kss});
        w->Commands().OpenKissFile();
        QCOMPARE(w->State().RecordCount(), 5);
        w->State().ImageDir = dir.path() + '/';
        w->show();
        // The window must be exposed before clicking, or the grab has nothing painted.
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));

        QTest::mouseClick(w.ui.screenshotButton, Qt::LeftButton);

        const QString png = dir.filePath("pass.2026.png");
        // The test expects the picture to be 711 by 742.
        VerifyPalettePng(png, QSize(711, 742));
        QCOMPARE(test::EntriesButArchive(dir.path(), QDir::Files),
                 QStringList({"pass.2026.kss", "pass.2026.png"}));
        // The log's bytes stay unchanged, though its stem is the picture's.
        QCOMPARE(test::ReadBytes(kss), kssBytes);
        QCOMPARE(w.ui.statusLine->text(), png + " converted and saved");
        QVERIFY(w.messages.isEmpty());
        QVERIFY(w.ui.barsBox->isVisible());
        QVERIFY(w.ui.screenshotButton->isVisible());

        // Where the two controls are, the picture shows what lies beneath them.
        QWidget* client = w->centralWidget();
        // The controls' places are mapped into the central widget's coordinates, since the picture
        // is of that widget.
        const QRect places[] = {
            QRect(w.ui.barsBox->mapTo(client, QPoint()), w.ui.barsBox->size()),
            QRect(w.ui.screenshotButton->mapTo(client, QPoint()), w.ui.screenshotButton->size())};
        const QImage with = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
        w.ui.barsBox->hide();
        w.ui.screenshotButton->hide();
        const QImage without = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
        for (const QRect& place : places) {
            // The first check shows each control differs clearly from what lies beneath it. This
            // makes the second, tight check meaningful.
            QVERIFY(MaxChannelDifference(with.copy(place), without.copy(place)) > 64);
            QVERIFY(MaxChannelDifference(picture.copy(place), without.copy(place)) <= 16);
        }
    }

    // The picture shows the window as it looked before the click: no text
    // selected and no focus moved by the command; the keyboard focus is where
    // it was before.
    void clickLeavesFocusAndSelection_data() {
        // The row gives the object name expected to hold the focus before and after the click.
        QTest::addColumn<QString>("focused"); // object name; empty: no focus
        QTest::newRow("no focus") << "";
        QTest::newRow("a value box") << "Text1_3";
        QTest::newRow("B, clicked before") << "Check1";
    }
    void clickLeavesFocusAndSelection() {
        QFETCH(QString, focused);
        QTemporaryDir dir;
        const QString kss = test::WriteKissLog(dir, "pass.kss", 5, 7);
        test::TestWindow w(dir);
        w.dialog->Choose({kss});
        w->Commands().OpenKissFile();
        w->State().ImageDir = dir.path() + '/';
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        if (focused == "Check1") {
            // A mouse click moves the focus to the checkbox, and a second click restores its
            // checked state.
            QTest::mouseClick(w.ui.barsBox, Qt::LeftButton); // twice: "B" stays checked
            QTest::mouseClick(w.ui.barsBox, Qt::LeftButton);
        } else if (!focused.isEmpty()) {
            w->findChild<QWidget*>(focused)->setFocus(Qt::MouseFocusReason);
        } else if (QApplication::focusWidget()) {
            QApplication::focusWidget()->clearFocus();
        }
        QWidget* before = QApplication::focusWidget();
        // The setup must leave exactly the expected focus before the command runs.
        QCOMPARE(before ? before->objectName() : QString(), focused);
        w.ui.statusLine->setText("the status line before the picture");
        // The status line is grabbed with its old text, which the picture must show rather than
        // the new status.
        const QImage statusBefore = w.ui.statusLine->grab().toImage();

        QTest::mouseClick(w.ui.screenshotButton, Qt::LeftButton);

        // The very same widget must hold the focus after the command.
        QCOMPARE(QApplication::focusWidget(), before);
        const QString png = dir.filePath("pass.png");
        QCOMPARE(w.ui.statusLine->text(), png + " converted and saved");
        const QRect status(w.ui.statusLine->mapTo(w->centralWidget(), QPoint()),
                           w.ui.statusLine->size());
        const QImage picture = QImage(png).copy(status);
        // No highlight-coloured pixel means no text was shown selected in the picture.
        QCOMPARE(CountPixels(picture, w.ui.statusLine->palette().color(QPalette::Highlight)), 0);
        QVERIFY(MaxChannelDifference(picture, statusBefore) <= 16);
    }

  private:
    test::FixedClock clock;
};

int main(int argc, char* argv[]) {
    // The offscreen platform is used unless one is already chosen, so the tests run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screenshot.moc"
