// The chart control: its settings, and the painter of the geometry that
// chartgeometry.cpp works out.
#include "chartwidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr QRgb Background = qRgb(255, 255, 255);
constexpr QRgb GridColor = qRgb(225, 225, 225);
constexpr QRgb AxisColor = qRgb(110, 110, 110);
constexpr QRgb ZeroColor = qRgb(60, 60, 60);
constexpr QRgb TextColor = qRgb(40, 40, 40);

// Blends each colour channel from a towards b by part and rounds: part 0 gives a and part 1 gives
// b. For a red of 200 going to 80 at part 0.1, the result is 200 + (80 - 200) * 0.1 = 188. The
// result is opaque, whatever the alpha of a and b.
QColor Mix(const QColor& a, const QColor& b, double part) {
    auto mix = [part](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * part)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

} // namespace

// Settings for three series exist from the start, so a group chart of up to three series finds its
// colours, pen widths and legend texts in place. PaintChart fills the whole widget first, which is
// what lets the paint event be marked opaque.
ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("graphical value"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    EnsureSeriesSettings(3);
}

void ChartWidget::Changed() {
    // Every setter ends here. Dropping the cached geometry makes the next Layout() work it out
    // again from the present settings.
    layout_.reset();
    // A chart sets thousands of row labels one by one: one repaint for all.
    if (repaintPending_) return;
    repaintPending_ = true;
    update();
}

// Grows the per-series colours, pen widths and legend texts, and never shrinks them. New slots get
// DefaultSeriesColor of their zero-based index, pen width 1 and an empty text. The settings of
// series past the present count therefore survive until they are set again.
void ChartWidget::EnsureSeriesSettings(int series) {
    const auto n = static_cast<std::size_t>(std::max(series, 0));
    while (colors_.size() < n)
        colors_.emplace_back(DefaultSeriesColor(static_cast<int>(colors_.size())));
    if (penWidths_.size() < n) penWidths_.resize(n, 1);
    if (legendTexts_.size() < n) legendTexts_.resize(n);
}

// Cells shared by the old and new size are kept: going from 100 rows to 50 keeps rows 1 to 50 of
// each series. The new grid takes series_ as its width. Row labels past the new count are dropped,
// and added rows get empty labels.
void ChartWidget::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    if (rows != grid_.Rows) {
        ChartGrid grid(rows, series_);
        const int keep = std::min(rows, grid_.Rows);
        for (int i = 0; i < keep; ++i)
            for (int k = 0; k < series_ && k < grid_.Series; ++k) grid.At(i, k) = grid_.At(i, k);
        grid_ = std::move(grid);
    }
    rows_ = rows;
    rowLabels_.resize(static_cast<std::size_t>(rows));
    Changed();
}

void ChartWidget::SetSeriesCount(int series) {
    // A chart has at least one series: 0 or a negative count becomes 1. Cells of the series both
    // grids share are carried over row by row.
    series = std::max(series, 1);
    if (series != grid_.Series) {
        ChartGrid grid(rows_, series);
        for (int i = 0; i < rows_; ++i)
            for (int k = 0; k < series && k < grid_.Series; ++k) grid.At(i, k) = grid_.At(i, k);
        grid_ = std::move(grid);
    }
    series_ = series;
    EnsureSeriesSettings(series);
    Changed();
}

void ChartWidget::SetLegendPlacement(LegendPlace place) {
    legendPlace_ = place;
    // Until a placement has been set, PaintChart draws no legend at all.
    legendPlaced_ = true;
    Changed();
}

void ChartWidget::SetLegendText(int series, const QString& text) {
    // A series below 1 is ignored. One past the present count grows the settings instead of being
    // refused, so a text can be set before the series count is.
    if (series < 1) return;
    EnsureSeriesSettings(series);
    legendTexts_[static_cast<std::size_t>(series - 1)] = text;
    Changed();
}

void ChartWidget::SetCategorySpacingAuto() {
    spacingAuto_ = true;
    Changed();
}

void ChartWidget::SetCategorySpacing(int perLabel, int perTick) {
    spacingAuto_ = false;
    // Zero or negative steps become 1, so every category can still be labelled and ticked.
    perLabel_ = std::max(perLabel, 1);
    perTick_ = std::max(perTick, 1);
    Changed();
}

void ChartWidget::SetSeriesColor(int series, QColor color) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    colors_[static_cast<std::size_t>(series - 1)] = color;
    Changed();
}

void ChartWidget::SetChartType(ChartType type) {
    type_ = type;
    Changed();
}

void ChartWidget::SetPenWidth(int series, int width) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    // A negative width is stored as 0.
    penWidths_[static_cast<std::size_t>(series - 1)] = std::max(width, 0);
    Changed();
}

