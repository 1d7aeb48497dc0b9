// The tray under hostile daemons, on a desktop of its own (Xvfb with trayer). Five test daemons,
// in a child process of their own, answer in one of five oversized shapes of legal answer for
// MURLA_BENCH_HOSTILE_SECONDS seconds (by default 60 for many_recent, 40 for the others), then
// answer as ordinary daemons again:
//
//   many_recent       a status with 100,000 recent changes (a 10 MB line) every 3 s; Recent activity
//   long_path         a status whose one recent change has a path of 16 million characters, every 2 s;
//                     Recent activity
//   many_conflicts    45,000 open conflicts (a 14 MB line) in answer to "conflicts"; Conflicts
//   many_not_applied  a status with 100,000 changes not applied (a 9 MB line) every 3 s; Problems
//   many_deleted      80,000 recently deleted items (a 13 MB line) in answer to "deleted"; Recently
//                     deleted
//
// Every shape runs in a process of its own (one tray per process); --benchmark_filter=long_path
// picks one, and with no filter all five run in turn. The tray's window opens on Status; every
// second it times a tab switch (a click on Status, then on the shape's tab, in the page; each
// until the page has drawn two frames after it) and the menu's opening (a click on the icon,
// until the menu shows). The resident memory of the tray and of its web process is sampled every
// 250 ms, also for 10 s after the daemons turn ordinary again (the quiet).
//
// Targets: every tab switch and every menu opening within 1 s; the tray below 300 MB throughout
// and back below 200 MB within 10 s of the quiet; the web process below 400 MB.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
constexpr std::int64_t newest_time = 1709647620;
constexpr int ordinary_list = 3;  // conflicts and deleted items an ordinary daemon lists
constexpr int conflicts_on_disk = 50;
// Beyond this the tray and its web process together would crowd the shared machine: the shape
// ends early and says so.
constexpr double ceiling_mb = 6000;

// `count` items written by `write_item(line, i)`, separated by commas.
template <class WriteItem>
void append_items(std::string& line, int count, WriteItem write_item) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) line += ',';
        write_item(line, i);
    }
}

// A status of an idle root without its closing brace; the shapes add their members.
std::string status_head(int pid, std::int64_t newest) {
    return fmt::format(R"({{"reply":"status","pid":{},"state":"idle","last_sync":{},"last_synced":{},)"
                       R"("head":981,"syncs":17,"watched":12,"unwatched":0,"watch_limit_reached":false,)"
                       R"("skips":[],"version":"1.4.2")",
                       pid, newest, newest);
}

std::string ordinary_status(int pid) { return status_head(pid, newest_time) + R"(,"recent":[]})" + "\n"; }

std::string many_recent_status(int pid, std::int64_t newest) {
    constexpr int count = 100'000;
    std::string line = status_head(pid, newest);
    line.reserve(line.size() + 90 * count);
    line += R"(,"recent":[)";
    append_items(line, count, [&](std::string& out, int i) {
        fmt::format_to(std::back_inserter(out),
                       R"({{"time":{},"direction":"{}","change":"changed",)"
                       R"("path":"Projects/2024/reports/q-{:06}.txt"}})",
                       newest - i, i % 2 ? "up" : "down", i);
    });
    return line + "]}\n";
}

std::string long_path_status(int pid, std::int64_t newest) {
    constexpr std::size_t path_length = 16'000'000;
    constexpr std::string_view folder = "a-folder-name-of-some-length/";
    std::string line = status_head(pid, newest);
    line.reserve(line.size() + path_length + 200);
    fmt::format_to(std::back_inserter(line), R"(,"recent":[{{"time":{},"direction":"down","change":"changed","path":")",
                   newest);
    const std::size_t path_began = line.size();
    line += "Projects/";
    while (line.size() - path_began + folder.size() + 10 < path_length) line += folder;
    line += "report.txt";
    return line + R"("}]})" + "\n";
}

