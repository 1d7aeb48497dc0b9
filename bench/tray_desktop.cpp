// The tray on a desktop of its own (Xvfb with trayer):
//
// - bench_tray_idle_20_roots: the program started with 20 roots whose test daemons are idle, the
//   window never opened. Reports the time from the start to the icon embedded in trayer (target
//   300 ms), the CPU used over the next MURLA_BENCH_IDLE_SECONDS seconds (60 by default; target
//   below 0.01 % of one core) and the resident memory at the end (target below 40 MB). Beside the
//   CPU it reports `wake_floor_percent`, what three bare threads sleeping at the tray's cadence
//   cost here over the same time, and on standard error where the time and the memory went.
// - bench_window_cycles: twenty open/close cycles of the window "main" in process; reports how
//   far the resident memory moved from where it stood after two warm-up cycles (target within 5 MB).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop_fixture.h"
#include "gui/main_window.h"
#include "main/child_process.h"
#include "support/test_desktop.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"
#include "support/x11_probe.h"

namespace {

using namespace murla;
using namespace std::chrono_literals;
namespace step = test::step;

constexpr int root_count = 20;

const std::string status = test::reply_line(R"({"reply":"status","pid":4242,"state":"idle",)"
    R"("last_sync":1709647620,"last_synced":1709647620,"head":981,"syncs":17,"watched":12,"unwatched":0,)"
    R"("watch_limit_reached":false,"skips":[],"version":"1.4.2","recent":[]})");

// Resident memory of a process in bytes, from /proc.
double resident_bytes(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// User and system CPU time of a process in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU time of every thread of a process now, in nanoseconds, by thread name and id, from the
// scheduler's own count (the clock-tick figures of /proc/PID/stat are 10 ms coarse).
std::map<std::pair<std::string, std::string>, double> thread_cpu_ns(pid_t pid) {
    std::map<std::pair<std::string, std::string>, double> out;
    const std::filesystem::path tasks = fmt::format("/proc/{}/task", pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat_in(task.path() / "schedstat");
        std::ifstream comm_in(task.path() / "comm");
        double run_ns = 0;
        std::string name;
        if (!(stat_in >> run_ns) || !std::getline(comm_in, name)) continue;
        out[{name, task.path().filename().string()}] = run_ns;
    }
    return out;
}

double total(const std::map<std::pair<std::string, std::string>, double>& threads) {
    double sum = 0;
    for (const auto& [key, ns] : threads) sum += ns;
    return sum;
}

// The largest parts of a process's resident memory, by mapping (a library, the heap, a file).
void print_resident_parts(pid_t pid, std::size_t count) {
    std::ifstream in(fmt::format("/proc/{}/smaps", pid));
    std::map<std::string, double> by_name;
    std::string line;
    std::string name;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, name);
            if (name.empty()) name = "[anonymous]";
        } else if (line.rfind("Rss:", 0) == 0) {
            by_name[name] += std::stod(line.substr(4));
        }
    }
    std::vector<std::pair<double, std::string>> parts;
    for (const auto& [mapping, kb] : by_name) parts.emplace_back(kb, mapping);
    std::sort(parts.rbegin(), parts.rend());
    for (std::size_t i = 0; i < parts.size() && i < count; ++i) {
        std::fprintf(stderr, "  %8.0f kB  %s\n", parts[i].first, parts[i].second.c_str());
    }
}

