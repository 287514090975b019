/*
 * Builds a labelled UTC time axis using integer arithmetic on milliseconds. Days since 1970
 * convert to civil dates and back, and TicksOf places the ticks of one step on round calendar
 * boundaries. MakeTimeAxis walks the fixed list from TimeSteps, finest first, and takes the first
 * step whose labels stand at least gap pixels apart, as measured by the caller's textWidth
 * callback; the coarsest step is taken even when they do not. Labels are then pulled inside the
 * plot or dropped, and steps in seconds, minutes or hours get a date line where the day changes.
 * No state is kept between calls except the step list, which is built once.
 */
#include "timeaxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

constexpr std::int64_t MsPerSecond = 1000;
constexpr std::int64_t MsPerMinute = 60 * MsPerSecond;
constexpr std::int64_t MsPerHour = 60 * MsPerMinute;
constexpr std::int64_t MsPerDay = 24 * MsPerHour;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day ends each counted year. era is the 400-year cycle, floored for negative years by
    // subtracting 399 before the division.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // doy is the day of the counted year, from 0 on 1 March; the month term gives 0, 31 and 61 for
    // March, April and May.
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    // doe adds 365 days a year, plus one per four years, less one per hundred, within the cycle.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: the same March-based year and 400-year era, recovered by division.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Division rounded towards minus infinity, where C++ rounds towards zero: FloorDiv(-1, 1000) is 0
// - 1 = -1, while -1 / 1000 is 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Counts the days from the first of this month to the first of the next, so leap years need no
// rule of their own: February 2024 gives 29.
int DaysInMonth(int year, int month) {
    return static_cast<int>(
        DaysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
        DaysFromCivil(year, month, 1));
}

// The step's length in milliseconds; MakeTimeAxis uses it to skip steps whose ticks stand too
// close, and the second, minute and hour ticks advance by it.
std::int64_t FixedMs(const TimeStep& s) {
    switch (s.Unit) {
    case TimeUnit::Second:
        return s.Count * MsPerSecond;
    case TimeUnit::Minute:
        return s.Count * MsPerMinute;
    case TimeUnit::Hour:
        return s.Count * MsPerHour;
    case TimeUnit::Day:
        return s.Count * MsPerDay;
    case TimeUnit::Month:
        return s.Count * 30 * MsPerDay; // about: only to count ticks
    case TimeUnit::Year:
        return s.Count * 365 * MsPerDay;
    }
    // Reached only with a Unit outside the enum's values.
    return MsPerSecond;
}

// The ticks of step from the first at or after fromMs to toMs.
std::vector<std::int64_t> TicksOf(std::int64_t fromMs, std::int64_t toMs, const TimeStep& step) {
    std::vector<std::int64_t> out;
    switch (step.Unit) {
    case TimeUnit::Second:
    case TimeUnit::Minute:
    case TimeUnit::Hour: {
        const std::int64_t s = FixedMs(step);
        // The first tick is fromMs rounded up to a multiple of the step counted from 1970: with
        // fromMs 61000 and a 30 s step, (61000 + 29999) / 30000 = 3, so ticks start at 90000.
        for (std::int64_t t = FloorDiv(fromMs + s - 1, s) * s; t <= toMs; t += s) out.push_back(t);
        break;
    }
    case TimeUnit::Day: {
        // Days of the month 1, 1 + n, 1 + 2n, ... with a whole step left
        // before the next month's first.
        UtcCivil c = CivilOf(fromMs);
        // Starts at the first of fromMs's month so that day numbering restarts each month; ticks
        // before fromMs are skipped, not emitted.
        std::int64_t day = DaysFromCivil(c.Year, c.Month, 1);
        for (;;) {
            int y, m, d;
            CivilFromDays(day, y, m, d);
            const int len = DaysInMonth(y, m);
            // The first day is always taken; each later one needs a whole step before day len + 1,
            // the next month's first. With a 5-day step, a 31-day month gets 1, 6, ..., 26 (26 + 5
            // = 31 <= 32), and a 28-day February stops at 21 (26 + 5 = 31 > 29).
            for (int k = 1; k + (k == 1 ? 0 : step.Count) <= len + 1; k += step.Count) {
                const std::int64_t t = (day + k - 1) * MsPerDay;
                // Ticks rise, so the first one past toMs ends the whole walk; this return is the
                // only way out of the loop.
                if (t > toMs) return out;
                if (t >= fromMs) out.push_back(t);
            }
            day += len;
        }
    }
    case TimeUnit::Month: {
        UtcCivil c = CivilOf(fromMs);
        // Months are numbered from year 0 and rounded down to a multiple of Count, so a 3-month
        // step lands on January, April, July and October: May 2024 (index 24292) becomes 24291,
        // April.
        std::int64_t index = static_cast<std::int64_t>(c.Year) * 12 + (c.Month - 1);
        index = FloorDiv(index, step.Count) * step.Count;
        for (;; index += step.Count) {
            const auto y = static_cast<int>(FloorDiv(index, 12));
            const int m = static_cast<int>(index - static_cast<std::int64_t>(y) * 12) + 1;
            const std::int64_t t = DaysFromCivil(y, m, 1) * MsPerDay;
            if (t > toMs) break;
            if (t >= fromMs) out.push_back(t);
        }
        break;
    }
    case TimeUnit::Year: {
        // Years are rounded down to a multiple of Count: with a 5-year step, 2023 starts the walk
        // at 2020, whose tick precedes fromMs and is dropped.
        int y = static_cast<int>(FloorDiv(CivilOf(fromMs).Year, step.Count) * step.Count);
        for (;; y += step.Count) {
            const std::int64_t t = DaysFromCivil(y, 1, 1) * MsPerDay;
            if (t > toMs) break;
            if (t >= fromMs) out.push_back(t);
        }
        break;
    }
    }
    return out;
}

