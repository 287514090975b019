/*
 * Draws time-series samples into a widget and turns pointer, wheel and key input into changes of
 * the time view and of the per-axis value zoom. SetSamples or SamplesGrew hand over the samples,
 * build or extend one min/max pyramid per series and recompute the data span. Layout derives the
 * two value axes, the plot rectangle and the time axis from the current view and caches them, and
 * Render paints from that cache. User-driven view changes pass through SetView, which clamps the
 * span, lays out again, refreshes the readout and emits ViewChanged. The readout follows current_,
 * an index into the shared sample times.
 */
#include "historyplot.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The narrowest view, two seconds; DataSpan and SetView widen any shorter span to this.
constexpr std::int64_t MinimumSpanMs = 2000;
// About a century in milliseconds, leap days ignored; SetView replaces any wider view with this
// span centred on the data.
constexpr std::int64_t MaximumSpanMs = 100LL * 365 * 24 * 3600 * 1000;

} // namespace

// Mouse tracking lets the readout follow the pointer without a button held; strong focus lets Home
// and the arrow keys reach keyPressEvent; the opaque-paint attribute fits Render, which fills the
// whole area white first.
HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HistoryPlot"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryPlot::SetSamples(std::shared_ptr<const PlotSamples> samples,
                             std::vector<PlotSeries> series, bool keepView) {
    samples_ = std::move(samples);
    series_ = std::move(series);
    // Every per-series loop indexes Values by series, so too few value vectors drop the samples
    // and only axes and legend are drawn.
    if (samples_ && samples_->Values.size() < series_.size()) samples_.reset(); // nothing to show
    BuildPyramids();
    // The first unit takes the left axis, a second one the right.
    axisOf_.assign(series_.size(), 0);
    QString left;
    // Series 0 fixes the left unit and every series with another unit goes right, so with units V,
    // A, C both A and C share the right axis, labelled by the first of them in Layout.
    for (std::size_t k = 0; k < series_.size(); ++k) {
        if (k == 0) left = series_[k].Unit;
        axisOf_[k] = series_[k].Unit == left ? 0 : 1;
    }
    span_ = DataSpan();
    // The view is assigned directly, not through SetView, so no ViewChanged is emitted here;
    // without keepView both value zooms reset as well.
    if (!keepView) {
        valueZoom_[0] = valueZoom_[1] = 1;
        view_ = span_;
    }
    // The old index may name a different sample in the new data, so the readout is dropped.
    current_ = -1;
    readout_.clear();
    Layout(size());
    update();
}

void HistoryPlot::SamplesGrew(std::shared_ptr<const PlotSamples> samples) {
    // The samples may have grown in place: the span before is the one kept.
    const TimeView before = span_;
    // True when the view reaches the old end of the data or beyond it; only then does the view
    // follow the growth.
    const bool atRightEdge = view_.ToMs >= before.ToMs;
    samples_ = std::move(samples);
    if (samples_->Values.size() < series_.size()) return;
    // Each pyramid is extended with its series' grown vector instead of being rebuilt from
    // scratch.
    for (std::size_t k = 0; k < pyramids_.size(); ++k) pyramids_[k].Extend(samples_->Values[k]);
    span_ = DataSpan();
    if (atRightEdge) {
        const TimeView after = span_;
        const std::int64_t shift = after.ToMs - before.ToMs;
        // With data 0..10000 ms growing to 12000, a view equal to the whole span becomes 0..12000,
        // while a view 5000..10000 shifts by 2000 to 7000..12000 and keeps its width.
        if (view_ == before) {
            view_ = after; // everything stays in view
        } else {
            view_.FromMs += shift;
            view_.ToMs += shift;
        }
    }
    // Keeps a set readout index no higher than the last sample.
    if (current_ >= 0)
        current_ =
            std::min<std::int64_t>(current_, static_cast<std::int64_t>(samples_->Times.size()) - 1);
    Layout(size());
    update();
}

void HistoryPlot::SetFullRange(std::optional<TimeView> full) {
    full_ = full;
}

void HistoryPlot::BuildPyramids() {
    // Series left without a value vector keep an empty pyramid.
    pyramids_.assign(series_.size(), {});
    if (!samples_) return;
    for (std::size_t k = 0; k < series_.size() && k < samples_->Values.size(); ++k)
        pyramids_[k].Build(samples_->Values[k]);
}

