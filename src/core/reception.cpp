/*
 * Converts between reception time texts and UTC milliseconds since 1970, and brackets the beacons
 * of one file for the reception sink. The parsers check a fixed layout and read the fields with
 * Digits, leaving range and calendar checks to UtcMsOf, which counts days with DaysFromCivil.
 * AppendUtcText goes back the other way through ToCivil. ReceptionFileScope calls BeginFile on
 * construction and EndFile on destruction, and only when the state has a sink.
 */
#include "reception.h"

#include "fieldreaders.h"
#include "programstate.h"

#include <QFileInfo>

namespace orv {

namespace {
// Digits at [at, at + n) as a number; -1 when any is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
    // Callers check the text length first, so at + n stays inside it; with at most four digits the
    // value cannot overflow.
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        const char c = text[k];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "yyyy-MM-dd HH:mm:ss" at the start of text (19 characters or more).
std::optional<std::int64_t> DateTimeAtStart(std::string_view text, int ms) {
    // A -1 from Digits in any field is refused by UtcMsOf's range checks, since every lower bound
    // there is 0 or 1.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    return UtcMsOf(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2), Digits(text, 11, 2),
                   Digits(text, 14, 2), Digits(text, 17, 2), ms);
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date, after H. Hinnant.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // January and February count as months of the previous year so that the leap day ends the
    // year. For 1970-01-01: y is 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void Two(std::string& s, int v) {
    s.push_back(static_cast<char>('0' + v / 10));
    s.push_back(static_cast<char>('0' + v % 10));
}
} // namespace

std::string_view ReceptionSourceName(ReceptionSource source) {
    switch (source) {
    case ReceptionSource::Live:
        return "live";
    case ReceptionSource::KissFile:
        return "kiss-file";
    case ReceptionSource::SatnogsFile:
        return "satnogs-file";
    }
    return "live";
}

ReceptionFileScope::ReceptionFileScope(ProgramState& state, ReceptionSource source,
                                       const QString& path)
    : sink_(state.Receptions) {
    origin_.Source = source;
    if (sink_) origin_.Name = QFileInfo(path).fileName().toStdString();
    if (sink_) sink_->BeginFile(origin_);
}

ReceptionFileScope::~ReceptionFileScope() {
    if (sink_) sink_->EndFile();
}

std::optional<std::int64_t> UtcMsOf(int year, int month, int day, int hour, int minute, int second,
                                    int ms) {
    static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return std::nullopt;
    const int days = MonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    // Day 29 of February passes only in leap years: 1900 is refused and 2000 accepted.
    if (day > days) return std::nullopt;
    const std::int64_t seconds =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return seconds * 1000 + ms;
}

std::optional<std::int64_t> UtcMsFromTimestampText(std::string_view text) {
    if (text.size() != 27 || text[19] != '.' || text.substr(23) != " UTC") return std::nullopt;
    const int ms = Digits(text, 20, 3);
    if (ms < 0) return std::nullopt;
    return DateTimeAtStart(text, ms);
}

std::optional<std::int64_t> UtcMsFromSatnogsTime(std::string_view text) {
    if (text.size() != 19) return std::nullopt;
    return DateTimeAtStart(text, 0);
}

void AppendUtcText(std::string& out, std::int64_t utcMs) {
    std::int64_t seconds = utcMs / 1000;
    int ms = static_cast<int>(utcMs % 1000);
    // Division truncates toward zero, so -1 ms first gives seconds 0 and ms -1, which this moves
    // to seconds -1 and ms 999, that is 1969-12-31 23:59:59.999.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const CivilTime t = ToCivil(seconds);
    const int y = static_cast<int>(t.Year);
    Two(out, y / 100 % 100);
    Two(out, y % 100);
    out.push_back('-');
    Two(out, t.Month);
    out.push_back('-');
    Two(out, t.Day);
    out.push_back(' ');
    Two(out, t.Hour);
    out.push_back(':');
    Two(out, t.Minute);
    out.push_back(':');
    Two(out, t.Second);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + ms / 100));
    Two(out, ms % 100);
}

std::string UtcText(std::int64_t utcMs) {
    std::string s;
    s.reserve(23);
    AppendUtcText(s, utcMs);
    return s;
}

} // namespace orv
