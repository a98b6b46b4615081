#pragma once
#include <malloc.h>

// Benchmarks that build and free large results on every pass (a whole
// sheet's document, about 2.5 KB of nodes per row; a whole table of houses)
// would otherwise depend on whether freed memory goes back to the system, so
// that the next pass faults it in afresh: glibc moves its thresholds with
// the blocks it has seen freed, so that depended on what the process had
// done before (alone, the plain sheet pass took seven times as long as after
// the reader), and the program's own cell arena keeps what it freed while
// a plain keeper's blocks went back. While such a benchmark runs, freed
// memory stays with the process on both sides; the thresholds are fixed
// again when it ends.
class KeptFreedMemory {
public:
    KeptFreedMemory()
    {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    ~KeptFreedMemory()
    {
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        mallopt(M_MMAP_THRESHOLD, 128 << 10);
        malloc_trim(0);
    }
    KeptFreedMemory(const KeptFreedMemory &) = delete;
    KeptFreedMemory &operator=(const KeptFreedMemory &) = delete;
};

