#pragma once
// The main of a benchmark executable: a QCoreApplication for the Qt parts,
// then every benchmark linked in.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

inline int RunQtBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
