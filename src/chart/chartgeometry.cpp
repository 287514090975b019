// The chart's geometry: axis, labels, reduction, bars, lines, legend, zoom.
#include "chartgeometry.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Length of the tick marks of both axes.
constexpr int TickLength = 4;
// Between the widget's edge and everything inside.
constexpr int Margin = 6;
// Between two legend entries side by side.
constexpr int LegendEntryGap = 14;
// The readout box keeps this far from its line.
constexpr int ReadoutGap = 8;

// Colours for series whose number modulo 6 is 3, 4 or 5; DefaultSeriesColor takes the first three
// of the six from GroupColors.
constexpr QRgb MoreSeriesColors[3] = {qRgb(218, 165, 32), qRgb(106, 90, 205), qRgb(0, 139, 139)};

} // namespace

// A cell without a value is any non-finite double (NaN or an infinity); every drawing and
// reduction step below skips such cells as gaps.
bool HasValue(double v) {
    return std::isfinite(v);
}

// Colours repeat every six series: for a non-negative series, series 7 gives k = 1
// (GroupColors[1]) and series 4 gives k = 1 of MoreSeriesColors.
QRgb DefaultSeriesColor(int series) {
    const int k = series % 6;
    return k < 3 ? GroupColors[k] : MoreSeriesColors[k - 3];
}

// ---------------------------------------------------------------- value axis

ValueRange RangeOf(const ChartGrid& grid, RowSpan rows) {
    // Cells are row-major with grid.Series values per row, so rows First..End()-1 are the flat
    // indexes First*Series up to End()*Series; Whole stays set only while every finite value seen
    // is an integer.
    ValueRange r;
    const auto from = static_cast<std::size_t>(rows.First) * static_cast<std::size_t>(grid.Series);
    const auto to = static_cast<std::size_t>(rows.End()) * static_cast<std::size_t>(grid.Series);
    // The size check cuts a span that reaches past the grid's last row instead of reading beyond
    // Cells.
    for (std::size_t i = from; i < to && i < grid.Cells.size(); ++i) {
        const double v = grid.Cells[i];
        if (!HasValue(v)) continue;
        r.Lo = std::min(r.Lo, v);
        r.Hi = std::max(r.Hi, v);
        if (r.Whole && v != std::floor(v)) r.Whole = false;
    }
    return r;
}

// Zero is pulled into the range so bars always rise from a visible zero line: data 3..8 becomes an
// axis over 0..8.
ValueAxis MakeValueAxis(const ValueRange& data, int maxTicks) {
    return MakeValueAxisSpanning({std::min(0.0, data.Lo), std::max(0.0, data.Hi), data.Whole},
                                 maxTicks);
}

// An empty or NaN span becomes lo..lo+1. Step is the smallest of 1, 2, 2.5, 5 or 10 times a power
// of ten that covers the range in maxTicks steps: 0..8 with 5 ticks gives raw 1.6, mag 1, step 2,
// axis 0..8.
ValueAxis MakeValueAxisSpanning(const ValueRange& data, int maxTicks) {
    double lo = data.Lo;
    double hi = data.Hi;
    // Setting hi to lo + 1 keeps raw above zero, so log10 below never sees zero or a negative
    // value.
    if (!(hi > lo)) hi = lo + 1;
    maxTicks = std::max(2, maxTicks);
    const double raw = (hi - lo) / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // Whole numbers get whole steps: no 2.5 below 10, nothing below 1.
        if (data.Whole && std::fmod(m * mag, 1.0) != 0) continue;
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    }
    if (data.Whole) step = std::max(step, 1.0);
    ValueAxis a;
    a.Step = step;
    // The 1e-9 nudges keep floating error such as 2.9999999999 from pushing either end out by a
    // whole extra step.
    a.Lo = std::floor(lo / step + 1e-9) * step;
    a.Hi = std::ceil(hi / step - 1e-9) * step;
    // This keeps Hi above Lo even after rounding, which Y relies on to divide by Hi - Lo.
    if (a.Hi <= a.Lo) a.Hi = a.Lo + step;
    // Decimals show one step exactly: step 0.25 gives ceil(0.602) = 1, then 0.25 × 10 leaves 0.5,
    // so the next line raises it to 2 ("0.25").
    a.Decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    if (step < 1 && std::fmod(step * std::pow(10.0, a.Decimals), 1.0) > 1e-6) ++a.Decimals;
    return a;
}

