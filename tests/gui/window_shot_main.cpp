// Saves a picture of the main window, optionally after opening files as the
// command line of the program opens them:
//   window-shot [--tab N] <out.png> [file ...]
// Also writes the info window beside it as <out>-info.png.
#include "infowindow.h"
#include "mainwindow.h"
#include "tabcontrol.h"
#include "windowcommands.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int tab = 0;
    if (args.size() >= 2 && args.front() == QStringLiteral("--tab")) {
        tab = args.at(1).toInt();
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fputs("usage: window-shot [--tab N] <out.png> [file ...]\n", stderr);
        return 2;
    }
    orv::MainWindow window;
    window.show();
    QApplication::processEvents();
    if (args.size() > 1) window.OpenFiles(args.mid(1));
    window.findChild<orv::TabControl*>(QStringLiteral("SSTab1"))->SetCurrentIndex(tab);
    // Past the first tick of the connection timer.
    QEventLoop wait;
    QTimer::singleShot(1200, &wait, &QEventLoop::quit);
    wait.exec();
    bool ok = window.grab().save(args.front());
    window.Commands().ShowInfo();
    QApplication::processEvents();
    QString infoPath = args.front();
    infoPath.replace(QStringLiteral(".png"), QStringLiteral("-info.png"));
    ok = window.Commands().ShownInfoWindow()->grab().save(infoPath) && ok;
    return ok ? 0 : 1;
}
