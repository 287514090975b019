#pragma once
// The chart's row labels: the time of day in a record's reception time.

#include <QString>
#include <string>

namespace orv {

// Label of a row: the time of day in the reception time, as that text writes
// it. That is characters 12 to 19 where they hold hh:mm:ss (a 10-character
// date and a blank before them); otherwise the first time of day found in the
// text, for the date forms of other regions. An AM/PM marker right after the
// time is part of the label. A text without a time of day gives characters 12
// to 19, whatever they hold.
QString RowLabelOf(const std::string& rxTime);

} // namespace orv