// What merely waking three threads at the tray's idle cadence costs on this machine: threads
// that sleep like the hub loop (2 s), the registry watcher (3 s) and the list refresher (2 s) and
// do nothing else. On a virtual machine a wake costs far more than on hardware; this is the part
// of the idle figure that no work saved can remove.
class WakeFloor {
public:
    WakeFloor() {
        for (const auto period : {2000ms, 3000ms, 2000ms}) threads_.emplace_back([this, period] { sleep_at(period); });
    }
    // Stops the threads; the CPU they used, in seconds.
    double stop() {
        {
            std::lock_guard held(mutex_);
            stopping_ = true;
        }
        woken_.notify_all();
        for (auto& thread : threads_) thread.join();
        return used_ns_ / 1e9;
    }

private:
    static double own_cpu_ns() {
        std::ifstream in("/proc/thread-self/schedstat");
        double ns = 0;
        in >> ns;
        return ns;
    }
    void sleep_at(std::chrono::milliseconds period) {
        const double began = own_cpu_ns();
        std::unique_lock held(mutex_);
        while (!woken_.wait_for(held, period, [this] { return stopping_; })) {
        }
        used_ns_ += own_cpu_ns() - began;
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;
    double used_ns_ = 0;  // under mutex_
    std::vector<std::thread> threads_;
};

bool icon_in_panel() {
    const auto panel = murla::testing::x11::find_window("panel", "trayer");
    const auto icon = murla::testing::x11::find_window("murla", "murla");
    return panel && icon && icon->mapped && murla::testing::x11::is_inside(icon->id, panel->id);
}

void bench_tray_idle_20_roots(benchmark::State& state) {
    const char* seconds_text = std::getenv("MURLA_BENCH_IDLE_SECONDS");
    const int idle_seconds = seconds_text != nullptr ? std::atoi(seconds_text) : 60;
    for (auto _ : state) {
        // The tray gets its environment from the benchmark: the desktop's display and home.
        murla::testing::TestDesktop desktop({.notification_area = true, .session_bus = false});
        murla::testing::TempFolder temp;
        std::vector<std::unique_ptr<test::TestDaemon>> daemons;
        std::string entries;
        for (int i = 0; i < root_count; ++i) {
            const std::string id = test::unique_root_id("bench-idle");
            // The subscription: the status once, then nothing until the tray goes.
            daemons.push_back(std::make_unique<test::TestDaemon>(
                id, std::vector<test::Script>{{step::ReadLine{}, step::Send{status}, step::Silence{}}}));
            murla::testing::write_file(temp / fmt::format("root-{}", i) / ".murla" / "root-id", id);
            entries += fmt::format(R"({}{{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":1}})",
                                   i == 0 ? "" : ",", (temp / fmt::format("root-{}", i)).string(), id);
        }
        murla::testing::write_file(temp / "data" / "roots.json", fmt::format(R"({{"roots":[{}]}})", entries));

        murla::testing::ChildProcess::Options options;
        options.env = {"LC_ALL=C", "TZ=UTC", "MURLA_USER_DIR=" + (temp / "data").string(), "DISPLAY=" + desktop.display(),
                       "HOME=" + desktop.home().string()};
        options.stdout_to = "/dev/null";
        const auto began = std::chrono::steady_clock::now();
        murla::testing::ChildProcess tray(std::move(options));
        while (!icon_in_panel()) {
            if (std::chrono::steady_clock::now() - began > 30s) {
                state.SkipWithError("the icon did not come up");
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
        const double embed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        for (auto& daemon : daemons) daemon->wait_for_connections(1);
        std::this_thread::sleep_for(3s);  // the first statuses drawn

        const double ticks_before = cpu_seconds(tray.pid());
        const auto threads_before = thread_cpu_ns(tray.pid());
        const auto idle_began = std::chrono::steady_clock::now();
        WakeFloor floor;
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        const double floor_cpu = floor.stop();
        const auto threads_after = thread_cpu_ns(tray.pid());
        const double ticks = cpu_seconds(tray.pid()) - ticks_before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - idle_began).count();

        // Where the time went, thread by thread (threads that ended in between are not counted
        // here; the clock-tick figure below counts them, 10 ms coarse).
        std::map<std::string, double> by_name;
        for (const auto& [key, ns] : threads_after) {
            const auto before = threads_before.find(key);
            by_name[key.first] += ns - (before == threads_before.end() ? 0 : before->second);
        }
        for (const auto& [name, ns] : by_name) {
            if (ns > 0) std::fprintf(stderr, "  %-16s %10.3f ms\n", name.c_str(), ns / 1e6);
        }
        for (const auto& [key, ns] : threads_before) {
            if (!threads_after.contains(key)) std::fprintf(stderr, "  %-16s ended in between\n", key.first.c_str());
        }
        const double cpu = (total(threads_after) - total(threads_before)) / 1e9;
        state.counters["idle_cpu_ticks_percent"] = 100.0 * ticks / wall;
        state.counters["wake_floor_percent"] = 100.0 * floor_cpu / wall;

        state.counters["embed_ms"] = embed_ms;
        state.counters["idle_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["rss_MB"] = resident_bytes(tray.pid()) / 1e6;
        print_resident_parts(tray.pid(), 25);
    }
}
BENCHMARK(bench_tray_idle_20_roots)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void bench_window_cycles(benchmark::State& state) {
    for (auto _ : state) {
        double before = 0;
        double after = 0;
        murla::testing::run_in_app([&](const desktop::AppHandle& app) {
            const auto cycle = [&] {
                gui::open_main_window(app);
                murla::testing::page_loaded(app, "main");
                gui::close_main_window(app);
                murla::testing::eventually_on_main([&] { return desktop::window_labels(app).empty(); });
            };
            for (int i = 0; i < 2; ++i) cycle();
            std::this_thread::sleep_for(500ms);
            before = resident_bytes(::getpid());
            for (int i = 0; i < 20; ++i) cycle();
            std::this_thread::sleep_for(500ms);
            after = resident_bytes(::getpid());
        });
        state.counters["rss_before_MB"] = before / 1e6;
        state.counters["rss_growth_MB"] = (after - before) / 1e6;
    }
}
BENCHMARK(bench_window_cycles)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