std::string many_not_applied_status(int pid, std::int64_t newest) {
    constexpr int count = 100'000;
    std::string line = status_head(pid, newest);
    line.reserve(line.size() + 95 * count);
    fmt::format_to(std::back_inserter(line), R"(,"not_applied_count":{},"not_applied":[)", count);
    append_items(line, count, [&](std::string& out, int i) {
        fmt::format_to(std::back_inserter(out),
                       R"({{"path":"Projects/2024/reports/q-{:06}.txt","text":"Permission denied","since":{}}})", i,
                       newest - i);
    });
    return line + R"(],"recent":[]})" + "\n";
}

// Conflicts whose copies and originals lie in `root`, as a daemon names them.
std::string conflicts_reply(const std::string& root, int count) {
    std::string line = R"({"reply":"conflicts","open":[)";
    line.reserve(line.size() + static_cast<std::size_t>(count) * (250 + 2 * root.size()));
    append_items(line, count, [&](std::string& out, int i) {
        fmt::format_to(std::back_inserter(out),
                       R"({{"seq":{0},"time":{1},"device_name":"ana-laptop",)"
                       R"("copy":"{2}/Projects/q-{0:06} (conflict from ana-laptop).ods",)"
                       R"("original":"{2}/Projects/q-{0:06}.ods",)"
                       R"("copy_display":"Projects/q-{0:06} (conflict from ana-laptop).ods",)"
                       R"("original_display":"Projects/q-{0:06}.ods"}})",
                       i + 1, newest_time - i, root);
    });
    return line + "]}\n";
}

std::string deleted_reply(int count) {
    std::string line = fmt::format(R"({{"reply":"deleted","head":{},"items":[)", count + 100);
    line.reserve(line.size() + 170 * static_cast<std::size_t>(count));
    append_items(line, count, [&](std::string& out, int i) {
        fmt::format_to(std::back_inserter(out),
                       R"({{"id":"d-{0:06}","seq":{0},"time":{1},"device_name":"ana-laptop",)"
                       R"("path":"Projects/q-{0:06}.txt",)"
                       R"("kind":"file","bytes":{2},"files":0,"folder_gone":false}})",
                       i + 1, newest_time - i, 1000 + (i * 7919) % 90000);
    });
    return line + "]}\n";
}

// What one daemon says while it is hostile: its statuses, sent in turn, and its answers to
// "conflicts" and "deleted".
struct Answers {
    std::vector<std::string> statuses;
    std::string conflicts;
    std::string deleted;
};

Answers ordinary_answers(int pid, const std::string& root) {
    return {{ordinary_status(pid)}, conflicts_reply(root, ordinary_list), deleted_reply(ordinary_list)};
}

struct Shape {
    std::string_view name;
    std::string_view tab;  // the page's tab that shows what the daemons send
    std::chrono::seconds every;
    int default_seconds;
    Answers (*hostile)(int pid, const std::string& root);
};

