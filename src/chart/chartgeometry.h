#pragma once
// The chart's geometry as pure functions: from the data, the measured text
// sizes and the widget's size to the value axis, the category labels, the
// reduction of many rows to pixel columns, and the bars, lines, legend and
// readout that the chart widget paints. Nothing here paints or measures text.

#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QString>

#include <functional>
#include <limits>
#include <vector>

namespace orv {

// Rows x series of numbers handed to the chart in one piece. Row-major;
// NoValue marks an empty cell (nothing is drawn for it).
struct ChartGrid {
    static constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

    ChartGrid() = default;
    ChartGrid(int rows, int series)
        : Rows(rows), Series(series),
          Cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(series), NoValue) {}
    // 0-based row and series.
    double& At(int row, int series) {
        return Cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(Series) +
                     static_cast<std::size_t>(series)];
    }
    double At(int row, int series) const {
        return Cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(Series) +
                     static_cast<std::size_t>(series)];
    }

    int Rows = 0;
    int Series = 0;
    std::vector<double> Cells;
};

bool HasValue(double v);

enum class ChartType { Bar2d, Line2d };

// Where the legend stands, by the chart control's placement code: below the
// plot, its entries side by side, for every chart.
enum class LegendPlace { Bottom = 5 };

// The series colours of the group charts. A series that no chart has
// coloured yet starts in them too (series 4 to 6 in three more).
inline constexpr QRgb GroupColors[3] = {qRgb(70, 130, 180), qRgb(34, 139, 34), qRgb(176, 48, 96)};
QRgb DefaultSeriesColor(int series); // series from 0

// Pen widths are in the chart control's units; one unit is a tenth of a pixel.
inline constexpr double PenPixelsPerUnit = 0.1;

// The rows [First, First + Count) of a chart, 0-based: the rows on show.
struct RowSpan {
    int First = 0;
    int Count = 0;
    int End() const { return First + Count; }
    bool operator==(const RowSpan&) const = default;
};

// ---------------------------------------------------------------- value axis

// Smallest and largest value of some rows, and whether all are whole numbers.
// Lo <= 0 <= Hi: the axis always shows zero.
struct ValueRange {
    double Lo = 0;
    double Hi = 0;
    bool Whole = true;
};
ValueRange RangeOf(const ChartGrid& grid, RowSpan rows);

// A value axis from Lo to Hi in round steps (1, 2, 2.5 or 5 times a power of
// ten); whole numbers get whole steps.
struct ValueAxis {
    double Lo = 0;
    double Hi = 1;
    double Step = 1;
    int Decimals = 0;
};
ValueAxis MakeValueAxis(const ValueRange& data, int maxTicks);
// The same over exactly Lo to Hi, without zero unless they hold it.
ValueAxis MakeValueAxisSpanning(const ValueRange& data, int maxTicks);
// The values that get a grid line and a label, from Lo up to Hi.
std::vector<double> AxisTicks(const ValueAxis& axis);
QString TickText(double v, int decimals);

// ------------------------------------------------------------ category axis

// Categories per label and per tick mark for a row count: automatic (0) up
// to 100 rows, otherwise rows / 50 rounded to the nearest whole number,
// halves to the even one.
int CategorySpacingFor(int rows);

struct CategorySpacing {
    bool Auto = true;
    int PerLabel = 1;
    int PerTick = 1;
};

// The rows of view that are multiples of step, so that labels and ticks
// stay on the same rows while the view moves.
std::vector<int> RowsEvery(RowSpan view, int step);

// The row labels that the spacing asks for (every PerLabel-th row of the
// view, every row when automatic), as the painter measured them.
struct RowLabelSizes {
    std::vector<int> Rows;
    std::vector<int> Widths; // advance of each label; 0 for an empty one
    int MaxWidth = 0;
    int InkAbove = 0; // ink of the labels above and below their baseline
    int InkBelow = 0;
};

// Which labels and ticks are drawn, and how much room they take below the plot.
struct CategoryLabels {
    int LabelStep = 1;
    int TickStep = 1;
    // Of the labelled rows only every DrawEvery-th is drawn.
    int DrawEvery = 1;
    bool Rotated = false;
    std::vector<int> LabelRows;
    int Height = 0;
};
CategoryLabels ThinLabels(const CategorySpacing& spacing, RowSpan view, double rowWidth,
                          const RowLabelSizes& labels, int lineHeight);

// ------------------------------------------------------------------ layout

// What the layout needs from the painter: sizes of its font and the widths
// of texts.
struct TextSizes {
    int Height = 0;
    int Ascent = 0;
    // Height of the ink of the digits, which centres the value labels.
    int DigitsHeight = 0;
    std::function<int(const QString&)> Width;
};

struct ChartLayoutInput {
    QRect Area;
    TextSizes Text;
    int SeriesCount = 1;
    // Width of each legend entry, swatch and text.
    std::vector<int> LegendEntryWidths;
    ValueRange Data;
    CategorySpacing Spacing;
    RowSpan View;
    RowLabelSizes Labels;
};

