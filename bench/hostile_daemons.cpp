// The tray under hostile daemons, on a desktop of its own (Xvfb with trayer): the tray runs in this
// process with its window open on Recent activity; five test daemons, in a child process of their
// own, each send a status with 100,000 recent changes (an 8 MB line) every 3 s for
// MURLA_BENCH_HOSTILE_SECONDS seconds (60 by default), then go quiet.
//
// Throughout, it times a tab switch (a click on Status, then on Recent activity, in the page; each
// until the page has drawn two frames after it) and the menu's opening (a click on the icon, until
// the menu shows), and samples the resident memory of the tray and of its web process every
// 250 ms. After the daemons go quiet it reports how long the tray took to get below 200 MB.
//
// Targets: every tab switch and every menu opening within 1 s; the tray below 300 MB throughout
// and back below 200 MB within 10 s of the quiet; the web process below 400 MB.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/main_loop.h"
#include "gui/desktop_fixture.h"
#include "main/desktop_tray.h"
#include "main/run_tray.h"
#include "platform/heap.h"
#include "support/test_desktop.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"
#include "support/x11_probe.h"
#include "tray/menu_clicks.h"
#include "tray/menu_flags.h"

namespace {

using namespace murla;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace step = test::step;

constexpr int root_count = 5;
constexpr int recent_count = 100'000;
constexpr auto status_every = 3s;

// A status with `recent_count` recent changes, the newest at `newest`.
std::string hostile_status(int pid, std::int64_t newest) {
    std::string line = fmt::format(R"({{"reply":"status","pid":{},"state":"idle","last_sync":{},"last_synced":{},)"
                                   R"("head":981,"syncs":17,"watched":12,"unwatched":0,"watch_limit_reached":false,)"
                                   R"("skips":[],"version":"1.4.2","recent":[)",
                                   pid, newest, newest);
    line.reserve(90 * recent_count);
    for (int i = 0; i < recent_count; ++i) {
        fmt::format_to(std::back_inserter(line),
                       R"({}{{"time":{},"direction":"{}","change":"changed","path":"Projects/2024/reports/q-{:06}.txt"}})",
                       i == 0 ? "" : ",", newest - i, i % 2 ? "up" : "down", i);
    }
    line += "]}\n";
    return line;
}

std::string quiet_status(int pid) {
    return test::reply_line(fmt::format(R"({{"reply":"status","pid":{},"state":"idle","last_sync":1709647620,)"
                                        R"("last_synced":1709647620,"head":981,"syncs":17,"watched":12,"unwatched":0,)"
                                        R"("watch_limit_reached":false,"skips":[],"version":"1.4.2","recent":[]}})",
                                        pid));
}

// The daemons, in a child process of their own so that their lines do not count as the tray's
// memory. They send one small status, wait for the word on `go`, then flood; the child ends when
// `go` closes or this process ends.
pid_t start_daemons(const std::vector<std::string>& ids, std::size_t statuses, int go) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<std::unique_ptr<test::TestDaemon>> daemons;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int daemon_pid = 4000 + static_cast<int>(i);
        const std::int64_t newest = 1709647620;
        std::vector<std::string> flood = {hostile_status(daemon_pid, newest), hostile_status(daemon_pid, newest + 1)};
        daemons.push_back(std::make_unique<test::TestDaemon>(
            ids[i], std::vector<test::Script>{{step::ReadLine{}, step::Send{quiet_status(daemon_pid)},
                                               step::WaitGate{"go"},
                                               step::Repeat{std::move(flood), statuses, status_every},
                                               step::Silence{}}}));
    }
    char word = 0;
    if (::read(go, &word, 1) == 1) {
        for (auto& daemon : daemons) daemon->open_gate("go");
        while (::read(go, &word, 1) == 1) {
        }
    }
    std::_Exit(0);
}

double resident_mb(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The resident memory of this process's web processes together.
double web_process_mb() {
    double total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string command = text.substr(open + 1, close - open - 1);
        const int parent = std::atoi(text.c_str() + close + 4);
        if (parent == ::getpid() && command.rfind("WebKitWebProces", 0) == 0) total += resident_mb(std::stoi(name));
    }
    return total;
}

