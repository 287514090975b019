// The chart control: its settings, the painter of the geometry that
// chartgeometry.cpp works out, and the reader's readout, zoom and pan.
#include "chartwidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Fixed colours of the chart picture. The background fills the whole widget rectangle first, which
// the opaque-paint attribute set in the constructor relies on.
constexpr QRgb Background = qRgb(255, 255, 255);
constexpr QRgb GridColor = qRgb(225, 225, 225);
constexpr QRgb AxisColor = qRgb(110, 110, 110);
constexpr QRgb ZeroColor = qRgb(60, 60, 60);
constexpr QRgb TextColor = qRgb(40, 40, 40);
constexpr QRgb ReadoutLineColor = qRgb(60, 60, 60);
constexpr QRgb ReadoutBorderColor = qRgb(150, 150, 150);
// The frame of a chart that has the keyboard focus.
constexpr QRgb FocusColor = qRgb(48, 140, 198);
// Boxes over the plot (readout, view note) let a little of it show through.
constexpr int BoxAlpha = 235;
// Between a box's border and its text.
constexpr int BoxPadding = 4;

// Blends two colours channel by channel: part 0 gives a, part 1 gives b. For example, a red of 100
// and 40 with part 0.5 gives lround(100 - 30) = 70. Alpha is not carried over, so the result is
// opaque.
QColor Mix(const QColor& a, const QColor& b, double part) {
    auto mix = [part](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * part)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Side of a colour square beside legend and readout text: the font's ascent less 2, but at least
// 8. An ascent of 13 gives 11; an ascent of 9 gives 8.
int SwatchSize(const QFontMetrics& fm) {
    return std::max(8, fm.ascent() - 2);
}

// Half-open test on both axes: the column at left + width and the row at top + height are outside.
// These match QRect's inclusive right() and bottom().
bool InPlot(const QRect& plot, const QPointF& at) {
    return at.x() >= plot.left() && at.x() < plot.left() + plot.width() && at.y() >= plot.top() &&
           at.y() < plot.top() + plot.height();
}

} // namespace

// Mouse tracking delivers moves without a button held, which the readout under the cursor needs.
// Strong focus lets clicks and tabbing bring the arrow and Home/End keys here.
ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("graphical value"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Settings of three series (a group chart's most) from the start: they
    // can be read before any chart sets them.
    EnsureSeriesSettings(3);
}

// Drops the zoom anchor, the cached layout and the cached picture, so the next paint recomputes
// all of them. repaintPending_ is cleared again in paintEvent.
void ChartWidget::Changed() {
    zoomAnchor_.reset();
    layout_.reset();
    picture_ = QImage();
    // A chart sets thousands of row labels one by one: one repaint for all.
    if (repaintPending_) return;
    repaintPending_ = true;
    update();
}

// Only grows, never shrinks; a negative count counts as 0. New colours come from
// DefaultSeriesColor by 0-based index, and new pens get width 1 (a tenth of a pixel).
void ChartWidget::EnsureSeriesSettings(int series) {
    const auto n = static_cast<std::size_t>(std::max(series, 0));
    while (colors_.size() < n)
        colors_.emplace_back(DefaultSeriesColor(static_cast<int>(colors_.size())));
    if (penWidths_.size() < n) penWidths_.resize(n, 1);
    if (legendTexts_.size() < n) legendTexts_.resize(n);
}

// Values of rows and series present in both the old and new grid are copied; new cells stay
// NoValue. A negative count becomes 0.
void ChartWidget::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    if (rows != grid_.Rows) {
        ChartGrid grid(rows, series_);
        const int keep = std::min(rows, grid_.Rows);
        for (int i = 0; i < keep; ++i)
            for (int k = 0; k < series_ && k < grid_.Series; ++k) grid.At(i, k) = grid_.At(i, k);
        grid_ = std::move(grid);
    }
    const int oldRows = rows_;
    rows_ = rows;
    rowLabels_.resize(rows);
    // FollowView needs the old row count, so rows_ is read before it is overwritten.
    SetView(FollowView(view_, oldRows, rows_));
    Changed();
}

