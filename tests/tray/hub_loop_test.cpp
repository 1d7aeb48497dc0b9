/*
 * Tests the tray's hub loop, which reads the hub, builds a tray model and hands refresh jobs to
 * the main thread. The HubLoop fixture runs run_hub_loop on a thread of its own, and its refresh
 * records each job and imitates the tray's handling of the process-wide menu flags. One mutex and
 * condition variable cover the recorded refreshes, log lines, pass count and stop flag, and go_on
 * bumps the pass count and wakes waiters on each pass. Tests change the hub by direct writes or
 * through a subscription to a scripted TestDaemon, then wait on passes or refresh counts.
 * ProgramFileCheck adds a program file whose stamp the loop compares on its passes.
 */
#include "tray/hub_loop.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hub/subscription.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"
#include "tray/menu_flags.h"

namespace murla::tray {
namespace {

using namespace std::chrono_literals;
using murla::testing::TempFolder;
using murla::testing::write_file;
using status::Light;
using test::TestDaemon;
namespace step = test::step;

// Both the fake clock and syncing_line start from this value, so a round started at start_time -
// 30 is 30 s old when the loop first reads the clock.
constexpr std::int64_t start_time = 1'709'647'650;  // 5 March 2024, 14:07:30 UTC

// A daemon status line of a root in the middle of a sync round that started at `started`.
std::string syncing_line(std::int64_t started) {
    // The same value goes into both "started" and "phase_since", so the round and its phase are
    // always the same age.
    const std::string t = std::to_string(started);
    return test::reply_line(
        R"({"reply":"status","pid":9,"state":"syncing","last_sync":1,"last_synced":0,"head":2,"syncs":3,)"
        R"("watched":4,"unwatched":0,"watch_limit_reached":false,"skips":[],"syncing":true,)"
        R"("progress":{"started":)" + t + R"(,"round":1,"phase":"uploading","phase_since":)" + t +
        R"(,"entries":0,"entries_known":0,"files_read":0,"bytes_read":0,"done":3,"total":40,)"
        R"("downloaded":0,"to_download":0,"uploaded":0,"to_upload":0,"moved":0}})");
}

// The main thread as the tests see it: every job is recorded and run at once (unless refused).
class RecordingMainThread : public MainThread {
public:
    // attempts is counted before refuse is checked, so a refused job still shows up in attempts
    // but never reaches refresh. A job that runs does so at once on the loop's own thread, inside
    // this call.
    bool run_on_main_thread(std::function<void()> job) override {
        ++attempts;
        if (refuse) return false;
        job();
        return true;
    }
    // Both are atomics because the loop thread writes them while the test thread reads them.
    std::atomic<int> attempts{0};
    std::atomic<bool> refuse{false};
};

// What the main thread's refresh did with one job.
struct Refresh {
    // A copy of the job, so that tests can compare models and flags after the loop has moved on.
    TrayRefresh job;
    bool menu_rebuilt = false;
};

// A hub, a hub loop on a thread of its own with a short wait, a clock the test moves, a recording
// main thread whose refresh behaves as the tray's does with the menu flags, and recorded log lines.
class HubLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // The menu flags are process-wide. Resetting them keeps an open menu left by an earlier
        // test from holding posts back.
        MENU_OPENED_AT = 0;
        MENU_REBUILD_DEFERRED = false;
        options.wait = 20ms;
        // fetch_add returns the old value. With clock_step 0, every call reads start_time. With 1,
        // the calls read start_time, start_time + 1, and so on, one second per read.
        options.unix_now = [this] { return clock.fetch_add(clock_step); };
        options.sources = [] { return TrayModelSources{}; };
        options.exe_stamp = &stamp;
        options.log = [this](std::string_view line) {
            std::lock_guard held(mutex);
            log.emplace_back(line);
        };
        // go_on is called on each pass and is what wait_passes counts. Returning !stop ends the
        // loop once TearDown has set stop.
        options.go_on = [this] {
            std::lock_guard held(mutex);
            ++passes;
            changed.notify_all();
            return !stop;
        };
        refresh = [this](const TrayRefresh& job) {
            const std::int64_t now = clock.load();
            // Simulates a menu that opened just as this job arrived: MENU_OPENED_AT becomes now,
            // so menu_holds_models holds, the menu is not rebuilt and MENU_REBUILD_DEFERRED is
            // raised.
            if (open_menu_at_refresh.exchange(false)) MENU_OPENED_AT = now;
            const bool rebuilt = !menu_holds_models(MENU_OPENED_AT.load(), now);
            if (!rebuilt) MENU_REBUILD_DEFERRED = true;
            // The lock is taken only after the flag updates, which are atomics, and it guards the
            // shared vector and the notification.
            std::lock_guard held(mutex);
            refreshes.push_back({job, rebuilt});
            changed.notify_all();
        };
    }

