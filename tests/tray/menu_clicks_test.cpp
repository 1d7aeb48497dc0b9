/*
 * Tests how on_menu_event turns menu item ids into actions. The Clicks fixture keeps two menu
 * generations in the process-wide KEPT_MENUS and gives on_menu_event actions made by an
 * ActionRecorder. click clears the record, sends the id, joins every worker and returns what was
 * recorded in order. Root actions that reach a daemon are checked against scripted TestDaemon
 * instances over the real pipe, and the process-wide HUB is filled where a worker or a notice
 * needs it. The last test covers post_menu_command with the process-wide recorder and kept
 * actions.
 */
#include "tray/menu_clicks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daemon/request_limit.h"
#include "hub/hub_cell.h"
#include "support/test_daemon.h"
#include "tray/kept_menus.h"
#include "tray/menu_actions_recorder.h"

namespace murla::tray {
namespace {

using test::TestDaemon;
using testing::ActionRecorder;
using Calls = std::vector<std::string>;
namespace step = test::step;

// The name, the root folder and the item's full path under that root, which "recent:" clicks
// reveal.
RecentLine recent(std::string name) { return {name, "/home/ann/Photos", "/home/ann/Photos/" + name}; }

class Clicks : public ::testing::Test {
protected:
    void SetUp() override {
        // KEPT_MENUS is process-wide, so it is cleared first. Generation 8 is kept as well, so an
        // older generation still answers (recent:8:0), while generation 7 was never kept.
        KEPT_MENUS.clear();
        // Generation 9 is the newest menu, with three recent lines.
        KEPT_MENUS.keep({8, {recent("old")}});
        KEPT_MENUS.keep({9, {recent("a"), recent("b"), recent("c")}});
        app = recorder.actions();
    }
    void TearDown() override { KEPT_MENUS.clear(); }

    Calls click(std::string id) {
        // clear joins leftover workers before emptying the record. settle then joins this click's
        // workers so that their calls are recorded before being read.
        recorder.clear();
        on_menu_event(app, std::move(id));
        recorder.settle();
        return recorder.calls();
    }

