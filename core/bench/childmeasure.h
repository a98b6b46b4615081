#pragma once
// Peak-memory measurements of the benchmarks: the work runs in a forked
// child, so that the peak belongs to it alone. The child gives its free
// heap back to the system, resets its peak resident size (clear_refs 5),
// runs the work, which fills the figures, and sends them back through a
// pipe.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
inline long StatusKb(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// Runs `work` in a child process; false when the child could not measure
// (no pipe, no clear_refs, or it died). `out` starts as -1 everywhere.
template <size_t N> bool MeasureInChild(std::array<double, N> &out, const std::function<void(std::array<double, N> &)> &work)
{
    out.fill(-1);
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        malloc_trim(0);
        std::array<double, N> figures;
        figures.fill(-1);
        if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
            work(figures);
        }
        if (write(fds[1], figures.data(), sizeof figures) != sizeof figures)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    const bool read = ::read(fds[0], out.data(), sizeof out) == sizeof out;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read && out[0] >= 0;
}
