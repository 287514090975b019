// The time axis and the series over time, without a painter: ticks and their
// labels over ranges from a minute to years, the envelope of a series at every
// zoom, the breaks at gaps, points and the nearest sample.

#include "timeaxis.h"
#include "timeseries.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace orv {
namespace {

constexpr std::int64_t Minute = 60'000;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;

// A measure that stands for a font: digits and signs of several widths.
int FakeWidth(const QString& text) {
    int w = 0;
    for (QChar c : text) w += c == QLatin1Char(':') || c == QLatin1Char('-') ? 4 : 7;
    return w;
}

std::int64_t At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return UtcMsOfCivil({y, mo, d, h, mi, s, 0});
}

TEST(UtcCivil, RoundTripsAndKnownDates) {
    EXPECT_EQ(At(1970, 1, 1), 0);
    EXPECT_EQ(At(2000, 3, 1), 951868800000);
    EXPECT_EQ(UtcTimeText(At(2024, 2, 29, 23, 59, 58) + 7),
              QStringLiteral("2024-02-29 23:59:58.007"));
    for (std::int64_t t :
         {std::int64_t{-1}, std::int64_t{0}, At(2100, 12, 31, 5), At(1969, 7, 20, 20, 17)}) {
        EXPECT_EQ(UtcMsOfCivil(CivilOf(t)), t);
    }
}

// Every range from a minute to five years at every width: labels in time
// order, apart by the gap, inside the pixels, and never more ticks without a
// label than a coarser step would avoid.
TEST(TimeAxis, LabelsNeverOverlapNorLeaveThePlot) {
    const std::int64_t start = At(2023, 5, 17, 13, 47, 11) + 321;
    const std::int64_t ranges[] = {Minute,    5 * Minute,    30 * Minute,  2 * Hour, 9 * Hour,
                                   Day,       3 * Day,       7 * Day,      30 * Day, 90 * Day,
                                   365 * Day, 3 * 365 * Day, 5 * 365 * Day};
    const int widths[] = {60, 120, 250, 400, 640, 1000, 1920, 4000};
    const int gap = 8;
    for (std::int64_t range : ranges)
        for (int width : widths) {
            SCOPED_TRACE(testing::Message() << "range " << range << " ms, width " << width);
            const double left = 50;
            const TimeAxis axis = MakeTimeAxis(start, start + range, left, width, FakeWidth, gap);
            int labels = 0;
            double lastRight = -1e9, lastContextRight = -1e9;
            std::int64_t lastTime = std::numeric_limits<std::int64_t>::min();
            for (const TimeTick& t : axis.Ticks) {
                EXPECT_GT(t.UtcMs, lastTime);
                EXPECT_GE(t.UtcMs, start);
                EXPECT_LE(t.UtcMs, start + range);
                EXPECT_GE(t.X, left - 1e-9);
                EXPECT_LE(t.X, left + width + 1e-9);
                lastTime = t.UtcMs;
                if (!t.Text.isEmpty()) {
                    ++labels;
                    EXPECT_EQ(t.TextWidth, FakeWidth(t.Text));
                    EXPECT_EQ(t.Text, TimeTickText(t.UtcMs, axis.Step));
                    EXPECT_GE(t.TextLeft, left);
                    EXPECT_LE(t.TextLeft + t.TextWidth, left + width);
                    EXPECT_GE(t.TextLeft, lastRight + gap);
                    lastRight = t.TextLeft + t.TextWidth;
                }
                if (!t.Context.isEmpty()) {
                    EXPECT_TRUE(axis.HasContext);
                    EXPECT_GE(t.ContextLeft, left);
                    EXPECT_LE(t.ContextLeft + FakeWidth(t.Context), left + width);
                    EXPECT_GE(t.ContextLeft, lastContextRight + gap);
                    lastContextRight = t.ContextLeft + FakeWidth(t.Context);
                }
            }
            // Wide enough for three dates, the axis names at least one time.
            if (width >= 3 * (FakeWidth(QStringLiteral("2000-00-00")) + gap) &&
                range >= 5 * Minute) {
                EXPECT_GE(labels, 1);
            }
        }
}