void ChartWidget::SetData(ChartGrid grid) {
    // The cell count must be rows times series: 10 rows of 2 series need 20 cells. Existing row
    // labels are not cleared, only fitted to the new row count, so the caller sets them again
    // after the data.
    if (grid.Rows < 0 || grid.Series < 1 ||
        grid.Cells.size() !=
            static_cast<std::size_t>(grid.Rows) * static_cast<std::size_t>(grid.Series))
        return; // a malformed grid is refused; the chart stays as it is
    rows_ = grid.Rows;
    series_ = grid.Series;
    grid_ = std::move(grid);
    rowLabels_.resize(static_cast<std::size_t>(rows_));
    EnsureSeriesSettings(series_);
    Changed();
}

void ChartWidget::SetRowLabel(int row, const QString& label) {
    // Rows are 1-based here but stored from 0. A row outside 1..rows_ is ignored, so labels have
    // to come after the row count or the data that set it.
    if (row < 1 || row > rows_) return;
    rowLabels_[static_cast<std::size_t>(row - 1)] = label;
    Changed();
}

QString ChartWidget::LegendText(int series) const {
    if (series < 1 || series > static_cast<int>(legendTexts_.size())) return {};
    return legendTexts_[static_cast<std::size_t>(series - 1)];
}

QColor ChartWidget::SeriesColor(int series) const {
    if (series < 1 || series > static_cast<int>(colors_.size())) return {};
    return colors_[static_cast<std::size_t>(series - 1)];
}

int ChartWidget::PenWidth(int series) const {
    if (series < 1 || series > static_cast<int>(penWidths_.size())) return 0;
    return penWidths_[static_cast<std::size_t>(series - 1)];
}

double ChartWidget::Value(int row, int series) const {
    // Both indexes are 1-based. Anything outside the grid reads as NoValue rather than failing.
    if (row < 1 || row > grid_.Rows || series < 1 || series > grid_.Series)
        return ChartGrid::NoValue;
    return grid_.At(row - 1, series - 1);
}

QString ChartWidget::RowLabel(int row) const {
    if (row < 1 || row > static_cast<int>(rowLabels_.size())) return {};
    return rowLabels_[static_cast<std::size_t>(row - 1)];
}

std::vector<QRectF> ChartWidget::LabelRects() const {
    std::vector<QRectF> rects;
    // Asking for the label boxes works out the layout at the present size if no cached one exists.
    for (const CategoryLabel& l : Layout().Labels) rects.push_back(l.Box);
    return rects;
}

// ---------------------------------------------------------------- painting

const ChartLayout& ChartWidget::Layout() const {
    // Layout() is const but fills the mutable cache. It is recomputed only after Changed() has
    // reset it.
    if (layout_) return *layout_;
    const QFontMetrics fm(font());
    ChartLayoutInput in;
    in.Area = rect();
    in.Text.Height = fm.height();
    in.Text.Ascent = fm.ascent();
    // The height of the ink of digits and a colon, the characters of the time labels.
    in.Text.DigitsHeight = fm.tightBoundingRect(QStringLiteral("0123456789:")).height();
    in.Text.Width = [&fm](const QString& text) { return fm.horizontalAdvance(text); };
    in.SeriesCount = series_;
    for (int k = 0; k < series_; ++k)
        in.LegendEntryWidths.push_back(
            fm.horizontalAdvance(legendTexts_[static_cast<std::size_t>(k)]));
    in.Legend = legendPlace_;
    in.View = {0, rows_};
    in.Data = RangeOf(grid_, in.View);
    in.Spacing = {spacingAuto_, perLabel_, perTick_};
    RowLabelSizes& labels = in.Labels;
    // Automatic spacing measures the label of every row. A fixed spacing passes its per-label
    // step, so only the rows it labels are measured.
    labels.Rows = RowsEvery(in.View, in.Spacing.Auto ? 1 : in.Spacing.PerLabel);
    for (int r : labels.Rows) {
        const QString& text = rowLabels_[static_cast<std::size_t>(r)];
        if (text.isEmpty()) {
            // A width of -1 marks a row with no label. Empty labels add nothing to the widest
            // width or to the ink extents.
            labels.Widths.push_back(-1);
            continue;
        }
        labels.Widths.push_back(fm.horizontalAdvance(text));
        labels.MaxWidth = std::max(labels.MaxWidth, labels.Widths.back());
        const QRect ink = fm.tightBoundingRect(text);
        // The ink rect's top lies above the baseline as a negative value. The bottom is inclusive,
        // hence the +1 for the pixels below.
        labels.InkAbove = std::max(labels.InkAbove, -ink.top());
        labels.InkBelow = std::max(labels.InkBelow, ink.bottom() + 1);
    }
    layout_ = LayOutChart(in);
    return *layout_;
}

