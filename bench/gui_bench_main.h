/*
 * Defines a macro that expands to main() for the benchmarks that need widgets. It sets the
 * offscreen platform only when QT_QPA_PLATFORM is empty, so a platform chosen in the environment
 * wins. It then builds the QApplication before Google Benchmark reads the command line, so Qt
 * removes the arguments it recognises first. Every benchmark then runs with the application object
 * alive.
 */
#pragma once
// main() of the benchmarks that need widgets: an offscreen application unless a
// platform is chosen.

#include <QApplication>
#include <benchmark/benchmark.h>

#define ORV_GUI_BENCHMARK_MAIN()                                                                   \
    int main(int argc, char** argv) {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication app(argc, argv);                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
