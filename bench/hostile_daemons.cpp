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
// A sixth shape, deleted_pages, pages through such lists (below).
//
// Every shape runs in a process of its own (one tray per process); --benchmark_filter=long_path
// picks one, and with no filter all six run in turn. For the five above the tray's window opens on
// Status; every second it times a tab switch (a click on Status, then on the shape's tab, in the
// page; each until the page has drawn two frames after it) and the menu's opening (a click on the
// icon, until the menu shows). The resident memory of the tray and of its web process is sampled
// every 250 ms, also for 10 s after the daemons turn ordinary again (the quiet).
//
// Targets: every tab switch and every menu opening within 1 s; the tray below 300 MB throughout
// and back below 200 MB within 10 s of the quiet; the web process below 400 MB.
//
// deleted_pages: the five daemons answer "deleted" with 80,000 items each from the start, with
// ordinary statuses, and the window opens on Recently deleted. Once every root's card shows its
// first 200 rows (at most 120 s), "Show more" is clicked ten times, as a person clicks it: the
// page is first scrolled so that the first card's button is in the middle of the view, and the
// click is timed until every card, the first among them, shows 200 rows more, one of the first
// card's new rows is laid out in view and the page has drawn two frames, with the CPU time the web
// process spent on it. With the 11,000 rows in the page, the first row's check box is
// ticked and unticked, five times in all, each until the card's selection button says so; five
// times the page goes to Status and back, the way back timed until the first card shows its rows
// again. Then the page is scrolled through from top to bottom, a window's height at a time with
// two frames drawn at each, so that every table of rows is laid out once; the view stays at the
// bottom for an idle minute (MURLA_BENCH_IDLE_SECONDS), over which the web process's CPU is taken.
// Memory is sampled every 250 ms from the window's first drawing to the end.
//
// Its targets: every click drawn within 300 ms; the tenth click's web CPU at most twice the
// first's; a tick within 100 ms; the way back within 500 ms; the web process below 400 MB and the
// tray below 300 MB throughout; the idle web process below 2 % of one core. The scroll through
// the page is shown with its time, against no target.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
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

Answers many_deleted_answers(int pid, const std::string& root) {
    Answers answers = ordinary_answers(pid, root);
    answers.deleted = deleted_reply(80'000);
    return answers;
}

struct Shape {
    std::string_view name;
    std::string_view tab;  // the page's tab that shows what the daemons send
    std::chrono::seconds every;
    int default_seconds;
    Answers (*hostile)(int pid, const std::string& root);
    // The daemons give the hostile lists from the start, with ordinary statuses: no hostile phase.
    bool from_start = false;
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
    Shape{"many_deleted", "deleted", 3s, 40, many_deleted_answers},
};

// Paged through by a driver of its own, not in turns of tab switches and menus.
const Shape deleted_pages{"deleted_pages", "deleted", 0s, 0, many_deleted_answers, true};

void set_list_replies(test::TestDaemon& daemon, const Answers& answers) {
    daemon.set_reply("conflicts", answers.conflicts);
    daemon.set_reply("deleted", answers.deleted);
}

// The daemons, in a child process of their own so that their lines do not count as the tray's
// memory. Each answers its subscription with one ordinary status and its list requests with
// ordinary lists; once they all listen, the child writes the size of the largest hostile line to
// `said`. On a word on `go` they turn hostile and the child says 'g'; `seconds` later they turn
// ordinary again. A shape whose lists come from the start has them answer with its lists at once,
// and nothing more happens. The child ends when this process ends.
pid_t start_daemons(const Shape& shape, const std::vector<std::string>& ids, const std::vector<std::string>& roots,
                    int seconds, int go, int said) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The last hostile status goes out before the quiet.
    const std::size_t statuses =
        shape.from_start ? 0 : static_cast<std::size_t>((seconds + shape.every.count() - 1) / shape.every.count());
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
        test::Script script = {step::Request{"subscribe"}, step::Send{ordinary}, step::Silence{}};
        if (!shape.from_start) {
            script = {step::Request{"subscribe"}, step::Send{ordinary}, step::WaitGate{"go"},
                      step::Repeat{std::move(hostile.back().statuses), statuses, shape.every, "quiet"},
                      step::WaitGate{"quiet"}, step::Send{ordinary}, step::Silence{}};
        }
        daemons.push_back(std::make_unique<test::TestDaemon>(ids[i], std::vector<test::Script>{std::move(script)}));
        set_list_replies(*daemons.back(), shape.from_start ? hostile.back() : ordinary_answers(daemon_pid, roots[i]));
    }
    if (::write(said, &largest, sizeof largest) != sizeof largest) std::_Exit(1);
    char word = 0;
    if (!shape.from_start && ::read(go, &word, 1) == 1) {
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
    }
    while (::read(go, &word, 1) == 1) {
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

// This process's web processes.
std::vector<pid_t> web_processes() {
    std::vector<pid_t> found;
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
        if (parent == ::getpid() && command.rfind("WebKitWebProces", 0) == 0) found.push_back(std::stoi(name));
    }
    return found;
}