// The half-step slack on the bound keeps accumulated rounding from dropping the tick at Hi; an
// axis 0..8 in steps of 2 yields 0, 2, 4, 6, 8.
std::vector<double> AxisTicks(const ValueAxis& axis) {
    std::vector<double> ticks;
    // Summed step by step: these are the values the labels show.
    for (double v = axis.Lo; v <= axis.Hi + axis.Step * 0.5; v += axis.Step) ticks.push_back(v);
    return ticks;
}

QString TickText(double v, int decimals) {
    if (std::fabs(v) < 1e-12) v = 0; // no "-0"
    return QString::number(v, 'f', decimals);
}

// ------------------------------------------------------------ category axis

int CategorySpacingFor(int rows) {
    // Up to 100 rows there is no fixed spacing (0); above that, rows / 50 is rounded half to even:
    // 130 gives 3, 125 gives 2, 175 gives 4.
    if (rows <= 100) return 0;
    const int whole = rows / 50;
    const int rest2 = (rows % 50) * 2;
    if (rest2 > 50 || (rest2 == 50 && whole % 2 == 1)) return whole + 1;
    return whole;
}

// The rows of the view that are multiples of step: view 7..19 with step 5 gives 10 and 15. A step
// of zero or less counts as 1.
std::vector<int> RowsEvery(RowSpan view, int step) {
    std::vector<int> rows;
    step = std::max(step, 1);
    const int first = (view.First + step - 1) / step * step;
    for (int r = first; r < view.End(); r += step) rows.push_back(r);
    return rows;
}

CategoryLabels ThinLabels(const CategorySpacing& spacing, RowSpan view, double rowWidth,
                          const RowLabelSizes& labels, int lineHeight) {
    CategoryLabels c;
    c.LabelStep = spacing.Auto ? 1 : spacing.PerLabel;
    c.TickStep = spacing.Auto ? 1 : spacing.PerTick;
    c.LabelRows = labels.Rows;
    // Labels need their widest width plus 6 pixels per label slot; otherwise they are turned, and
    // a turned label needs its ink height plus 3. With rowWidth 4, LabelStep 1 and 12 pixels of
    // ink, need is 15 and DrawEvery is 4.
    if (labels.MaxWidth > 0 && labels.MaxWidth + 6 > c.LabelStep * rowWidth) {
        // Too wide side by side: stand them on end, and where even that is
        // too tight keep only every DrawEvery-th one.
        c.Rotated = true;
        const double need = labels.InkAbove + labels.InkBelow + 3;
        c.DrawEvery = std::max(1, static_cast<int>(std::ceil(need / (c.LabelStep * rowWidth))));
        // With automatic spacing the thinning moves into LabelStep and TickStep (4 in that
        // example) and LabelRows is rebuilt; with fixed spacing the rows stay and the caller skips
        // by DrawEvery instead.
        if (spacing.Auto) {
            // Automatic spacing thins the labels and the ticks alike.
            c.LabelStep *= c.DrawEvery;
            c.TickStep = c.LabelStep;
            c.DrawEvery = 1;
            c.LabelRows = RowsEvery(view, c.LabelStep);
        }
    }
    // A turned label stands as tall as its width; with no labels at all, only the ticks and their
    // gap take height.
    c.Height = TickLength + 3 +
               (labels.MaxWidth == 0 ? 0
                : c.Rotated          ? labels.MaxWidth
                                     : lineHeight);
    return c;
}

// ------------------------------------------------------------------ layout

double ChartLayout::RowWidth() const {
    // With an empty view the whole plot width counts as one row, so nothing divides by zero.
    return View.Count > 0 ? double(Plot.width()) / View.Count : Plot.width();
}

// Rows are centred in their slots: plot left 50, width 200 and 10 rows from row 0 put row 3 at 50
// + 3.5 × 20 = 120.
double ChartLayout::XCentre(int row) const {
    return Plot.left() + ((row - View.First) + 0.5) * RowWidth();
}