    // Order matters here. The subscription and daemon go first. Then stop is set under the lock,
    // and an empty hub write wakes a loop that may be in a long wait (60 s in one test), so it
    // reaches go_on, sees stop and returns before the join.
    void TearDown() override {
        stop_subscription();
        if (loop.joinable()) {
            {
                std::lock_guard held(mutex);
                stop = true;
            }
            hub->write([](hub::HubState&) {});
            loop.join();
        }
        // The process-wide flags are reset again, because tests set them directly.
        MENU_OPENED_AT = 0;
        MENU_REBUILD_DEFERRED = false;
    }

    void add_root(const std::string& id, const std::string& path = "/home/ann/Photos") {
        hub->write([&](hub::HubState& state) { state.roots.push_back(hub::new_root_state({path, id, "s", 0})); });
    }

    void set_connection(const std::string& id, hub::ConnectionState connection) {
        // The root must have been added first, since find_root's result is dereferenced as it is.
        hub->write([&](hub::HubState& state) { hub::find_root(state, id)->connection = std::move(connection); });
    }

    // A root served by a scripted daemon, with its subscription running.
    void subscribe(const std::string& id, std::vector<test::Script> scripts) {
        add_root(id);
        daemon = std::make_unique<TestDaemon>(id, std::move(scripts));
        // The root's keep flag is read from the hub so that stop_subscription can clear it later.
        keep = hub::find_root_snapshot(*hub, id)->keep;
        subscription = std::thread([this, id] {
            hub::SubscriptionTiming timing;
            // Retries sleep 10 ms instead of the requested seconds, so reconnects happen within
            // the test's limits.
            timing.sleep = [](std::chrono::seconds) { std::this_thread::sleep_for(10ms); };
            hub::subscription_loop(*hub, id, *keep, timing);
        });
    }

    void stop_subscription() {
        if (!subscription.joinable()) return;
        // The keep flag given to subscription_loop is cleared and the daemon is dropped before the
        // thread is joined.
        keep->clear();
        daemon.reset();
        subscription.join();
    }

    void start() {
        loop = std::thread([this] { run_hub_loop(*hub, main_thread, refresh, options); });
    }

    template <class F>
    bool wait_until(F ready, std::chrono::milliseconds limit = murla::testing::ready_limit) {
        // The predicate runs with mutex held, so callers' lambdas may read refreshes and passes
        // directly. A false result means the limit ran out, and tests ASSERT on it.
        std::unique_lock held(mutex);
        return changed.wait_for(held, limit, [&] { return ready(); });
    }

    // Waits for `count` more passes of the loop to begin.
    bool wait_passes(int count) {
        int target = 0;
        {
            std::lock_guard held(mutex);
            // The target is taken under the lock from the passes that have begun so far. For
            // example, with passes at 12 and count 5, the wait ends once passes reaches 17.
            target = passes + count;
        }
        return wait_until([&] { return passes >= target; });
    }

    std::size_t refresh_count() {
        std::lock_guard held(mutex);
        return refreshes.size();
    }

    Refresh last_refresh() {
        std::lock_guard held(mutex);
        // Returns an empty Refresh when nothing has been recorded, so callers never read past the
        // end.
        return refreshes.empty() ? Refresh{} : refreshes.back();
    }

    // Waits for a refresh whose model's first root entry satisfies `ready`.
    template <class F>
    bool wait_for_entry(F ready) {
        return wait_until([&] {
            // Only the newest refresh is looked at, and only if its model has at least one root.
            return !refreshes.empty() && !refreshes.back().job.model.roots.empty() &&
                   ready(refreshes.back().job.model.roots.front());
        });
    }

