/*
 * Implements the min/max pyramid and the mapping between time and pixels behind series plots.
 * Build or Extend fills levels of block minima and maxima over a span the caller keeps alive, and
 * MinMax answers a range query by climbing those levels. EnvelopeColumns finds the samples of a
 * TimeView with SamplesIn, groups them by the pixel column their time falls into, and asks the
 * pyramid for each column's extremes. NearestSample maps a time back to a sample index. The binary
 * searches need times sorted ascending.
 */
#include "timeseries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

void MinMaxPyramid::Build(std::span<const double> values) {
    // Drops all levels and rebuilds from sample 0.
    values_ = values;
    mins_.clear();
    maxs_.clear();
    Fill(0);
}

void MinMaxPyramid::Extend(std::span<const double> values) {
    const std::size_t old = values_.size();
    values_ = values;
    // Only blocks from the old end on are recomputed: going from 20 to 30 samples with Fanout 8
    // redoes level-1 blocks 2 and 3 and level-2 block 0. The min keeps a shorter span from being
    // read past its end.
    Fill(std::min(old, values.size()));
}

void MinMaxPyramid::Fill(std::size_t fromSample) {
    std::size_t below = values_.size(); // blocks of the level below
    std::size_t from = fromSample;      // first changed block below
    // Levels are added until one has a single block, so fewer than two samples build no level.
    // Each level reads the one below, so the levels must be filled bottom up.
    for (std::size_t level = 1; below > 1; ++level) {
        const std::size_t count = (below + Fanout - 1) / Fanout;
        if (mins_.size() < level) {
            mins_.emplace_back();
            maxs_.emplace_back();
        }
        std::vector<double>& mins = mins_[level - 1];
        std::vector<double>& maxs = maxs_[level - 1];
        mins.resize(count);
        maxs.resize(count);
        // A changed block below dirties the block above that holds it, so the first block to redo
        // shrinks by Fanout at each level.
        const std::size_t first = from / Fanout;
        for (std::size_t b = first; b < count; ++b) {
            double lo = std::numeric_limits<double>::infinity();
            double hi = -lo;
            const std::size_t end = std::min(below, (b + 1) * Fanout);
            for (std::size_t i = b * Fanout; i < end; ++i) {
                lo = std::min(lo, level == 1 ? values_[i] : mins_[level - 2][i]);
                hi = std::max(hi, level == 1 ? values_[i] : maxs_[level - 2][i]);
            }
            mins[b] = lo;
            maxs[b] = hi;
        }
        below = count;
        from = first;
    }
}

bool MinMaxPyramid::MinMax(std::size_t from, std::size_t to, double& min, double& max) const {
    const std::size_t n = values_.size();
    to = std::min(to, n);
    // An empty or reversed range leaves min and max untouched.
    if (from >= to) return false;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    // At each level, with blocks of size samples (the last one may be
    // short): from is a block's start, and to is a block's start or the end.
    std::size_t size = 1;
    for (std::size_t level = 0;; ++level) {
        const auto take = [&](std::size_t block) {
            if (level == 0) {
                lo = std::min(lo, values_[block]);
                hi = std::max(hi, values_[block]);
            } else {
                lo = std::min(lo, mins_[level - 1][block]);
                hi = std::max(hi, maxs_[level - 1][block]);
            }
        };
        const bool top = level >= mins_.size();
        const std::size_t up = size * Fanout;
        // Single blocks are taken from the left until from starts a block of the next level. They
        // are taken from the right until to ends such a block or equals the sample count, which
        // closes the short last block. With 100 samples, from 3 and to 70: level 0 takes samples 3
        // to 7 and 64 to 69, level 1 takes blocks 1 to 7 (samples 8 to 63), and the range is done.
        while (from < to && (top || from % up != 0)) {
            take(from / size);
            from = std::min(from + size, n);
        }
        while (to > from && (top || (to % up != 0 && to != n))) {
            const std::size_t start = (to - 1) / size * size;
            take(start / size);
            to = start;
        }
        // At the top level there is nothing above, so the loops there take every block left and
        // the walk stops.
        if (from >= to || top) break;
        size = up;
    }
    min = lo;
    max = hi;
    return true;
}

std::size_t MinMaxPyramid::Bytes() const {
    std::size_t n = 0;
    // Counts only the levels' reserved capacity; the values belong to the caller.
    for (const auto& v : mins_) n += v.capacity() * sizeof(double);
    for (const auto& v : maxs_) n += v.capacity() * sizeof(double);
    return n;
}