// The resident memory of this process's web processes together.
double web_process_mb() {
    double total = 0;
    for (const pid_t pid : web_processes()) total += resident_mb(pid);
    return total;
}

// The processor time that each of this process's web processes has had so far, in nanoseconds:
// the sum of what its threads' schedstat files show, and also of threads that have ended, which
// those files no longer show (the web process ends idle helper threads, so that a sum of the files
// can even shrink). The process's CPU clock holds both.
using CpuTimes = std::map<pid_t, std::uint64_t>;

CpuTimes web_cpu_ns() {
    CpuTimes times;
    for (const pid_t pid : web_processes()) {
        clockid_t clock;
        timespec spent{};
        if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &spent) == 0) {
            times[pid] = static_cast<std::uint64_t>(spent.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(spent.tv_nsec);
        }
    }
    return times;
}

// The processor time in milliseconds that the web processes had since `before`; a web process
// that came since counts from its start.
double web_cpu_ms_since(const CpuTimes& before) {
    std::uint64_t total = 0;
    for (const auto& [pid, ns] : web_cpu_ns()) {
        const auto then = before.find(pid);
        const std::uint64_t from = then != before.end() ? then->second : 0;
        if (ns > from) total += ns - from;
    }
    return static_cast<double>(total) / 1e6;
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

// What a shape plays on: a desktop of its own, the roots in a temporary folder with the tray's
// roots.json naming them, their daemons in a child process, and the environment set for the tray.
// `ready` says whether all of it stands. The daemons end with the stage.
class Stage {
public:
    Stage(const Shape& shape, int seconds) {
        std::vector<std::string> ids;
        std::vector<std::string> roots;
        std::string entries;
        for (int i = 0; i < root_count; ++i) {
            ids.push_back(test::unique_root_id("bench-hostile"));
            roots.push_back((temp_ / fmt::format("root-{}", i)).string());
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
        murla::testing::write_file(temp_ / "data" / "roots.json", fmt::format(R"({{"roots":[{}]}})", entries));

        int go[2];
        int said[2];
        if (::pipe(go) != 0 || ::pipe(said) != 0) return;
        daemons_ = start_daemons(shape, ids, roots, seconds, go[0], said[1]);
        ::close(go[0]);
        ::close(said[1]);
        go_ = go[1];
        said_ = said[0];
        std::size_t line_bytes = 0;
        if (::read(said_, &line_bytes, sizeof line_bytes) != sizeof line_bytes) return;
        line_mb = static_cast<double>(line_bytes) / 1e6;

        ::setenv("MURLA_USER_DIR", (temp_ / "data").c_str(), 1);
        ::setenv("LC_ALL", "C", 1);
        ::setenv("TZ", "UTC", 1);
        platform::keep_freed_memory_for_reuse();
        ready = desktop::start_desktop().ok();
    }

    ~Stage() {
        if (go_ >= 0) ::close(go_);
        if (said_ >= 0) ::close(said_);
        if (daemons_ > 0) {
            ::kill(daemons_, SIGKILL);
            ::waitpid(daemons_, nullptr, 0);
        }
    }

    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Turns the daemons hostile; false when they did not say they are.
    bool turn_hostile() {
        char word = 0;
        return ::write(go_, "g", 1) == 1 && ::read(said_, &word, 1) == 1;
    }

    bool ready = false;
    double line_mb = 0;  // the largest hostile line

private:
    murla::testing::TestDesktop desktop_{{.notification_area = true}};
    murla::testing::TempFolder temp_;
    pid_t daemons_ = -1;
    int go_ = -1;
    int said_ = -1;
};

// Runs the tray, its window opened at `tab`, while `drive` plays on a thread of its own and ends
// it, and the resident memory of the tray and of its web processes is sampled every 250 ms, each
// sample handed to `seen`; `over_ceiling` is raised once together they pass ceiling_mb. The tray's
// exit code.
int run_tray_driven(std::string tab, const std::function<void(double tray_mb, double web_mb)>& seen,
                    std::atomic<bool>& over_ceiling, const std::function<void()>& drive) {
    std::atomic<bool> sampling{true};
    std::thread memory([&] {
        while (sampling.load()) {
            const double tray = resident_mb(::getpid());
            const double web = web_process_mb();
            seen(tray, web);
            if (tray + web > ceiling_mb) over_ceiling = true;
            std::this_thread::sleep_for(250ms);
        }
    });
    std::thread driver(drive);
    const int ran = run_tray(std::optional<std::string>(std::move(tab)));
    driver.join();
    sampling = false;
    memory.join();
    return ran;
}

// One shape, with the tray in this process: the run's figures.
Figures play_shape(const Shape& shape, int seconds) {
    Figures figures;
    figures.seconds = seconds;
    Stage stage(shape, seconds);
    figures.line_mb = stage.line_mb;
    if (!stage.ready) return figures;

    std::mutex figures_mutex;
    std::atomic<bool> over_ceiling{false};
    std::atomic<Clock::rep> quiet_at{0};  // since the clock's epoch; 0 until the daemons turn hostile
    bool end_seen = false;
    bool quiet_seen = false;
    const auto seen = [&](double tray, double web) {
        const auto now = Clock::now();
        const Clock::time_point quiet{Clock::duration(quiet_at.load())};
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
    };

    std::vector<double> tab_ms;
    std::vector<double> menu_ms;
    const auto drive = [&] {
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

        if (!stage.turn_hostile()) {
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
    };

    figures.ran = run_tray_driven("status", seen, over_ceiling, drive);

    figures.tab_max_ms = largest(tab_ms);
    figures.tab_median_ms = median(tab_ms);
    figures.menu_max_ms = largest(menu_ms);
    figures.menu_median_ms = median(menu_ms);
    figures.tab_samples = static_cast<int>(tab_ms.size());
    figures.menu_samples = static_cast<int>(menu_ms.size());
    return figures;
}

// ---- deleted_pages

constexpr int page_rows = 200;  // rows a card shows at first, and how many more "Show more" brings
constexpr int page_clicks = 10;
constexpr int tick_count = 5;
constexpr int way_back_count = 5;
constexpr auto lists_limit = 120s;
constexpr auto click_limit = 60s;
constexpr auto sample_limit = 20s;  // a tick, a way back, a scroll to the button
constexpr auto scroll_limit = 300s;  // the scroll through the whole page
// Between two steps, as a person's hand would pause; what the page still does then counts for
// neither step.
constexpr auto pause = 500ms;

// One "Show more": whether every card came to its 200 more rows (else it gave up after 60 s or
// found no button), how long until they were drawn, the rows a card then showed (the fewest of any
// card), and the web process's processor time over it; whether the scroll before it brought the
// button into view, and whether one of the first card's new rows was in view once they were drawn.
struct Click {
    bool done = false;
    double drawn_ms = 0;
    int rows = 0;
    double web_cpu_ms = 0;
    bool button_in_view = false;
    bool new_rows_in_view = false;
};

// What the deleted_pages run found; plain numbers, handed from its process to the benchmark's.
struct PagingFigures {
    int ran = -1;  // the tray's exit code; -1: it did not get that far
    double line_mb = 0;
    double lists_s = -1;  // from the page's first drawing until every card showed its first rows; -1: not within 120 s
    int clicks_made = 0;
    std::array<Click, page_clicks> clicks{};
    int ticks_made = 0;
    std::array<Sample, tick_count> ticks{};
    int ways_back_made = 0;
    std::array<Sample, way_back_count> ways_back{};
    bool scrolled = false;  // the scroll through the page was made
    Sample scroll{};
    int scroll_steps = 0;
    double web_peak_before_scroll_mb = 0;
    double idle_s = 0;
    double idle_web_cpu_percent = -1;  // of one core; -1: not measured
    double tray_peak_mb = 0;
    double web_peak_mb = 0;
    bool ceiling = false;  // ended early: the tray and its web process grew past ceiling_mb
};

// What the scripts run in the page share: the root cards in view (class "card" under #content,
// or one level deeper), their rows, a card's button by how its text begins and the first card's
// "Show more", whether a node is in the window's view (any part of it), two frames drawn, a wait
// until a test holds (tried on every change of the page and every 100 ms) or `limit` ms pass, and
// a timed step: an act (which may take its time: it is awaited), then the wait, then two frames; it
// says "drawn MS COUNT" or, when the wait gave up or the step took longer than `limit` all the same
// (a page busy for long runs its timers late), "late MS COUNT", with what `count()` then counts:
// rows, or steps of a scroll.
constexpr std::string_view page_helpers = R"js(
const cards = () => [...document.querySelectorAll('#content > .card, #content > * > .card')]
  .filter((card) => card.getClientRects().length > 0);
const rowsOf = (card) => (card ? card.querySelectorAll('tr').length : 0);
const fewest = () => {
  const counts = cards().map(rowsOf);
  return counts.length ? Math.min(...counts) : 0;
};
const buttonOf = (card, text) =>
  (card ? [...card.querySelectorAll('button')].find((button) => button.textContent.trim().startsWith(text)) : undefined);
const showMore = () => buttonOf(cards()[0], 'Show more');
const inView = (node) => {
  const box = node.getBoundingClientRect();
  return box.bottom > 0 && box.top < window.innerHeight;
};
const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const until = (test) => new Promise((done) => {
  let over = false;
  const finish = (came) => {
    over = true;
    observer.disconnect();
    clearInterval(every);
    clearTimeout(end);
    done(came);
  };
  const check = () => {
    if (!over && test()) finish(true);
  };
  const observer = new MutationObserver(check);
  observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
  const every = setInterval(check, 100);
  const end = setTimeout(() => finish(false), limit);
  check();
});
const timed = async (act, test, count) => {
  const began = performance.now();
  await act();
  const came = await until(test);
  if (came) await frames();
  const ms = performance.now() - began;
  return `${came && ms <= limit ? 'drawn' : 'late'} ${ms} ${count()}`;
};
)js";

// Runs `body`, an async function body that may use page_helpers and returns a string, in the
// page, and gives what it returned; the page's waits give up after `limit`. The body runs on in
// the page while this waits in turns, so that no one wait of a script is longer than the page's.
std::string run_in_page(std::string_view body, std::chrono::milliseconds limit) {
    const std::string started = murla::testing::run_script(
        window_view, fmt::format("const limit = {};\n{}\nwindow.murlaBenchRun = (async () => {{\n{}\n}})();\n"
                                 "return 'started';",
                                 limit.count(), page_helpers, body));
    if (started != "started") return started;
    const auto deadline = Clock::now() + limit + 10s;
    for (;;) {
        const std::string said = murla::testing::run_script(
            window_view, "return await Promise.race([window.murlaBenchRun, "
                         "new Promise((done) => setTimeout(() => done(''), 10000))]);");
        if (!said.empty()) return said;
        if (Clock::now() > deadline) return "error: the page did not finish";
    }
}

// A timed step's outcome, read from what its script said: "drawn MS COUNT" came to its end, and a
// word the script said after the count is `after`. Of anything else that does not read as
// "late MS COUNT", the time is `ms`.
struct Timed {
    bool done = false;
    double ms = 0;
    int count = 0;
    std::string after;
};

Timed timed_in_page(std::string_view body, std::chrono::milliseconds limit) {
    const auto began = Clock::now();
    const std::string said = run_in_page(body, limit);
    std::istringstream words(said);
    std::string word;
    Timed timed;
    if (words >> word >> timed.ms >> timed.count && (word == "drawn" || word == "late")) {
        timed.done = word == "drawn";
        words >> timed.after;
        return timed;
    }
    fmt::print(stderr, "deleted_pages: the page said: {}\n", said);
    timed.ms = ms_since(began);
    return timed;
}

std::string rows_script(int count) {
    return fmt::format("return timed(() => {{}}, () => cards().length === {} && fewest() >= {}, fewest);", root_count,
                       count);
}

// The page scrolled so that the first card's "Show more" is in the middle of the view, as a person
// scrolls to it, and drawn there; scrolled again (three times at most) while the tables that come
// near the view, laid out only then, have moved the button out of it. Says "in-view" when it is.
constexpr std::string_view to_show_more_script = R"js(
const more = showMore();
if (!more) return 'no-button';
let tries = 0;
do {
  more.scrollIntoView({ block: 'center' });
  await frames();
} while (!inView(more) && ++tries < 3);
return inView(more) ? 'in-view' : 'out-of-view';
)js";

// A click on "Show more" in the first card, until every card shows 200 more rows and one of the
// first card's new rows is drawn in view under the button; then whether one is ("in-view" or
// "out-of-view", after the rows).
constexpr std::string_view show_more_script = R"js(
const before = cards().map(rowsOf);
const more = showMore();
if (!more) return `no-button 0 ${fewest()}`;
const added = () => [...cards()[0].querySelectorAll('tr')].slice(before[0]);
const said = await timed(() => more.click(), () => {
  const now = cards().map(rowsOf);
  return now.length === before.length && now.every((count, i) => count >= before[i] + 200) && added().some(inView);
}, fewest);
return `${said} ${added().some(inView) ? 'in-view' : 'out-of-view'}`;
)js";