// Takes the front and back of Times as earliest and latest time, so Times must be ascending; a
// full range, when set, is widened to include them. A single sample at 5000 ms gives 5000..5000,
// which the minimum widens to 4000..6000.
TimeView HistoryPlot::DataSpan() const {
    TimeView v = full_.value_or(TimeView{});
    if (samples_ && !samples_->Times.empty()) {
        if (!full_) v = {samples_->Times.front(), samples_->Times.back()};
        v.FromMs = std::min(v.FromMs, samples_->Times.front());
        v.ToMs = std::max(v.ToMs, samples_->Times.back());
    }
    if (v.ToMs - v.FromMs < MinimumSpanMs) {
        v.FromMs -= MinimumSpanMs / 2;
        v.ToMs = v.FromMs + MinimumSpanMs;
    }
    return v;
}

void HistoryPlot::SetView(TimeView view) {
    // Zooming out ends at a century about the data.
    if (view.ToMs - view.FromMs > MaximumSpanMs || view.ToMs < view.FromMs) {
        const TimeView span = DataSpan();
        // Halving before adding keeps the sum of two large millisecond values from overflowing
        // int64.
        const std::int64_t mid = span.FromMs / 2 + span.ToMs / 2;
        view = {mid - MaximumSpanMs / 2, mid + MaximumSpanMs / 2};
    }
    if (view.ToMs - view.FromMs < MinimumSpanMs) {
        // A 500 ms view 10000..10500 has mid 10250 and becomes 9250..11250.
        const std::int64_t mid = view.FromMs / 2 + view.ToMs / 2;
        view = {mid - MinimumSpanMs / 2, mid + MinimumSpanMs / 2};
    }
    view_ = view;
    Layout(size());
    UpdateReadout();
    update();
    emit ViewChanged();
}

void HistoryPlot::ShowAll() {
    valueZoom_[0] = valueZoom_[1] = 1;
    // The view goes through SetView, so the readout is refreshed and ViewChanged emitted.
    SetView(DataSpan());
}

void HistoryPlot::SamplesInView(std::size_t& first, std::size_t& last) const {
    first = last = 0;
    // Without samples both bounds stay 0, an empty range.
    if (samples_) SamplesIn(samples_->Times, view_.FromMs, view_.ToMs, first, last);
}

void HistoryPlot::Layout(QSize size) {
    const QFontMetrics fm(font());
    const int lineHeight = fm.height();
    std::size_t first = 0, last = 0;
    SamplesInView(first, last);
    // The values in view on each axis, zoomed about their middle.
    for (int a = 0; a < 2; ++a) {
        // Starting from +inf and -inf, an axis with no data in view ends with hi below lo.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        bool whole = true;
        axes_[a].Used = false;
        for (std::size_t k = 0; k < series_.size(); ++k) {
            if (axisOf_[k] != a) continue;
            if (!axes_[a].Used) axes_[a].Unit = series_[k].Unit;
            axes_[a].Used = true;
            double mn, mx;
            if (pyramids_[k].MinMax(first, last, mn, mx)) {
                lo = std::min(lo, mn);
                hi = std::max(hi, mx);
            }
            // A stepped series always spans 0 to 1, so a flag that never changes still shows as a
            // line inside the plot.
            if (series_[k].Stepped) {
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 1.0);
            }
        }
        // The negated test also catches NaN bounds; both fall back to 0..1.
        if (!(hi >= lo)) lo = 0, hi = 1;
        if (valueZoom_[a] != 1) {
            // Half is at least 0.5 so a flat series still zooms; lo 10, hi 20 at zoom 2 gives mid
            // 15, half 2.5, range 12.5..17.5.
            const double mid = (lo + hi) / 2, half = std::max((hi - lo) / 2, 0.5) / valueZoom_[a];
            lo = mid - half;
            hi = mid + half;
            whole = false;
        }
        valueCentre_[a] = (lo + hi) / 2;
        // One tick per two lines of text plus 4 px; a height of 400 with 16 px lines gives
        // (400-48)/36 = 9 ticks.
        const int ticks = std::max(2, (size.height() - 3 * lineHeight) / (2 * lineHeight + 4));
        axes_[a].Scale = MakeValueAxisSpanning({lo, hi, whole}, ticks);
        int w = fm.horizontalAdvance(axes_[a].Unit);
        for (double v : AxisTicks(axes_[a].Scale))
            w = std::max(w, fm.horizontalAdvance(TickText(v, axes_[a].Scale.Decimals)));
        // An unused axis takes no label width, so its margin shrinks to the fixed 10 px.
        axes_[a].LabelWidth = axes_[a].Used ? w : 0;
    }
    const int left = axes_[0].LabelWidth + 10;
    const int right = axes_[1].Used ? axes_[1].LabelWidth + 10 : 12;
    const int top = lineHeight + 6;
    const int bottom = 2 * lineHeight + 10;
    // The plot never shrinks below 10 x 10 px, even in a tiny widget.
    plot_ = QRect(left, top, std::max(10, size.width() - left - right),
                  std::max(10, size.height() - top - bottom));
    timeAxis_ = MakeTimeAxis(view_.FromMs, view_.ToMs, plot_.left(), plot_.width(),
                             [&fm](const QString& t) { return fm.horizontalAdvance(t); });
}