// The finest step that fits is chosen, and its labels say what changes.
TEST(TimeAxis, StepFollowsTheZoom) {
    struct Case {
        std::int64_t Range;
        int Width;
        TimeUnit Unit;
        QString Sample; // a label of the axis
    };
    const std::int64_t start = At(2022, 1, 1);
    const Case cases[] = {
        {Minute, 1000, TimeUnit::Second, QStringLiteral("00:00:10")},
        {2 * Hour, 1000, TimeUnit::Minute, QStringLiteral("01:00")},
        {3 * Day, 1000, TimeUnit::Hour, QStringLiteral("12:00")},
        {60 * Day, 1000, TimeUnit::Day, QStringLiteral("2022-02-01")},
        {3 * 365 * Day, 1000, TimeUnit::Month, QStringLiteral("2023-01")},
        {30 * 365 * Day, 1000, TimeUnit::Year, QStringLiteral("2030")},
    };
    for (const Case& c : cases) {
        const TimeAxis axis = MakeTimeAxis(start, start + c.Range, 0, c.Width, FakeWidth);
        EXPECT_EQ(axis.Step.Unit, c.Unit) << c.Sample.toStdString();
        bool found = false;
        for (const TimeTick& t : axis.Ticks) found = found || t.Text == c.Sample;
        EXPECT_TRUE(found) << c.Sample.toStdString();
    }
    // Times of day carry their date where the day changes.
    const TimeAxis hours = MakeTimeAxis(start - 6 * Hour, start + 6 * Hour, 0, 1000, FakeWidth);
    QStringList dates;
    for (const TimeTick& t : hours.Ticks)
        if (!t.Context.isEmpty()) dates << t.Context;
    EXPECT_EQ(dates, QStringList({QStringLiteral("2021-12-31"), QStringLiteral("2022-01-01")}));
}

// ------------------------------------------------------------------ series

struct Series {
    std::vector<std::int64_t> Times;
    std::vector<double> Values;
    MinMaxPyramid Pyramid;
    void Build() { Pyramid.Build(Values); }
};

TEST(MinMaxPyramid, AgreesWithAScanForAnyRun) {
    std::mt19937 random(7);
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9},
                          std::size_t{64}, std::size_t{65}, std::size_t{1000}, std::size_t{4099}}) {
        std::vector<double> v(n);
        for (double& x : v) x = std::uniform_int_distribution<int>(-1000, 1000)(random);
        MinMaxPyramid p;
        p.Build(v);
        for (int k = 0; k < 300; ++k) {
            std::size_t a = std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
            std::size_t b = std::uniform_int_distribution<std::size_t>(a + 1, n)(random);
            double lo, hi;
            ASSERT_TRUE(p.MinMax(a, b, lo, hi));
            EXPECT_EQ(lo, *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(a),
                                            v.begin() + static_cast<std::ptrdiff_t>(b)));
            EXPECT_EQ(hi, *std::max_element(v.begin() + static_cast<std::ptrdiff_t>(a),
                                            v.begin() + static_cast<std::ptrdiff_t>(b)));
        }
        // Growing keeps it right.
        const std::size_t old = v.size();
        v.resize(old + 13, 5000);
        p.Extend(v);
        double lo, hi;
        ASSERT_TRUE(p.MinMax(0, v.size(), lo, hi));
        EXPECT_EQ(hi, 5000);
        ASSERT_TRUE(p.MinMax(0, old, lo, hi));
        EXPECT_LT(hi, 5000);
    }
}

// A spike in one sample among 200000 over three years shows in the envelope
// at every zoom that holds it, down to single samples.
TEST(Envelope, OneSpikeIsVisibleAtEveryZoom) {
    Series s;
    const std::int64_t start = At(2021, 1, 1);
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        s.Times.push_back(start + static_cast<std::int64_t>(i) * 473'000); // ~3 years
        s.Values.push_back(100 + (i % 17));
    }
    const int spike = 123457;
    s.Values[spike] = 9000;
    s.Build();
    const QRect plot(40, 10, 900, 300);
    std::int64_t span = s.Times.back() - s.Times.front();
    for (int zoom = 0; span > 2000; ++zoom, span /= 3) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", span " << span << " ms");
        // The spike anywhere in the view: a third from the left.
        const TimeView view{s.Times[spike] - span / 3, s.Times[spike] - span / 3 + span};
        const auto columns = EnvelopeColumns(s.Times, s.Pyramid, view, plot);
        int hits = 0;
        for (const EnvelopeColumn& c : columns) {
            if (c.X < plot.left() || c.X > plot.right()) continue; // beyond the ends
            if (c.Max == 9000) {
                ++hits;
                EXPECT_LE(c.First, static_cast<std::size_t>(spike));
                EXPECT_GE(c.Last, static_cast<std::size_t>(spike));
            } else {
                EXPECT_LT(c.Max, 200);
            }
        }
        EXPECT_EQ(hits, 1);
        // And the painter's shape reaches the spike's height.
        const auto y = [](double v) { return 310 - v / 30; };
        const SeriesShape shape = LayOutSeries(s.Times, s.Values, s.Pyramid, view, plot, y, false);
        bool reached = false;
        for (const QLineF& l : shape.Segments)
            reached = reached || std::min(l.y1(), l.y2()) <= y(9000) + 1e-9;
        for (const QPointF& p : shape.Points) reached = reached || p.y() <= y(9000) + 1e-9;
        EXPECT_TRUE(reached);
    }
}

