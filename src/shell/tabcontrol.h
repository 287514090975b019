#pragma once
// A tab control whose pages span the whole control, tab row included, so the
// controls on a page are placed from the control's outer top-left corner. The
// tabs share the row in equal widths.

#include <QString>
#include <QWidget>
#include <vector>

class QFrame;
class QTabBar;

namespace orv {

class TabControl : public QWidget {
  public:
    TabControl(QWidget* parent, int tabRowHeight);

    // A new page; its children are placed in the control's coordinates.
    QWidget* AddTab(const QString& caption);
    int Count() const { return static_cast<int>(pages_.size()); }
    QString TabText(int index) const;
    int CurrentIndex() const;
    void SetCurrentIndex(int index);
    QWidget* Page(int index) const { return pages_.at(index); }
    QTabBar* TabBar() const { return bar_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowPage(int index);
    void Arrange();

    int rowHeight_;
    QFrame* panel_;
    QTabBar* bar_;
    std::vector<QWidget*> pages_;
};

} // namespace orv