    std::shared_ptr<hub::Hub> hub = std::make_shared<hub::Hub>();
    RecordingMainThread main_thread;
    RefreshTray refresh;
    HubLoopOptions options;
    // Left unfilled, the stamp means no program file is watched (see
    // WithoutAStampTheProgramFileIsNotWatched).
    ExeStampCell stamp;
    std::atomic<std::int64_t> clock{start_time};
    // A plain integer, set before start() and only read afterwards by the loop thread through
    // unix_now.
    std::int64_t clock_step = 0;
    std::atomic<bool> open_menu_at_refresh{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Refresh> refreshes;
    std::vector<std::string> log;
    int passes = 0;
    bool stop = false;

    std::unique_ptr<TestDaemon> daemon;
    hub::KeepFlag keep;
    std::thread subscription;
    std::thread loop;
};

TEST_F(HubLoop, AnIdleTrayPostsNothingAfterItsFirstJob) {
    const std::string id = test::unique_root_id("idle");
    // The daemon sends one status line and then stays silent, so the model stops changing once the
    // root is connected.
    subscribe(id, {{step::ReadLine{}, step::Send{test::status_line(4)}, step::Silence{}}});
    start();
    ASSERT_TRUE(wait_for_entry([](const status::TrayRootEntry& e) { return e.connected; }));
    const Refresh connected = last_refresh();
    EXPECT_EQ(connected.job.model.light, Light::Synced);
    EXPECT_EQ(connected.job.model.tooltip, "Murla: Photos: not fully synced yet");
    EXPECT_TRUE(connected.menu_rebuilt);
    const std::size_t posted = refresh_count();

    ASSERT_TRUE(wait_passes(30));  // many waits run out with nothing new
    EXPECT_EQ(refresh_count(), posted);
    // attempts equal to the recorded refreshes means no job was offered to the main thread without
    // running.
    EXPECT_EQ(main_thread.attempts, static_cast<int>(posted));

    std::lock_guard held(mutex);
    ASSERT_FALSE(refreshes.empty());
    EXPECT_TRUE(refreshes.front().job.redraw_icon) << "the first job draws the icon";
    // From "connecting" (not running) to synced: the light changed, so the icon is drawn again.
    EXPECT_TRUE(connected.job.redraw_icon);
}

TEST_F(HubLoop, ASyncingRootPostsOnEveryPass) {
    clock_step = 1;  // one second a pass: the round's duration grows
    const std::string id = test::unique_root_id("syncing");
    // The round began 30 s before the clock's start, and the clock moves each pass. The label's
    // duration therefore differs on every pass, and so does the model.
    subscribe(id, {{step::ReadLine{}, step::Send{syncing_line(start_time - 30)}, step::Silence{}}});
    start();
    ASSERT_TRUE(wait_for_entry([](const status::TrayRootEntry& e) { return e.connected; }));
    const std::size_t before = refresh_count();
    ASSERT_TRUE(wait_passes(10));
    const std::size_t after = refresh_count();
    // 9 rather than 10, because the tenth pass may have begun without having posted yet.
    EXPECT_GE(after - before, 9u);

    std::lock_guard held(mutex);
    const Refresh& last = refreshes.back();
    EXPECT_EQ(last.job.model.light, Light::Syncing);
    EXPECT_TRUE(last.job.model.roots.front().label.starts_with("Photos: syncing: uploading, 3 of 40"))
        << last.job.model.roots.front().label;
    EXPECT_FALSE(last.job.redraw_icon) << "the light stayed the same";
    // The last two models differ, which is why each pass posted.
    EXPECT_NE(refreshes[refreshes.size() - 2].job.model, last.job.model);
}

TEST_F(HubLoop, AChangeInTheHubWakesTheLoopAtOnce) {
    options.wait = 60s;  // only a change can end a wait within the test's time
    add_root("r1");
    start();
    // The first refresh comes from the loop's first pass, with no change to the hub.
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 1; }));
    set_connection("r1", hub::connection::Connected{daemon::DaemonStatus{}});
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 2; }));
    EXPECT_TRUE(last_refresh().job.model.daemon_connected);
    EXPECT_TRUE(last_refresh().job.redraw_icon);  // not running -> syncing ("starting")

    // A change nobody sees wakes the loop but sends nothing.
    int passes_before = 0;
    {
        std::lock_guard held(mutex);
        passes_before = passes;
    }
    // The tab is not part of the tray model, so this change wakes the loop but builds the same
    // model.
    hub->write([](hub::HubState& state) { state.tab = {1, "status"}; });
    ASSERT_TRUE(wait_until([&] { return passes > passes_before; }));
    EXPECT_EQ(refresh_count(), 2u);
    set_connection("r1", hub::connection::Connected{[] {
                       daemon::DaemonStatus s;
                       s.state = "idle";
                       s.syncing = true;
                       return s;
                   }()});
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 3; }));
    EXPECT_FALSE(last_refresh().job.redraw_icon) << "syncing before, syncing now";
}

