#pragma once
// The body of a benchmark executable's main: a QCoreApplication for the Qt
// parts, then every benchmark of the executable.
//
//   int main(int argc, char **argv) { return RunBenchmarks(argc, argv); }
#include <QCoreApplication>
#include <benchmark/benchmark.h>

inline int RunBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