// At least one series. All rows are kept, and series beyond the new count are dropped from the
// grid but keep their colour, pen and legend settings.
void ChartWidget::SetSeriesCount(int series) {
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
    // Until some placement is set, PaintChart draws no legend.
    legendPlace_ = place;
    legendPlaced_ = true;
    Changed();
}

void ChartWidget::SetLegendText(int series, const QString& text) {
    // Series numbers here are 1-based; the settings grow to hold a series that has not been set
    // before.
    if (series < 1) return;
    EnsureSeriesSettings(series);
    legendTexts_[series - 1] = text;
    Changed();
}

void ChartWidget::SetCategorySpacingAuto() {
    spacingAuto_ = true;
    Changed();
}

void ChartWidget::SetCategorySpacing(int perLabel, int perTick) {
    // Fixed spacing; each step is at least 1, so 0 or a negative value means every row.
    spacingAuto_ = false;
    perLabel_ = std::max(perLabel, 1);
    perTick_ = std::max(perTick, 1);
    Changed();
}

void ChartWidget::SetSeriesColor(int series, QColor color) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    colors_[series - 1] = color;
    Changed();
}

void ChartWidget::SetChartType(ChartType type) {
    type_ = type;
    Changed();
}

void ChartWidget::SetPenWidth(int series, int width) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    // A negative width becomes 0.
    penWidths_[series - 1] = std::max(width, 0);
    Changed();
}

void ChartWidget::SetData(ChartGrid grid) {
    // Refuses a grid whose cell count is not rows × series, or that has no series, before any
    // state changes.
    if (grid.Rows < 0 || grid.Series < 1 ||
        grid.Cells.size() !=
            static_cast<std::size_t>(grid.Rows) * static_cast<std::size_t>(grid.Series))
        return; // a malformed grid is refused; the chart stays as it is
    const int oldRows = rows_;
    rows_ = grid.Rows;
    series_ = grid.Series;
    grid_ = std::move(grid);
    rowLabels_.resize(rows_);
    EnsureSeriesSettings(series_);
    SetView(FollowView(view_, oldRows, rows_));
    Changed();
}

void ChartWidget::SetRowLabel(int row, const QString& label) {
    // Rows are 1-based; a row outside 1..rows_ is ignored.
    if (row < 1 || row > rows_) return;
    rowLabels_[row - 1] = label;
    Changed();
}

QString ChartWidget::LegendText(int series) const {
    // The getters take 1-based numbers and return an empty value, 0 or NoValue outside the stored
    // range.
    if (series < 1 || series > static_cast<int>(legendTexts_.size())) return {};
    return legendTexts_[series - 1];
}

QColor ChartWidget::SeriesColor(int series) const {
    if (series < 1 || series > static_cast<int>(colors_.size())) return {};
    return colors_[series - 1];
}

int ChartWidget::PenWidth(int series) const {
    if (series < 1 || series > static_cast<int>(penWidths_.size())) return 0;
    return penWidths_[series - 1];
}

double ChartWidget::Value(int row, int series) const {
    if (row < 1 || row > grid_.Rows || series < 1 || series > grid_.Series)
        return ChartGrid::NoValue;
    return grid_.At(row - 1, series - 1);
}

QString ChartWidget::RowLabel(int row) const {
    if (row < 1 || row > static_cast<int>(rowLabels_.size())) return {};
    return rowLabels_[row - 1];
}

std::vector<QRectF> ChartWidget::LabelRects() const {
    // Boxes of the category labels in the current layout; this builds the layout first if it is
    // not cached.
    std::vector<QRectF> rects;
    for (const CategoryLabel& l : Layout().Labels) rects.push_back(l.Box);
    return rects;
}