    ActionRecorder recorder;
    MenuApp app;
};

TEST_F(Clicks, EveryIdHeadDoesItsJobOnce) {
    // A worker records "worker" before its action. "open:" takes the rest verbatim as the tab, and
    // "line:" opens status whatever follows. The index picks from generation 9's lines: 2 gives c,
    // and a leading "+" on the generation is accepted.
    const std::pair<const char*, Calls> cases[] = {
        {"quit", {"exit 0"}},
        {"quit:now", {"exit 0"}},
        {"settings", {"window settings"}},
        {"settings:x", {"window settings"}},
        {"update", {"window settings"}},
        {"problems", {"window problems"}},
        {"deleted", {"window deleted"}},
        {"conflicts", {"window conflicts"}},
        {"open:deleted", {"window deleted"}},
        {"open:problems", {"window problems"}},
        {"open:conflicts", {"window conflicts"}},
        {"open:", {"window "}},
        {"open:no such tab:x", {"window no such tab:x"}},
        {"line:registry", {"window status"}},
        {"line:7f3a", {"window status"}},
        {"folder:7f3a", {"worker", "folder 7f3a"}},
        {"web:7f3a", {"worker", "server 7f3a"}},
        {"recent:9:2", {"worker", "reveal /home/ann/Photos/c in /home/ann/Photos"}},
        {"recent:+9:0", {"worker", "reveal /home/ann/Photos/a in /home/ann/Photos"}},
        {"recent:8:0", {"worker", "reveal /home/ann/Photos/old in /home/ann/Photos"}},
        {"conflict:7f3a:12", {"worker", "conflict 7f3a 12"}},
    };
    HUB.fill(std::make_shared<hub::Hub>());  // the listed conflict's worker takes the hub
    for (const auto& [id, calls] : cases) EXPECT_EQ(click(id), calls) << id;
}

TEST_F(Clicks, IdsThatMakeNoSenseDoNothing) {
    // Every id here must start no worker, open no window and post no notice.
    const char* const ids[] = {
        "recent:7:2",  // generation no longer kept
        "recent:9:3",  // index out of range
        "recent:-9:2",
        "recent:9: 2",
        "recent:9",
        "recent:none",
        "recent",
        "recent:18446744073709551625:0",  // 2^64 + 9
        "conflict:7f3a:18446744073709551616",
        "conflict:7f3a:abc",
        "conflict:7f3a",
        "conflict:a:b:12",  // the root is what stands before the second ':'
        "menu:conflicts",
        "root:7f3a",
        "note",
        "",
        ":quit",
        "Quit",
        "quit ",
        "sync_now:7f3a",
    };
    for (const char* id : ids) EXPECT_EQ(click(id), Calls{}) << '"' << id << '"';
}

TEST_F(Clicks, AFailurePostsTheNoticeThenOpensThePartsTab) {
    HUB.fill(std::make_shared<hub::Hub>());
    // Failures are keyed by action name, so each kind below fails with its own text.
    recorder.fail("folder", "cannot open /home/ann/Photos: gone");
    recorder.fail("server", "this root has no server to open");
    recorder.fail("reveal", "the file manager could not show it");
    recorder.fail("conflict", "that root is no longer in the registry");
    // Each failure posts its notice and then opens a tab chosen by kind: status for folder and
    // web, recent for recent, conflicts for conflict. An empty root id ("conflict::5") is still
    // passed on.
    const std::pair<const char*, Calls> cases[] = {
        {"folder:7f3a", {"worker", "folder 7f3a", "notice cannot open /home/ann/Photos: gone", "window status"}},
        {"web:7f3a", {"worker", "server 7f3a", "notice this root has no server to open", "window status"}},
        {"recent:9:1",
         {"worker", "reveal /home/ann/Photos/b in /home/ann/Photos", "notice the file manager could not show it",
          "window recent"}},
        {"conflict::5", {"worker", "conflict  5", "notice that root is no longer in the registry", "window conflicts"}},
    };
    for (const auto& [id, calls] : cases) EXPECT_EQ(click(id), calls) << id;
}

TEST_F(Clicks, FailuresReachTheHubBeforeTheWindowOpens) {
    HUB.fill(std::make_shared<hub::Hub>());
    const std::shared_ptr<hub::Hub> hub = HUB.get();  // the notice goes to the process-wide hub
    const std::uint64_t notices = hub->read([](const hub::HubState& state) { return state.notice.seq; });
    // With a hub, notices are posted to it instead of recorded, and the window records the notice
    // sequence it finds.
    app = recorder.actions(hub);
    recorder.fail("server", "no sign-in link");
    on_menu_event(app, "web:7f3a");
    recorder.settle();
    // The window saw a sequence one higher, so the notice was posted before the window opened.
    EXPECT_EQ(recorder.calls(),
              (Calls{"worker", "server 7f3a", "window status after notice " + std::to_string(notices + 1)}));
    EXPECT_EQ(hub->read([](const hub::HubState& state) { return state.notice; }),
              (hub::Notice{notices + 1, "no sign-in link"}));
}

// Sync, pause and resume over the real pipe to a scripted daemon.
TEST_F(Clicks, RootActionsReachTheDaemon) {
    HUB.fill(std::make_shared<hub::Hub>());  // which names the root of a refusal
    const std::pair<const char*, const char*> cases[] = {
        {"sync", "{\"op\":\"sync_now\"}\n"},
        {"pause", "{\"op\":\"pause\"}\n"},
        {"resume", "{\"op\":\"resume\"}\n"},
    };
    for (const auto& [head, sent] : cases) {
        const std::string id = test::unique_root_id(head);
        // One scripted connection, which reads the request line and answers done.
        TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::done_line()}}});
        // A done answer gives only the worker: no notice and no window.
        EXPECT_EQ(click(std::string(head) + ":" + id), Calls{"worker"}) << head;
        ASSERT_TRUE(daemon.wait_for_script_end(0));
        EXPECT_EQ(daemon.received(0), sent);
        EXPECT_EQ(daemon.connections(), 1u);
    }
}

