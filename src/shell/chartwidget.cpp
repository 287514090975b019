// The chart control: its settings and its one paint routine.
#include "chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Colours of series that no chart has coloured yet: the group colours first.
constexpr QRgb DefaultColors[] = {qRgb(70, 130, 180), qRgb(34, 139, 34),  qRgb(176, 48, 96),
                                  qRgb(218, 165, 32), qRgb(106, 90, 205), qRgb(0, 139, 139)};

constexpr QRgb Background = qRgb(255, 255, 255);
constexpr QRgb GridColor = qRgb(225, 225, 225);
constexpr QRgb AxisColor = qRgb(110, 110, 110);
constexpr QRgb ZeroColor = qRgb(60, 60, 60);
constexpr QRgb TextColor = qRgb(40, 40, 40);

bool HasValue(double v) {
    return std::isfinite(v);
}

QColor Mix(const QColor& a, const QColor& b, double part) {
    auto mix = [part](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * part)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// A value axis from lo to hi (lo <= 0 <= hi) in round steps.
struct ValueAxis {
    double Lo = 0;
    double Hi = 1;
    double Step = 1;
    int Decimals = 0;
};

ValueAxis MakeValueAxis(double dataLo, double dataHi, bool whole, int maxTicks) {
    double lo = std::min(0.0, dataLo);
    double hi = std::max(0.0, dataHi);
    if (!(hi > lo)) hi = lo + 1;
    maxTicks = std::max(2, maxTicks);
    const double raw = (hi - lo) / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // Whole numbers get whole steps: no 2.5 below 10, nothing below 1.
        if (whole && std::fmod(m * mag, 1.0) != 0) continue;
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    }
    if (whole) step = std::max(step, 1.0);
    ValueAxis a;
    a.Step = step;
    a.Lo = std::floor(lo / step + 1e-9) * step;
    a.Hi = std::ceil(hi / step - 1e-9) * step;
    if (a.Hi <= a.Lo) a.Hi = a.Lo + step;
    a.Decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    if (step < 1 && std::fmod(step * std::pow(10.0, a.Decimals), 1.0) > 1e-6) ++a.Decimals;
    return a;
}

QString TickText(double v, int decimals) {
    if (std::fabs(v) < 1e-12) v = 0;
    return QString::number(v, 'f', decimals);
}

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

} // namespace