// Axis.Hi maps to the plot's top pixel row and Axis.Lo to its bottom one (top + height - 1).
double ChartLayout::Y(double v) const {
    const double top = Plot.top();
    const double height = Plot.height() - 1;
    return top + (Axis.Hi - v) / (Axis.Hi - Axis.Lo) * height;
}

int ChartLayout::ZeroY() const {
    return static_cast<int>(std::lround(Y(0)));
}

// The inverse of XCentre without the half-row offset: the plot's left edge is View.First, the
// middle of the first slot is First + 0.5.
double ChartLayout::RowPosition(double x) const {
    return View.First + (x - Plot.left()) / RowWidth();
}

// -1 for an empty view or an x outside the plot; the clamp catches rounding at the right edge that
// would give End().
int ChartLayout::RowAt(double x) const {
    if (View.Count <= 0 || x < Plot.left() || x >= Plot.left() + Plot.width()) return -1;
    const int row = static_cast<int>(std::floor(RowPosition(x)));
    return std::clamp(row, View.First, View.End() - 1);
}

namespace {

// Width of the label of row r; -1 for an empty label.
int LabelWidthOf(const RowLabelSizes& labels, int r, int step) {
    if (labels.Rows.empty()) return -1;
    const auto i = static_cast<std::size_t>((r - labels.Rows.front()) / step);
    return i < labels.Widths.size() ? labels.Widths[i] : -1;
}

// The legend's entries side by side, centred in legendRect.
void PlaceLegend(ChartLayout& out, const ChartLayoutInput& in, const QRect& legendRect, int swatch,
                 const std::vector<int>& entryWidths, int legendWidth) {
    const TextSizes& text = in.Text;
    // A legend wider than its rect starts at the rect's left edge and runs off to the right rather
    // than to the left.
    int x = std::max(legendRect.left() + (legendRect.width() - legendWidth) / 2, legendRect.left());
    const int y = legendRect.top() + (legendRect.height() - text.Height) / 2;
    for (int k = 0; k < in.SeriesCount; ++k) {
        LegendEntry e;
        // The swatch is centred on the text line, and the text starts 5 pixels after it, its
        // baseline one ascent below the line's top.
        e.Swatch = QRect(x, y + (text.Height - swatch) / 2, swatch, swatch);
        e.TextAt = QPointF(x + swatch + 5, y + text.Ascent);
        out.Legend.push_back(e);
        x += entryWidths[k] + LegendEntryGap;
    }
}

} // namespace