// A click on the first row's check box, until the card's selection button counts it (or, after
// unticking, no longer does).
constexpr std::string_view tick_script = R"js(
const first = cards()[0];
const box = first ? first.querySelector('tr input[type=checkbox]') : null;
if (!box) return `no-box 0 ${fewest()}`;
const wanted = box.checked ? 'Restore selected' : 'Restore selected (1)';
return timed(() => box.click(), () => {
  const button = buttonOf(cards()[0], 'Restore selected');
  return button !== undefined && button.textContent.trim() === wanted;
}, fewest);
)js";

// To Status and, once it is drawn, back: the way back until the first card shows its rows again.
constexpr std::string_view way_back_script = R"js(
const wanted = rowsOf(cards()[0]);
document.querySelector('#tabs button[data-tab="status"]').click();
await frames();
return timed(() => document.querySelector('#tabs button[data-tab="deleted"]').click(),
  () => wanted > 0 && rowsOf(cards()[0]) >= wanted, () => rowsOf(cards()[0]));
)js";

// From the top of the page to its bottom, a window's height at a time, each step drawn (two
// frames) before the next, as a person scrolls through it; timed from the first step, it counts
// the steps, and gives up at `limit`. The page grows and shrinks under it as its tables are laid
// out, so the bottom is where the page ends at the time.
constexpr std::string_view scroll_through_script = R"js(
const page = document.scrollingElement;
page.scrollTop = 0;
await frames();
let steps = 0;
return timed(async () => {
  const began = performance.now();
  while (page.scrollTop < page.scrollHeight - page.clientHeight - 1 && performance.now() - began <= limit) {
    page.scrollTop += page.clientHeight;
    await frames();
    ++steps;
  }
}, () => true, () => steps);
)js";

