#include "mainwindow.h"

namespace orv {

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    setFixedSize(711, 742);
}

} // namespace orv
