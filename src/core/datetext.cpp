/*
 * Writes date-times as the locale's short date and long time, with a fast path that appends
 * straight to a std::string. Split cuts a Qt pattern into letter runs and literal text.
 * WithoutTimeZone uses it to drop the zone field, and Compile turns each pattern into Tokens that
 * the constructor stores once. AppendFast then writes the tokens from a CivilTime, using plain
 * numbers and the cached Latin-1 names and AM/PM texts. AppendText falls back to QLocale::toString
 * with the same patterns when a pattern cannot be compiled, when the digits are not ASCII, or when
 * the date pattern holds AM/PM.
 */
#include "datetext.h"

#include <QDate>
#include <QTime>

namespace orv {

namespace {

// A pattern as Qt reads it: runs of one pattern letter, quoted literals and
// other characters.
struct Piece {
    QChar Letter; // null for a literal
    // Count is the length of the letter run; Text is used only by literals.
    int Count;
    QString Text; // literal text
};

// Consecutive literal characters, quoted or not, gather into one literal piece, and a letter run
// ends it. Example: "h:mm 'h' AP" gives h(1), ":", m(2), " h ", A(1), P(1).
std::vector<Piece> Split(const QString& pattern) {
    static const QString Letters = QStringLiteral("dMyhHmszaApPt");
    std::vector<Piece> pieces;
    auto literal = [&](QChar c) {
        // Starts a new literal piece only when there is no piece yet or the last one is a letter
        // run.
        if (pieces.empty() || !pieces.back().Letter.isNull()) pieces.push_back({QChar(), 0, {}});
        pieces.back().Text.append(c);
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Outside quotes, '' stands for one apostrophe.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literal(u'\'');
                i += 2;
                continue;
            }
            ++i;
            // Inside quotes every character is literal, and '' is again one apostrophe. An
            // unclosed quote runs to the end of the pattern.
            while (i < pattern.size()) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                        literal(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(pattern[i++]);
            }
            continue;
        }
        if (Letters.contains(c)) {
            // A run takes only the same letter: "HHmm" gives H(2) then m(2). "yyy" stays one run
            // of 3, which Compile refuses.
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            pieces.push_back({c, static_cast<int>(j - i), {}});
            i = j;
            continue;
        }
        literal(c);
        ++i;
    }
    return pieces;
}

// Doubles the apostrophes and wraps the text in quotes so that Qt reads it back as literal: it's
// becomes 'it''s'.
QString Quote(const QString& text) {
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

} // namespace

// Example: "HH:mm:ss t" gives "HH:mm:ss", and "t HH:mm" gives "HH:mm". Blanks here are the space,
// the no-break space and the narrow no-break space.
QString WithoutTimeZone(const QString& timePattern) {
    auto blank = [](QChar c) { return c == u' ' || c == QChar(0xA0) || c == QChar(0x202F); };
    std::vector<Piece> pieces = Split(timePattern);
    std::vector<Piece> kept;
    bool afterZone = false;
    for (Piece& p : pieces) {
        if (p.Letter == u't') {
            // Drop the blanks that joined the zone to the field before it.
            if (!kept.empty() && kept.back().Letter.isNull()) {
                QString& t = kept.back().Text;
                while (!t.isEmpty() && blank(t.back())) t.chop(1);
                if (t.isEmpty()) kept.pop_back();
            }
            afterZone = true;
            continue;
        }
        // afterZone stays set only until the next kept piece, so only the blanks right after the
        // zone are dropped.
        if (p.Letter.isNull() && afterZone) {
            while (!p.Text.isEmpty() && blank(p.Text.front())) p.Text.remove(0, 1);
            if (p.Text.isEmpty()) continue;
        }
        afterZone = false;
        kept.push_back(p);
    }
    // Trim blanks at both ends, then write the pattern back.
    if (!kept.empty() && kept.front().Letter.isNull()) {
        QString& t = kept.front().Text;
        while (!t.isEmpty() && blank(t.front())) t.remove(0, 1);
    }
    if (!kept.empty() && kept.back().Letter.isNull()) {
        QString& t = kept.back().Text;
        while (!t.isEmpty() && blank(t.back())) t.chop(1);
    }
    QString out;
    for (const Piece& p : kept) {
        if (!p.Letter.isNull()) {
            out += QString(p.Count, p.Letter);
            continue;
        }
        // A literal holding a letter or an apostrophe is quoted again, or Qt would read its
        // letters as fields; a literal such as ":" is written bare.
        bool plain = true;
        for (QChar c : p.Text)
            if (c.isLetter() || c == u'\'') plain = false;
        out += plain ? p.Text : Quote(p.Text);
    }
    return out;
}