// The deleted_pages run, with the tray in this process: its figures.
PagingFigures play_pages(int idle_seconds) {
    PagingFigures figures;
    Stage stage(deleted_pages, 0);
    figures.line_mb = stage.line_mb;
    if (!stage.ready) return figures;

    std::mutex figures_mutex;
    std::atomic<bool> over_ceiling{false};
    std::atomic<bool> drawn{false};  // memory counts from the window's first drawing
    const auto seen = [&](double tray, double web) {
        if (!drawn.load()) return;
        std::lock_guard held(figures_mutex);
        figures.tray_peak_mb = std::max(figures.tray_peak_mb, tray);
        figures.web_peak_mb = std::max(figures.web_peak_mb, web);
    };

    const auto drive = [&] {
        if (!test::wait_until([] { return desktop::desktop_started() && page_shown(); }, 60s)) {
            desktop::quit_main_loop();
            return;
        }
        drawn = true;
        const auto shown_at = Clock::now();
        if (timed_in_page(rows_script(page_rows), lists_limit).done) {
            figures.lists_s = ms_since(shown_at) / 1000.0;
        }
        const auto stop = [&] { return figures.lists_s < 0 || over_ceiling.load(); };

        for (Click& click : figures.clicks) {
            if (stop()) break;
            std::this_thread::sleep_for(pause);
            click.button_in_view = run_in_page(to_show_more_script, sample_limit) == "in-view";
            std::this_thread::sleep_for(pause);
            const CpuTimes cpu_before = web_cpu_ns();
            const Timed timed = timed_in_page(show_more_script, click_limit);
            click.web_cpu_ms = web_cpu_ms_since(cpu_before);
            click.done = timed.done;
            click.drawn_ms = timed.ms;
            click.rows = timed.count;
            click.new_rows_in_view = timed.after == "in-view";
            ++figures.clicks_made;
        }
        // Each sample of a step timed in the page, after a pause.
        const auto sample_each = [&](auto& samples, int& made, std::string_view script) {
            for (Sample& sample : samples) {
                if (stop()) break;
                std::this_thread::sleep_for(pause);
                const Timed timed = timed_in_page(script, sample_limit);
                sample = {timed.ms, timed.done};
                ++made;
            }
        };
        sample_each(figures.ticks, figures.ticks_made, tick_script);
        sample_each(figures.ways_back, figures.ways_back_made, way_back_script);
        // The view stays at the bottom, where the scroll ends, for the idle minute.
        if (!stop()) {
            std::this_thread::sleep_for(pause);
            {
                std::lock_guard held(figures_mutex);
                figures.web_peak_before_scroll_mb = figures.web_peak_mb;
            }
            const Timed timed = timed_in_page(scroll_through_script, scroll_limit);
            figures.scroll = {timed.ms, timed.done};
            figures.scroll_steps = timed.count;
            figures.scrolled = true;
        }
        if (!stop()) {
            std::this_thread::sleep_for(pause);
            const CpuTimes cpu_before = web_cpu_ns();
            const auto idle_began = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
            const double idle_cpu_ms = web_cpu_ms_since(cpu_before);
            figures.idle_s = ms_since(idle_began) / 1000.0;
            figures.idle_web_cpu_percent = idle_cpu_ms / (figures.idle_s * 1000) * 100;
        }
        figures.ceiling = over_ceiling.load();
        tray::kept_menu_actions()->exit(0);
    };

    figures.ran = run_tray_driven(std::string(deleted_pages.tab), seen, over_ceiling, drive);
    return figures;
}