// Sizes and places the legend line at the bottom, then the value axis and plot in two passes, then
// the value ticks, category ticks and labels, and finally the legend entries.
ChartLayout LayOutChart(const ChartLayoutInput& in) {
    ChartLayout out;
    out.View = in.View;
    out.TickLength = TickLength;
    const TextSizes& text = in.Text;
    const int series = in.SeriesCount;

    // The legend: one entry per series, a swatch and the legend text.
    const int swatch = std::max(8, text.Ascent - 2);
    std::vector<int> entryWidths(series);
    int legendWidth = 0;
    for (int k = 0; k < series; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // An entry without a given text width is only its swatch and gap.
        const int w = swatch + 5 + (i < in.LegendEntryWidths.size() ? in.LegendEntryWidths[i] : 0);
        entryWidths[i] = w;
        legendWidth += w + (k > 0 ? LegendEntryGap : 0);
    }
    // The legend takes a line at the bottom; the rest is the plot's.
    QRect inner = in.Area.adjusted(Margin, Margin, -Margin, -Margin);
    const int legendHeight = text.Height + 2;
    const QRect legendRect(inner.left(), inner.bottom() - legendHeight + 1, inner.width(),
                           legendHeight);
    // The plot keeps a 4-pixel gap above the legend line.
    inner.setBottom(inner.bottom() - legendHeight - 4);

    // Value labels on the left, category labels below. Two passes: the
    // value labels' width depends on the plot's height and back.
    const int topPad = text.Height / 2 + 1;
    // The first guess reserves one text line for category labels; each tick wants two text lines
    // plus 4 pixels, so 300 pixels with 16-pixel text allow 8 ticks.
    int plotHeightGuess = inner.height() - topPad - text.Height - TickLength - 4;
    std::vector<double> ticks;
    // The second pass recomputes with the real plot height, because label width, plot width and
    // category label height (turned or not) depend on one another.
    for (int pass = 0; pass < 2; ++pass) {
        out.Axis = MakeValueAxis(in.Data, std::max(2, plotHeightGuess / (text.Height * 2 + 4)));
        ticks = AxisTicks(out.Axis);
        int valueLabelWidth = 0;
        for (double v : ticks)
            valueLabelWidth = std::max(valueLabelWidth, text.Width(TickText(v, out.Axis.Decimals)));
        const int plotLeft = inner.left() + valueLabelWidth + TickLength + 4;
        // The plot keeps 2 pixels free on the right and never narrows below one pixel.
        const int plotWidth = std::max(1, inner.right() - plotLeft - 2);
        const double w = in.View.Count > 0 ? double(plotWidth) / in.View.Count : plotWidth;
        out.Categories = ThinLabels(in.Spacing, in.View, w, in.Labels, text.Height);
        out.Plot = QRect(plotLeft, inner.top() + topPad, plotWidth,
                         std::max(1, inner.height() - topPad - out.Categories.Height));
        plotHeightGuess = out.Plot.height();
    }
    const QRect& plot = out.Plot;
    const bool empty = in.View.Count <= 0;

    for (double v : ticks) {
        ValueTick t;
        t.Y = static_cast<int>(std::lround(out.Y(v)));
        // On an empty view the ticks keep their Y positions, only without text.
        if (!empty) { // no numbers on an empty chart
            t.Text = TickText(v, out.Axis.Decimals);
            // Right-aligned 3 pixels left of the tick mark, the baseline half the digit height
            // below the tick so the digits centre on it.
            t.TextAt = QPointF(plot.left() - TickLength - 3 - text.Width(t.Text),
                               t.Y + (text.DigitsHeight) / 2.0);
        }
        out.Ticks.push_back(t);
    }

    if (!empty) {
        const CategoryLabels& cat = out.Categories;
        const int axisY = plot.bottom() + 1;
        for (int r : RowsEvery(in.View, cat.TickStep)) {
            // floor + 0.5 puts a one-pixel tick on a pixel centre.
            const double x = std::floor(out.XCentre(r)) + 0.5;
            out.CategoryTicks.emplace_back(x, axisY, x, axisY + TickLength);
        }
        const double labelTop = axisY + TickLength + 3;
        // Labels.Widths were measured at the configured step, not at the thinned LabelStep, so the
        // lookup uses this base step.
        const int baseStep = in.Spacing.Auto ? 1 : in.Spacing.PerLabel;
        for (std::size_t i = 0; i < cat.LabelRows.size(); i += cat.DrawEvery) {
            CategoryLabel l;
            l.Row = cat.LabelRows[i];
            l.Width = LabelWidthOf(in.Labels, l.Row, baseStep);
            if (l.Width < 0) continue;
            const double x = out.XCentre(l.Row);
            if (cat.Rotated) {
                // Reads upwards, its end at the tick.
                const double half = (in.Labels.InkAbove + in.Labels.InkBelow) / 2.0;
                l.At = QPointF(x, labelTop);
                l.Offset = QPointF(-l.Width, (in.Labels.InkAbove - in.Labels.InkBelow) / 2.0);
                l.Box = QRectF(x - half, labelTop, 2 * half, l.Width);
            } else {
                // Unturned labels centre on the row, their baseline one ascent below the label
                // top.
                l.At = QPointF(x - l.Width / 2.0, labelTop + text.Ascent);
                l.Box = QRectF(x - l.Width / 2.0, labelTop, l.Width, text.Height);
            }
            out.Labels.push_back(l);
        }
    }

    PlaceLegend(out, in, legendRect, swatch, entryWidths, legendWidth);
    return out;
}

// ---------------------------------------------------------------- reduction