QString Two(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString DateText(const UtcCivil& c) {
    return QString::number(c.Year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           Two(c.Month) + QLatin1Char('-') + Two(c.Day);
}

// Steps whose labels show only a time of day, and so get a date line in MakeTimeAxis.
bool TimeOfDayStep(const TimeStep& s) {
    return s.Unit == TimeUnit::Second || s.Unit == TimeUnit::Minute || s.Unit == TimeUnit::Hour;
}

} // namespace

UtcCivil CivilOf(std::int64_t utcMs) {
    UtcCivil c;
    // FloorDiv keeps the time of day non-negative before 1970: utcMs -1 gives day -1 plus 86399999
    // ms, which is 1969-12-31 23:59:59.999.
    const std::int64_t days = FloorDiv(utcMs, MsPerDay);
    std::int64_t rest = utcMs - days * MsPerDay;
    CivilFromDays(days, c.Year, c.Month, c.Day);
    c.Hour = static_cast<int>(rest / MsPerHour);
    rest %= MsPerHour;
    c.Minute = static_cast<int>(rest / MsPerMinute);
    rest %= MsPerMinute;
    c.Second = static_cast<int>(rest / MsPerSecond);
    c.Millisecond = static_cast<int>(rest % MsPerSecond);
    return c;
}

std::int64_t UtcMsOfCivil(const UtcCivil& t) {
    // Fields are summed without range checks, so Hour 24 of one day gives the same milliseconds as
    // hour 0 of the next.
    return DaysFromCivil(t.Year, t.Month, t.Day) * MsPerDay + t.Hour * MsPerHour +
           t.Minute * MsPerMinute + t.Second * MsPerSecond + t.Millisecond;
}

QString UtcTimeText(std::int64_t utcMs, bool milliseconds) {
    const UtcCivil c = CivilOf(utcMs);
    QString s = DateText(c) + QLatin1Char(' ') + Two(c.Hour) + QLatin1Char(':') + Two(c.Minute) +
                QLatin1Char(':') + Two(c.Second);
    if (milliseconds)
        s += QLatin1Char('.') + QString::number(c.Millisecond).rightJustified(3, QLatin1Char('0'));
    return s;
}

const std::vector<TimeStep>& TimeSteps() {
    // Built once, on first use. MakeTimeAxis relies on this order, finest first, and keeps the
    // last entry even when its labels do not fit.
    static const std::vector<TimeStep> Steps = [] {
        std::vector<TimeStep> s;
        for (int n : {1, 2, 5, 10, 15, 30}) s.push_back({TimeUnit::Second, n});
        for (int n : {1, 2, 5, 10, 15, 30}) s.push_back({TimeUnit::Minute, n});
        for (int n : {1, 2, 3, 6, 12}) s.push_back({TimeUnit::Hour, n});
        for (int n : {1, 2, 5, 10, 15}) s.push_back({TimeUnit::Day, n});
        for (int n : {1, 2, 3, 6}) s.push_back({TimeUnit::Month, n});
        for (int n : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000})
            s.push_back({TimeUnit::Year, n});
        return s;
    }();
    return Steps;
}