double ms_since(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// The web view of the tray's window, on the main thread; null while there is none.
WebKitWebView* window_view() {
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node != nullptr && found == nullptr; node = node->next) {
        std::vector<GtkWidget*> waiting = {GTK_WIDGET(node->data)};
        while (!waiting.empty() && found == nullptr) {
            GtkWidget* widget = waiting.back();
            waiting.pop_back();
            if (WEBKIT_IS_WEB_VIEW(widget)) found = WEBKIT_WEB_VIEW(widget);
            for (GtkWidget* child : test::widget_children(widget)) waiting.push_back(child);
        }
    }
    g_list_free(windows);
    return found;
}

bool page_shown() {
    return murla::testing::eventually_on_main([] {
        WebKitWebView* view = window_view();
        return view != nullptr && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
    }, 60s);
}

// A click on a tab button in the page, until the page has drawn twice after it; its time in ms,
// or a negative number when the page did not answer.
double switch_tab(const std::string& tab) {
    const auto began = Clock::now();
    const std::string said = murla::testing::run_script(
        window_view,
        fmt::format("document.querySelector('#tabs button[data-tab=\"{}\"]').click();"
                    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                    "return 'drawn';",
                    tab));
    return said == "drawn" ? ms_since(began) : -1;
}

// A click on the icon until its menu shows, then Escape until it is gone; the opening's time in
// ms, or a negative number when it did not open.
// The pointer stays on the icon (xdotool waits for ever to see it move to where it already is).
double open_menu() {
    const auto began = Clock::now();
    if (!test::click(1)) return -1;
    if (!test::wait_until([] { return test::shown_menu_count() >= 1; }, 20s)) return -1;
    const double took = ms_since(began);
    test::key("Escape");
    test::wait_until([] { return test::shown_menu_count() == 0 && tray::MENU_OPENED_AT.load() == 0; }, 20s);
    return took;
}

