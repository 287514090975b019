#pragma once
// The subcommands of orvanta-tlm. Each takes the arguments after its name and
// returns the exit status.

#include <QStringList>

namespace orv::cli {

int RunCsv(const QStringList& args);
int RunReport(const QStringList& args);
int RunListen(const QStringList& args);

} // namespace orv::cli
