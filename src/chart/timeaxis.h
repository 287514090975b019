#pragma once
// A UTC time axis as pure functions: the round steps of time (seconds,
// minutes, hours, days, months, years), the ticks of a time range at a width
// in pixels, and their labels, chosen so that no two labels overlap and none
// is cut at the plot's ends. Text is measured by a callback of the painter.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

// A UTC civil time from milliseconds since 1970 and back.
struct UtcCivil {
    int Year = 1970;
    int Month = 1; // 1..12
    int Day = 1;   // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};
UtcCivil CivilOf(std::int64_t utcMs);
std::int64_t UtcMsOfCivil(const UtcCivil& t);
// "yyyy-MM-dd HH:mm:ss.zzz" (with the milliseconds) or without them.
QString UtcTimeText(std::int64_t utcMs, bool milliseconds = true);

// The kinds of step, finest first; the labels follow the kind.
enum class TimeUnit { Second, Minute, Hour, Day, Month, Year };

struct TimeStep {
    TimeUnit Unit = TimeUnit::Second;
    int Count = 1; // of units
};
// Every step the axis may take, finest first.
const std::vector<TimeStep>& TimeSteps();

struct TimeTick {
    std::int64_t UtcMs = 0;
    double X = 0; // pixel
    QString Text;
    double TextLeft = 0; // where the label starts; within the axis's pixels
    int TextWidth = 0;
    // The date above the time of day ("yyyy-MM-dd"), on a second line, at the
    // first labelled tick and where the day changes; empty elsewhere.
    QString Context;
    double ContextLeft = 0;
};

struct TimeAxis {
    TimeStep Step;
    std::vector<TimeTick> Ticks; // by time; those without Text are marks only
    bool HasContext = false;     // a second line of dates is drawn
};

// The ticks between fromMs and toMs on the pixels [left, left + width):
// the finest step whose labels, as wide as textWidth says, keep at least gap
// pixels between each other. Labels stay within the pixels; one that cannot is
// left out (its tick stays).
TimeAxis MakeTimeAxis(std::int64_t fromMs, std::int64_t toMs, double left, double width,
                      const std::function<int(const QString&)>& textWidth, int gap = 8);

// The label of a tick of step at t.
QString TimeTickText(std::int64_t utcMs, const TimeStep& step);

} // namespace orv