struct Figures {
    std::vector<double> tab_ms;
    std::vector<double> menu_ms;
    int failures = 0;
    double tray_base_mb = 0;
    double tray_peak_mb = 0;
    double web_peak_mb = 0;
    double quiet_mb = 0;      // the tray when the daemons went quiet
    double below_200_s = -1;  // after the quiet; -1: not within the wait
    double end_mb = 0;
    double heap_in_use_mb = 0;  // at the end
    double heap_held_mb = 0;
};

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void bench_hostile_daemons(benchmark::State& state) {
    const char* seconds_text = std::getenv("MURLA_BENCH_HOSTILE_SECONDS");
    const int flood_seconds = std::max(3, seconds_text != nullptr ? std::atoi(seconds_text) : 60);
    const std::size_t statuses = static_cast<std::size_t>(flood_seconds / 3);
    for (auto _ : state) {
        murla::testing::TestDesktop desktop{{.notification_area = true}};
        murla::testing::TempFolder temp;
        std::vector<std::string> ids;
        std::string entries;
        for (int i = 0; i < root_count; ++i) {
            ids.push_back(test::unique_root_id("bench-hostile"));
            const auto folder = temp / fmt::format("root-{}", i);
            murla::testing::write_file(folder / ".murla" / "root-id", ids.back());
            entries += fmt::format(R"({}{{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":1}})",
                                   i == 0 ? "" : ",", folder.string(), ids.back());
        }
        murla::testing::write_file(temp / "data" / "roots.json", fmt::format(R"({{"roots":[{}]}})", entries));

        int go[2];
        if (::pipe(go) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t daemons = start_daemons(ids, statuses, go[0]);
        ::close(go[0]);

        ::setenv("MURLA_USER_DIR", (temp / "data").c_str(), 1);
        ::setenv("LC_ALL", "C", 1);
        ::setenv("TZ", "UTC", 1);
        platform::keep_freed_memory_for_reuse();
        if (!desktop::start_desktop()) {
            state.SkipWithError("no display");
            return;
        }

        Figures figures;
        std::atomic<bool> sampling{true};
        std::mutex figures_mutex;
        std::thread memory([&] {
            while (sampling.load()) {
                const double tray = resident_mb(::getpid());
                const double web = web_process_mb();
                {
                    std::lock_guard held(figures_mutex);
                    figures.tray_peak_mb = std::max(figures.tray_peak_mb, tray);
                    figures.web_peak_mb = std::max(figures.web_peak_mb, web);
                }
                std::this_thread::sleep_for(250ms);
            }
        });

        std::thread driver([&] {
            std::optional<std::pair<int, int>> icon;
            if (!test::wait_until([] { return desktop::desktop_started() && page_shown(); }, 60s) ||
                !test::wait_until([&] { return (icon = test::trayer_centre()).has_value(); }, 60s)) {
                figures.failures = 1000;
                desktop::quit_main_loop();
                return;
            }
            test::pointer_to(icon->first, icon->second);
            std::this_thread::sleep_for(3s);  // the small statuses drawn
            {
                std::lock_guard held(figures_mutex);
                figures.tray_base_mb = resident_mb(::getpid());
                figures.tray_peak_mb = figures.tray_base_mb;
            }

            const auto flood_began = Clock::now();
            if (::write(go[1], "g", 1) != 1) figures.failures += 1;
            // The last status goes out (statuses - 1) turns after the first; a second for its reading.
            const auto quiet_at = flood_began + status_every * (statuses - 1) + 1s;
            while (Clock::now() < quiet_at) {
                const auto turn_began = Clock::now();
                for (const char* tab : {"status", "recent"}) {
                    const double took = switch_tab(tab);
                    if (took < 0) ++figures.failures; else figures.tab_ms.push_back(took);
                }
                const double took = open_menu();
                if (took < 0) ++figures.failures; else figures.menu_ms.push_back(took);
                std::this_thread::sleep_until(turn_began + 1s);
            }

            figures.quiet_mb = resident_mb(::getpid());
            const auto quiet = Clock::now();
            while (Clock::now() - quiet < 20s) {
                if (resident_mb(::getpid()) < 200) {
                    figures.below_200_s = std::chrono::duration<double>(Clock::now() - quiet).count();
                    break;
                }
                std::this_thread::sleep_for(100ms);
            }
            std::this_thread::sleep_until(quiet + 10s);
            figures.end_mb = resident_mb(::getpid());
            // What of it the heap holds for live objects; the rest is freed memory the heap
            // cannot give back (pages shared with live objects) and memory outside the heap.
            const struct mallinfo2 heap = mallinfo2();
            figures.heap_in_use_mb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
            figures.heap_held_mb = static_cast<double>(heap.arena + heap.hblkhd) / (1024.0 * 1024.0);
            tray::kept_menu_actions()->exit(0);
        });

        const int ran = run_tray(std::optional<std::string>("recent"));
        driver.join();
        sampling = false;
        memory.join();
        ::close(go[1]);
        ::kill(daemons, SIGKILL);

        if (ran != 0) state.SkipWithError("the tray did not run");
        state.counters["tab_switch_max_ms"] = largest(figures.tab_ms);
        state.counters["tab_switch_median_ms"] = median(figures.tab_ms);
        state.counters["menu_open_max_ms"] = largest(figures.menu_ms);
        state.counters["menu_open_median_ms"] = median(figures.menu_ms);
        state.counters["samples"] = static_cast<double>(figures.tab_ms.size() + figures.menu_ms.size());
        state.counters["failed_samples"] = figures.failures;
        state.counters["tray_base_MB"] = figures.tray_base_mb;
        state.counters["tray_peak_MB"] = figures.tray_peak_mb;
        state.counters["tray_at_quiet_MB"] = figures.quiet_mb;
        state.counters["below_200MB_after_s"] = figures.below_200_s;
        state.counters["tray_10s_after_MB"] = figures.end_mb;
        state.counters["web_peak_MB"] = figures.web_peak_mb;
        state.counters["heap_in_use_MB"] = figures.heap_in_use_mb;
        state.counters["heap_held_MB"] = figures.heap_held_mb;
    }
}
BENCHMARK(bench_hostile_daemons)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The tray's own threads (hub, subscriptions) still run: end without taking the process apart
    // under them.
    std::fflush(nullptr);
    std::_Exit(0);
}