std::vector<ColumnSummary> ReduceToColumns(const ChartGrid& grid, RowSpan view, int columns) {
    // The result is series-major, summary k × columns + c. Row r falls in column (r - First) ×
    // columns / Count, with a 64-bit product: 1000 rows in 250 columns puts First + 9 in column 2.
    const int series = grid.Series;
    std::vector<ColumnSummary> sums(static_cast<std::size_t>(columns) *
                                    static_cast<std::size_t>(series));
    if (view.Count <= 0 || columns <= 0) return sums;
    for (int k = 0; k < series; ++k) {
        ColumnSummary* col = &sums[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns)];
        // gap tells whether the last row seen for this series was empty, across column borders; it
        // starts false at the view's first row.
        bool gap = false;
        for (int r = view.First; r < view.End(); ++r) {
            const int c =
                static_cast<int>(static_cast<long long>(r - view.First) * columns / view.Count);
            ColumnSummary& s = col[c];
            const double v = grid.At(r, k);
            if (!HasValue(v)) {
                gap = true;
                // GapAfter marks an empty row after a value in the same column; a later value in
                // that column clears it again.
                if (HasValue(s.Last)) s.GapAfter = true;
                continue;
            }
            if (!HasValue(s.First)) {
                s.First = s.Min = s.Max = s.Peak = v;
                // GapBefore records whether empty rows came between this column's first value and
                // the series' previous value.
                s.GapBefore = gap;
            } else {
                s.Min = std::min(s.Min, v);
                s.Max = std::max(s.Max, v);
                // Peak is the value of largest magnitude, the earlier one on ties: -5 and 4 give
                // -5.
                if (std::fabs(v) > std::fabs(s.Peak)) s.Peak = v;
                s.GapAfter = false; // a hole inside the column is bridged
            }
            s.Last = v;
            gap = false;
        }
    }
    return sums;
}

// Reduction only happens when there are more rows than plot pixels, and then there is one column
// per pixel.
PlotColumns::PlotColumns(const ChartGrid& grid, RowSpan view, int plotWidth)
    : grid_(grid), view_(view), reduced_(view.Count > plotWidth),
      count_(reduced_ ? plotWidth : view.Count) {
    if (reduced_) sums_ = ReduceToColumns(grid, view, count_);
}

// Reduced, a column's value is the Peak of its rows; otherwise column c is the grid's cell at row
// First + c.
double PlotColumns::Value(int c, int k) const {
    return reduced_ ? sums_[static_cast<std::size_t>(k) * static_cast<std::size_t>(count_) +
                            static_cast<std::size_t>(c)]
                          .Peak
                    : grid_.At(view_.First + c, k);
}

// sums_ is filled only for a reduced view, so these summaries are read only when Reduced() holds,
// as LayOutLine does.
const ColumnSummary* PlotColumns::Summaries(int k) const {
    return sums_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(count_);
}

// ------------------------------------------------------------------ series

std::vector<BarShape> LayOutBars(const ChartLayout& layout, const PlotColumns& columns,
                                 const std::vector<double>& outlines) {
    std::vector<BarShape> bars;
    const QRect& plot = layout.Plot;
    const int series = static_cast<int>(outlines.size());
    const bool reduce = columns.Reduced();
    const double colW = reduce ? 1.0 : layout.RowWidth();
    const int zeroY = layout.ZeroY();
    // Side by side while each bar gets 2 pixels; otherwise overlapped, the
    // largest first so every series stays visible.
    const double groupW = colW >= 5 ? colW * 0.8 : colW;
    const bool sideBySide = series == 1 || groupW / series >= 2;
    const double barW = sideBySide ? groupW / series : groupW;
    std::vector<int> order(series);
    for (int c = 0; c < columns.Count(); ++c) {
        for (int k = 0; k < series; ++k) order[k] = k;
        if (!sideBySide)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const double va = columns.Value(c, a), vb = columns.Value(c, b);
                return (HasValue(va) ? std::fabs(va) : -1) > (HasValue(vb) ? std::fabs(vb) : -1);
            });
        const double left = reduce ? plot.left() + c : plot.left() + c * colW + (colW - groupW) / 2;
        for (int k : order) {
            const double v = columns.Value(c, k);
            if (!HasValue(v)) continue;
            const double x0 = sideBySide ? left + k * barW : left;
            const int xa = static_cast<int>(std::lround(x0));
            // Every bar is at least one pixel wide.
            const int xb = std::max(xa + 1, static_cast<int>(std::lround(x0 + barW)));
            const int yv = static_cast<int>(std::lround(layout.Y(v)));
            // Above the zero line for positive values, below it for negative
            // ones; zero gives no bar.
            if (yv == zeroY) continue;
            BarShape b;
            b.Series = k;
            // The zero line's own pixel row belongs to neither side: a positive bar ends one row
            // above it, a negative one starts one row below.
            b.Rect = yv < zeroY ? QRect(QPoint(xa, yv), QPoint(xb - 1, zeroY - 1))
                                : QRect(QPoint(xa, zeroY + 1), QPoint(xb - 1, yv));
            const double outline = outlines[k];
            // The outline lies inside the bar, never more than a third of it.
            if (b.Rect.width() >= 4 && b.Rect.height() >= 3 && outline > 0)
                b.Edge = std::clamp(static_cast<int>(std::lround(outline)), 1,
                                    std::min(b.Rect.width(), b.Rect.height()) / 3);
            bars.push_back(b);
        }
    }
    return bars;
}

