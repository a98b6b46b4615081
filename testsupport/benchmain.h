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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PROPFEE_HAS_CALLGRIND 1
#endif

// What the run deletes when its benchmarks are done, the last made first.
inline std::vector<std::function<void()>> &RunCleanups()
{
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}

// The middle of the values (the mean of the two middle ones for an even count).
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// Takes a fixture made once per run (a `new` object) and deletes it when
// the benchmarks are done.
template <class T> T *KeepForRun(T *made)
{
    RunCleanups().emplace_back([made] { delete made; });
    return made;
}

// Marks a benchmark's timed loop for instruction counts. Under
// `valgrind --tool=callgrind --instr-atstart=no` only what runs while it
// lives is counted (not the database built before the loop), and each run
// of the benchmark ends in a dump of its own described "iterations=N";
// scripts/loopcount.py divides its instructions by N. Natively it costs a
// few instructions.
//
//   CountedLoop counted(state);
//   for (auto _ : state) { ... }
class CountedLoop {
public:
    explicit CountedLoop(const benchmark::State &state) : state_(state)
    {
#ifdef PROPFEE_HAS_CALLGRIND
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
#endif
    }
    ~CountedLoop()
    {
#ifdef PROPFEE_HAS_CALLGRIND
        if (RUNNING_ON_VALGRIND) {
            char what[64];
            std::snprintf(what, sizeof what, "iterations=%lld", static_cast<long long>(state_.iterations()));
            CALLGRIND_DUMP_STATS_AT(what);
        }
        CALLGRIND_STOP_INSTRUMENTATION;
#endif
    }
    CountedLoop(const CountedLoop &) = delete;
    CountedLoop &operator=(const CountedLoop &) = delete;

private:
    const benchmark::State &state_;
};

// A part of a timed loop that is neither timed nor counted (a fresh
// database made, a result freed): PauseTiming while it lives, and under
// callgrind no instructions counted either.
//
//   for (auto _ : state) {
//       { const UntimedPart untimed(state); db = FreshDatabase(); }
//       ...
//   }
class UntimedPart {
public:
    explicit UntimedPart(benchmark::State &state) : state_(state)
    {
        state_.PauseTiming();
#ifdef PROPFEE_HAS_CALLGRIND
        CALLGRIND_STOP_INSTRUMENTATION;
#endif
    }
    ~UntimedPart()
    {
#ifdef PROPFEE_HAS_CALLGRIND
        CALLGRIND_START_INSTRUMENTATION;
#endif
        state_.ResumeTiming();
    }
    UntimedPart(const UntimedPart &) = delete;
    UntimedPart &operator=(const UntimedPart &) = delete;

private:
    benchmark::State &state_;
};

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

// Splits the process CPU time of a timed loop into user and kernel time per
// iteration (the kernel's share is mostly a durable commit's fsync): a CPU
// time ratio told apart by where it went.
class CpuSplit {
public:
    explicit CpuSplit(benchmark::State &state) : state_(state) { getrusage(RUSAGE_SELF, &start_); }
    ~CpuSplit()
    {
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        const auto us = [](const timeval &t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
        const double n = double(std::max<benchmark::IterationCount>(state_.iterations(), 1));
        state_.counters["user_us"] = (us(end.ru_utime) - us(start_.ru_utime)) / n;
        state_.counters["sys_us"] = (us(end.ru_stime) - us(start_.ru_stime)) / n;
    }
    CpuSplit(const CpuSplit &) = delete;
    CpuSplit &operator=(const CpuSplit &) = delete;

private:
    benchmark::State &state_;
    rusage start_{};
};
