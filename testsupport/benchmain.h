#pragma once
// The body of a benchmark executable's main: a QCoreApplication (or, for
// benchmarks of widgets, a QApplication on the offscreen platform unless
// another is set), then every benchmark of the executable, then the
// fixtures made for the run are deleted (their temporary folders with them)
// while the application still lives.
//
//   int main(int argc, char **argv) { return RunBenchmarks(argc, argv); }
//   static FixtureDb *fx = KeepForRun(new FixtureDb); // deleted at the end
#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

// What the run deletes when its benchmarks are done, the last made first.
inline std::vector<std::function<void()>> &RunCleanups()
{
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}

// Takes a fixture made once per run (a `new` object) and deletes it when
// the benchmarks are done.
template <class T> T *KeepForRun(T *made)
{
    RunCleanups().emplace_back([made] { delete made; });
    return made;
}

enum class BenchApp { Core, Widgets };

inline int RunBenchmarks(int argc, char **argv, BenchApp kind = BenchApp::Core)
{
    std::unique_ptr<QCoreApplication> app;
    if (kind == BenchApp::Widgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    auto &cleanups = RunCleanups();
    while (!cleanups.empty()) {
        const std::function<void()> cleanup = std::move(cleanups.back());
        cleanups.pop_back();
        cleanup();
    }
    return 0;
}
