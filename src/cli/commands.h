#pragma once
// The commands of orvanta-tlm. Each takes its parsed command line and returns
// the exit status.

#include "commandline.h"

namespace orv::cli {

int RunCsv(const CommandLine& line);
int RunReport(const CommandLine& line);
int RunListen(const CommandLine& line);
// orvanta-tlm archive ...: args are those after "archive".
int RunArchive(const QStringList& args);
// orvanta-tlm forward ...: args are those after "forward".
int RunForward(const QStringList& args);

} // namespace orv::cli
