#include "fieldreaders.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {
void Usage(std::FILE* to) {
    std::fputs("Usage: orvanta-tlm --help | --version\n", to);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("orvanta-tlm 0.2\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return 0;
    }
    Usage(stderr);
    return 2;
}
