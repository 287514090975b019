#include "windowlayout.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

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

namespace {
// What a single-line text box keeps beside its text: a margin on either side
// and the cursor after it.
constexpr int BoxMargin = 2;
constexpr int CursorWidth = 1;
// The narrowest face a text is given, in percent of the normal width, and
// the smallest size.
constexpr int NarrowestStretch = 50;
constexpr double SmallestPoints = 4;
} // namespace

int TextRoomOf(const QLineEdit& box) {
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.lineWidth =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.features = QStyleOptionFrame::None;
    const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    const QMargins margins = box.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * BoxMargin - CursorWidth;
}

namespace {
bool Fits(const QFont& font, const QString& text, int room) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text)) <= room;
}

QFont FittedFont(const QFont& base, const QString& text, int room) {
    if (Fits(base, text, room)) return base;
    QFont font = base;
    // Narrower glyphs of the same height read better than smaller ones. The
    // width the text needs gives the first try.
    const double width = QFontMetricsF(base).horizontalAdvance(text);
    int stretch = std::clamp(static_cast<int>(100 * room / width), NarrowestStretch, 100);
    font.setStretch(stretch);
    while (stretch > NarrowestStretch && !Fits(font, text, room)) font.setStretch(--stretch);
    while (font.pointSizeF() > SmallestPoints && !Fits(font, text, room))
        font.setPointSizeF(font.pointSizeF() - 0.25);
    return font;
}
} // namespace

void KeepTextsWhole(QLineEdit& box) {
    const QFont base = box.font();
    QObject::connect(&box, &QLineEdit::textChanged, &box, [&box, base](const QString& text) {
        const QFont font = FittedFont(base, text, TextRoomOf(box));
        if (font != box.font()) box.setFont(font);
    });
}

void CentreOnScreen(QWidget& window) {
    if (QScreen* s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace orv
