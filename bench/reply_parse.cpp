// Reading one reply line: a status with 1,000 recent entries (about 150 KB), a 16 MiB list of
// open conflicts, and a 16 MiB line of tiny values. Reports the throughput and the peak heap held beyond the line itself, as a
// multiple of the line's size.

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "allocation_meter.h"
#include "daemon/reply.h"
#include "platform/heap.h"
#include "run_benchmarks.h"

namespace {

std::string status_line(int recent) {
    std::string line =
        R"({"reply":"status","pid":4242,"state":"","detail":null,"last_sync":1765700000,"last_synced":1765699000,)"
        R"("head":918273,"syncs":5123,"watched":1834,"unwatched":0,"watch_limit_reached":false,"feed_down":null,)"
        R"("skips":["node_modules is skipped"],"waiting":null,"not_applied":[],"not_applied_count":0,)"
        R"("paused_since":null,"syncing":true,"progress":{"started":1765700100,"round":12,"phase":"applying",)"
        R"("phase_since":1765700110,"entries":120000,"entries_known":125000,"files_read":300,"bytes_read":81234567,)"
        R"("reading":"projects/report/final draft.docx","reading_size":2345678,"done":120,"total":480,)"
        R"("downloaded":1234567,"to_download":7654321,"uploaded":0,"to_upload":0,"moved":0},"recent":[)";
    for (int i = 0; i < recent; ++i) {
        if (i) line += ',';
        line += fmt::format(R"({{"time":{},"direction":"{}","change":"{}","path":"projects/area {}/meeting notes/week {} of the quarterly planning round.md","to":null}})",
                            1765700000 - i * 37, i % 3 ? "down" : "up", i % 4 ? "changed" : "added", i % 17, i);
    }
    line += R"(],"root":"/home/ada/Murla","root_id":"8f1c2a0e","server":"https://sync.example","version":"0.9.3",)"
            R"("update":{"policy":"auto","checked":1765690000,"latest":"0.9.3","rejected":[],"tried":0}})";
    line += '\n';
    return line;
}

std::string conflicts_line(std::size_t size) {
    std::string line = R"({"reply":"conflicts","open":[)";
    for (int i = 0; line.size() < size - 400; ++i) {
        if (i) line += ',';
        line += fmt::format(
            R"({{"seq":{},"time":{},"device_name":"laptop-{}","copy":"/home/ada/Murla/projects/area {}/draft {} (conflict from laptop).txt",)"
            R"("original":"/home/ada/Murla/projects/area {}/draft {}.txt","copy_display":"projects/area {}/draft {} (conflict from laptop).txt",)"
            R"("original_display":"projects/area {}/draft {}.txt"}})",
            i, 1765700000 + i, i % 5, i % 31, i, i % 31, i, i % 31, i, i % 31, i);
    }
    line += "]}\n";
    return line;
}

// The densest line a daemon can send: a 16 MiB list of the smallest values, two bytes each. Read
// as Done with a member the tray skips, so what is measured is the reading of the line itself.
std::string tiny_values_line(std::size_t size) {
    std::string line = R"({"reply":"done","x":[0)";
    while (line.size() < size - 3) line += ",0";
    line += "]}\n";
    return line;
}

void measure(benchmark::State& state, const std::string& line) {
    std::size_t peak = 0;
    for (auto _ : state) {
        murla::bench::reset_peak();
        auto reply = murla::daemon::parse_reply_line(line);
        if (!reply) state.SkipWithError(reply.error().c_str());
        peak = std::max(peak, murla::bench::peak_since_reset());
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
    state.counters["line_bytes"] = static_cast<double>(line.size());
    state.counters["peak_extra_x_line"] = static_cast<double>(peak) / static_cast<double>(line.size());
}

void bench_reply_parse_status(benchmark::State& state) {
    static const std::string line = status_line(1000);
    measure(state, line);
}

void bench_reply_parse_conflicts(benchmark::State& state) {
    static const std::string line = conflicts_line(16 * 1024 * 1024 - 1);
    measure(state, line);
}

void bench_reply_parse_tiny_values(benchmark::State& state) {
    static const std::string line = tiny_values_line(16 * 1024 * 1024);
    measure(state, line);
}

}  // namespace

BENCHMARK(bench_reply_parse_status)->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_reply_parse_conflicts)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_reply_parse_tiny_values)->Unit(benchmark::kMillisecond);
// With the heap settings the tray runs with.
int main(int argc, char** argv) {
    murla::platform::keep_freed_memory_for_reuse();
    return murla::bench::run_benchmarks(argc, argv);
}