const std::array shapes = {
    Shape{"many_recent", "recent", 3s, 60,
          [](int pid, const std::string& root) {
              Answers answers = ordinary_answers(pid, root);
              answers.statuses = {many_recent_status(pid, newest_time), many_recent_status(pid, newest_time + 1)};
              return answers;
          }},
    Shape{"long_path", "recent", 2s, 40,
          [](int pid, const std::string& root) {
              Answers answers = ordinary_answers(pid, root);
              answers.statuses = {long_path_status(pid, newest_time), long_path_status(pid, newest_time + 1)};
              return answers;
          }},
    Shape{"many_conflicts", "conflicts", 3s, 40,
          [](int pid, const std::string& root) {
              Answers answers = ordinary_answers(pid, root);
              answers.conflicts = conflicts_reply(root, 45'000);
              return answers;
          }},
    Shape{"many_not_applied", "problems", 3s, 40,
          [](int pid, const std::string& root) {
              Answers answers = ordinary_answers(pid, root);
              answers.statuses = {many_not_applied_status(pid, newest_time),
                                  many_not_applied_status(pid, newest_time + 1)};
              return answers;
          }},
    Shape{"many_deleted", "deleted", 3s, 40,
          [](int pid, const std::string& root) {
              Answers answers = ordinary_answers(pid, root);
              answers.deleted = deleted_reply(80'000);
              return answers;
          }},
};

void set_list_replies(test::TestDaemon& daemon, const Answers& answers) {
    daemon.set_reply("conflicts", answers.conflicts);
    daemon.set_reply("deleted", answers.deleted);
}

// The daemons, in a child process of their own so that their lines do not count as the tray's
// memory. Each answers its subscription with one ordinary status and its list requests with
// ordinary lists; once they all listen, the child writes the size of the largest hostile line to
// `said`. On a word on `go` they turn hostile and the child says 'g'; `seconds` later they turn
// ordinary again. The child ends when this process ends.
pid_t start_daemons(const Shape& shape, const std::vector<std::string>& ids, const std::vector<std::string>& roots,
                    int seconds, int go, int said) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The last hostile status goes out before the quiet.
    const std::size_t statuses = static_cast<std::size_t>((seconds + shape.every.count() - 1) / shape.every.count());
    std::vector<std::unique_ptr<test::TestDaemon>> daemons;
    std::vector<Answers> hostile;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int daemon_pid = 4000 + static_cast<int>(i);
        hostile.push_back(shape.hostile(daemon_pid, roots[i]));
        for (const std::string& line : hostile.back().statuses) largest = std::max(largest, line.size());
        largest = std::max({largest, hostile.back().conflicts.size(), hostile.back().deleted.size()});
        // Every connection but a subscription is a list request, answered with the lists of the
        // moment. A subscription that comes again while the daemons are hostile starts its statuses
        // again, but they end at the quiet all the same.
        const std::string ordinary = ordinary_status(daemon_pid);
        daemons.push_back(std::make_unique<test::TestDaemon>(
            ids[i], std::vector<test::Script>{{step::Request{"subscribe"}, step::Send{ordinary}, step::WaitGate{"go"},
                                               step::Repeat{std::move(hostile.back().statuses), statuses, shape.every, "quiet"},
                                               step::WaitGate{"quiet"}, step::Send{ordinary}, step::Silence{}}}));
        set_list_replies(*daemons.back(), ordinary_answers(daemon_pid, roots[i]));
    }
    if (::write(said, &largest, sizeof largest) != sizeof largest) std::_Exit(1);
    char word = 0;
    if (::read(go, &word, 1) == 1) {
        for (std::size_t i = 0; i < daemons.size(); ++i) {
            set_list_replies(*daemons[i], hostile[i]);
            daemons[i]->open_gate("go");
        }
        if (::write(said, "g", 1) != 1) std::_Exit(1);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        for (std::size_t i = 0; i < daemons.size(); ++i) {
            set_list_replies(*daemons[i], ordinary_answers(4000 + static_cast<int>(i), roots[i]));
            daemons[i]->open_gate("quiet");
        }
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

// A timed sample: how long it took, and whether it came to its end (else it gave up after 20 s).
struct Sample {
    double ms;
    bool done;
};

// A click on a tab button in the page, until the page has drawn twice after it.
Sample switch_tab(std::string_view tab) {
    const auto began = Clock::now();
    const std::string said = murla::testing::run_script(
        window_view,
        fmt::format("document.querySelector('#tabs button[data-tab=\"{}\"]').click();"
                    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
                    "return 'drawn';",
                    tab));
    return {ms_since(began), said == "drawn"};
}

// A click on the icon until its menu shows, then Escape until it is gone; the opening's time.
// The pointer stays on the icon (xdotool waits for ever to see it move to where it already is).
Sample open_menu() {
    const auto began = Clock::now();
    if (!test::click(1)) return {ms_since(began), false};
    if (!test::wait_until([] { return test::shown_menu_count() >= 1; }, 20s)) return {ms_since(began), false};
    const double took = ms_since(began);
    test::key("Escape");
    test::wait_until([] { return test::shown_menu_count() == 0 && tray::MENU_OPENED_AT.load() == 0; }, 20s);
    return {took, true};
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What one shape's run found; plain numbers, handed from the shape's process to the benchmark's.
struct Figures {
    int ran = -1;  // the tray's exit code; -1: it did not get that far
    int seconds = 0;
    double line_mb = 0;  // the largest hostile line
    double tab_max_ms = 0, tab_median_ms = 0, menu_max_ms = 0, menu_median_ms = 0;
    int tab_samples = 0, menu_samples = 0;
    int tab_failures = 0, menu_failures = 0;  // no answer within 20 s
    double tray_base_mb = 0;
    double tray_peak_mb = 0;
    double web_peak_mb = 0;
    double quiet_mb = 0;      // the tray when the daemons turned ordinary
    double below_200_s = -1;  // after the quiet; -1: not within 20 s
    double end_mb = 0;        // 10 s after the quiet
    double heap_in_use_mb = 0;  // at the end
    double heap_held_mb = 0;
    bool ceiling = false;  // ended early: the tray and its web process grew past ceiling_mb
};

// One shape, with the tray in this process: the run's figures.
Figures play_shape(const Shape& shape, int seconds) {
    Figures figures;
    figures.seconds = seconds;
    murla::testing::TestDesktop desktop{{.notification_area = true}};
    murla::testing::TempFolder temp;
    std::vector<std::string> ids;
    std::vector<std::string> roots;
    std::string entries;
    for (int i = 0; i < root_count; ++i) {
        ids.push_back(test::unique_root_id("bench-hostile"));
        roots.push_back((temp / fmt::format("root-{}", i)).string());
        murla::testing::write_file(std::filesystem::path(roots.back()) / ".murla" / "root-id", ids.back());
        // The newest conflicts' copies and originals are there, so that the page's checks of them
        // read a real folder.
        for (int seq = 1; seq <= conflicts_on_disk; ++seq) {
            for (const char* name : {"q-{:06}.ods", "q-{:06} (conflict from ana-laptop).ods"}) {
                murla::testing::write_file(std::filesystem::path(roots.back()) / "Projects" /
                                               fmt::format(fmt::runtime(name), seq),
                                           "PK");
            }
        }
        entries += fmt::format(R"({}{{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":1}})",
                               i == 0 ? "" : ",", roots.back(), ids.back());
    }
    murla::testing::write_file(temp / "data" / "roots.json", fmt::format(R"({{"roots":[{}]}})", entries));

    int go[2];
    int said[2];
    if (::pipe(go) != 0 || ::pipe(said) != 0) return figures;
    const pid_t daemons = start_daemons(shape, ids, roots, seconds, go[0], said[1]);
    ::close(go[0]);
    ::close(said[1]);
    std::size_t line_bytes = 0;
    if (::read(said[0], &line_bytes, sizeof line_bytes) != sizeof line_bytes) return figures;
    figures.line_mb = static_cast<double>(line_bytes) / 1e6;

    ::setenv("MURLA_USER_DIR", (temp / "data").c_str(), 1);
    ::setenv("LC_ALL", "C", 1);
    ::setenv("TZ", "UTC", 1);
    platform::keep_freed_memory_for_reuse();
    if (!desktop::start_desktop()) return figures;

    std::mutex figures_mutex;
    std::atomic<bool> sampling{true};
    std::atomic<bool> over_ceiling{false};
    std::atomic<Clock::rep> quiet_at{0};  // since the clock's epoch; 0 until the daemons turn hostile
    std::thread memory([&] {
        bool end_seen = false;
        bool quiet_seen = false;
        while (sampling.load()) {
            const double tray = resident_mb(::getpid());
            const double web = web_process_mb();
            const auto now = Clock::now();
            const Clock::time_point quiet{Clock::duration(quiet_at.load())};
            {
                std::lock_guard held(figures_mutex);
                figures.tray_peak_mb = std::max(figures.tray_peak_mb, tray);
                figures.web_peak_mb = std::max(figures.web_peak_mb, web);
                if (quiet_at.load() != 0 && now >= quiet) {
                    const double after = std::chrono::duration<double>(now - quiet).count();
                    if (!quiet_seen) figures.quiet_mb = tray;
                    quiet_seen = true;
                    if (figures.below_200_s < 0 && tray < 200 && after <= 20) figures.below_200_s = after;
                    if (!end_seen && after >= 10) figures.end_mb = tray;
                    end_seen = end_seen || after >= 10;
                }
            }
            if (tray + web > ceiling_mb) over_ceiling = true;
            std::this_thread::sleep_for(250ms);
        }
    });

    std::vector<double> tab_ms;
    std::vector<double> menu_ms;
    std::thread driver([&] {
        std::optional<std::pair<int, int>> icon;
        if (!test::wait_until([] { return desktop::desktop_started() && page_shown(); }, 60s) ||
            !test::wait_until([&] { return (icon = test::trayer_centre()).has_value(); }, 60s)) {
            figures.tab_failures = 1000;
            desktop::quit_main_loop();
            return;
        }
        test::pointer_to(icon->first, icon->second);
        std::this_thread::sleep_for(3s);  // the ordinary statuses and lists drawn
        {
            std::lock_guard held(figures_mutex);
            figures.tray_base_mb = resident_mb(::getpid());
            figures.tray_peak_mb = figures.tray_base_mb;
        }

        char word = 0;
        if (::write(go[1], "g", 1) != 1 || ::read(said[0], &word, 1) != 1) {
            figures.tab_failures = 1000;
            tray::kept_menu_actions()->exit(0);
            return;
        }
        const auto quiet = Clock::now() + std::chrono::seconds(seconds);
        quiet_at = quiet.time_since_epoch().count();
        while (Clock::now() < quiet && !over_ceiling.load()) {
            const auto turn_began = Clock::now();
            for (const std::string_view tab : {std::string_view("status"), shape.tab}) {
                const Sample sample = switch_tab(tab);
                tab_ms.push_back(sample.ms);
                if (!sample.done) ++figures.tab_failures;
            }
            const Sample sample = open_menu();
            menu_ms.push_back(sample.ms);
            if (!sample.done) ++figures.menu_failures;
            std::this_thread::sleep_until(turn_began + 1s);
        }
        if (!over_ceiling.load()) std::this_thread::sleep_until(quiet + 10s + 500ms);
        figures.ceiling = over_ceiling.load();
        // What of it the heap holds for live objects; the rest is freed memory the heap cannot
        // give back (pages shared with live objects) and memory outside the heap.
        const struct mallinfo2 heap = mallinfo2();
        figures.heap_in_use_mb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
        figures.heap_held_mb = static_cast<double>(heap.arena + heap.hblkhd) / (1024.0 * 1024.0);
        tray::kept_menu_actions()->exit(0);
    });

    figures.ran = run_tray(std::optional<std::string>("status"));
    driver.join();
    sampling = false;
    memory.join();
    ::close(go[1]);
    ::kill(daemons, SIGKILL);
    ::waitpid(daemons, nullptr, 0);

    figures.tab_max_ms = largest(tab_ms);
    figures.tab_median_ms = median(tab_ms);
    figures.menu_max_ms = largest(menu_ms);
    figures.menu_median_ms = median(menu_ms);
    figures.tab_samples = static_cast<int>(tab_ms.size());
    figures.menu_samples = static_cast<int>(menu_ms.size());
    return figures;
}

