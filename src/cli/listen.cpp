// Placeholder until the live client lands.
#include "commands.h"

#include <cstdio>

namespace orv::cli {
int RunListen(const QStringList&) {
    std::fputs("orvanta-tlm: listen is not available yet\n", stderr);
    return 1;
}
} // namespace orv::cli