// A pause longer than the pass gap is never bridged; a shorter one is.
TEST(Envelope, GapsBreakTheLine) {
    struct Case {
        std::int64_t Pause;
        bool Joined;
    };
    const Case cases[] = {
        {10 * Minute, true}, {SeriesGapMs, true}, {SeriesGapMs + 1, false}, {11 * Hour, false}};
    const std::int64_t start = At(2022, 6, 1, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pause);
        Series s;
        for (int i = 0; i < 60; ++i) s.Times.push_back(start + i * 10'000);
        const std::int64_t resume = s.Times.back() + c.Pause;
        for (int i = 0; i < 60; ++i) s.Times.push_back(resume + i * 10'000);
        for (std::size_t i = 0; i < s.Times.size(); ++i)
            s.Values.push_back(static_cast<double>(i % 5));
        s.Build();
        const QRect plot(0, 0, 500, 100);
        const TimeView view{start, s.Times.back()};
        const auto columns = EnvelopeColumns(s.Times, s.Pyramid, view, plot);
        int breaks = 0;
        for (std::size_t k = 1; k < columns.size(); ++k) {
            if (!columns[k].JoinsPrevious) {
                ++breaks;
                EXPECT_EQ(columns[k].First, 60u); // the break is at the pause
            }
        }
        EXPECT_EQ(breaks, c.Joined ? 0 : 1);
        // No segment of the shape crosses the pause.
        const double x0 = XOfTime(view, plot, s.Times[59]) + 1,
                     x1 = XOfTime(view, plot, resume) - 1;
        const SeriesShape shape = LayOutSeries(
            s.Times, s.Values, s.Pyramid, view, plot, [](double v) { return 100 - v; }, true);
        bool crosses = false;
        for (const QLineF& l : shape.Segments)
            crosses = crosses || (std::min(l.x1(), l.x2()) < x0 && std::max(l.x1(), l.x2()) > x1);
        EXPECT_EQ(crosses, c.Joined);
    }
}

// Samples far enough apart (or alone between gaps) are points; dense ones
// are not.
TEST(Envelope, SingleSamplesAsPoints) {
    Series s;
    const std::int64_t start = At(2022, 6, 1);
    for (int i = 0; i < 100; ++i) s.Times.push_back(start + i * 10'000); // a pass of 10 s steps
    s.Times.push_back(start + 5 * Hour);                                 // one alone
    s.Values.assign(s.Times.size(), 1.0);
    s.Build();
    const QRect plot(0, 0, 600, 100);
    const auto y = [](double v) { return 50 - v; };
    // The whole day: the pass is dense, the lone beacon a point.
    auto shape = LayOutSeries(s.Times, s.Values, s.Pyramid, {start, start + Day}, plot, y, false);
    EXPECT_EQ(shape.Points.size(), 1u);
    EXPECT_NEAR(shape.Points[0].x(), XOfTime({start, start + Day}, plot, start + 5 * Hour), 1);
    // Ten beacons of the pass across the plot: each is a point.
    const TimeView close{start + 20 * 10'000 - 5'000, start + 30 * 10'000 - 5'000};
    shape = LayOutSeries(s.Times, s.Values, s.Pyramid, close, plot, y, false);
    int inside = 0;
    for (const QPointF& p : shape.Points) inside += p.x() >= 0 && p.x() < 600;
    EXPECT_EQ(inside, 10);
}

TEST(Envelope, NearestSample) {
    const std::vector<std::int64_t> t{100, 200, 400, 1000};
    EXPECT_EQ(NearestSample({}, 5), -1);
    EXPECT_EQ(NearestSample(t, -50), 0);
    EXPECT_EQ(NearestSample(t, 149), 0);
    EXPECT_EQ(NearestSample(t, 150), 0); // ties go to the earlier
    EXPECT_EQ(NearestSample(t, 151), 1);
    EXPECT_EQ(NearestSample(t, 399), 2);
    EXPECT_EQ(NearestSample(t, 5000), 3);
}

} // namespace
} // namespace orv
