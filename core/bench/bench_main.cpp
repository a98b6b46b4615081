// The main of core_bench: every benchmark of this folder.
#include "testsupport/benchmain.h"

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
