// Placeholder until the file commands land.
#include "commands.h"

#include <cstdio>

namespace orv::cli {
int RunCsv(const QStringList&) {
    std::fputs("orvanta-tlm: csv is not available yet\n", stderr);
    return 1;
}
int RunReport(const QStringList&) {
    std::fputs("orvanta-tlm: report is not available yet\n", stderr);
    return 1;
}
} // namespace orv::cli
