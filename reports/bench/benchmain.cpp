// The one main of the reports benchmarks (the receipt query's and the
// statistics').
#include "testsupport/benchmain.h"

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
