#pragma once
// Series over time as pure functions: a min/max pyramid over a series' values
// that gives the smallest and largest value of any run of samples in a few
// steps, the shape of a series in a plot (per pixel column the envelope of
// the samples that fall into it, lines broken at gaps in time, single samples
// as points once they stand apart), and the sample nearest a time.

#include <QLineF>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <span>
#include <vector>

namespace orv {

// The smallest and largest value of runs of samples. Level 0 is the values
// themselves (not copied: the pyramid sees them through a span that its owner
// keeps valid); level k holds the min and max of blocks of Fanout^k samples.
class MinMaxPyramid {
  public:
    static constexpr std::size_t Fanout = 8;

    MinMaxPyramid() = default;
    // Builds the levels over values.
    void Build(std::span<const double> values);
    // After values grew (the first ones unchanged): the levels follow.
    void Extend(std::span<const double> values);
    std::size_t Size() const { return values_.size(); }
    // The smallest and largest of the samples [from, to); false when empty.
    bool MinMax(std::size_t from, std::size_t to, double& min, double& max) const;
    std::size_t Bytes() const;

  private:
    void Fill(std::size_t fromSample);
    std::span<const double> values_;
    std::vector<std::vector<double>> mins_; // mins_[k - 1]: level k
    std::vector<std::vector<double>> maxs_;
};

// A longer pause between two samples breaks the line: the time between two
// passes of the satellite.
inline constexpr std::int64_t SeriesGapMs = 15 * 60 * 1000;
// Samples at least this many pixels from both neighbours show as points.
inline constexpr double PointSpacingPixels = 6;

// The time window shown across the plot's width.
struct TimeView {
    std::int64_t FromMs = 0;
    std::int64_t ToMs = 1;
    double Span() const { return static_cast<double>(ToMs - FromMs); }
    bool operator==(const TimeView&) const = default;
};

// The x of a time and the time of an x, over the plot's width.
double XOfTime(const TimeView& view, const QRect& plot, std::int64_t t);
double TimeOfX(const TimeView& view, const QRect& plot, double x);

// One pixel column of a series: the samples [First, Last] fall into it.
struct EnvelopeColumn {
    int X = 0; // the column's pixel
    std::size_t First = 0;
    std::size_t Last = 0;
    double Min = 0;
    double Max = 0;
    // A line joins this column to the previous one (the time between the
    // previous column's last sample and this one's first is no gap).
    bool JoinsPrevious = false;
};

// The columns of the plot that hold samples of view. times is sorted.
std::vector<EnvelopeColumn> EnvelopeColumns(std::span<const std::int64_t> times,
                                            const MinMaxPyramid& values, const TimeView& view,
                                            const QRect& plot, std::int64_t gapMs = SeriesGapMs);

// What the painter draws for a series: line segments (and the envelope's
// vertical strokes) and points.
struct SeriesShape {
    std::vector<QLineF> Segments;
    std::vector<QPointF> Points;
};
// y maps a value to its pixel row. Stepped: a change is drawn as a step (for
// flags), not as a slope.
template <typename YOf>
SeriesShape LayOutSeries(std::span<const std::int64_t> times, std::span<const double> values,
                         const MinMaxPyramid& pyramid, const TimeView& view, const QRect& plot,
                         YOf y, bool stepped, std::int64_t gapMs = SeriesGapMs);

// The index of the sample nearest t, or -1 without samples. times is sorted.
std::int64_t NearestSample(std::span<const std::int64_t> times, double t);
// The samples [first, last) of times inside [fromMs, toMs].
void SamplesIn(std::span<const std::int64_t> times, std::int64_t fromMs, std::int64_t toMs,
               std::size_t& first, std::size_t& last);

// ---------------------------------------------------------------- template

template <typename YOf>
SeriesShape LayOutSeries(std::span<const std::int64_t> times, std::span<const double> values,
                         const MinMaxPyramid& pyramid, const TimeView& view, const QRect& plot,
                         YOf y, bool stepped, std::int64_t gapMs) {
    SeriesShape shape;
    const std::vector<EnvelopeColumn> columns = EnvelopeColumns(times, pyramid, view, plot, gapMs);
    const double pixelsPerMs = plot.width() / view.Span();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const EnvelopeColumn& col = columns[c];
        const double x = col.X + 0.5;
        if (col.JoinsPrevious) {
            const EnvelopeColumn& prev = columns[c - 1];
            const double from = y(values[prev.Last]);
            const double to = y(values[col.First]);
            if (stepped) {
                shape.Segments.emplace_back(prev.X + 0.5, from, x, from);
                if (from != to) shape.Segments.emplace_back(x, from, x, to);
            } else {
                shape.Segments.emplace_back(prev.X + 0.5, from, x, to);
            }
        }
        if (col.Max > col.Min) shape.Segments.emplace_back(x, y(col.Min), x, y(col.Max));
        // A sample alone in its column, far enough from its neighbours (or
        // cut off by gaps), is a point.
        if (col.First == col.Last) {
            const std::size_t i = col.First;
            const auto apart = [&](std::size_t j) {
                const auto dt = static_cast<double>(std::abs(times[j] - times[i]));
                return dt > static_cast<double>(gapMs) || dt * pixelsPerMs >= PointSpacingPixels;
            };
            if ((i == 0 || apart(i - 1)) && (i + 1 >= times.size() || apart(i + 1)))
                shape.Points.emplace_back(x, y(values[i]));
        }
    }
    return shape;
}

} // namespace orv
