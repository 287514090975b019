#pragma once
// The chart control of the main window: it keeps every chart setting until
// it is set again and paints the chart they make.
// On top of that a reader can point at a row for a readout, click or step to
// a row to show its record, and zoom and pan over the rows.

#include "chartgeometry.h"

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace orv {

// What the chart asks of the one who draws into it.
class ChartReadout {
  public:
    virtual ~ChartReadout() = default;
    // A value of a series (from 1) as the readout writes it, with its unit.
    virtual QString ValueText(int series, double value) const = 0;
    // A row (from 1) was clicked, or stepped to with the keys.
    virtual void RowChosen(int row) = 0;
    // The row (from 1) whose record is on show beside the chart: the keys
    // step from it. 0: none; the keys step from the row chosen last.
    virtual int ShownRow() const { return 0; }
};

// Series and rows are numbered from 1, as the charts number them.
//
// Pen widths are in the control's units (PenPixelsPerUnit): the line of width
// 30 is 3 pixels wide and the bar outline of width 1 tints the bar's edge
// pixels by a tenth.
class ChartWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr double PenPixelsPerUnit = orv::PenPixelsPerUnit;

    explicit ChartWidget(QWidget* parent = nullptr);

    // The control's operations.
    void SetRowCount(int rows);
    void SetSeriesCount(int series);
    void SetLegendPlacement(LegendPlace place);
    void SetLegendText(int series, const QString& text);
    void SetCategorySpacingAuto();
    // One label every perLabel categories, one tick mark every perTick.
    void SetCategorySpacing(int perLabel, int perTick);
    void SetSeriesColor(int series, QColor color);
    void SetChartType(ChartType type);
    void SetPenWidth(int series, int width);
    // Takes the grid whole; its size becomes the row and series count. The
    // reader's view stays (FollowView): a view of all rows shows all the new
    // ones, a zoomed view that ends at the last row follows the new last row,
    // any other keeps its rows. SetRowCount does the same.
    void SetData(ChartGrid grid);
    void SetRowLabel(int row, const QString& label);

    // What is set, for the window and for tests.
    int RowCount() const { return rows_; }
    int SeriesCount() const { return series_; }
    LegendPlace LegendPlacement() const { return legendPlace_; }
    QString LegendText(int series) const;
    bool CategorySpacingAuto() const { return spacingAuto_; }
    int CategoriesPerLabel() const { return perLabel_; }
    int CategoriesPerTick() const { return perTick_; }
    QColor SeriesColor(int series) const;
    ChartType Type() const { return type_; }
    int PenWidth(int series) const;
    // ChartGrid::NoValue for an empty cell or one outside the grid.
    double Value(int row, int series) const;
    QString RowLabel(int row) const;

    // Where the plot, its value axis and the row labels lie at the present
    // size and view.
    QRect PlotArea() const { return Layout().Plot; }
    double AxisMinimum() const { return Layout().Axis.Lo; }
    double AxisMaximum() const { return Layout().Axis.Hi; }
    // Each row label drawn, as the box of its ink.
    std::vector<QRectF> LabelRects() const;

    // The reader's part.
    void SetReadout(ChartReadout* readout) { readout_ = readout; }
    // Rows on show, from 1: first and last.
    int FirstShownRow() const { return view_.First + 1; }
    int LastShownRow() const { return view_.End(); }
    bool Zoomed() const { return view_.Count < rows_; }
    // Zooms by wheel steps (positive: in) about the row at x.
    void ZoomAt(double x, double steps);
    void ShowAllRows();
    // The first n rows of the data left and the others moved up n places,
    // before the next grid: a zoomed view that does not end at the last row
    // moves with its rows, as far as the first row.
    void RowsLeft(int n);
    // A click on a row waits for the double-click time: the first click of a
    // double click chooses no row. Whether one waits now.
    bool ClickPending() const { return clickTimer_.isActive(); }
    // Row of the readout (from 1), 0 without one, and its text: the record
    // number and row label, then each series' legend text and value.
    int ReadoutRow() const;
    QStringList ReadoutText() const { return ReadoutLines(readoutRow_); }
    // The note of a zoomed view; empty when every row shows.
    QString ViewNoteText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void Changed();
    void EnsureSeriesSettings(int series);
    // The chart's geometry and picture, made again only after a change.
    const ChartLayout& Layout() const;
    void PaintChart(QPainter& p, const ChartLayout& layout) const;
    // Paints the readout and returns what it covered.
    QRect PaintReadout(QPainter& p) const;
    void SetView(RowSpan view);
    bool Shown(int row) const { return row >= view_.First && row < view_.End(); }
    // The readout at a row (0-based), or none for -1.
    void SetReadoutRow(int row);
    QStringList ReadoutLines(int row) const;
    // Where the readout of row goes, line and box, and all it covers.
    ReadoutPlace ReadoutPlaceOf(int row, const QStringList& lines) const;
    static QRect Covered(const ReadoutPlace& place);
    void ChooseRow(int row);
    // The click that waits, chosen now.
    void FinishClick();
    // The row the keys step from, 0-based; -1 for none.
    int StepOrigin() const;
    // The frame that shows the keyboard focus.
    void PaintFocus(QPainter& p) const;

    int rows_ = 0;
    int series_ = 1;
    LegendPlace legendPlace_ = LegendPlace::Bottom;
    bool legendPlaced_ = false;
    std::vector<QString> legendTexts_;
    bool spacingAuto_ = true;
    int perLabel_ = 1;
    int perTick_ = 1;
    std::vector<QColor> colors_;
    std::vector<int> penWidths_;
    ChartType type_ = ChartType::Bar2d;
    ChartGrid grid_;
    std::vector<QString> rowLabels_;

    bool repaintPending_ = false;
    RowSpan view_;
    mutable std::optional<ChartLayout> layout_;
    mutable QImage picture_;

    ChartReadout* readout_ = nullptr;
    int readoutRow_ = -1;
    // Where the readout was last painted, to repaint only there.
    QRect readoutPainted_;
    // A left press inside the plot, until release: where, and the view then.
    std::optional<QPointF> pressAt_;
    RowSpan pressView_;
    bool panning_ = false;
    // The row a click chose, until the double-click time has passed.
    QBasicTimer clickTimer_;
    int clickRow_ = -1;
    // The row chosen last, 0-based; -1 for none.
    int chosenRow_ = -1;
    // Where the wheel last zoomed: x, and the row (fractional) held there.
    std::optional<QPointF> zoomAnchor_;
};

} // namespace orv
