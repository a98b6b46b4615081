// Reading a large workbook: the workbook reader beside a plain pass of
// libzip and pugixml over the same sheet (every cell's value visited, shared
// strings resolved), in the same run.
#include "core/bench/ownerworkbook.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100'000; // owner rows of eight columns: texts (shared), numbers, dates

void BM_WorkbookReader(benchmark::State &state) { RunReaderBenchmark(state, OwnerWorkbook(kRows), kRows); }
BENCHMARK(BM_WorkbookReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same sheet straight through libzip and pugixml.
void BM_RawLibzipPugixml(benchmark::State &state) { RunRawPassBenchmark(state, OwnerWorkbook(kRows), kRows); }
BENCHMARK(BM_RawLibzipPugixml)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
