// "murla-tray --probe" over 100 roots whose test daemons answer at once: the whole program as a
// person runs it (start, settings, registry, one status request per root, the report, the update
// files), its output thrown away. Target: under 0.5 s for the 100 roots.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "main/child_process.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace {

using namespace murla;
namespace step = test::step;

constexpr int root_count = 100;

// A synced daemon with five recent changes, so that each root prints a full block.
const std::string status = test::reply_line(R"({"reply":"status","pid":4242,"state":"idle",)"
    R"("last_sync":1709647620,"last_synced":1709647620,"head":981,"syncs":17,"watched":12,"unwatched":0,)"
    R"("watch_limit_reached":false,"skips":[],"version":"1.4.2","recent":[)"
    R"({"time":1709647620,"direction":"up","change":"added","path":"notes/plan.txt"},)"
    R"({"time":1709647200,"direction":"down","change":"changed","path":"budget.ods"},)"
    R"({"time":1709647140,"direction":"up","change":"metadata","path":"run.sh"},)"
    R"({"time":1709647080,"direction":"down","change":"moved","path":"old","to":"archive/old"},)"
    R"({"time":1709544600,"direction":"down","change":"conflict","path":"notes/todo.txt"}]})");
struct Roots {
    testing::TempFolder temp;
    std::vector<std::unique_ptr<test::TestDaemon>> daemons;

    Roots() {
        std::string entries;
        for (int i = 0; i < root_count; ++i) {
            const std::string id = test::unique_root_id("bench-probe");
            // Every connection is one "status" question.
            daemons.push_back(std::make_unique<test::TestDaemon>(
                id, std::vector<test::Script>{{step::ReadLine{}, step::Send{status}}}));
            testing::write_file(temp / fmt::format("root-{}", i) / ".murla" / "root-id", id);
            entries += fmt::format(R"({}{{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":1}})",
                                   i == 0 ? "" : ",", (temp / fmt::format("root-{}", i)).string(), id);
        }
        testing::write_file(temp / "data" / "roots.json", fmt::format(R"({{"roots":[{}]}})", entries));
    }

    testing::ChildProcess::Options probe() const {
        testing::ChildProcess::Options options;
        options.args = {"--probe"};
        options.env = {"LC_ALL=C", "TZ=UTC", "MURLA_USER_DIR=" + (temp / "data").string()};
        options.stdout_to = "/dev/null";
        return options;
    }
};

void bench_probe_100_roots(benchmark::State& state) {
    Roots roots;
    for (auto _ : state) {
        const auto ended = testing::run_program(roots.probe());
        if (ended.exit_code != 0) {
            state.SkipWithError(("the probe failed: " + ended.err).c_str());
            break;
        }
    }
    state.counters["roots"] = root_count;
}
BENCHMARK(bench_probe_100_roots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