MSChart1::MSChart1(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("graphical value"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    EnsureSeriesSettings(3);
}

void MSChart1::Changed() {
    if (repaintPending_) return;
    repaintPending_ = true;
    update();
}

void MSChart1::EnsureSeriesSettings(int series) {
    const auto n = static_cast<std::size_t>(std::max(series, 0));
    while (colors_.size() < n)
        colors_.emplace_back(DefaultColors[colors_.size() % std::size(DefaultColors)]);
    if (penWidths_.size() < n) penWidths_.resize(n, 1);
    if (legendTexts_.size() < n) legendTexts_.resize(n);
}

void MSChart1::SetRowCount(int rows) {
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

void MSChart1::SetSeriesCount(int series) {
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

void MSChart1::SetLegendPlacement(LegendPlace place) {
    legendPlace_ = place;
    legendPlaced_ = true;
    Changed();
}

void MSChart1::SetLegendText(int series, const QString& text) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    legendTexts_[static_cast<std::size_t>(series - 1)] = text;
    Changed();
}

void MSChart1::SetCategorySpacingAuto() {
    spacingAuto_ = true;
    Changed();
}

void MSChart1::SetCategorySpacing(int perLabel, int perTick) {
    spacingAuto_ = false;
    perLabel_ = std::max(perLabel, 1);
    perTick_ = std::max(perTick, 1);
    Changed();
}

void MSChart1::SetSeriesColor(int series, QColor color) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    colors_[static_cast<std::size_t>(series - 1)] = color;
    Changed();
}

void MSChart1::SetChartType(ChartType type) {
    type_ = type;
    Changed();
}

void MSChart1::SetPenWidth(int series, int width) {
    if (series < 1) return;
    EnsureSeriesSettings(series);
    penWidths_[static_cast<std::size_t>(series - 1)] = std::max(width, 0);
    Changed();
}

void MSChart1::SetData(ChartGrid grid) {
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

void MSChart1::SetRowLabel(int row, const QString& label) {
    if (row < 1 || row > rows_) return;
    rowLabels_[static_cast<std::size_t>(row - 1)] = label;
    Changed();
}

QString MSChart1::LegendText(int series) const {
    if (series < 1 || series > static_cast<int>(legendTexts_.size())) return {};
    return legendTexts_[static_cast<std::size_t>(series - 1)];
}

QColor MSChart1::SeriesColor(int series) const {
    if (series < 1 || series > static_cast<int>(colors_.size())) return {};
    return colors_[static_cast<std::size_t>(series - 1)];
}

int MSChart1::PenWidth(int series) const {
    if (series < 1 || series > static_cast<int>(penWidths_.size())) return 0;
    return penWidths_[static_cast<std::size_t>(series - 1)];
}

double MSChart1::Value(int row, int series) const {
    if (row < 1 || row > grid_.Rows || series < 1 || series > grid_.Series)
        return ChartGrid::NoValue;
    return grid_.At(row - 1, series - 1);
}

QString MSChart1::RowLabel(int row) const {
    if (row < 1 || row > static_cast<int>(rowLabels_.size())) return {};
    return rowLabels_[static_cast<std::size_t>(row - 1)];
}

void MSChart1::paintEvent(QPaintEvent*) {
    repaintPending_ = false;
    QPainter p(this);
    Paint(p, rect());
}

void MSChart1::Paint(QPainter& p, const QRect& area) {
    p.fillRect(area, QColor(Background));
    const QFontMetrics fm(font());
    const int rows = rows_;
    const int series = series_;

    // ---- legend: one entry per series, a swatch and the legend text
    const int swatch = std::max(8, fm.ascent() - 2);
    const int entryGap = 14;
    std::vector<int> entryWidths(static_cast<std::size_t>(series));
    int legendWidth = 0;
    int legendColumnWidth = 0;
    for (int k = 0; k < series; ++k) {
        const int w = swatch + 5 + fm.horizontalAdvance(legendTexts_[static_cast<std::size_t>(k)]);
        entryWidths[static_cast<std::size_t>(k)] = w;
        legendWidth += w + (k > 0 ? entryGap : 0);
        legendColumnWidth = std::max(legendColumnWidth, w);
    }
    const bool legendSide = legendPlace_ == LegendPlace::Left || legendPlace_ == LegendPlace::Right;
    const bool legendTop = legendPlace_ == LegendPlace::Top ||
                           legendPlace_ == LegendPlace::TopLeft ||
                           legendPlace_ == LegendPlace::TopRight;
    const int margin = 6;
    QRect inner = area.adjusted(margin, margin, -margin, -margin);
    QRect legendRect;
    if (legendSide) {
        const int w = legendColumnWidth + 8;
        legendRect = legendPlace_ == LegendPlace::Left
                         ? QRect(inner.left(), inner.top(), w, inner.height())
                         : QRect(inner.right() - w + 1, inner.top(), w, inner.height());
        if (legendPlace_ == LegendPlace::Left)
            inner.setLeft(inner.left() + w + 4);
        else
            inner.setRight(inner.right() - w - 4);
    } else {
        const int h = fm.height() + 2;
        legendRect = legendTop ? QRect(inner.left(), inner.top(), inner.width(), h)
                               : QRect(inner.left(), inner.bottom() - h + 1, inner.width(), h);
        if (legendTop)
            inner.setTop(inner.top() + h + 4);
        else
            inner.setBottom(inner.bottom() - h - 4);
    }

    // ---- value range of the data
    double dataLo = 0, dataHi = 0;
    bool whole = true;
    for (double v : grid_.Cells) {
        if (!HasValue(v)) continue;
        dataLo = std::min(dataLo, v);
        dataHi = std::max(dataHi, v);
        if (whole && v != std::floor(v)) whole = false;
    }

    // ---- layout: value labels on the left, category labels below
    const int tickLen = 4;
    const int topPad = fm.height() / 2 + 1;
    const QRect tightDigits = fm.tightBoundingRect(QStringLiteral("0123456789:"));
    // Ink of the row labels above and below their baseline.
    int inkAbove = 0, inkBelow = 0;

    // Category spacing: which rows get a tick and which a label.
    auto labelledRows = [&](int step) {
        std::vector<int> out;
        for (int i = 0; i < rows; i += step) out.push_back(i);
        return out;
    };

    ValueAxis axis;
    int valueLabelWidth = 0;
    QRect plot;
    int labelStep = 1, tickStep = 1, drawEvery = 1;
    bool rotated = false;
    int categoryHeight = 0;
    int maxLabelWidth = 0;
    std::vector<int> labelRows;
    // Width and ink of the labels that the spacing asks for, measured once.
    const int baseStep = spacingAuto_ ? 1 : perLabel_;
    const std::vector<int> baseRows = labelledRows(baseStep);
    std::vector<int> labelWidths(baseRows.size());
    for (std::size_t i = 0; i < baseRows.size(); ++i) {
        const QString& text = rowLabels_[static_cast<std::size_t>(baseRows[i])];
        if (text.isEmpty()) continue;
        labelWidths[i] = fm.horizontalAdvance(text);
        maxLabelWidth = std::max(maxLabelWidth, labelWidths[i]);
        const QRect ink = fm.tightBoundingRect(text);
        inkAbove = std::max(inkAbove, -ink.top());
        inkBelow = std::max(inkBelow, ink.bottom() + 1);
    }
    // Two passes: the axis labels' width depends on the plot height and back.
    int plotHeightGuess = inner.height() - topPad - fm.height() - tickLen - 4;
    for (int pass = 0; pass < 2; ++pass) {
        axis = MakeValueAxis(dataLo, dataHi, whole,
                             std::max(2, plotHeightGuess / (fm.height() * 2 + 4)));
        valueLabelWidth = 0;
        for (double v = axis.Lo; v <= axis.Hi + axis.Step * 0.5; v += axis.Step)
            valueLabelWidth =
                std::max(valueLabelWidth, fm.horizontalAdvance(TickText(v, axis.Decimals)));
        const int plotLeft = inner.left() + valueLabelWidth + tickLen + 4;
        const int plotWidth = std::max(1, inner.right() - plotLeft - 2);
        const double w = rows > 0 ? double(plotWidth) / rows : plotWidth;

        // Labels every labelStep rows (automatic: every row if they fit).
        labelStep = baseStep;
        tickStep = spacingAuto_ ? 1 : perTick_;
        labelRows = baseRows;
        drawEvery = 1;
        rotated = false;
        if (maxLabelWidth > 0 && maxLabelWidth + 6 > labelStep * w) {
            // Too wide side by side: stand them on end, and where even
            // that is too tight keep only every drawEvery-th one.
            rotated = true;
            const double need = inkAbove + inkBelow + 3;
            drawEvery = std::max(1, static_cast<int>(std::ceil(need / (labelStep * w))));
            if (spacingAuto_) {
                labelStep *= drawEvery;
                tickStep = labelStep;
                drawEvery = 1;
                labelRows = labelledRows(labelStep);
            }
        }
        categoryHeight = tickLen + 3 +
                         (maxLabelWidth == 0 ? 0
                          : rotated          ? maxLabelWidth
                                             : fm.height());
        plot = QRect(plotLeft, inner.top() + topPad, plotWidth,
                     std::max(1, inner.height() - topPad - categoryHeight));
        plotHeightGuess = plot.height();
    }
    lastPlot_ = plot;
    lastLabelRects_.clear();
    lastAxisLo_ = axis.Lo;
    lastAxisHi_ = axis.Hi;

    const double pxTop = plot.top();
    const double pxH = plot.height() - 1;
    const double span = axis.Hi - axis.Lo;
    auto yOf = [&](double v) { return pxTop + (axis.Hi - v) / span * pxH; };
    const double yZero = yOf(0);
    const double w = rows > 0 ? double(plot.width()) / rows : plot.width();
    auto xCentre = [&](int r) { return plot.left() + (r + 0.5) * w; };

    // ---- grid lines and value labels
    p.setFont(font());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(GridColor));
    for (double v = axis.Lo; v <= axis.Hi + axis.Step * 0.5; v += axis.Step) {
        const int y = static_cast<int>(std::lround(yOf(v)));
        p.setPen(QColor(GridColor));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(QColor(AxisColor));
        p.drawLine(plot.left() - tickLen, y, plot.left() - 1, y);
        if (rows == 0) continue; // no numbers on an empty chart
        p.setPen(QColor(TextColor));
        const QString t = TickText(v, axis.Decimals);
        p.drawText(QPointF(plot.left() - tickLen - 3 - fm.horizontalAdvance(t),
                           y + (tightDigits.height()) / 2.0),
                   t);
    }

    // The plot frame lies under the series: values at the ends of the axis
    // stay visible.
    p.setPen(QColor(GridColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // ---- the series
    p.save();
    // Lines may stand out of the plot by half their width, no further.
    int overhang = 0;
    if (type_ == ChartType::Line2d)
        for (int k = 0; k < series; ++k)
            overhang = std::max(overhang,
                                static_cast<int>(std::ceil(penWidths_[static_cast<std::size_t>(k)] *
                                                           PenPixelsPerUnit / 2)));
    p.setClipRect(plot.adjusted(0, -overhang, 0, overhang));
    const bool reduce = rows > plot.width();
    const int columns = reduce ? plot.width() : rows;
    // Column summaries, series-major: columns per series.
    std::vector<ColumnSummary> sums;
    if (reduce) {
        sums.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(series));
        for (int k = 0; k < series; ++k) {
            ColumnSummary* col = &sums[static_cast<std::size_t>(k) * columns];
            bool gap = false;
            for (int r = 0; r < rows; ++r) {
                const int c = static_cast<int>(static_cast<long long>(r) * columns / rows);
                ColumnSummary& s = col[c];
                const double v = grid_.At(r, k);
                if (!HasValue(v)) {
                    gap = true;
                    if (HasValue(s.Last)) s.GapAfter = true;
                    continue;
                }
                if (!HasValue(s.First)) {
                    s.First = s.Min = s.Max = s.Peak = v;
                    s.GapBefore = gap;
                } else {
                    s.Min = std::min(s.Min, v);
                    s.Max = std::max(s.Max, v);
                    if (std::fabs(v) > std::fabs(s.Peak)) s.Peak = v;
                    s.GapAfter = false; // a hole inside the column is bridged
                }
                s.Last = v;
                gap = false;
            }
        }
    }
    // Pixel column c spans [xs, xs + colW).
    const double colW = reduce ? 1.0 : w;
    auto xColumn = [&](int c) { return reduce ? plot.left() + c + 0.5 : xCentre(c); };
    auto valueAt = [&](int c, int k) {
        return reduce ? sums[static_cast<std::size_t>(k) * columns + c].Peak : grid_.At(c, k);
    };
    const int zeroY = static_cast<int>(std::lround(yZero));

    if (type_ == ChartType::Bar2d) {
        // Side by side while each bar gets 2 pixels; otherwise overlapped,
        // the largest first so every series stays visible.
        const double groupW = colW >= 5 ? colW * 0.8 : colW;
        const bool sideBySide = series == 1 || groupW / series >= 2;
        const double barW = sideBySide ? groupW / series : groupW;
        std::vector<int> order(static_cast<std::size_t>(series));
        for (int c = 0; c < columns; ++c) {
            for (int k = 0; k < series; ++k) order[static_cast<std::size_t>(k)] = k;
            if (!sideBySide)
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                    const double va = valueAt(c, a), vb = valueAt(c, b);
                    return (HasValue(va) ? std::fabs(va) : -1) >
                           (HasValue(vb) ? std::fabs(vb) : -1);
                });
            const double left =
                reduce ? plot.left() + c : plot.left() + c * colW + (colW - groupW) / 2;
            for (int k : order) {
                const double v = valueAt(c, k);
                if (!HasValue(v)) continue;
                const double x0 = sideBySide ? left + k * barW : left;
                const int xa = static_cast<int>(std::lround(x0));
                const int xb = std::max(xa + 1, static_cast<int>(std::lround(x0 + barW)));
                const int yv = static_cast<int>(std::lround(yOf(v)));
                // Above the zero line for positive values, below it for
                // negative ones; zero gives no bar.
                if (yv == zeroY) continue;
                const QRect bar = yv < zeroY ? QRect(QPoint(xa, yv), QPoint(xb - 1, zeroY - 1))
                                             : QRect(QPoint(xa, zeroY + 1), QPoint(xb - 1, yv));
                const QColor fill = colors_[static_cast<std::size_t>(k)];
                p.fillRect(bar, fill);
                const double outline = penWidths_[static_cast<std::size_t>(k)] * PenPixelsPerUnit;
                if (bar.width() >= 4 && bar.height() >= 3 && outline > 0) {
                    // The outline inside the bar, never more than a third of
                    // it; one thinner than a pixel tints the edge pixels by
                    // the part of them it would cover.
                    const int t = std::clamp(static_cast<int>(std::lround(outline)), 1,
                                             std::min(bar.width(), bar.height()) / 3);
                    const QColor edge = Mix(fill, fill.darker(250), std::min(1.0, outline));
                    p.fillRect(QRect(bar.left(), bar.top(), bar.width(), t), edge);
                    p.fillRect(QRect(bar.left(), bar.bottom() - t + 1, bar.width(), t), edge);
                    p.fillRect(QRect(bar.left(), bar.top(), t, bar.height()), edge);
                    p.fillRect(QRect(bar.right() - t + 1, bar.top(), t, bar.height()), edge);
                }
            }
        }
    } else {
        // Flat-capped segments (a wide polyline or round caps cost many
        // times more). With fewer rows than pixels they are smoothed, and a
        // dot on each point closes the joints; with more, one pixel column
        // holds several rows and plain segments serve.
        p.setRenderHint(QPainter::Antialiasing, !reduce);
        std::vector<QLineF> segments;
        std::vector<QPointF> joints;
        for (int k = 0; k < series; ++k) {
            segments.clear();
            joints.clear();
            const double penW =
                std::max(1.0, penWidths_[static_cast<std::size_t>(k)] * PenPixelsPerUnit);
            // A value without neighbours becomes a short dash.
            const double dash = std::clamp(w * 0.6, 2.0, std::max(2.0, penW));
            if (reduce) {
                const ColumnSummary* col = &sums[static_cast<std::size_t>(k) * columns];
                int prev = -1;
                for (int c = 0; c < columns; ++c) {
                    const ColumnSummary& s = col[c];
                    if (!HasValue(s.First)) continue;
                    const double x = xColumn(c);
                    bool joined = false;
                    if (prev >= 0 && !s.GapBefore && !col[prev].GapAfter) {
                        segments.emplace_back(xColumn(prev), yOf(col[prev].Last), x, yOf(s.First));
                        joined = true;
                    }
                    if (s.Min < s.Max)
                        segments.emplace_back(x, yOf(s.Min), x, yOf(s.Max));
                    else if (!joined && (c + 1 >= columns || !HasValue(col[c + 1].First) ||
                                         col[c + 1].GapBefore || s.GapAfter))
                        segments.emplace_back(x - dash / 2, yOf(s.First), x + dash / 2,
                                              yOf(s.First));
                    prev = c;
                }
            } else {
                for (int r = 0; r < rows; ++r) {
                    const double v = grid_.At(r, k);
                    if (!HasValue(v)) continue;
                    const bool before = r > 0 && HasValue(grid_.At(r - 1, k));
                    const bool after = r + 1 < rows && HasValue(grid_.At(r + 1, k));
                    const QPointF at(xCentre(r), yOf(v));
                    if (before)
                        segments.emplace_back(QPointF(xCentre(r - 1), yOf(grid_.At(r - 1, k))), at);
                    if (before || after)
                        joints.push_back(at);
                    else
                        segments.emplace_back(at.x() - dash / 2, at.y(), at.x() + dash / 2, at.y());
                }
            }
            const QColor colour = colors_[static_cast<std::size_t>(k)];
            QPen pen(colour, penW);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLines(segments.data(), static_cast<int>(segments.size()));
            if (penW > 1.5 && !joints.empty()) {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                for (const QPointF& j : joints) p.drawEllipse(j, penW / 2, penW / 2);
                p.setBrush(Qt::NoBrush);
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.restore();

    // ---- zero line and value axis over the series
    p.setPen(QColor(AxisColor));
    p.drawLine(plot.left() - 1, plot.top(), plot.left() - 1, plot.bottom());
    p.setPen(QPen(QColor(ZeroColor), 1));
    p.drawLine(plot.left() - 1, zeroY, plot.right(), zeroY);

    // ---- category ticks and labels
    if (rows > 0) {
        const int axisY = plot.bottom() + 1;
        p.setPen(QColor(AxisColor));
        std::vector<QLineF> ticks;
        for (int r = 0; r < rows; r += tickStep)
            ticks.emplace_back(std::floor(xCentre(r)) + 0.5, axisY, std::floor(xCentre(r)) + 0.5,
                               axisY + tickLen);
        p.drawLines(ticks.data(), static_cast<int>(ticks.size()));
        p.setPen(QColor(TextColor));
        const double labelTop = axisY + tickLen + 3;
        for (std::size_t i = 0; i < labelRows.size(); i += static_cast<std::size_t>(drawEvery)) {
            const int r = labelRows[i];
            const QString& text = rowLabels_[static_cast<std::size_t>(r)];
            if (text.isEmpty()) continue;
            const double x = xCentre(r);
            const int tw = labelWidths[static_cast<std::size_t>(r / baseStep)];
            if (rotated) {
                // Reads upwards, its end at the tick.
                p.save();
                p.translate(x, labelTop);
                p.rotate(-90);
                p.drawText(QPointF(-tw, (inkAbove - inkBelow) / 2.0), text);
                p.restore();
                const double half = (inkAbove + inkBelow) / 2.0;
                lastLabelRects_.emplace_back(x - half, labelTop, 2 * half, tw);
            } else {
                p.drawText(QPointF(x - tw / 2.0, labelTop + fm.ascent()), text);
                lastLabelRects_.emplace_back(x - tw / 2.0, labelTop, tw, fm.height());
            }
        }
    }

    // ---- legend
    int x = legendRect.left();
    int y = legendRect.top() + (legendRect.height() - fm.height()) / 2;
    if (!legendSide) {
        if (legendPlace_ == LegendPlace::Top || legendPlace_ == LegendPlace::Bottom)
            x = legendRect.left() + (legendRect.width() - legendWidth) / 2;
        else if (legendPlace_ == LegendPlace::TopRight || legendPlace_ == LegendPlace::BottomRight)
            x = legendRect.right() - legendWidth;
        x = std::max(x, legendRect.left());
    } else {
        y = legendRect.top() + (legendRect.height() - series * (fm.height() + 4)) / 2;
    }
    // No legend before any chart placed it.
    for (int k = 0; k < series && legendPlaced_; ++k) {
        const QRect sw(x, y + (fm.height() - swatch) / 2, swatch, swatch);
        p.fillRect(sw, colors_[static_cast<std::size_t>(k)]);
        p.setPen(QColor(TextColor));
        p.drawText(QPointF(x + swatch + 5, y + fm.ascent()),
                   legendTexts_[static_cast<std::size_t>(k)]);
        if (legendSide)
            y += fm.height() + 4;
        else
            x += entryWidths[static_cast<std::size_t>(k)] + entryGap;
    }
}

} // namespace orv