// Runs `play` in a child process (one tray per process) and gives what it found; none when the
// child ended without it. The figures cross a pipe as they lie in memory, in one write.
template <class Found>
std::optional<Found> play_apart(const std::function<Found()>& play) {
    static_assert(std::is_trivially_copyable_v<Found> && sizeof(Found) <= PIPE_BUF);
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    std::fflush(nullptr);  // what waits in this process's buffers is written once, not again by the child
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Found found = play();
        const bool written = ::write(channel[1], &found, sizeof found) == sizeof found;
        // The tray's own threads (hub, subscriptions) still run: end without taking the process
        // apart under them.
        std::fflush(nullptr);
        std::_Exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    Found found;
    const bool read = child > 0 && ::read(channel[0], &found, sizeof found) == sizeof found;
    ::close(channel[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (!read) return std::nullopt;
    return found;
}

// One run of `play` apart, for `state`: its figures, or none when the child ended without them.
// Either way short of a tray that ran, the benchmark says so.
template <class Found>
std::optional<Found> run_apart(benchmark::State& state, const std::function<Found()>& play) {
    std::optional<Found> found = play_apart(play);
    if (!found) {
        state.SkipWithError("the shape's process ended without its figures");
    } else if (found->ran != 0) {
        state.SkipWithError("the tray did not run");
    }
    return found;
}

int seconds_from_env(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : otherwise;
}

std::vector<std::pair<std::string_view, Figures>>& played() {
    static std::vector<std::pair<std::string_view, Figures>> all;
    return all;
}

std::vector<PagingFigures>& paged() {
    static std::vector<PagingFigures> all;
    return all;
}

void bench_hostile_daemons(benchmark::State& state, const Shape& shape) {
    const int every = static_cast<int>(shape.every.count());
    const int seconds = std::max(every, seconds_from_env("MURLA_BENCH_HOSTILE_SECONDS", shape.default_seconds));
    for (auto _ : state) {
        const std::optional<Figures> run =
            run_apart<Figures>(state, [&shape, seconds] { return play_shape(shape, seconds); });
        if (!run) return;
        const Figures& figures = *run;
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

// The largest time of the first `made` samples.
template <class Timing>
double slowest(const Timing& samples, int made, double Timing::value_type::*ms) {
    double most = 0;
    for (int i = 0; i < made; ++i) most = std::max(most, samples[static_cast<std::size_t>(i)].*ms);
    return most;
}

// How many of `samples` did not come to their end, counting those not made.
template <class Timing>
int not_done(const Timing& samples, int made) {
    int count = static_cast<int>(samples.size()) - made;
    for (int i = 0; i < made; ++i) count += samples[static_cast<std::size_t>(i)].done ? 0 : 1;
    return count;
}

// The tenth click's web CPU over the first's; -1 when either click failed or was not made.
double click_cpu_ratio(const PagingFigures& f) {
    const Click& first = f.clicks.front();
    const Click& last = f.clicks.back();
    if (f.clicks_made < page_clicks || !first.done || !last.done || first.web_cpu_ms <= 0) return -1;
    return last.web_cpu_ms / first.web_cpu_ms;
}

// How many clicks were followed by one of the first card's new rows in view.
int clicks_with_rows_in_view(const PagingFigures& f) {
    return static_cast<int>(std::count_if(f.clicks.begin(), f.clicks.begin() + f.clicks_made,
                                          [](const Click& click) { return click.new_rows_in_view; }));
}

void bench_deleted_pages(benchmark::State& state) {
    const int idle_seconds = std::max(1, seconds_from_env("MURLA_BENCH_IDLE_SECONDS", 60));
    for (auto _ : state) {
        const std::optional<PagingFigures> run =
            run_apart<PagingFigures>(state, [idle_seconds] { return play_pages(idle_seconds); });
        if (!run) return;
        const PagingFigures& f = *run;
        paged().push_back(f);
        state.counters["line_MB"] = f.line_mb;
        state.counters["lists_in_view_s"] = f.lists_s;
        state.counters["rows_a_card"] = f.clicks_made > 0 ? f.clicks[static_cast<std::size_t>(f.clicks_made - 1)].rows : 0;
        state.counters["click_first_ms"] = f.clicks.front().drawn_ms;
        state.counters["click_tenth_ms"] = f.clicks.back().drawn_ms;
        state.counters["click_max_ms"] = slowest(f.clicks, f.clicks_made, &Click::drawn_ms);
        state.counters["click_failures"] = not_done(f.clicks, f.clicks_made);
        state.counters["click_first_web_cpu_ms"] = f.clicks.front().web_cpu_ms;
        state.counters["click_tenth_web_cpu_ms"] = f.clicks.back().web_cpu_ms;
        state.counters["click_web_cpu_ratio"] = click_cpu_ratio(f);
        state.counters["tick_max_ms"] = slowest(f.ticks, f.ticks_made, &Sample::ms);
        state.counters["way_back_max_ms"] = slowest(f.ways_back, f.ways_back_made, &Sample::ms);
        state.counters["failed_samples"] = not_done(f.ticks, f.ticks_made) + not_done(f.ways_back, f.ways_back_made);
        state.counters["clicks_new_rows_in_view"] = clicks_with_rows_in_view(f);
        state.counters["scroll_through_s"] = f.scrolled ? f.scroll.ms / 1000 : -1;
        state.counters["idle_web_cpu_pct"] = f.idle_web_cpu_percent;
        state.counters["tray_peak_MB"] = f.tray_peak_mb;
        state.counters["web_peak_MB"] = f.web_peak_mb;
        state.counters["web_peak_before_scroll_MB"] = f.web_peak_before_scroll_mb;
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

// A timed sample kind of deleted_pages against its target: the largest, and how many did not
// come to their end (gave up, or were not made).
template <class Timing>
std::string paging_text(const Timing& samples, int made, double Timing::value_type::*ms, double target_ms) {
    const double most = slowest(samples, made, ms);
    const int failures = not_done(samples, made);
    std::string text = fmt::format("largest {:.0f} ms", most);
    if (failures > 0) text += fmt::format(" ({} of {} failed)", failures, samples.size());
    return text + " " + verdict(most <= target_ms && failures == 0);
}

// Every deleted_pages run, against its targets.
void print_paging_against_targets() {
    for (const PagingFigures& f : paged()) {
        fmt::print("\ndeleted_pages (largest line {:.1f} MB{}): ", f.line_mb,
                   f.ceiling ? ", ended early past the memory ceiling" : "");
        if (f.lists_s < 0) {
            fmt::print("the first rows were not in view within {} s\n", lists_limit.count());
        } else {
            fmt::print("the first {} rows a card in view after {:.1f} s\n", page_rows, f.lists_s);
        }
        for (int i = 0; i < page_clicks; ++i) {
            const Click& click = f.clicks[static_cast<std::size_t>(i)];
            if (i >= f.clicks_made) {
                fmt::print("  click {:2}: not made\n", i + 1);
                continue;
            }
            fmt::print("  click {:2}: {:5} rows a card, drawn {:6.0f} ms, web CPU {:6.0f} ms, new rows {}in view{}{}\n",
                       i + 1, click.rows, click.drawn_ms, click.web_cpu_ms, click.new_rows_in_view ? "" : "NOT ",
                       click.button_in_view ? "" : "  (the button was not in view before it)",
                       click.done ? "" : fmt::format("  (failed: not drawn within {} s)", click_limit.count()));
        }
        const double ratio = click_cpu_ratio(f);
        const int in_view = clicks_with_rows_in_view(f);
        fmt::print("  the first card's new rows in view after every click: {} of {} {}\n", in_view, page_clicks,
                   verdict(in_view == page_clicks));
        fmt::print("  every click drawn within 300 ms: {}\n", paging_text(f.clicks, f.clicks_made, &Click::drawn_ms, 300));
        fmt::print("  tenth click's web CPU at most twice the first's: {} {}\n",
                   ratio < 0 ? std::string("not known, a click failed") : fmt::format("{:.2f} times", ratio),
                   verdict(ratio >= 0 && ratio <= 2));
        fmt::print("  tick within 100 ms: {}\n", paging_text(f.ticks, f.ticks_made, &Sample::ms, 100));
        fmt::print("  way back within 500 ms: {}\n", paging_text(f.ways_back, f.ways_back_made, &Sample::ms, 500));
        if (!f.scrolled) {
            fmt::print("  scroll through the page not made\n");
        } else {
            fmt::print("  scroll through the page, top to bottom: {:.1f} s in {} steps of a window's height{}\n",
                       f.scroll.ms / 1000, f.scroll_steps,
                       f.scroll.done ? "" : fmt::format(" (failed: not at the bottom within {} s)", scroll_limit.count()));
        }
        fmt::print("  web process peak {:.0f} MB {}{}\n", f.web_peak_mb, verdict(f.web_peak_mb < 400),
                   f.scrolled ? fmt::format(" (before the scroll through the page {:.0f} MB)", f.web_peak_before_scroll_mb)
                              : "");
        fmt::print("  tray peak {:.0f} MB {}\n", f.tray_peak_mb, verdict(f.tray_peak_mb < 300));
        if (f.idle_web_cpu_percent < 0) {
            fmt::print("  idle web CPU not measured NOT MET\n");
        } else {
            fmt::print("  idle web CPU {:.2f} % of one core over {:.0f} s {}\n", f.idle_web_cpu_percent, f.idle_s,
                       verdict(f.idle_web_cpu_percent < 2));
        }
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
    benchmark::RegisterBenchmark(fmt::format("bench_hostile_daemons/{}", deleted_pages.name).c_str(), bench_deleted_pages)
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_against_targets();
    print_paging_against_targets();
    return 0;
}