QString TimeTickText(std::int64_t utcMs, const TimeStep& step) {
    const UtcCivil c = CivilOf(utcMs);
    switch (step.Unit) {
    case TimeUnit::Second:
        return Two(c.Hour) + QLatin1Char(':') + Two(c.Minute) + QLatin1Char(':') + Two(c.Second);
    case TimeUnit::Minute:
    case TimeUnit::Hour:
        // Minutes and hours share the HH:mm label; seconds add :ss.
        return Two(c.Hour) + QLatin1Char(':') + Two(c.Minute);
    case TimeUnit::Day:
        return DateText(c);
    case TimeUnit::Month:
        return QString::number(c.Year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
               Two(c.Month);
    case TimeUnit::Year:
        return QString::number(c.Year).rightJustified(4, QLatin1Char('0'));
    }
    return {};
}

TimeAxis MakeTimeAxis(std::int64_t fromMs, std::int64_t toMs, double left, double width,
                      const std::function<int(const QString&)>& textWidth, int gap) {
    TimeAxis axis;
    // An empty or reversed range, or no width, yields an axis with no ticks and the default step.
    if (toMs <= fromMs || width <= 0) return axis;
    const double right = left + width;
    const double msPerPixel = static_cast<double>(toMs - fromMs) / width;
    const auto xOf = [&](std::int64_t t) {
        return left + static_cast<double>(t - fromMs) / msPerPixel;
    };
    // The narrowest a label can be: a step whose ticks stand closer than that
    // is not tried (its ticks are not even made).
    const int narrowest = std::max(1, textWidth(QStringLiteral("0000")));
    const std::vector<TimeStep>& steps = TimeSteps();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const TimeStep& step = steps[k];
        const bool last = k + 1 == steps.size();
        // The last step is never skipped. For months and years, the spacing tested here uses
        // FixedMs's approximate lengths.
        if (!last && static_cast<double>(FixedMs(step)) / msPerPixel < narrowest) continue;
        std::vector<std::int64_t> times = TicksOf(fromMs, toMs, step);
        std::vector<TimeTick> ticks;
        ticks.reserve(times.size());
        bool fits = true;
        double lastRight = -1e300;
        for (std::int64_t t : times) {
            TimeTick tick;
            tick.UtcMs = t;
            tick.X = xOf(t);
            tick.Text = TimeTickText(t, step);
            tick.TextWidth = textWidth(tick.Text);
            tick.TextLeft = tick.X - tick.TextWidth / 2.0;
            // Labels are centred on their ticks. The first label whose left edge comes within gap
            // of the previous label's right edge rejects the step.
            if (tick.TextLeft < lastRight + gap) {
                fits = false;
                break;
            }
            lastRight = tick.TextLeft + tick.TextWidth;
            ticks.push_back(std::move(tick));
        }
        // Only the coarsest step goes on when its labels collide.
        if (!fits && !last) continue;
        // Labels that would be cut at the ends move inside, or go when that
        // brings them too near their neighbour.
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            TimeTick& tick = ticks[i];
            if (tick.Text.isEmpty()) continue;
            // Labels cut by either end are pulled inside. A label is then dropped if it still
            // sticks out or is wider than the plot. For a step that fit, it is also dropped if it
            // now comes within gap of the previous kept label or of the next label's centred
            // position.
            tick.TextLeft = std::clamp(tick.TextLeft, left, right - tick.TextWidth);
            const bool tooNear =
                (i > 0 && !ticks[i - 1].Text.isEmpty() &&
                 tick.TextLeft < ticks[i - 1].TextLeft + ticks[i - 1].TextWidth + gap) ||
                (i + 1 < ticks.size() && tick.TextLeft + tick.TextWidth + gap >
                                             ticks[i + 1].X - ticks[i + 1].TextWidth / 2.0);
            if (tick.TextLeft < left || tick.TextWidth > width || (tooNear && fits)) {
                tick.Text.clear();
                tick.TextWidth = 0;
            }
        }
        if (!fits) // the coarsest step, and still too narrow: every other label
            for (std::size_t i = 1; i < ticks.size(); ++i)
                if (!ticks[i - 1].Text.isEmpty() &&
                    ticks[i].TextLeft < ticks[i - 1].TextLeft + ticks[i - 1].TextWidth + gap) {
                    ticks[i].Text.clear();
                    ticks[i].TextWidth = 0;
                }
        // Times of day get their date on a second line where the day changes.
        if (TimeOfDayStep(step)) {
            // HasContext is set for any time-of-day step, even when no date finds room.
            axis.HasContext = true;
            std::int64_t lastDay = std::numeric_limits<std::int64_t>::min();
            double contextRight = -1e300;
            for (TimeTick& tick : ticks) {
                if (tick.Text.isEmpty()) continue;
                const std::int64_t day = FloorDiv(tick.UtcMs, MsPerDay);
                // Only the first labelled tick of each day carries its date; a date that finds no
                // room is not tried again at that day's later ticks.
                if (day == lastDay) continue;
                lastDay = day;
                const QString date = DateText(CivilOf(tick.UtcMs));
                const int w = textWidth(date);
                const double at = std::clamp(tick.TextLeft, left, right - w);
                // A date wider than the plot, or one that would come within gap of the previous
                // date, is left out.
                if (at < left || at < contextRight + gap) continue;
                tick.Context = date;
                tick.ContextLeft = at;
                contextRight = at + w;
            }
        }
        axis.Step = step;
        axis.Ticks = std::move(ticks);
        return axis;
    }
    return axis;
}

} // namespace orv
