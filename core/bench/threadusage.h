#pragma once
// Where a benchmark's CPU time goes: the user and system time and the page
// faults of the benchmark's thread, summed over the timed parts of its loop
// and given per iteration as counters (user_ms, system_ms, faults). For
// work that syncs the disk, the system time is the kernel's share of each
// fsync (writing the pages, the device's doorbell), which grows with the
// machine's load while the program's own share does not.
//
//   ThreadUsage usage;
//   for (auto _ : state) {
//       ... untimed set-up ...
//       usage.start();
//       ... the work ...
//       usage.stop();
//   }
//   usage.report(state);
#include <benchmark/benchmark.h>

#include <sys/resource.h>

class ThreadUsage {
public:
    void start() { add(-1); }
    void stop() { add(+1); }
    void report(benchmark::State &state) const
    {
        const double n = state.iterations() ? double(state.iterations()) : 1.0;
        state.counters["user_ms"] = userMs_ / n;
        state.counters["system_ms"] = systemMs_ / n;
        state.counters["faults"] = faults_ / n;
    }

private:
    void add(int sign)
    {
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        userMs_ += sign * ms(r.ru_utime);
        systemMs_ += sign * ms(r.ru_stime);
        faults_ += sign * double(r.ru_minflt + r.ru_majflt);
    }

    double userMs_ = 0, systemMs_ = 0, faults_ = 0;
};
