#pragma once

#include "programstate.h"

#include <QMainWindow>

namespace orv {

// The main window.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    ProgramState& State() { return state_; }

private:
    ProgramState state_;
};

} // namespace orv
