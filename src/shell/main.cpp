#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta Telemetry Decoder"));
    orv::Form1 window;
    window.show();
    return app.exec();
}