ChartLayout HistoryPlot::AxisLayout(int axis) const {
    ChartLayout l;
    l.Plot = plot_;
    l.Axis = axes_[axis].Scale;
    return l;
}

void HistoryPlot::resizeEvent(QResizeEvent*) {
    Layout(size());
}

void HistoryPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Render(p, size());
}

void HistoryPlot::Render(QPainter& p, QSize size) {
    // Painting at another size, as for a saved picture, lays out for that size; the last line
    // restores the layout for the widget's own size.
    if (size != this->size()) Layout(size);
    const QFontMetrics fm(font());
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setFont(font());
    // Value axes: grid lines from the left axis, labels on both.
    for (int a = 0; a < 2; ++a) {
        if (!axes_[a].Used) continue;
        const ChartLayout l = AxisLayout(a);
        for (double v : AxisTicks(axes_[a].Scale)) {
            // Half-pixel offsets put one-pixel lines on pixel centres so they are drawn sharp.
            const double y = std::round(l.Y(v)) + 0.5;
            // Only the left axis draws grid lines, so two axes never draw two grids.
            if (a == 0) {
                p.setPen(QColor(225, 225, 225));
                p.drawLine(QPointF(plot_.left(), y), QPointF(plot_.right(), y));
            }
            const QString text = TickText(v, axes_[a].Scale.Decimals);
            p.setPen(Qt::black);
            const double x =
                a == 0 ? plot_.left() - 6 - fm.horizontalAdvance(text) : plot_.right() + 6;
            p.drawText(QPointF(x, y + fm.ascent() / 2.0 - 1), text);
        }
        p.setPen(Qt::black);
        const int ux = a == 0 ? 2 : size.width() - fm.horizontalAdvance(axes_[a].Unit) - 2;
        p.drawText(QPointF(ux, fm.ascent() + 2), axes_[a].Unit);
    }
    // Time axis.
    const int axisY = plot_.bottom() + 1;
    for (const TimeTick& t : timeAxis_.Ticks) {
        const double x = std::round(t.X) + 0.5;
        p.setPen(QColor(235, 235, 235));
        p.drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, axisY), QPointF(x, axisY + 4));
        if (!t.Text.isEmpty()) p.drawText(QPointF(t.TextLeft, axisY + 4 + fm.ascent()), t.Text);
        if (!t.Context.isEmpty())
            p.drawText(QPointF(t.ContextLeft, axisY + 4 + fm.height() + fm.ascent()), t.Context);
    }
    p.setPen(Qt::black);
    p.drawRect(plot_.adjusted(0, 0, -1, -1));
    // Series.
    if (samples_) {
        p.save();
        // The clip keeps series lines and points from spilling into the axis labels.
        p.setClipRect(plot_);
        for (std::size_t k = 0; k < series_.size(); ++k) {
            const ChartLayout l = AxisLayout(axisOf_[k]);
            const SeriesShape shape = LayOutSeries(
                samples_->Times, samples_->Values[k], pyramids_[k], view_, plot_,
                [&l](double v) { return l.Y(v); }, series_[k].Stepped);
            QPen pen{QColor(series_[k].Color)};
            pen.setWidthF(1);
            pen.setCapStyle(Qt::SquareCap);
            p.setPen(pen);
            p.drawLines(shape.Segments.data(), static_cast<int>(shape.Segments.size()));
            p.setBrush(QColor(series_[k].Color));
            for (const QPointF& pt : shape.Points) p.drawEllipse(pt, 2.0, 2.0);
            p.setBrush(Qt::NoBrush);
        }
        p.restore();
    }
    // Legend above the plot.
    int x = plot_.left();
    for (const PlotSeries& s : series_) {
        // Each legend entry is a colour swatch, then the name with its unit in brackets, 16 px
        // before the next entry.
        p.fillRect(QRect(x, 4, 10, fm.ascent() - 2), QColor(s.Color));
        x += 14;
        const QString name =
            s.Unit.isEmpty() ? s.Name : s.Name + QStringLiteral(" (") + s.Unit + QLatin1Char(')');
        p.setPen(Qt::black);
        p.drawText(QPointF(x, fm.ascent() + 2), name);
        x += fm.horizontalAdvance(name) + 16;
    }
    // Readout: the line at the sample, the box beside it.
    if (current_ >= 0 && samples_ && current_ < static_cast<std::int64_t>(samples_->Times.size())) {
        const double cx =
            std::round(XOfTime(view_, plot_, samples_->Times[static_cast<std::size_t>(current_)])) +
            0.5;
        if (cx >= plot_.left() && cx <= plot_.right()) {
            p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
            p.drawLine(QPointF(cx, plot_.top()), QPointF(cx, plot_.bottom()));
            const QStringList lines = readout_.split(QLatin1Char('\n'));
            int w = 0;
            for (const QString& line : lines) w = std::max(w, fm.horizontalAdvance(line));
            QRect box(0, plot_.top() + 4, w + 10, static_cast<int>(lines.size()) * fm.height() + 6);
            box.moveLeft(static_cast<int>(cx) + 8);
            // The box flips to the left of the line when it would cross the plot's right edge.
            if (box.right() > plot_.right()) box.moveRight(static_cast<int>(cx) - 8);
            p.fillRect(box, QColor(255, 255, 225));
            p.setPen(Qt::black);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            for (int i = 0; i < static_cast<int>(lines.size()); ++i)
                p.drawText(QPointF(box.left() + 5, box.top() + 3 + i * fm.height() + fm.ascent()),
                           lines[i]);
        }
    }
    // The dotted rubber box shows only while a Shift drag is held.
    if (rubber_ && pressAt_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(QRect(*pressAt_, dragTo_).normalized());
    }
    if (size != this->size()) Layout(this->size());
}