TEST_F(HubLoop, AnOpenMenuHoldsPostsBackUntilItCloses) {
    add_root("r1");
    start();
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 1; }));

    MENU_OPENED_AT = clock.load() - 10;  // open for 10 s
    // Two changes while the menu is held: when it closes, only the newest model should go out.
    set_connection("r1", hub::connection::NotRunning{"no daemon", start_time});
    set_connection("r1", hub::connection::Connected{daemon::DaemonStatus{}});
    ASSERT_TRUE(wait_passes(10));
    EXPECT_EQ(refresh_count(), 1u);

    // A zero MENU_OPENED_AT counts as no open menu, and the held post goes out.
    MENU_OPENED_AT = 0;
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 2; }));
    EXPECT_TRUE(last_refresh().job.model.daemon_connected) << "the newest model";
    EXPECT_TRUE(last_refresh().menu_rebuilt);
    ASSERT_TRUE(wait_passes(5));
    // One job covered both changes, and no second job follows.
    EXPECT_EQ(refresh_count(), 2u);
}

TEST_F(HubLoop, AMenuOpenFor600SecondsNoLongerHoldsPostsBack) {
    add_root("r1");
    start();
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 1; }));
    // clock_step is 0, so the loop reads clock.load() too: the menu is 599 s old here, which still
    // holds posts back, and 600 s old below, which no longer does.
    MENU_OPENED_AT = clock.load() - 599;
    set_connection("r1", hub::connection::Connected{daemon::DaemonStatus{}});
    ASSERT_TRUE(wait_passes(5));
    EXPECT_EQ(refresh_count(), 1u);
    MENU_OPENED_AT = clock.load() - 600;
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 2; }));
}

TEST_F(HubLoop, ARefreshThatFoundTheMenuOpenIsSentAgainOnceItCloses) {
    add_root("r1");
    start();
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 1; }));

    // The job reaches the main thread just after the menu opened: the menu is left alone.
    open_menu_at_refresh = true;
    // With open_menu_at_refresh set, this job's refresh sees the menu open and leaves it alone.
    set_connection("r1", hub::connection::Connected{daemon::DaemonStatus{}});
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 2; }));
    EXPECT_FALSE(last_refresh().menu_rebuilt);
    const TrayModel deferred = last_refresh().job.model;

    ASSERT_TRUE(wait_passes(5));  // nothing while the menu is open
    EXPECT_EQ(refresh_count(), 2u);
    // The loop lowered the deferred flag and dropped its memory of the last job it sent. So when
    // the menu closes, the unchanged model is posted again and the icon is redrawn.
    EXPECT_FALSE(MENU_REBUILD_DEFERRED) << "the next pass took the flag down";

    MENU_OPENED_AT = 0;
    ASSERT_TRUE(wait_until([&] { return refreshes.size() == 3; }));
    const Refresh again = last_refresh();
    EXPECT_EQ(again.job.model, deferred) << "the same model, sent again";
    EXPECT_TRUE(again.job.redraw_icon) << "the memory of the last job was dropped";
    EXPECT_TRUE(again.menu_rebuilt);
    ASSERT_TRUE(wait_passes(5));
    EXPECT_EQ(refresh_count(), 3u);
}

TEST_F(HubLoop, ARefusedJobStillCountsAsSent) {
    // Every job is refused from the first pass on.
    main_thread.refuse = true;
    add_root("r1");
    start();
    ASSERT_TRUE(wait_passes(10));
    // One attempt in 10 passes: a refused job is remembered as sent, so the same model is not
    // offered again.
    EXPECT_EQ(main_thread.attempts, 1);
    EXPECT_EQ(refresh_count(), 0u);
    set_connection("r1", hub::connection::Connected{daemon::DaemonStatus{}});
    // A change in the model makes a new job, and with it a second attempt.
    ASSERT_TRUE(wait_until([&] { return main_thread.attempts == 2; }));
}

// A main thread that is busy: jobs wait in its queue until the test runs them.
class QueueingMainThread : public MainThread {
public:
    bool run_on_main_thread(std::function<void()> job) override {
        // Jobs are only queued, yet true is returned, so the loop treats them as handed over.
        queued.push_back(std::move(job));
        return true;
    }
    std::vector<std::function<void()>> queued;
};