double XOfTime(const TimeView& view, const QRect& plot, std::int64_t t) {
    // Linear over the plot's width; TimeOfX is its inverse.
    return plot.left() + static_cast<double>(t - view.FromMs) / view.Span() * plot.width();
}

double TimeOfX(const TimeView& view, const QRect& plot, double x) {
    return static_cast<double>(view.FromMs) + (x - plot.left()) / plot.width() * view.Span();
}

void SamplesIn(std::span<const std::int64_t> times, std::int64_t fromMs, std::int64_t toMs,
               std::size_t& first, std::size_t& last) {
    // first is the first time at or after fromMs; last is one past the last time at or before
    // toMs, searched from first on.
    first = static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), fromMs) -
                                     times.begin());
    last = static_cast<std::size_t>(
        std::upper_bound(times.begin() + static_cast<std::ptrdiff_t>(first), times.end(), toMs) -
        times.begin());
}

std::vector<EnvelopeColumn> EnvelopeColumns(std::span<const std::int64_t> times,
                                            const MinMaxPyramid& values, const TimeView& view,
                                            const QRect& plot, std::int64_t gapMs) {
    std::vector<EnvelopeColumn> out;
    const int width = plot.width();
    if (width <= 0 || view.ToMs <= view.FromMs || times.empty()) return out;
    std::size_t first = 0, last = 0;
    SamplesIn(times, view.FromMs, view.ToMs, first, last);
    // One column beyond each end, so that lines leave the plot towards the
    // samples outside it (the painter clips them).
    const std::size_t begin = first > 0 ? first - 1 : first;
    const std::size_t end = last < times.size() ? last + 1 : last;
    const double span = view.Span();
    const auto columnOf = [&](std::int64_t t) {
        // Columns are counted from the plot's left edge: with FromMs 0, a 1000 ms view and 100
        // pixels, column c holds times 10c to 10c + 9. The extra samples beyond the view get
        // columns below 0, or at width and beyond.
        return static_cast<int>(std::floor(static_cast<double>(t - view.FromMs) / span * width));
    };
    std::size_t i = begin;
    while (i < end) {
        const int c = columnOf(times[i]);
        // The first sample past column c: the start time of column c + 1.
        const double nextStart =
            static_cast<double>(view.FromMs) + static_cast<double>(c + 1) * span / width;
        // Rounding up gives the first whole millisecond of column c + 1: in the example, a sample
        // at 25 is in column 2, and the next column starts at 30.
        const auto limit = static_cast<std::int64_t>(std::ceil(nextStart));
        std::size_t j;
        if (i + 1 < end && times[i + 1] >= limit) {
            j = i + 1; // the common case when zoomed in
        } else {
            j = static_cast<std::size_t>(
                std::lower_bound(times.begin() + static_cast<std::ptrdiff_t>(i),
                                 times.begin() + static_cast<std::ptrdiff_t>(end), limit) -
                times.begin());
            // Rounding of limit: keep every sample of column c in it.
            while (j < end && columnOf(times[j]) <= c) ++j;
            while (j > i + 1 && columnOf(times[j - 1]) > c) --j;
        }
        EnvelopeColumn col;
        col.X = plot.left() + c;
        col.First = i;
        col.Last = j - 1;
        // The pyramid gives the extremes of samples [i, j), which is First to Last.
        values.MinMax(i, j, col.Min, col.Max);
        // A column is joined to the one before when its first sample follows that column's last
        // sample by at most gapMs.
        col.JoinsPrevious = !out.empty() && times[i] - times[out.back().Last] <= gapMs;
        out.push_back(col);
        i = j;
    }
    return out;
}

std::int64_t NearestSample(std::span<const std::int64_t> times, double t) {
    if (times.empty()) return -1;
    // Times are compared as double because t may be fractional.
    const auto at = std::lower_bound(times.begin(), times.end(), t, [](std::int64_t a, double b) {
        return static_cast<double>(a) < b;
    });
    auto i = static_cast<std::int64_t>(at - times.begin());
    const auto n = static_cast<std::int64_t>(times.size());
    // Ties go to the earlier sample: for times 0 and 10 with t 5 the result is index 0, and a t
    // past the last time gives the last index.
    if (i >= n) return n - 1;
    if (i > 0 && t - static_cast<double>(times[static_cast<std::size_t>(i - 1)]) <=
                     static_cast<double>(times[static_cast<std::size_t>(i)]) - t)
        --i;
    return i;
}

} // namespace orv