std::int64_t HistoryPlot::PointAt(double x) {
    if (!samples_ || samples_->Times.empty()) return -1;
    // The pointer's x is turned into a time and the nearest sample is taken, which also becomes
    // the readout's sample.
    const std::int64_t i = NearestSample(samples_->Times, TimeOfX(view_, plot_, x));
    SetCurrent(i);
    return i;
}

void HistoryPlot::SetCurrent(std::int64_t i) {
    // Pointer moves that stay on the same sample cause no readout rebuild and no repaint.
    if (i == current_) return;
    current_ = i;
    UpdateReadout();
    update();
}

void HistoryPlot::UpdateReadout() {
    readout_.clear();
    if (current_ < 0 || !samples_ || current_ >= static_cast<std::int64_t>(samples_->Times.size()))
        return;
    const auto i = static_cast<std::size_t>(current_);
    readout_ = UtcTimeText(samples_->Times[i]) + QStringLiteral(" UTC");
    for (std::size_t k = 0; k < series_.size(); ++k) {
        const double v = samples_->Values[k][i];
        readout_ += QLatin1Char('\n') + series_[k].Name + QStringLiteral(": ") +
                    (ValueText ? ValueText(static_cast<int>(k), v) : QString::number(v));
    }
    // A beacon line is added only for samples that carry an id and when BeaconLine is set.
    if (BeaconLine && samples_->Ids[i] >= 0)
        readout_ += QLatin1Char('\n') + BeaconLine(samples_->Ids[i], samples_->Times[i]);
}

void HistoryPlot::wheelEvent(QWheelEvent* e) {
    // One wheel notch reports 120, so steps counts notches, negative when turned the other way.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return;
    // Each step shows a fifth less time, or a quarter more, up to a century.
    const double factor =
        std::min(std::pow(0.8, steps), static_cast<double>(MaximumSpanMs) / view_.Span());
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl zooms the values on both axes by the inverse factor, kept between 1e-3 and 1e6.
        for (double& z : valueZoom_) z = std::clamp(z / factor, 1e-3, 1e6);
        Layout(size());
        update();
    } else {
        const double anchor = TimeOfX(view_, plot_, e->position().x());
        // The time under the pointer stays put: view 0..10000 with the pointer at 5000 and factor
        // 0.8 becomes 1000..9000.
        const double from = anchor - (anchor - static_cast<double>(view_.FromMs)) * factor;
        const double to = anchor + (static_cast<double>(view_.ToMs) - anchor) * factor;
        SetView({static_cast<std::int64_t>(std::llround(from)),
                 static_cast<std::int64_t>(std::llround(to))});
    }
    e->accept();
}