TEST_F(Clicks, ARefusedOrUnansweredRootActionSaysWhoseDaemonDidNotTakeIt) {
    HUB.fill(std::make_shared<hub::Hub>());
    const std::string id = test::unique_root_id("pause");
    {
        // The daemon refuses. The root is not in the hub, so the notice names it by its id.
        TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::error_line("already paused")}}});
        EXPECT_EQ(click("pause:" + id),
                  (Calls{"worker", "notice The daemon of " + id + " did not take that: already paused", "window status"}));
    }
    // No daemon serves this root any more: the pipe link's own text.
    const Result<void> unserved = daemon::ask_simple(id, daemon::request::SyncNow{});
    ASSERT_FALSE(unserved.ok());
    EXPECT_EQ(click("sync:" + id),
              (Calls{"worker", "notice The daemon of " + id + " did not take that: " + unserved.error(), "window status"}));
    // With the root in the hub, its name.
    HUB.get()->write([&](hub::HubState& state) { state.roots.push_back(hub::new_root_state({"/home/ann/Photos", id, "", 0})); });
    // Once the root is in the hub, the notice names it "Photos" instead of its id.
    EXPECT_EQ(click("sync:" + id),
              (Calls{"worker", "notice The daemon of Photos did not take that: " + unserved.error(), "window status"}));
}

// A second click of a kind while the first request of that kind to the root is under way sends
// nothing and says nothing; another kind goes out beside it.
TEST_F(Clicks, ARootActionUnderWayIsNotSentTwice) {
    HUB.fill(std::make_shared<hub::Hub>());
    const std::string id = test::unique_root_id("twice");
    // Three scripted connections, the first of which waits at gate "first" before answering.
    TestDaemon daemon(id, {{step::ReadLine{}, step::WaitGate{"first"}, step::Send{test::done_line()}},
                           {step::ReadLine{}, step::Send{test::done_line()}},
                           {step::ReadLine{}, step::Send{test::done_line()}}});
    // The later clicks' workers run to their end before the first is answered.
    auto at_once = std::make_shared<MenuActions>(*app);
    // A copy of the actions whose workers run inline and unrecorded, so the next clicks finish
    // before returning.
    at_once->start_thread = [](std::function<void()> body) { body(); };
    recorder.clear();
    on_menu_event(app, "pause:" + id);
    // The first pause is under way before the later clicks.
    ASSERT_TRUE(daemon.wait_for_connections(1));
    on_menu_event(at_once, "pause:" + id);
    on_menu_event(at_once, "sync:" + id);
    // The second pause sent nothing, and the sync went out as connection 2 beside the waiting
    // pause.
    EXPECT_EQ(daemon.received(1), "{\"op\":\"sync_now\"}\n");
    EXPECT_EQ(daemon.connections(), 2u);
    daemon.open_gate("first");
    recorder.settle();
    // Only the first click's worker is recorded: the inline copy records no worker, and the
    // duplicate pause posted no notice.
    EXPECT_EQ(recorder.calls(), (Calls{"worker"}));
    EXPECT_EQ(daemon.connections(), 2u);
    // Answered: the next click goes out.
    EXPECT_EQ(click("pause:" + id), Calls{"worker"});
    EXPECT_EQ(daemon.received(2), "{\"op\":\"pause\"}\n");
}

TEST(PostMenuCommand, DoesNothingBeforeTheActionsAreKeptThenQueuesTheClickOnTheMainThread) {
    // The recorder is shared by every test in this program, so it is cleared first.
    ActionRecorder& recorder = testing::process_recorder();
    recorder.clear();
    const MenuApp& app = testing::process_actions();
    if (!kept_menu_actions()) {  // when no other test of this program kept them first
        post_menu_command("settings");
        EXPECT_EQ(recorder.calls(), Calls{});
    }

    keep_menu_actions(app);
    keep_menu_actions(ActionRecorder().actions());  // the first one stays
    ASSERT_EQ(kept_menu_actions(), app);
    post_menu_command("open:deleted");
    EXPECT_EQ(recorder.calls(), Calls{"main thread job"}) << "the action runs after the hook returned";
    // Running the queued job performs the click.
    recorder.run_main_thread_jobs();
    EXPECT_EQ(recorder.calls(), (Calls{"main thread job", "window deleted"}));
}

}  // namespace
}  // namespace murla::tray