struct ValueTick {
    int Y = 0;
    QString Text;
    QPointF TextAt; // baseline start
};

struct CategoryLabel {
    int Row = 0;
    int Width = 0;
    // Upright: where the text starts on its baseline. Rotated: the point the
    // text is turned about, and the text's start from there.
    QPointF At;
    QPointF Offset;
    QRectF Box; // where the label's text lies
};

struct LegendEntry {
    QRect Swatch;
    QPointF TextAt;
};

// Where everything of the chart lies, and the scale of the plot.
struct ChartLayout {
    QRect Plot;
    ValueAxis Axis;
    RowSpan View;
    CategoryLabels Categories;
    std::vector<ValueTick> Ticks;
    std::vector<QLineF> CategoryTicks;
    std::vector<CategoryLabel> Labels;
    std::vector<LegendEntry> Legend;
    int TickLength = 4;

    // Pixels per row.
    double RowWidth() const;
    // Centre of a row (0-based, in or out of the view).
    double XCentre(int row) const;
    double Y(double v) const;
    int ZeroY() const;
    // The row whose column holds x, or -1 outside the plot's width.
    int RowAt(double x) const;
    // Where row (fractional) stands at x.
    double RowPosition(double x) const;
};
ChartLayout LayOutChart(const ChartLayoutInput& in);

// ---------------------------------------------------------------- reduction

// Value of largest magnitude, first, minimum, maximum and last of the rows
// that fall into one pixel column.
struct ColumnSummary {
    double Peak = ChartGrid::NoValue;
    double First = ChartGrid::NoValue;
    double Min = ChartGrid::NoValue;
    double Max = ChartGrid::NoValue;
    double Last = ChartGrid::NoValue;
    bool GapBefore = false; // an empty cell lies between the previous value and First
    bool GapAfter = false;  // an empty cell follows Last within the column
};

// The view's rows as the plot's columns: one per row, or, with more rows than
// pixels, one per pixel column summarising the rows that fall into it.
struct PlotColumns {
    PlotColumns(const ChartGrid& grid, RowSpan view, int plotWidth);
    bool Reduced() const { return reduced_; }
    int Count() const { return count_; }
    // The value that stands for column c of series k.
    double Value(int c, int k) const;
    // Series-major: Count() summaries per series; empty unless Reduced().
    const ColumnSummary* Summaries(int k) const;

  private:
    const ChartGrid& grid_;
    RowSpan view_;
    bool reduced_ = false;
    int count_ = 0;
    std::vector<ColumnSummary> sums_;
};
std::vector<ColumnSummary> ReduceToColumns(const ChartGrid& grid, RowSpan view, int columns);

// ------------------------------------------------------------------ series

struct BarShape {
    QRect Rect;
    int Series = 0;
    int Edge = 0; // width of the outline inside the bar; 0 for none
};
// In drawing order. outlines: the pen width of each series in pixels.
std::vector<BarShape> LayOutBars(const ChartLayout& layout, const PlotColumns& columns,
                                 const std::vector<double>& outlines);

struct LineShape {
    std::vector<QLineF> Segments;
    std::vector<QPointF> Joints; // where a dot closes the joint of two segments
    double PenWidth = 1;
};
LineShape LayOutLine(const ChartLayout& layout, const ChartGrid& grid, const PlotColumns& columns,
                     int series, double penPixels);

// The clip of the series: the plot, and for lines half the widest pen above
// and below it.
QRect SeriesClip(const QRect& plot, ChartType type, const std::vector<double>& penPixels);

// ---------------------------------------------------------- zoom and readout

// At least this many rows stay in view when zooming in.
inline constexpr int MinimumZoomRows = 10;

// The view after steps of the wheel (positive: in) about the fractional
// row anchor, which stays where it is. Each step shows a fifth fewer rows, or
// a quarter more, and always at least one row fewer or more while it can.
RowSpan ZoomView(RowSpan view, int rows, double anchor, double steps);
// The view moved by a number of rows, kept inside the chart.
RowSpan PanView(RowSpan view, int rows, int by);
// The view moved as little as needed to show row.
RowSpan ViewShowing(RowSpan view, int rows, int row);
// The view when a chart of oldRows rows gets newRows: a view of all rows
// shows all the new ones; a view that ends at the last row keeps its width
// and ends at the new last row; any other keeps its rows, inside the chart.
RowSpan FollowView(RowSpan view, int oldRows, int newRows);
// "rows 2301–2460 of 10000": the note of a zoomed view.
QString ViewNote(RowSpan view, int rows);

// Where the readout's line and box go: the line through the row's centre
// from the top to the bottom of the plot, the box beside it, on the right
// unless it would leave the area.
struct ReadoutPlace {
    QLineF Line;
    QRect Box;
};
ReadoutPlace PlaceReadout(const ChartLayout& layout, const QRect& area, int row, QSize box);

} // namespace orv