void HistoryPlot::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressAt_ = e->position().toPoint();
    dragTo_ = *pressAt_;
    pressView_ = view_;
    // Shift at the press decides for the whole drag whether it is a rubber box or a pan.
    rubber_ = e->modifiers() & Qt::ShiftModifier;
    moved_ = false;
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (pressAt_ && (e->buttons() & Qt::LeftButton)) {
        // Moves up to 3 px in total keep a press a click rather than a drag.
        moved_ = moved_ || (at - *pressAt_).manhattanLength() > 3;
        dragTo_ = at;
        if (rubber_) {
            update();
        } else if (moved_) {
            const auto shift = static_cast<std::int64_t>(
                std::llround((at.x() - pressAt_->x()) * pressView_.Span() / plot_.width()));
            SetView({pressView_.FromMs - shift, pressView_.ToMs - shift});
        }
        return;
    }
    // Without a held button, hovering inside the plot moves the readout.
    if (plot_.contains(at)) PointAt(at.x());
}

void HistoryPlot::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressAt_) return;
    const QPoint from = *pressAt_;
    pressAt_.reset();
    if (rubber_) {
        rubber_ = false;
        const QRect box = QRect(from, e->position().toPoint()).normalized();
        if (box.width() > 3) {
            // The box's values become the value axes' range.
            for (int a = 0; a < 2; ++a) {
                const ChartLayout l = AxisLayout(a);
                // Box edges map linearly to values, Hi at the plot top and Lo at its bottom; an
                // axis 0..100 with the box over 25..75 doubles that axis's zoom.
                const double top = l.Axis.Hi - (box.top() - plot_.top()) * (l.Axis.Hi - l.Axis.Lo) /
                                                   std::max(1, plot_.height() - 1);
                const double bottom = l.Axis.Hi - (box.bottom() - plot_.top()) *
                                                      (l.Axis.Hi - l.Axis.Lo) /
                                                      std::max(1, plot_.height() - 1);
                if (box.height() > 3 && top > bottom)
                    valueZoom_[a] *= (l.Axis.Hi - l.Axis.Lo) / (top - bottom);
            }
            SetView({static_cast<std::int64_t>(TimeOfX(view_, plot_, box.left())),
                     static_cast<std::int64_t>(TimeOfX(view_, plot_, box.right()))});
        } else {
            // A box 3 px wide or less zooms nothing; the repaint only wipes it away.
            update();
        }
        return;
    }
    // A press released without moving is a click: it reads the nearest sample and reports its
    // beacon, if it has one.
    if (!moved_ && samples_) {
        const std::int64_t i = PointAt(e->position().x());
        if (i >= 0 && samples_->Ids[static_cast<std::size_t>(i)] >= 0)
            emit BeaconClicked(samples_->Ids[static_cast<std::size_t>(i)],
                               samples_->Times[static_cast<std::size_t>(i)]);
    }
}

void HistoryPlot::mouseDoubleClickEvent(QMouseEvent*) {
    // Clearing the press makes the release that follows the double click return early.
    pressAt_.reset();
    ShowAll();
}

void HistoryPlot::keyPressEvent(QKeyEvent* e) {
    // Without samples every key goes to the base class.
    if (!samples_ || samples_->Times.empty()) return QWidget::keyPressEvent(e);
    const auto n = static_cast<std::int64_t>(samples_->Times.size());
    switch (e->key()) {
    case Qt::Key_Home:
        ShowAll();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        std::int64_t i = current_;
        // With no readout yet, Left starts at the last sample in view and Right at the first.
        if (i < 0) {
            std::size_t first, last;
            SamplesInView(first, last);
            i = static_cast<std::int64_t>(e->key() == Qt::Key_Left ? (last > 0 ? last - 1 : 0)
                                                                   : first);
        } else {
            // Stepping stops at the first and last sample.
            i = std::clamp<std::int64_t>(i + (e->key() == Qt::Key_Left ? -1 : 1), 0, n - 1);
        }
        SetCurrent(i);
        // Keep it in view.
        const std::int64_t t = samples_->Times[static_cast<std::size_t>(i)];
        if (t < view_.FromMs || t > view_.ToMs) {
            const std::int64_t span = view_.ToMs - view_.FromMs;
            // A sample outside the view recentres it at the same width.
            SetView({t - span / 2, t - span / 2 + span});
        }
        return;
    }
    default:
        QWidget::keyPressEvent(e);
    }
}

void HistoryPlot::leaveEvent(QEvent*) {
    if (pressAt_) return;
}

} // namespace orv