LineShape LayOutLine(const ChartLayout& layout, const ChartGrid& grid, const PlotColumns& columns,
                     int series, double penPixels) {
    LineShape line;
    line.PenWidth = std::max(1.0, penPixels);
    const QRect& plot = layout.Plot;
    const int k = series;
    // A value without neighbours becomes a short dash.
    const double dash = std::clamp(layout.RowWidth() * 0.6, 2.0, std::max(2.0, line.PenWidth));
    auto y = [&](double v) { return layout.Y(v); };
    if (columns.Reduced()) {
        // One pixel column holds several rows: a segment from the last value
        // of one column to the first of the next, and one over the column's
        // range.
        const ColumnSummary* col = columns.Summaries(k);
        auto x = [&](int c) { return plot.left() + c + 0.5; };
        int prev = -1;
        for (int c = 0; c < columns.Count(); ++c) {
            const ColumnSummary& s = col[c];
            if (!HasValue(s.First)) continue;
            bool joined = false;
            // prev is the last column with a value; it joins this one only when neither side saw
            // an empty row between them.
            if (prev >= 0 && !s.GapBefore && !col[prev].GapAfter) {
                line.Segments.emplace_back(x(prev), y(col[prev].Last), x(c), y(s.First));
                joined = true;
            }
            // A column holding one value that is joined to neither neighbour, and that the next
            // column will not join, is drawn as a dash.
            if (s.Min < s.Max)
                line.Segments.emplace_back(x(c), y(s.Min), x(c), y(s.Max));
            else if (!joined && (c + 1 >= columns.Count() || !HasValue(col[c + 1].First) ||
                                 col[c + 1].GapBefore || s.GapAfter))
                line.Segments.emplace_back(x(c) - dash / 2, y(s.First), x(c) + dash / 2,
                                           y(s.First));
            prev = c;
        }
        return line;
    }
    // Rows just outside the view still join the line to the plot's edges.
    const RowSpan view = layout.View;
    for (int r = view.First; r < view.End(); ++r) {
        const double v = grid.At(r, k);
        if (!HasValue(v)) continue;
        // Neighbours are looked up in the whole grid, so the first and last rows of the view draw
        // segments toward rows outside it, which SeriesClip then cuts at the plot's sides. Each
        // segment is added once, from its right-hand end.
        const bool before = r > 0 && HasValue(grid.At(r - 1, k));
        const bool after = r + 1 < grid.Rows && HasValue(grid.At(r + 1, k));
        const QPointF at(layout.XCentre(r), y(v));
        if (before)
            line.Segments.emplace_back(QPointF(layout.XCentre(r - 1), y(grid.At(r - 1, k))), at);
        if (before || after)
            line.Joints.push_back(at);
        else
            line.Segments.emplace_back(at.x() - dash / 2, at.y(), at.x() + dash / 2, at.y());
        if (after && r + 1 == view.End())
            line.Segments.emplace_back(at, QPointF(layout.XCentre(r + 1), y(grid.At(r + 1, k))));
    }
    return line;
}

