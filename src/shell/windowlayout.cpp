#include "windowlayout.h"

#include <QApplication>
#include <QPalette>
#include <QRect>
#include <QScreen>

namespace orv {

void SetColours(QWidget* w, const QColor& text, const QColor& back, bool fill) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Base, back);
    w->setPalette(p);
    w->setAutoFillBackground(fill);
}

QFont SansFont(double points, bool bold) {
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void CentreOnScreen(QWidget& window) {
    if (QScreen* s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace orv
