// One request with a time limit against the in-process test daemon: request thread start, connect,
// owner check, one line each way, close.

#include <benchmark/benchmark.h>

#include "daemon/request_limit.h"
#include "support/test_daemon.h"

namespace {

using namespace murla;

void bench_request_round_trip(benchmark::State& state) {
    namespace step = test::step;
    test::TestDaemon daemon(test::unique_root_id("bench"), {{step::ReadLine{}, step::Send{test::done_line()}}});
    for (auto _ : state) {
        daemon::Outcome outcome =
            daemon::request_with_time_limit(daemon.root_id(), daemon::request::Status{}, std::chrono::seconds(10));
        if (!std::holds_alternative<daemon::Reply>(outcome)) {
            state.SkipWithError(std::get<daemon::Failure>(outcome).text.c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(bench_request_round_trip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