void ChartWidget::PaintChart(QPainter& p, const ChartLayout& layout) const {
    p.fillRect(rect(), QColor(Background));
    const QRect& plot = layout.Plot;

    // Grid lines and value labels.
    p.setFont(font());
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const ValueTick& t : layout.Ticks) {
        p.setPen(QColor(GridColor));
        p.drawLine(plot.left(), t.Y, plot.right(), t.Y);
        p.setPen(QColor(AxisColor));
        p.drawLine(plot.left() - layout.TickLength, t.Y, plot.left() - 1, t.Y);
        if (t.Text.isEmpty()) continue;
        p.setPen(QColor(TextColor));
        p.drawText(t.TextAt, t.Text);
    }

    // The plot frame lies under the series: values at the ends of the axis
    // stay visible.
    p.setPen(QColor(GridColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // The series.
    std::vector<double> pens;
    for (int k = 0; k < series_; ++k)
        pens.push_back(penWidths_[static_cast<std::size_t>(k)] * PenPixelsPerUnit);
    p.save();
    p.setClipRect(SeriesClip(plot, type_, pens));
    const PlotColumns columns(grid_, layout.View, plot.width());
    if (type_ == ChartType::Bar2d) {
        for (const BarShape& bar : LayOutBars(layout, columns, pens)) {
            const auto k = static_cast<std::size_t>(bar.Series);
            const QColor fill = colors_[k];
            p.fillRect(bar.Rect, fill);
            if (bar.Edge == 0) continue;
            // An outline thinner than a pixel tints the edge pixels by the
            // part of them it would cover.
            const QColor edge = Mix(fill, fill.darker(250), std::min(1.0, pens[k]));
            const QRect& r = bar.Rect;
            const int t = bar.Edge;
            // Four strips of thickness t along the top, bottom, left and right edges. The corners
            // are painted twice in the same colour.
            p.fillRect(QRect(r.left(), r.top(), r.width(), t), edge);
            p.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), edge);
            p.fillRect(QRect(r.left(), r.top(), t, r.height()), edge);
            p.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), edge);
        }
    } else {
        // Flat-capped segments (a wide polyline or round caps cost many times
        // more). Smoothed while each row has pixels of its own, with a dot on
        // each point to close the joints; plain where pixel columns hold
        // several rows.
        p.setRenderHint(QPainter::Antialiasing, !columns.Reduced());
        for (int k = 0; k < series_; ++k) {
            const LineShape line =
                LayOutLine(layout, grid_, columns, k, pens[static_cast<std::size_t>(k)]);
            const QColor colour = colors_[static_cast<std::size_t>(k)];
            QPen pen(colour, line.PenWidth);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLines(line.Segments.data(), static_cast<int>(line.Segments.size()));
            // Dots are added only above 1.5 pixels. A line of width 30 (3 pixels) gets dots of
            // radius 1.5 at its joints.
            if (line.PenWidth > 1.5 && !line.Joints.empty()) {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                for (const QPointF& j : line.Joints)
                    p.drawEllipse(j, line.PenWidth / 2, line.PenWidth / 2);
                p.setBrush(Qt::NoBrush);
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.restore();

    // Zero line and value axis over the series.
    p.setPen(QColor(AxisColor));
    p.drawLine(plot.left() - 1, plot.top(), plot.left() - 1, plot.bottom());
    const int zeroY = layout.ZeroY();
    p.setPen(QPen(QColor(ZeroColor), 1));
    p.drawLine(plot.left() - 1, zeroY, plot.right(), zeroY);

    // Category ticks and labels.
    if (layout.View.Count > 0) {
        p.setPen(QColor(AxisColor));
        p.drawLines(layout.CategoryTicks.data(), static_cast<int>(layout.CategoryTicks.size()));
        p.setPen(QColor(TextColor));
        for (const CategoryLabel& l : layout.Labels) {
            // CategoryLabel::Row is a zero-based index into the stored labels.
            const QString& text = rowLabels_[static_cast<std::size_t>(l.Row)];
            // Rotated labels turn about their anchor by -90 degrees, so the text runs upwards.
            // Offset is applied in the rotated frame.
            if (layout.Categories.Rotated) {
                p.save();
                p.translate(l.At);
                p.rotate(-90);
                p.drawText(l.Offset, text);
                p.restore();
            } else {
                p.drawText(l.At, text);
            }
        }
    }

    // No legend before any chart placed it.
    for (int k = 0; k < series_ && legendPlaced_; ++k) {
        const auto i = static_cast<std::size_t>(k);
        p.fillRect(layout.Legend[i].Swatch, colors_[i]);
        p.setPen(QColor(TextColor));
        p.drawText(layout.Legend[i].TextAt, legendTexts_[i]);
    }
}

void ChartWidget::paintEvent(QPaintEvent*) {
    // The flag is cleared before painting, so a change arriving after this point schedules a fresh
    // update.
    repaintPending_ = false;
    QPainter p(this);
    PaintChart(p, Layout());
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
    // The layout depends on rect(), so a new size discards it.
    Changed();
    QWidget::resizeEvent(event);
}

void ChartWidget::changeEvent(QEvent* event) {
    // The layout measures text with the widget's font, so a font change discards it too.
    if (event->type() == QEvent::FontChange) Changed();
    QWidget::changeEvent(event);
}

} // namespace orv
