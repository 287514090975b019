#pragma once
// The chart control of the main window: it keeps every chart setting until
// it is set again and paints the chart they make.

#include "chartgeometry.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace orv {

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
    // Takes the grid whole; its size becomes the row and series count.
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
    // size.
    QRect PlotArea() const { return Layout().Plot; }
    double AxisMinimum() const { return Layout().Axis.Lo; }
    double AxisMaximum() const { return Layout().Axis.Hi; }
    // Each row label drawn, as the box of its ink.
    std::vector<QRectF> LabelRects() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Changed();
    void EnsureSeriesSettings(int series);
    // The chart's geometry, worked out again only after a change.
    const ChartLayout& Layout() const;
    void PaintChart(QPainter& p, const ChartLayout& layout) const;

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
    mutable std::optional<ChartLayout> layout_;
};

} // namespace orv
