/*
 * Places a tab bar along the top and a framed panel below it, and gives every page the control's
 * whole rectangle. Switching tabs shows the matching page and hides the rest. The bar is raised
 * after each change so the full-size pages never cover it.
 */
#include "tabcontrol.h"

#include <QFrame>
#include <QStyle>
#include <QTabBar>

namespace orv {

namespace {
// Tabs of equal width filling the row, exactly as high as the row.
class EvenTabBar : public QTabBar {
  public:
    EvenTabBar(QWidget* parent, int rowHeight) : QTabBar(parent), rowHeight_(rowHeight) {}

  protected:
    QSize tabSizeHint(int index) const override {
        QSize s = QTabBar::tabSizeHint(index);
        // Each tab takes an equal share of the bar's width: 300 px with 4 tabs gives 75 px each.
        // With no tabs there is no division.
        if (count() > 0) s.setWidth(width() / count());
        s.setHeight(rowHeight_);
        return s;
    }
    // Keeping the minimum equal to the hint stops the bar from shrinking tabs below their equal
    // share.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

  private:
    int rowHeight_;
};
} // namespace

TabControl::TabControl(QWidget* parent, int tabRowHeight)
    : QWidget(parent), rowHeight_(tabRowHeight) {
    panel_ = new QFrame(this);
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setFrameShadow(QFrame::Raised);
    bar_ = new EvenTabBar(this, rowHeight_);
    bar_->setExpanding(true);
    bar_->setDrawBase(false);
    bar_->setUsesScrollButtons(false);
    bar_->setElideMode(Qt::ElideRight);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
    Arrange();
}

QWidget* TabControl::AddTab(const QString& caption) {
    auto* page = new QWidget(this);
    page->setGeometry(rect());
    pages_.push_back(page);
    bar_->addTab(caption);
    // Pages are created after the bar and cover its area, so without this the new page would hide
    // the tabs.
    bar_->raise();
    ShowPage(bar_->currentIndex());
    return page;
}

QString TabControl::TabText(int index) const {
    return bar_->tabText(index);
}
int TabControl::CurrentIndex() const {
    return bar_->currentIndex();
}
void TabControl::SetCurrentIndex(int index) {
    bar_->setCurrentIndex(index);
}

void TabControl::ShowPage(int index) {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setVisible(static_cast<int>(i) == index);
    bar_->raise();
}

void TabControl::resizeEvent(QResizeEvent*) {
    Arrange();
}

void TabControl::Arrange() {
    const int barHeight = rowHeight_;
    bar_->setGeometry(0, 0, width(), barHeight);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, bar_);
    // The panel starts under the bar, less the style's overlap: a 25 px row with a 2 px overlap
    // gives a top of 23. The result never goes below 0.
    const int top = std::max(0, barHeight - overlap);
    panel_->setGeometry(0, top, width(), height() - top);
    for (QWidget* page : pages_) page->setGeometry(rect());
}

} // namespace orv
