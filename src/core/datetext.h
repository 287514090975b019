#pragma once
// The user's regional date-time text: short date, one blank, long time without
// any time-zone field; a date-time at exactly 00:00:00 gives the date alone and
// no value gives the empty text. Single-byte (Latin-1) text.

#include "fieldreaders.h"

#include <QLocale>
#include <QString>
#include <string>
#include <vector>

namespace orv {

class DateTextFormat {
  public:
    explicit DateTextFormat(const QLocale& locale = QLocale::system());

    std::string Text(DateTimeValue value) const;
    void AppendText(std::string& out, DateTimeValue value) const;

    // The two patterns in use, time zone removed (for tests and diagnostics).
    const QString& DatePattern() const { return datePattern_; }
    const QString& TimePattern() const { return timePattern_; }

  private:
    enum class Field {
        Literal,
        Day,
        DayName,
        Month,
        MonthName,
        Year2,
        Year4,
        Hour24,
        Hour12,
        Minute,
        Second,
        AmPm
    };
    struct Token {
        Field Kind;
        int Width; // 1 or 2 digits for numeric fields; 3 short, 4 long names
        std::string Text;
    };
    static bool Compile(const QString& pattern, std::vector<Token>& out, bool& hasAmPm);
    void AppendFast(std::string& out, const std::vector<Token>& tokens, const CivilTime& t) const;

    QLocale locale_;
    QString datePattern_;
    QString timePattern_;
    bool fast_ = false;
    std::vector<Token> dateTokens_;
    std::vector<Token> timeTokens_;
    std::string amUpper_, amLower_, pmUpper_, pmLower_;
    // Names by [form][index], form 0 short and 1 long; months 1..12, days 1..7.
    std::string monthNames_[2][13];
    std::string dayNames_[2][8];
};

// Removes the time-zone field ('t' runs) and the blanks that joined it.
QString WithoutTimeZone(const QString& timePattern);

} // namespace orv
