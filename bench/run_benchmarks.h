#pragma once
// The body of every benchmark program's main: runs the benchmarks the command line names.

#include <benchmark/benchmark.h>

namespace murla::bench {

// 1 when the command line holds an argument Google Benchmark does not know (nothing runs), else 0.
inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace murla::bench