QRect SeriesClip(const QRect& plot, ChartType type, const std::vector<double>& penPixels) {
    // Lines may stand out of the plot by half their width, no further.
    int overhang = 0;
    // Only line charts grow, vertically only, by half the widest pen rounded up: a 3-pixel pen
    // gives 2 pixels.
    if (type == ChartType::Line2d)
        for (double pen : penPixels)
            overhang = std::max(overhang, static_cast<int>(std::ceil(pen / 2)));
    return plot.adjusted(0, -overhang, 0, overhang);
}

// ---------------------------------------------------------- zoom and readout

RowSpan ZoomView(RowSpan view, int rows, double anchor, double steps) {
    // An empty view or chart shows all rows. Each step scales the count by 0.8: 100 rows zoom in
    // to 80 or out to 125; the next two lines force at least one row of change.
    if (rows <= 0 || view.Count <= 0) return {0, std::max(rows, 0)};
    int count = static_cast<int>(std::lround(view.Count * std::pow(0.8, steps)));
    if (steps > 0 && count >= view.Count) count = view.Count - 1;
    if (steps < 0 && count <= view.Count) count = view.Count + 1;
    count = std::clamp(count, std::min(MinimumZoomRows, rows), rows);
    // The anchor keeps its place in the view: view 0..99 with anchor 50 zoomed to 80 rows starts
    // at 50 - 0.5 × 80 = 10, clamped into the chart.
    const double part = (anchor - view.First) / view.Count;
    const int first = static_cast<int>(std::lround(anchor - part * count));
    return {std::clamp(first, 0, rows - count), count};
}

RowSpan PanView(RowSpan view, int rows, int by) {
    // The count is first cut to the chart's rows, then the first row is kept between 0 and rows -
    // count.
    const int count = std::clamp(view.Count, 0, std::max(rows, 0));
    return {std::clamp(view.First + by, 0, std::max(rows, 0) - count), count};
}

RowSpan ViewShowing(RowSpan view, int rows, int row) {
    // The smallest pan that brings row into view: view 10..19 and row 25 move by 6, to 16..25.
    if (row < view.First) return PanView(view, rows, row - view.First);
    if (row >= view.End()) return PanView(view, rows, row - view.End() + 1);
    return view;
}

RowSpan FollowView(RowSpan view, int oldRows, int newRows) {
    newRows = std::max(newRows, 0);
    // A view that showed every row (or no rows) keeps showing every row.
    if (oldRows <= 0 || view.Count <= 0 || (view.First <= 0 && view.Count >= oldRows))
        return {0, newRows};
    const int count = std::min(view.Count, newRows);
    // A view at the old end follows new rows: rows 80..99 of 100 become 100..119 of 120. Any other
    // view keeps its first row where it can.
    if (view.End() >= oldRows) return {newRows - count, count};
    return {std::clamp(view.First, 0, newRows - count), count};
}

QString ViewNote(RowSpan view, int rows) {
    // One-based and inclusive: the view of 10 rows from row 0 reads "rows 1–10 of" the total.
    return QStringLiteral("rows %1\u2013%2 of %3").arg(view.First + 1).arg(view.End()).arg(rows);
}

ReadoutPlace PlaceReadout(const ChartLayout& layout, const QRect& area, int row, QSize box) {
    const QRect& plot = layout.Plot;
    const double x = std::floor(layout.XCentre(row)) + 0.5;
    ReadoutPlace place;
    place.Line = QLineF(x, plot.top(), x, plot.bottom());
    const int lineX = static_cast<int>(std::floor(x));
    // The box sits 8 pixels right of the line and flips to its left when it would come within 2
    // pixels of the area's right edge; it never starts left of the area's left edge plus 2.
    int left = lineX + ReadoutGap;
    if (left + box.width() > area.right() - 2) left = lineX - ReadoutGap - box.width();
    left = std::max(left, area.left() + 2);
    int top = plot.top() + 4;
    // It starts 4 pixels below the plot's top and is raised when it would reach the area's bottom,
    // though never above the area's top.
    if (top + box.height() > area.bottom() - 2)
        top = std::max(area.top(), area.bottom() - 2 - box.height());
    place.Box = QRect(QPoint(left, top), box);
    return place;
}

} // namespace orv