// ---------------------------------------------------------------- painting

const ChartLayout& ChartWidget::Layout() const {
    // The layout is cached in layout_ until Changed or SetView resets it. It depends on the widget
    // rectangle, the font, the data in view and the labels.
    if (layout_) return *layout_;
    const QFontMetrics fm(font());
    ChartLayoutInput in;
    in.Area = rect();
    in.Text.Height = fm.height();
    in.Text.Ascent = fm.ascent();
    // The ink height of the digits and colon lets value labels be centred on their grid line.
    in.Text.DigitsHeight = fm.tightBoundingRect(QStringLiteral("0123456789:")).height();
    // The lambda refers to the local metrics, so it works only during this call. The ChartLayout
    // that is kept holds no copy of it.
    in.Text.Width = [&fm](const QString& text) { return fm.horizontalAdvance(text); };
    in.SeriesCount = series_;
    for (int k = 0; k < series_; ++k)
        in.LegendEntryWidths.push_back(fm.horizontalAdvance(legendTexts_[k]));
    in.View = view_;
    // The range covers only the rows in view, so the value axis rescales as the view zooms or
    // pans.
    in.Data = RangeOf(grid_, view_);
    // While zoomed, the spacing follows the rows on show. A view of 80 rows gets automatic spacing
    // (0). A view of 460 rows gets 460 / 50 = 9.2, rounded to 9, so every 9th row is labelled and
    // ticked.
    if (Zoomed()) {
        // The spacing rule over the rows on show keeps the labels readable.
        const int every = CategorySpacingFor(view_.Count);
        in.Spacing = every == 0 ? CategorySpacing{} : CategorySpacing{false, every, every};
    } else {
        in.Spacing = {spacingAuto_, perLabel_, perTick_};
    }
    RowLabelSizes& labels = in.Labels;
    // Automatic spacing measures every row in view; fixed spacing measures only every PerLabel-th
    // row.
    labels.Rows = RowsEvery(view_, in.Spacing.Auto ? 1 : in.Spacing.PerLabel);
    for (int r : labels.Rows) {
        const QString& text = rowLabels_[r];
        if (text.isEmpty()) {
            // An empty label is marked with -1 and adds nothing to the maximum width or the ink.
            labels.Widths.push_back(-1);
            continue;
        }
        labels.Widths.push_back(fm.horizontalAdvance(text));
        labels.MaxWidth = std::max(labels.MaxWidth, labels.Widths.back());
        const QRect ink = fm.tightBoundingRect(text);
        // tightBoundingRect lies in baseline coordinates, with a negative top above the baseline
        // and an inclusive bottom. A top of -9 and a bottom of 2 give 9 pixels of ink above and 3
        // below.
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
    // Without antialiasing, one-pixel grid and axis lines fall on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const ValueTick& t : layout.Ticks) {
        p.setPen(QColor(GridColor));
        p.drawLine(plot.left(), t.Y, plot.right(), t.Y);
        p.setPen(QColor(AxisColor));
        // Tick marks stop one pixel short of the plot, where the value axis is drawn at left() -
        // 1.
        p.drawLine(plot.left() - layout.TickLength, t.Y, plot.left() - 1, t.Y);
        if (t.Text.isEmpty()) continue;
        p.setPen(QColor(TextColor));
        p.drawText(t.TextAt, t.Text);
    }

    // The plot frame lies under the series: values at the ends of the axis
    // stay visible.
    p.setPen(QColor(GridColor));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel larger than given, hence the -1 adjustment.
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // The series.
    std::vector<double> pens;
    // Pen widths in pixels: a width of 15 units is 1.5 px.
    for (int k = 0; k < series_; ++k) pens.push_back(penWidths_[k] * PenPixelsPerUnit);
    p.save();
    // The clip applies only to the series; restore() lifts it before the axes and labels.
    p.setClipRect(SeriesClip(plot, type_, pens));
    // With more rows in view than the plot has pixel columns, the columns summarise several rows
    // each.
    const PlotColumns columns(grid_, layout.View, plot.width());
    if (type_ == ChartType::Bar2d) {
        for (const BarShape& bar : LayOutBars(layout, columns, pens)) {
            const int k = bar.Series;
            const QColor fill = colors_[k];
            p.fillRect(bar.Rect, fill);
            if (bar.Edge == 0) continue;
            // An outline thinner than a pixel tints the edge pixels by the
            // part of them it would cover.
            const QColor edge = Mix(fill, fill.darker(250), std::min(1.0, pens[k]));
            const QRect& r = bar.Rect;
            const int t = bar.Edge;
            // The outline is drawn as four strips of width t inside the bar: top, bottom, left and
            // right. QRect's bottom() and right() are inclusive, hence the +1.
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
            const LineShape line = LayOutLine(layout, grid_, columns, k, pens[k]);
            const QColor colour = colors_[k];
            QPen pen(colour, line.PenWidth);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLines(line.Segments.data(), static_cast<int>(line.Segments.size()));
            // Only pens wider than 1.5 px get round dots at the joints.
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
    // The axis column lies just left of the plot, outside the series clip.
    p.drawLine(plot.left() - 1, plot.top(), plot.left() - 1, plot.bottom());
    const int zeroY = layout.ZeroY();
    p.setPen(QPen(QColor(ZeroColor), 1));
    // The zero line is drawn after the series so it stays visible over bars and lines.
    p.drawLine(plot.left() - 1, zeroY, plot.right(), zeroY);

    // Category ticks and labels.
    if (layout.View.Count > 0) {
        p.setPen(QColor(AxisColor));
        p.drawLines(layout.CategoryTicks.data(), static_cast<int>(layout.CategoryTicks.size()));
        p.setPen(QColor(TextColor));
        for (const CategoryLabel& l : layout.Labels) {
            // l.Row is a 0-based index into rowLabels_.
            const QString& text = rowLabels_[l.Row];
            if (layout.Categories.Rotated) {
                p.save();
                p.translate(l.At);
                // Rotated labels read from bottom to top. At is the pivot point, and Offset is the
                // text start in the rotated frame.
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
        p.fillRect(layout.Legend[k].Swatch, colors_[k]);
        p.setPen(QColor(TextColor));
        p.drawText(layout.Legend[k].TextAt, legendTexts_[k]);
    }

    // The view note sits in the top-right corner of the plot, inset 3 pixels. It is one text line
    // high and as wide as the text plus padding on both sides.
    if (Zoomed()) {
        const QFontMetrics fm(font());
        const QString note = ViewNote(view_, rows_);
        const QSize size(fm.horizontalAdvance(note) + 2 * BoxPadding, fm.height());
        const QRect box(QPoint(plot.right() - 3 - size.width(), plot.top() + 3), size);
        p.fillRect(box, QColor(255, 255, 255, BoxAlpha));
        p.setPen(QColor(TextColor));
        p.drawText(box, Qt::AlignCenter, note);
    }
}

QString ChartWidget::ViewNoteText() const {
    // Empty when all rows are shown.
    return Zoomed() ? ViewNote(view_, rows_) : QString();
}

void ChartWidget::paintEvent(QPaintEvent*) {
    repaintPending_ = false;
    // The picture is sized in device pixels, rounded up: a width of 301 at ratio 1.5 gives 452. A
    // reset (null) picture has size 0×0, so it is repainted for any non-empty widget.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (picture_.size() != pixels) {
        // The chart is painted once; the readout is painted over this copy.
        picture_ = QImage(pixels, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
        QPainter chart(&picture_);
        PaintChart(chart, Layout());
    }
    QPainter p(this);
    p.drawImage(0, 0, picture_);
    // Records the area the readout covered, so SetReadoutRow can repaint just that area later.
    readoutPainted_ = PaintReadout(p);
    if (hasFocus()) PaintFocus(p);
}

void ChartWidget::PaintFocus(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(FocusColor), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A dotted frame one pixel inside the edge; the -2 on the right and bottom allows for the
    // pen's extra pixel.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
    // A new size needs a new layout. The picture's size check in paintEvent would also catch the
    // change.
    Changed();
    QWidget::resizeEvent(event);
}

void ChartWidget::changeEvent(QEvent* event) {
    // Text metrics drive the whole layout, so a new font invalidates it.
    if (event->type() == QEvent::FontChange) Changed();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- readout

int ChartWidget::ReadoutRow() const {
    // The readout row as a 1-based number, or 0 when there is none or it is not in view.
    return Shown(readoutRow_) ? readoutRow_ + 1 : 0;
}

QStringList ChartWidget::ReadoutLines(int row) const {
    QStringList lines;
    // Takes a 0-based row. The first line is "#n", followed by the label if there is one; then
    // comes one line per series.
    if (!Shown(row) || row >= rows_) return lines;
    const int n = row + 1;
    const QString label = RowLabel(n);
    // Row index 4 with the label "Q3" gives "#5  Q3".
    lines << (label.isEmpty() ? QStringLiteral("#%1").arg(n)
                              : QStringLiteral("#%1  %2").arg(n).arg(label));
    for (int k = 1; k <= series_; ++k) {
        const double v = Value(n, k);
        // An empty cell shows an en dash. Otherwise the value text comes from readout_ when one is
        // set, or else is the number with up to 15 significant digits.
        const QString value = !HasValue(v) ? QStringLiteral("\u2013")
                              : readout_   ? readout_->ValueText(k, v)
                                           : QString::number(v, 'g', 15);
        const QString legend = LegendText(k);
        lines << (legend.isEmpty() ? value : legend + QStringLiteral(": ") + value);
    }
    return lines;
}

ReadoutPlace ChartWidget::ReadoutPlaceOf(int row, const QStringList& lines) const {
    const QFontMetrics fm(font());
    int width = 0;
    // Series lines, which are all lines but the first, also need room for a colour square and the
    // padding after it.
    for (qsizetype i = 0; i < lines.size(); ++i)
        width = std::max(width, fm.horizontalAdvance(lines[i]) +
                                    (i > 0 ? SwatchSize(fm) + BoxPadding : 0));
    // Three lines at a height of 16 with padding 4 give a box 3×16 + 8 = 56 pixels high.
    const QSize box(width + 2 * BoxPadding,
                    static_cast<int>(lines.size()) * fm.height() + 2 * BoxPadding);
    return PlaceReadout(Layout(), rect(), row, box);
}

QRect ChartWidget::Covered(const ReadoutPlace& place) {
    // The covered area is a three-pixel-wide strip around the line, joined with the box. This is
    // the area that must be repainted when the readout moves.
    const int x = static_cast<int>(std::floor(place.Line.x1()));
    const QRect line(QPoint(x - 1, static_cast<int>(place.Line.y1())),
                     QPoint(x + 1, static_cast<int>(place.Line.y2())));
    return place.Box.united(line);
}

QRect ChartWidget::PaintReadout(QPainter& p) const {
    const QStringList lines = ReadoutLines(readoutRow_);
    if (lines.isEmpty()) return {};
    const ReadoutPlace place = ReadoutPlaceOf(readoutRow_, lines);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(ReadoutLineColor));
    p.drawLine(place.Line);

    const QRect& box = place.Box;
    // The partly transparent fill lets the chart show faintly through the box.
    p.fillRect(box, QColor(255, 255, 255, BoxAlpha));
    p.setPen(QColor(ReadoutBorderColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    const int swatch = SwatchSize(fm);
    p.setFont(font());
    p.setPen(QColor(TextColor));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each line's top is one line height below the previous line's top, starting inside the
        // padding.
        const int top = box.top() + BoxPadding + static_cast<int>(i) * fm.height();
        int x = box.left() + BoxPadding;
        if (i > 0) {
            // Each series' line carries its colour, as in the legend.
            p.fillRect(QRect(x, top + (fm.height() - swatch) / 2, swatch, swatch), colors_[i - 1]);
            x += swatch + BoxPadding;
        }
        p.drawText(QPointF(x, top + fm.ascent()), lines[i]);
    }
    return Covered(place);
}

void ChartWidget::SetReadoutRow(int row) {
    // Nothing to read before the first chart, nor outside the rows on show.
    if (rows_ == 0 || !Shown(row)) row = -1;
    if (row == readoutRow_) return;
    readoutRow_ = row;
    // Only where the readout was and where it goes is painted again.
    if (readoutPainted_.isValid()) update(readoutPainted_);
    if (row >= 0) update(Covered(ReadoutPlaceOf(row, ReadoutLines(row))));
}

void ChartWidget::ChooseRow(int row) {
    // The row is 0-based. The view moves only as far as needed to show it, and readout_ is told
    // the 1-based row.
    if (row < 0 || row >= rows_) return;
    chosenRow_ = row;
    SetView(ViewShowing(view_, rows_, row));
    SetReadoutRow(row);
    if (readout_) readout_->RowChosen(row + 1);
}

// ---------------------------------------------------------------- zoom and pan

void ChartWidget::SetView(RowSpan view) {
    // Unlike Changed, this keeps the zoom anchor, which ZoomAt needs across its two view changes.
    // The equality check avoids repaints for an unchanged view.
    if (view == view_) return;
    view_ = view;
    layout_.reset();
    picture_ = QImage();
    update();
}

void ChartWidget::ZoomAt(double x, double steps) {
    if (rows_ == 0 || steps == 0) return;
    const QRect plot = Layout().Plot;
    // The anchor is the fractional row under the mouse, computed once and reused while wheel turns
    // come at the same x. This keeps repeated zooming centred on one point.
    const double at = std::clamp(x, double(plot.left()), double(plot.left() + plot.width()));
    // Turns of the wheel at one place zoom about one point: rounding the
    // rows of each step must not walk it away.
    if (!zoomAnchor_ || zoomAnchor_->x() != at) zoomAnchor_ = QPointF(at, Layout().RowPosition(at));
    const double anchor = zoomAnchor_->y();
    SetView(ZoomView(view_, rows_, anchor, steps));
    // The plot's left edge follows the width of the value labels, which
    // change with the values on show: keep the anchor's row under the mouse.
    const double drift = anchor - Layout().RowPosition(at);
    SetView(PanView(view_, rows_, static_cast<int>(std::lround(drift))));
}

void ChartWidget::RowsLeft(int n) {
    // Acts only when zoomed and the view does not already end at the last row. The view keeps its
    // width, and its first row does not go below 0.
    if (n <= 0 || !Zoomed() || view_.End() >= rows_) return;
    zoomAnchor_.reset();
    SetView({std::max(0, view_.First - n), view_.Count});
}

void ChartWidget::ShowAllRows() {
    zoomAnchor_.reset();
    SetView({0, rows_});
}

// ---------------------------------------------------------------- mouse and keys

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    // Only a left press inside the plot of a non-empty chart starts a click or a pan; other
    // presses go to QWidget.
    if (event->button() != Qt::LeftButton || rows_ == 0 ||
        !InPlot(Layout().Plot, event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt_ = event->position();
    // The pan is measured from the view at the press, so rounding in each move does not add up.
    pressView_ = view_;
    zoomAnchor_.reset();
    panning_ = false;
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    zoomAnchor_.reset();
    if (pressAt_ && event->buttons().testFlag(Qt::LeftButton)) {
        // Once the mouse has moved the system drag distance, the press is a pan until release.
        if ((at - *pressAt_).manhattanLength() >= QApplication::startDragDistance())
            panning_ = true;
        if (panning_) {
            // The rows follow the mouse.
            const double moved = (at.x() - pressAt_->x()) / Layout().RowWidth();
            SetView(PanView(pressView_, rows_, -static_cast<int>(std::lround(moved))));
        }
    }
    const ChartLayout& layout = Layout();
    // The readout follows the mouse on every move, panning or not.
    SetReadoutRow(InPlot(layout.Plot, at) ? layout.RowAt(at.x()) : -1);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF at = *pressAt_;
    pressAt_.reset();
    // A press without a pan is a click. Its row is taken from the press point and chosen only when
    // the double-click interval passes without a second click.
    if (!panning_) {
        // An earlier click still waiting counts first; this one waits for a
        // second click that would make it a double click.
        FinishClick();
        clickRow_ = Layout().RowAt(at.x());
        clickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    }
    panning_ = false;
}

void ChartWidget::FinishClick() {
    // Does nothing unless a click is waiting, so each click chooses its row at most once.
    if (!clickTimer_.isActive()) return;
    clickTimer_.stop();
    ChooseRow(clickRow_);
}

void ChartWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == clickTimer_.timerId())
        FinishClick();
    else
        QWidget::timerEvent(event);
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !InPlot(Layout().Plot, event->position())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The release that follows is no click, and the click before it chooses
    // no row: a double click only shows all rows.
    pressAt_.reset();
    clickTimer_.stop();
    ShowAllRows();
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
    // A standard wheel notch is 120, so 240 zooms in two steps and -60 zooms out half a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (rows_ == 0 || steps == 0 || !InPlot(Layout().Plot, event->position())) {
        event->ignore();
        return;
    }
    ZoomAt(event->position().x(), steps);
    // Zooming changes the layout, so the row under the mouse is worked out again.
    const ChartLayout& layout = Layout();
    SetReadoutRow(InPlot(layout.Plot, event->position()) ? layout.RowAt(event->position().x())
                                                         : -1);
}

void ChartWidget::leaveEvent(QEvent* event) {
    // Leaving the widget hides the readout.
    SetReadoutRow(-1);
    QWidget::leaveEvent(event);
}

int ChartWidget::StepOrigin() const {
    // readout_'s row is 1-based and limited to rows_: a row of 12 in a chart of 10 rows gives
    // index 9. Otherwise the last chosen row is used, or -1 if none is inside the chart.
    const int shown = readout_ ? readout_->ShownRow() : 0;
    if (shown >= 1) return std::min(shown, rows_) - 1;
    return chosenRow_ < rows_ ? chosenRow_ : -1;
}

void ChartWidget::keyPressEvent(QKeyEvent* event) {
    // Keys step from the record on show (a click that waits is chosen
    // first), not from the row under the mouse.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
        event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
        FinishClick();
    const int origin = StepOrigin();
    const bool any = origin >= 0;
    int row = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // With no origin, Left and Right both start at the first row in view.
        row = any ? origin - 1 : view_.First;
        break;
    case Qt::Key_Right:
        row = any ? origin + 1 : view_.First;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = rows_ - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // An empty chart has no row to choose; the key goes to QWidget.
    if (rows_ == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    zoomAnchor_.reset();
    // Clamping keeps Left at row 0 and Right at the last row.
    ChooseRow(std::clamp(row, 0, rows_ - 1));
}

void ChartWidget::focusInEvent(QFocusEvent* event) {
    update(); // the focus frame
    QWidget::focusInEvent(event);
}

void ChartWidget::focusOutEvent(QFocusEvent* event) {
    // A readout of the keys goes with the focus; one of the mouse stays.
    if (!underMouse()) SetReadoutRow(-1);
    update();
    QWidget::focusOutEvent(event);
}

} // namespace orv
