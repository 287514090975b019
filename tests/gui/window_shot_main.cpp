// Saves a picture of the main window, optionally after loading KISS logs:
//   window-shot [--tab N] <out.png> [file.kss ...]
// Also writes the info window beside it as <out>-info.png.
#include "filedialog.h"
#include "infowindow.h"
#include "mainwindow.h"
#include "tabcontrol.h"
#include "windowcommands.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {
class ChosenFiles : public orv::OpenFileDialog {
  public:
    explicit ChosenFiles(QStringList paths) : paths_(std::move(paths)) {}
    orv::OpenDialogResult Open(QWidget*, const QStringList&) override {
        return {orv::OpenDialogResult::Outcome::Files, paths_};
    }

  private:
    QStringList paths_;
};
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int tab = 0;
    if (args.size() >= 2 && args.front() == QStringLiteral("--tab")) {
        tab = args.at(1).toInt();
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fputs("usage: window-shot [--tab N] <out.png> [file.kss ...]\n", stderr);
        return 2;
    }
    orv::MainWindow window;
    window.show();
    QApplication::processEvents();
    if (args.size() > 1) {
        QStringList files;
        for (const QString& f : args.mid(1)) files << QFileInfo(f).absoluteFilePath();
        window.Commands().SetOpenFileDialog(std::make_unique<ChosenFiles>(files));
        const bool csv = files.front().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
        if (csv)
            window.Commands().onOpenSatnogs();
        else
            window.Commands().onOpenKissFile();
    }
    window.findChild<orv::TabControl*>(QStringLiteral("SSTab1"))->setCurrentIndex(tab);
    // Past the first tick of the connection timer.
    QEventLoop wait;
    QTimer::singleShot(1200, &wait, &QEventLoop::quit);
    wait.exec();
    bool ok = window.grab().save(args.front());
    window.Commands().onInfo();
    QApplication::processEvents();
    QString infoPath = args.front();
    infoPath.replace(QStringLiteral(".png"), QStringLiteral("-info.png"));
    ok = window.Commands().Info()->grab().save(infoPath) && ok;
    return ok ? 0 : 1;
}