DateTextFormat::DateTextFormat(const QLocale& locale)
    : locale_(locale), datePattern_(locale.dateFormat(QLocale::ShortFormat)),
      timePattern_(WithoutTimeZone(locale.timeFormat(QLocale::LongFormat))) {
    bool dateAmPm = false, timeAmPm = false;
    // The fast path needs an ASCII zero digit, both patterns compiled, and no AM/PM in the date
    // pattern. The && stops at the first failure, so time tokens are not built once the date
    // pattern fails.
    fast_ = locale.zeroDigit() == QStringLiteral("0") &&
            Compile(datePattern_, dateTokens_, dateAmPm) &&
            Compile(timePattern_, timeTokens_, timeAmPm) && !dateAmPm;
    // Both forms are filled whatever fast_ is. Index 0 stays empty, since months run 1..12 and
    // days 1..7. The names are kept as Latin-1 bytes.
    for (int form = 0; form < 2; ++form) {
        const auto f = form ? QLocale::LongFormat : QLocale::ShortFormat;
        for (int m = 1; m <= 12; ++m)
            monthNames_[form][m] = locale.monthName(m, f).toLatin1().toStdString();
        for (int d = 1; d <= 7; ++d)
            dayNames_[form][d] = locale.dayName(d, f).toLatin1().toStdString();
    }
    // Upper and lower forms are cached for the 'A' and 'a' tokens.
    amUpper_ = locale.amText().toUpper().toLatin1().toStdString();
    amLower_ = locale.amText().toLower().toLatin1().toStdString();
    pmUpper_ = locale.pmText().toUpper().toLatin1().toStdString();
    pmLower_ = locale.pmText().toLower().toLatin1().toStdString();
}

// Returns false at the first piece the fast path cannot write, leaving out partly filled. hasAmPm
// is only ever set, never cleared. A first pass finds it, so an 'h' that comes before the AM/PM
// field already becomes Hour12.
bool DateTextFormat::Compile(const QString& pattern, std::vector<Token>& out, bool& hasAmPm) {
    out.clear();
    std::vector<Piece> pieces = Split(pattern);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].Letter == u'a' || pieces[k].Letter == u'A') hasAmPm = true;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        const char16_t c = p.Letter.unicode();
        if (p.Letter.isNull()) {
            const QByteArray l1 = p.Text.toLatin1();
            out.push_back({Field::Literal, 0, l1.toStdString()});
            continue;
        }
        switch (c) {
        case u'd':
            if (p.Count > 4) return false;
            // d and dd are numbers; ddd and dddd are names, Width 3 short and 4 long; five or more
            // fall back to Qt.
            out.push_back({p.Count > 2 ? Field::DayName : Field::Day, p.Count, {}});
            break;
        case u'M':
            if (p.Count > 4) return false;
            out.push_back({p.Count > 2 ? Field::MonthName : Field::Month, p.Count, {}});
            break;
        case u'y':
            // Only yy and yyyy are accepted; y and yyy fall back to Qt.
            if (p.Count == 2)
                out.push_back({Field::Year2, 2, {}});
            else if (p.Count == 4)
                out.push_back({Field::Year4, 4, {}});
            else
                return false;
            break;
        case u'H':
            if (p.Count > 2) return false;
            out.push_back({Field::Hour24, p.Count, {}});
            break;
        case u'h':
            if (p.Count > 2) return false;
            // When the pattern has no AM/PM field at all, 'h' is written as a 24-hour value.
            out.push_back({hasAmPm ? Field::Hour12 : Field::Hour24, p.Count, {}});
            break;
        case u'm':
            if (p.Count > 2) return false;
            out.push_back({Field::Minute, p.Count, {}});
            break;
        case u's':
            if (p.Count > 2) return false;
            out.push_back({Field::Second, p.Count, {}});
            break;
        case u'a':
        case u'A': {
            // "A"/"AP" upper case, "a"/"ap" lower case; mixed forms left to Qt.
            if (p.Count != 1) return false;
            // The mode "U" or "L" in Token Text tells AppendFast which cached text to write. "AP"
            // and "ap" become one token, consumed by ++k; "Ap" and "aP" fall back to Qt.
            std::string mode = c == u'A' ? "U" : "L";
            if (k + 1 < pieces.size() &&
                (pieces[k + 1].Letter == u'p' || pieces[k + 1].Letter == u'P')) {
                if (pieces[k + 1].Count != 1) return false;
                if ((pieces[k + 1].Letter == u'P') != (c == u'A')) return false;
                ++k;
            }
            out.push_back({Field::AmPm, 0, mode});
            break;
        }
        default:
            return false; // names of days and months, zones, fractions: left to Qt
        }
    }
    return true;
}

