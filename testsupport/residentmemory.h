#pragma once
// The memory this process has in RAM now (Linux: /proc/self/statm), for
// tests that check a step takes no copy of something large.
#include <cstdio>
#include <unistd.h>

inline long long ResidentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}
