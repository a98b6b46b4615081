// The main of core_bench: every benchmark of this folder.
#include "core/bench/benchmain.h"

int main(int argc, char **argv)
{
    return RunQtBenchmarks(argc, argv);
}