namespace {
// Gathers the digits least significant first, pads with zeros up to width, then copies them out
// reversed; the sign is not counted in width. 7 at width 2 gives "07", 2024 at width 2 gives
// "2024", and -5 at width 4 gives "-0005".
inline void AppendNumber(std::string& out, std::int64_t v, int width) {
    char buf[24];
    int n = 0;
    const bool neg = v < 0;
    std::uint64_t u = neg ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    do {
        buf[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    while (n < width) buf[n++] = '0';
    if (neg) out.push_back('-');
    while (n) out.push_back(buf[--n]);
}

// Monday 1 .. Sunday 7.
int DayOfWeek(const CivilTime& t) {
    // Days since 1970-01-01 (a Thursday) from the civil date, after H. Hinnant.
    const std::int64_t y = t.Year - (t.Month <= 2 ? 1 : 0);
    // Floor division for negative years: y = -1 gives era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (t.Month + (t.Month > 2 ? -3 : 9)) + 2) / 5 + t.Day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    // Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, days 0, and (0 + 7 + 3) %
    // 7 + 1 = 4, a Thursday. The +7 keeps a negative days % 7 in range.
    return static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
}
} // namespace

// Writes the tokens in order without any locale call. Width pads numbers: 5 at Width 1 is "5", at
// Width 2 "05".
void DateTextFormat::AppendFast(std::string& out, const std::vector<Token>& tokens,
                                const CivilTime& t) const {
    for (const Token& tok : tokens) {
        switch (tok.Kind) {
        case Field::Literal:
            out += tok.Text;
            break;
        case Field::Day:
            AppendNumber(out, t.Day, tok.Width);
            break;
        case Field::Month:
            AppendNumber(out, t.Month, tok.Width);
            break;
        case Field::MonthName:
            out += monthNames_[tok.Width == 4][t.Month];
            break;
        case Field::DayName:
            // The weekday is computed from the date, Monday 1.
            out += dayNames_[tok.Width == 4][DayOfWeek(t)];
            break;
        case Field::Year2:
            // Stays in 0..99 for negative years too: year -1 gives 99, 2024 gives 24.
            AppendNumber(out, ((t.Year % 100) + 100) % 100, 2);
            break;
        case Field::Year4:
            // Pads to at least four digits: year 123 gives "0123".
            AppendNumber(out, t.Year, 4);
            break;
        case Field::Hour24:
            AppendNumber(out, t.Hour, tok.Width);
            break;
        case Field::Hour12: {
            // Hour 0 gives 12, 13 gives 1, 12 stays 12.
            int h = t.Hour % 12;
            if (h == 0) h = 12;
            AppendNumber(out, h, tok.Width);
            break;
        }
        case Field::Minute:
            AppendNumber(out, t.Minute, tok.Width);
            break;
        case Field::Second:
            AppendNumber(out, t.Second, tok.Width);
            break;
        case Field::AmPm:
            // The AM text is used before noon, the PM text from 12:00 on.
            if (tok.Text == "U")
                out += t.Hour < 12 ? amUpper_ : pmUpper_;
            else
                out += t.Hour < 12 ? amLower_ : pmLower_;
            break;
        }
    }
}

// No value leaves out unchanged. At exactly 00:00:00 only the date is written, with no trailing
// blank. Otherwise one ASCII space joins the date and the time on both paths.
void DateTextFormat::AppendText(std::string& out, DateTimeValue value) const {
    if (!value) return;
    const CivilTime t = ToCivil(*value);
    const bool midnight = t.Hour == 0 && t.Minute == 0 && t.Second == 0;
    if (fast_) {
        AppendFast(out, dateTokens_, t);
        if (!midnight) {
            out.push_back(' ');
            AppendFast(out, timeTokens_, t);
        }
        return;
    }
    // Fallback: Qt formats with the same patterns, and the text is then turned into Latin-1 bytes.
    const QDate date(static_cast<int>(t.Year), t.Month, t.Day);
    QString text = locale_.toString(date, datePattern_);
    if (!midnight) text += u' ' + locale_.toString(QTime(t.Hour, t.Minute, t.Second), timePattern_);
    out += text.toLatin1().toStdString();
}

std::string DateTextFormat::Text(DateTimeValue value) const {
    std::string s;
    AppendText(s, value);
    return s;
}

} // namespace orv