// Plays the shape in a child process (one tray per process) and gives its figures; none when the
// child ended without them.
std::optional<Figures> play_shape_apart(const Shape& shape, int seconds) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    std::fflush(nullptr);  // what waits in this process's buffers is written once, not again by the child
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Figures figures = play_shape(shape, seconds);
        const bool written = ::write(channel[1], &figures, sizeof figures) == sizeof figures;
        // The tray's own threads (hub, subscriptions) still run: end without taking the process
        // apart under them.
        std::fflush(nullptr);
        std::_Exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    Figures figures;
    const bool read = child > 0 && ::read(channel[0], &figures, sizeof figures) == sizeof figures;
    ::close(channel[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (!read) return std::nullopt;
    return figures;
}

std::vector<std::pair<std::string_view, Figures>>& played() {
    static std::vector<std::pair<std::string_view, Figures>> all;
    return all;
}

void bench_hostile_daemons(benchmark::State& state, const Shape& shape) {
    const char* seconds_text = std::getenv("MURLA_BENCH_HOSTILE_SECONDS");
    const int every = static_cast<int>(shape.every.count());
    const int seconds = std::max(every, seconds_text != nullptr ? std::atoi(seconds_text) : shape.default_seconds);
    for (auto _ : state) {
        const std::optional<Figures> run = play_shape_apart(shape, seconds);
        if (!run) {
            state.SkipWithError("the shape's process ended without its figures");
            return;
        }
        const Figures& figures = *run;
        if (figures.ran != 0) state.SkipWithError("the tray did not run");
        played().emplace_back(shape.name, figures);
        state.counters["hostile_s"] = figures.seconds;
        state.counters["line_MB"] = figures.line_mb;
        state.counters["tab_switch_max_ms"] = figures.tab_max_ms;
        state.counters["tab_switch_median_ms"] = figures.tab_median_ms;
        state.counters["menu_open_max_ms"] = figures.menu_max_ms;
        state.counters["menu_open_median_ms"] = figures.menu_median_ms;
        state.counters["samples"] = figures.tab_samples + figures.menu_samples;
        state.counters["failed_samples"] = figures.tab_failures + figures.menu_failures;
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

std::string verdict(bool met) { return met ? "met" : "NOT MET"; }

// The time figure of a sample kind: the largest, and how many gave up.
std::string sample_text(double max_ms, int failures) {
    std::string text = fmt::format("{:.0f} ms", max_ms);
    if (failures > 0) text += fmt::format(" ({} gave up after 20 s)", failures);
    return text + " " + verdict(max_ms <= 1000 && failures == 0);
}

// Every shape played, against the targets.
void print_against_targets() {
    if (played().empty()) return;
    fmt::print("\nTargets: tray < 300 MB throughout, < 200 MB within 10 s of the quiet; web process < 400 MB; "
               "tab switch and menu within 1 s at every sample (largest shown).\n");
    for (const auto& [name, f] : played()) {
        fmt::print("{} ({} s hostile, largest line {:.1f} MB{}):\n", name, f.seconds, f.line_mb,
                   f.ceiling ? ", ended early past the memory ceiling" : "");
        // Below 200 MB within 10 s, and still there 10 s after.
        fmt::print("  tray peak {:.0f} MB {}; at the quiet {:.0f} MB, 10 s after {:.0f} MB, below 200 MB {} {}\n",
                   f.tray_peak_mb, verdict(f.tray_peak_mb < 300), f.quiet_mb, f.end_mb,
                   f.below_200_s < 0 ? std::string("not within 20 s") : fmt::format("after {:.1f} s", f.below_200_s),
                   verdict(f.below_200_s >= 0 && f.below_200_s <= 10 && f.end_mb < 200));
        fmt::print("  web process peak {:.0f} MB {}\n", f.web_peak_mb, verdict(f.web_peak_mb < 400));
        fmt::print("  tab switch {} (median {:.0f} ms, {} samples); menu {} (median {:.0f} ms, {} samples)\n",
                   sample_text(f.tab_max_ms, f.tab_failures), f.tab_median_ms, f.tab_samples,
                   sample_text(f.menu_max_ms, f.menu_failures), f.menu_median_ms, f.menu_samples);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Shape& shape : shapes) {
        benchmark::RegisterBenchmark(fmt::format("bench_hostile_daemons/{}", shape.name).c_str(),
                                     [&shape](benchmark::State& state) { bench_hostile_daemons(state, shape); })
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_against_targets();
    return 0;
}
