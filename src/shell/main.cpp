#include "artwork.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta Telemetry Decoder"));
    QApplication::setWindowIcon(orv::ProgramIcon());
    orv::Form1 window;
    window.show();
    return app.exec();
}