TEST_F(HubLoop, AJobKnowsWhenANewerOneWasHandedOverBehindIt) {
    // Passes are driven by hand with hub_loop_pass and a HubLoopState of the test's own, with no
    // loop thread. Each pass that finds a change queues exactly one job.
    QueueingMainThread busy;
    std::vector<TrayRefresh> ran;
    const RefreshTray record = [&](const TrayRefresh& job) { ran.push_back(job); };
    HubLoopState state;
    add_root("r1");
    hub_loop_pass(*hub, busy, record, state, options);
    // The first job runs before any other job is queued.
    busy.queued.front()();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_FALSE(ran[0].superseded()) << "nothing followed it";

    set_connection("r1", hub::connection::Connected{daemon::DaemonStatus{}});
    hub_loop_pass(*hub, busy, record, state, options);
    add_root("r2");
    hub_loop_pass(*hub, busy, record, state, options);
    ASSERT_EQ(busy.queued.size(), 3u);
    // Jobs 2 and 3 run only after both have been queued.
    busy.queued[1]();
    busy.queued[2]();
    EXPECT_TRUE(ran[1].superseded()) << "the third job followed the second before it ran";
    EXPECT_FALSE(ran[2].superseded());
    // superseded() reflects the jobs handed over by the time it is asked: ran[0] answered false at
    // first and true once later jobs followed.
    EXPECT_TRUE(ran[0].superseded()) << "and every older one";
}

// The program file check, with a stamp of a file in a test folder instead of the test program.
class ProgramFileCheck : public HubLoop {
protected:
    void SetUp() override {
        HubLoop::SetUp();
        // The file has mode 0644, so it can be read and stamped but not executed.
        program = folder / "murla-tray";
        write_file(program, "version 1");
        ::chmod(program.c_str(), 0644);  // cannot be started: every restart fails
        // The stamp is filled from the file as written, and later passes compare the file's
        // current stamp with it.
        stamp.fill([&] {
            const auto times = platform::file_times(program);
            return std::optional<ExeStamp>(exe_stamp(program, *times));
        });
        add_root("r1");
    }

    hub::Notice notice() {
        return hub->read([](const hub::HubState& state) { return state.notice; });
    }

    std::vector<std::string> log_lines() {
        std::lock_guard held(mutex);
        return log;
    }

    TempFolder folder;
    std::filesystem::path program;
};

TEST_F(ProgramFileCheck, AFailedRestartIsLoggedAndShownOnceAndTheFileIsNoLongerWatched) {
    start();
    ASSERT_TRUE(wait_passes(5));
    // The file is unchanged, so nothing is logged.
    EXPECT_TRUE(log_lines().empty()) << "the same file";

    write_file(program, "version 2, longer");
    // Two log lines are expected: the replacement text, then the restart error.
    ASSERT_TRUE(wait_until([&] { return log.size() == 2; }));
    // The restart fails with permission denied because the file is not executable.
    const std::string error = "cannot start " + program.string() + " again: Permission denied (os error 13)";
    EXPECT_EQ(log_lines(), (std::vector<std::string>{std::string(program_replaced_text), error}));
    const hub::Notice shown = notice();
    EXPECT_EQ(shown.seq, 1u);
    EXPECT_EQ(shown.text, "A new version of the tray is installed, and " + error + ": quit and start it again");

    // A further replacement logs nothing and posts no new notice, since after the failed restart
    // the file is no longer watched.
    write_file(program, "version 3, even longer");
    ASSERT_TRUE(wait_passes(10));
    EXPECT_EQ(log_lines().size(), 2u);
    EXPECT_EQ(notice().seq, 1u);
}

TEST_F(ProgramFileCheck, AMissingFileIsNotAReplacementUntilAnotherIsThere) {
    // The file is missing when the loop starts. A missing file is not taken as a replacement.
    std::filesystem::rename(program, folder / "moved-away");
    start();
    ASSERT_TRUE(wait_passes(10));
    EXPECT_TRUE(log_lines().empty());
    EXPECT_EQ(notice().seq, 0u);

    write_file(program, "version 2");
    ASSERT_TRUE(wait_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log_lines().front(), program_replaced_text);
    EXPECT_EQ(notice().seq, 1u);
}

TEST_F(ProgramFileCheck, OnlyTheStampCountsNotTheLastAccess) {
    start();
    // Only the access time changes. The first timespec sets it, and UTIME_OMIT keeps the
    // modification time. The stamp must therefore stay equal.
    timespec times[2] = {{1'600'000'000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
    ASSERT_TRUE(wait_passes(10));
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(HubLoop, WithoutAStampTheProgramFileIsNotWatched) {
    std::atomic<bool> restarted{false};
    // This hook would record any restart, and none must happen without a stamp.
    options.restart = [&] {
        restarted = true;
        return std::string("no");
    };
    add_root("r1");
    start();
    ASSERT_TRUE(wait_passes(5));
    EXPECT_FALSE(restarted);
    std::lock_guard held(mutex);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace murla::tray
