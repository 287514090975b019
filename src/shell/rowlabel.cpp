// The time of day of a reception time, in the forms that the regions write.
#include "rowlabel.h"

#include <algorithm>
#include <string_view>

namespace orv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\xA0';
}

bool IsLetter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0;
}

// Two digits at text[at] forming a number below limit.
bool TwoDigitsBelow(std::string_view text, std::size_t at, int limit) {
    return at + 1 < text.size() && IsDigit(text[at]) && IsDigit(text[at + 1]) &&
           (text[at] - '0') * 10 + (text[at + 1] - '0') < limit;
}

// Where the label's text lies in the reception time.
struct Span {
    std::size_t At = std::string_view::npos;
    std::size_t Length = 0;
};

// hh:mm:ss at characters 12 to 19, where the timestamps of the frame sources
// put it after a 10-character date and a blank.
bool TimeAtTwelve(std::string_view text) {
    return text.size() >= 19 && IsDigit(text[11]) && IsDigit(text[12]) && text[13] == ':' &&
           IsDigit(text[14]) && IsDigit(text[15]) && text[16] == ':' && IsDigit(text[17]) &&
           IsDigit(text[18]);
}

// The first time of day as the regional forms write it: an hour of one or
// two digits, minutes and seconds of two, joined by ":" or, after a blank
// (as in "21.4.2021 13.35.10"), by "."; not part of a longer number.
Span FindTimeOfDay(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsDigit(text[i]) || (i > 0 && IsDigit(text[i - 1]))) continue;
        const bool twoDigitHour = i + 1 < text.size() && IsDigit(text[i + 1]);
        const int hour = twoDigitHour ? (text[i] - '0') * 10 + (text[i + 1] - '0') : text[i] - '0';
        const std::size_t sep = i + (twoDigitHour ? 2 : 1);
        if (hour > 23 || sep + 5 >= text.size()) continue;
        const char s = text[sep];
        if (s != ':' && (s != '.' || i == 0 || !IsBlank(text[i - 1]))) continue;
        if (!TwoDigitsBelow(text, sep + 1, 60) || text[sep + 3] != s ||
            !TwoDigitsBelow(text, sep + 4, 61))
            continue;
        const std::size_t end = sep + 6;
        if (end < text.size() && IsDigit(text[end])) continue;
        return {i, end - i};
    }
    return {};
}

// Length of an AM/PM marker after a time of day that ends at end: an optional
// blank, then "AM", "PM", "a.m." or "p.m." in either case, not followed by a
// letter; 0 without one.
std::size_t MarkerLength(std::string_view text, std::size_t end) {
    std::size_t at = end;
    if (at < text.size() && IsBlank(text[at])) ++at;
    for (const std::string_view marker : {"a.m.", "p.m.", "am", "pm"}) {
        if (at + marker.size() > text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < marker.size() && same; ++k) {
            const char c = text[at + k];
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
            same = lower == marker[k];
        }
        const std::size_t after = at + marker.size();
        if (same && (after == text.size() || !IsLetter(text[after]))) return after - end;
    }
    return 0;
}

} // namespace

QString RowLabelOf(const std::string& rxTime) {
    const std::string_view text = rxTime;
    Span time;
    if (TimeAtTwelve(text))
        time = {11, 8};
    else
        time = FindTimeOfDay(text);
    if (time.At == std::string_view::npos) {
        // No time of day in the text: characters 12 to 19, whatever they are.
        if (text.size() < 12) return QString();
        time = {11, std::min<std::size_t>(8, text.size() - 11)};
    } else {
        time.Length += MarkerLength(text, time.At + time.Length);
    }
    return QString::fromLatin1(text.data() + time.At, static_cast<qsizetype>(time.Length));
}

} // namespace orv
