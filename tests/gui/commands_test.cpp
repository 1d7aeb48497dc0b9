// The page's commands through the real dispatcher, against scripted test daemons and the real
// settings files: what each answers, what it changes, and what it leaves alone.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gui/command_fixture.h"
#include "gui/commands.h"
#include "gui/window_shell.h"
#include "gui/page_calls.h"
#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "hub/registry_watcher.h"
#include "settings/scoped_env.h"
#include "settings/settings.h"
#include "status/root_states.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla {
namespace {

namespace fs = std::filesystem;
namespace step = test::step;
using test::args_for;
using test::call;
using test::TestDaemon;
using test::unique_root_id;

// The real time limits here: no test waits for one to pass.
using Commands = test::CommandFixture;

// --- Settings ---------------------------------------------------------------------------------

TEST_F(Commands, SetClockSavesKeepsOtherMembersAndShowsInTheNextSnapshot) {
    // A settings file with a member besides clock and a number written as 2.50.
    testing::write_file(data_ / "tray.json", "{\n  \"clock\": \"24h\",\n  \"zoom\": [1, 2.50]\n}");
    // Loads the file into the settings store so the command starts from its contents.
    ASSERT_TRUE(settings::load_settings().ok());
    EXPECT_EQ(call("set_clock", R"({"clock":"12h"})"), "ok null");
    // After the save, clock is replaced and zoom kept, still written 2.50, while the layout
    // becomes two-space indentation with one array item per line.
    EXPECT_EQ(testing::read_file(data_ / "tray.json"), "{\n  \"clock\": \"12h\",\n  \"zoom\": [\n    1,\n    2.50\n  ]\n}");
    // The next snapshot shows the saved clock.
    EXPECT_NE(call("snapshot").find(R"("clock":"12h")"), std::string::npos);
    // The map form {"24h":null} is accepted and saved like the string.
    EXPECT_EQ(call("set_clock", R"({"clock":{"24h":null}})"), "ok null");
    EXPECT_NE(call("snapshot").find(R"("clock":"24h")"), std::string::npos);
}

TEST_F(Commands, RefusedClockLeavesTheFileByteForByte) {
    // Odd spacing and an unknown member, to show a refusal leaves even the layout as it was.
    const std::string before = "{\"clock\":\"12h\" , \"x\":1}\n";
    testing::write_file(data_ / "tray.json", before);
    ASSERT_TRUE(settings::load_settings().ok());
    EXPECT_EQ(call("set_clock", R"({"clock":"12H"})"),
              "err invalid args `clock` for command `set_clock`: unknown variant `12H`, expected `24h` or `12h`");
    EXPECT_EQ(testing::read_file(data_ / "tray.json"), before);
    // The refused value is not shown either: the snapshot still has the file's 12h.
    EXPECT_NE(call("snapshot").find(R"("clock":"12h")"), std::string::npos);
}

TEST_F(Commands, SetClockWithoutAFolderToWriteIn) {
    // A file where the user folder's parent should be, so the folder cannot be made.
    testing::write_file(data_ / "blocker", "a file where a folder should be");
    env_.set("MURLA_USER_DIR", (data_ / "blocker" / "Murla").string());
    const std::string answer = call("set_clock", R"({"clock":"12h"})");
    // The answer starts with the folder it could not make; the system's reason follows and is not
    // compared.
    EXPECT_EQ(answer.rfind("err cannot make " + (data_ / "blocker" / "Murla").string() + ": ", 0), 0u) << answer;
    // The failed save leaves the clock the snapshot shows at 24h.
    EXPECT_NE(call("snapshot").find(R"("clock":"24h")"), std::string::npos);
}

TEST_F(Commands, SetUpdatePolicyKeepsOtherMembers) {
    // channel is a member no command writes; the save must keep it.
    testing::write_file(data_ / "update-settings.json", R"({"policy": "auto", "channel": "beta"})");
    EXPECT_EQ(call("set_update_policy", R"({"policy":"notify"})"), "ok null");
    const std::string after = testing::read_file(data_ / "update-settings.json");
    EXPECT_NE(after.find("\"policy\": \"notify\""), std::string::npos) << after;
    EXPECT_NE(after.find("\"channel\": \"beta\""), std::string::npos) << after;
    // The snapshot carries the new policy in its update object.
    EXPECT_NE(call("snapshot").find(R"("update":{"policy":"notify")"), std::string::npos);
}

TEST_F(Commands, SetUpdatePolicyRefusesAFileThatIsNoObject) {
    // The file holds an array, not an object, so the command refuses rather than overwrite it.
    testing::write_file(data_ / "update-settings.json", "[1]");
    EXPECT_EQ(call("set_update_policy", R"({"policy":"off"})"),
              "err cannot read " + (data_ / "update-settings.json").string() +
                  ": invalid type: sequence, expected a map at line 1 column 3; move it away to use the defaults");
    // The refused file is left as it was.
    EXPECT_EQ(testing::read_file(data_ / "update-settings.json"), "[1]");
}

TEST_F(Commands, SetLoginWritesAndRemovesTheLoginItem) {
    // The login item lives under the config home the fixture set.
    const fs::path entry = config_ / "autostart" / "murla-tray.desktop";
    EXPECT_EQ(call("set_login", R"({"on":false})"), "ok null");  // nothing there: done all the same
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(call("set_login", R"({"on":true})"), "ok null");
    EXPECT_TRUE(fs::exists(entry));
    // The snapshot reports login on while the item exists.
    EXPECT_NE(call("snapshot").find(R"("login":true)"), std::string::npos);
    EXPECT_EQ(call("set_login", R"({"on":false})"), "ok null");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_NE(call("snapshot").find(R"("login":false)"), std::string::npos);
}

// --- The window -------------------------------------------------------------------------------

// The shell as the window's side sees the close requests; set once for the process.
class RecordingShell : public gui::WindowShell {
public:
    // Records every label asked for, then fails with the refusal text when one is set.
    Result<void> close_window(std::string_view label) override {
        std::lock_guard held(mutex);
        closed.emplace_back(label);
        if (refusal) return fail(*refusal);
        return {};
    }
    // Records each tab the window is asked to open at.
    void open_window_at_tab(std::string tab) override {
        std::lock_guard held(mutex);
        opened_at.push_back(std::move(tab));
    }
    // Guards the three members below; the tests read and reset them under it too.
    std::mutex mutex;
    std::vector<std::string> closed;
    std::vector<std::string> opened_at;
    // When set, close_window fails with this text.
    std::optional<std::string> refusal;
};

// A function-local static, so the shell is made and handed to set_window_shell once per process;
// every test shares it and clears its records first.
RecordingShell& recording_shell() {
    static const std::shared_ptr<RecordingShell> shell = [] {
        auto made = std::make_shared<RecordingShell>();
        gui::set_window_shell(made);
        return made;
    }();
    return *shell;
}

TEST_F(Commands, CloseWindowAsksTheShellToCloseTheMainWindow) {
    RecordingShell& shell = recording_shell();
    {
        std::lock_guard held(shell.mutex);
        // Drops closes and a refusal an earlier test left.
        shell.closed.clear();
        shell.refusal.reset();
    }
    // Whatever the call carries, it asks to close the window labelled main.
    EXPECT_EQ(call("close_window", "whatever it carries"), "ok null");
    {
        std::lock_guard held(shell.mutex);
        EXPECT_EQ(shell.closed, std::vector<std::string>{"main"});
        // With a refusal set, the next close must fail.
        shell.refusal = "the main loop has ended";
    }
    // The shell's text comes after the command's own prefix.
    EXPECT_EQ(call("close_window"), "err cannot close the window: the main loop has ended");
    std::lock_guard held(shell.mutex);
    // Leaves the shell accepting for later tests.
    shell.refusal.reset();
}

// An outcome that comes when its page is gone (the window closed meanwhile) is not dropped for a
// command that acts: it becomes the hub's notice in the words the page would have shown, and a
// refusal brings the window up at the command's tab. What only reads is dropped, as is an outcome
// that has no words; an outcome its page took is the page's alone.
TEST_F(Commands, AnOutcomeWhosePageIsGoneBecomesTheNotice) {
    RecordingShell& shell = recording_shell();
    // Returns the tabs recorded so far and empties the list, so each case sees only its own.
    const auto opened_at = [&] {
        std::lock_guard held(shell.mutex);
        return std::exchange(shell.opened_at, {});
    };
    (void)opened_at();
    // A restore reply with one item back at its old path.
    const std::string back =
        R"({"reply":"undeleted","seqs":[1],"items":[{"id":"a","path":"docs/x.txt","was":"docs/x.txt","renamed":false,"objects":1}],"already":[]})";
    struct Case {
        const char* name;
        const char* command;
        // Members appended after rootId.
        const char* args;  // after the root's id
        std::string reply;
        bool page_gone;
        std::optional<std::string> notice;  // none: no new notice
        std::vector<std::string> tabs;      // where the window was asked for
    };
    // Each case is one daemon answer, with or without a page to take it.
    const std::vector<Case> cases = {
        {"a refused restore", "undelete", R"(,"ids":["a"])", test::error_line("the server refused: quota"), true,
         "the server refused: quota", {"deleted"}},
        {"a restore that succeeded", "undelete", R"(,"ids":["a"])", test::reply_line(back), true,
         "docs/x.txt is back. Each device gets it with its next sync.", {}},
        {"a refused pause", "act", R"(,"what":"pause")", test::error_line("cannot pause now: a sync is under way"), true,
         "The daemon of r did not take that: cannot pause now: a sync is under way", {"status"}},
        {"a sync taken", "act", R"(,"what":"sync_now")", test::done_line(), true, std::nullopt, {}},
        {"a refused conflict action", "conflict", R"(,"seq":4,"what":"show")", test::error_line("the daemon is busy"),
         true, "the daemon is busy", {"conflicts"}},
        {"a list that only reads", "deleted", R"(,"days":30)", test::error_line("the server is away"), true,
         std::nullopt, {}},
        {"conflicts that only read", "refresh_conflicts", "", test::error_line("the server is away"), true,
         std::nullopt, {}},
        {"a refusal its page took", "undelete", R"(,"ids":["a"])", test::error_line("the server refused: quota"),
         false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // A fresh daemon per case reads one request line and sends the case's reply.
        TestDaemon daemon(unique_root_id("unseen"), {{step::ReadLine{}, step::Send{c.reply}}});
        add_connected(daemon.root_id());
        const hub::Notice before = snapshot_root_states(*hub_).notice;
        auto responder = std::make_shared<test::RecordingResponder>();
        // The page is gone before the handler runs, so its outcome finds no page to take it.
        if (c.page_gone) responder->page_gone();
        gui::invoke_handler(c.command, args_for(daemon.root_id(), c.args), responder);
        // Waits until the handler has answered.
        ASSERT_TRUE(responder->wait()) << c.name;
        const hub::Notice after = snapshot_root_states(*hub_).notice;
        if (c.notice) {
            // A new notice has the next seq and the case's words.
            EXPECT_EQ(after, (hub::Notice{before.seq + 1, *c.notice})) << c.name;
        } else {
            EXPECT_EQ(after, before) << c.name;
        }
        // Only refusals open the window, at the tab of the command that was refused.
        EXPECT_EQ(opened_at(), c.tabs) << c.name;
    }
}

// --- Update now -------------------------------------------------------------------------------

TEST_F(Commands, UpdateNowStopsAtTheFirstDaemonThatTakesIt) {
    // The first daemon refuses, so the round goes on to the second, which accepts.
    TestDaemon first(unique_root_id("first"), {{step::ReadLine{}, step::Send{test::error_line("busy updating")}}});
    TestDaemon second(unique_root_id("second"), {{step::ReadLine{}, step::Send{test::done_line()}}});
    add_connected(first.root_id());
    add_connected(second.root_id());
    // Both daemons got the request; the accepted round answers an empty string.
    EXPECT_EQ(call("update_now", R"({"ignored":true})"), "ok \"\"");
    // Each daemon gets the request as a single JSON line.
    EXPECT_EQ(first.received(0), "{\"op\":\"update_now\"}\n");
    EXPECT_EQ(second.received(0), "{\"op\":\"update_now\"}\n");
}

TEST_F(Commands, UpdateNowGivesTheLastFailure) {
    TestDaemon first(unique_root_id("first"), {{step::ReadLine{}, step::Send{test::error_line("first says no")}}});
    TestDaemon second(unique_root_id("second"), {{step::ReadLine{}, step::Send{test::error_line("second says no")}}});
    add_connected(first.root_id());
    add_connected(second.root_id());
    // When every daemon refuses, the answer carries the last refusal's text.
    EXPECT_EQ(call("update_now"), "err no daemon took it: second says no");
}

// While one window's request is passed on, the snapshot says so and another request asks nobody.
TEST_F(Commands, UpdateNowAsksNoDaemonWhileARoundIsUnderWay) {
    // This daemon keeps its answer until the gate is opened, holding the round open.
    TestDaemon slow(unique_root_id("slow"), {{step::ReadLine{}, step::WaitGate{"answer"}, step::Send{test::done_line()}}});
    add_connected(slow.root_id());
    // No round under way yet.
    EXPECT_NE(call("snapshot").find(R"("asking_daemons":false})"), std::string::npos);
    auto first = test::start_call("update_now", "{}");
    // The first call has reached the daemon, so its round is under way.
    ASSERT_TRUE(slow.wait_for_connections(1));
    EXPECT_NE(call("snapshot").find(R"("asking_daemons":true})"), std::string::npos);
    // A second request is refused at once while the round runs.
    EXPECT_EQ(call("update_now"),
              "err the daemons are being asked to update already: the Updates card shows how it goes");
    slow.open_gate("answer");
    // Opening the gate lets the first round finish and accept.
    EXPECT_EQ(first->wait(), "ok \"\"");
    EXPECT_NE(call("snapshot").find(R"("asking_daemons":false})"), std::string::npos);
    // The refused request never connected.
    EXPECT_EQ(slow.connections(), 1u);
}

// --- Act --------------------------------------------------------------------------------------

TEST_F(Commands, ActRefusesUnknownRequestsWithoutConnecting) {
    TestDaemon daemon(unique_root_id("act"), {{step::ReadLine{}, step::Send{test::done_line()}}});
    // A wrong case, empty text, a name not in the act set and a trailing space are each refused.
    for (const char* what : {"Pause", "", "status", "sync_now "}) {
        EXPECT_EQ(call("act", args_for(daemon.root_id(), std::string(R"(,"what":")") + what + "\"")),
                  std::string("err no such request: ") + what);
    }
    // The request name is checked before any connection is made.
    EXPECT_EQ(daemon.connections(), 0u);
}

TEST_F(Commands, ActSendsTheRequestAndPassesTheOutcomeOn) {
    // One script per connection, used in order: done, a refusal, then a reply of a kind act does
    // not take.
    TestDaemon daemon(unique_root_id("act"), {{step::ReadLine{}, step::Send{test::done_line()}},
                                              {step::ReadLine{}, step::Send{test::error_line("already paused")}},
                                              {step::ReadLine{}, step::Send{test::reply_line(R"({"reply":"sign_in_link","url":"https://x"})")}}});
    // Kept to check that page failures post no notice.
    const std::uint64_t notice_before = snapshot_root_states(*hub_).notice.seq;
    EXPECT_EQ(call("act", args_for(daemon.root_id(), R"(,"what":"pause")")), "ok null");
    EXPECT_EQ(daemon.received(0), "{\"op\":\"pause\"}\n");
    // A root the hub does not hold is named by its id.
    EXPECT_EQ(call("act", args_for(daemon.root_id(), R"(,"what":"resume")")),
              "err The daemon of " + daemon.root_id() + " did not take that: already paused");
    // A reply other than done is a refusal too, described in the daemon's own terms.
    EXPECT_EQ(call("act", args_for(daemon.root_id(), R"(,"what":"sync_now")")),
              "err The daemon of " + daemon.root_id() + " did not take that: the daemon answered SignInLink { url: \"https://x\" }");
    // The third connection carried sync_now.
    EXPECT_EQ(daemon.received(2), "{\"op\":\"sync_now\"}\n");
    // A failure of the page's act posts no notice.
    EXPECT_EQ(snapshot_root_states(*hub_).notice.seq, notice_before);
}

// With several roots, a refusal alone does not say whose daemon refused: it names the root.
TEST_F(Commands, ARefusalNamesItsRoot) {
    // Only the photos daemon is asked; it refuses.
    TestDaemon photos(unique_root_id("photos"), {{step::ReadLine{}, step::Send{test::error_line("cannot pause now: a sync is under way")}}});
    // No scripts: this daemon is only here so the hub holds two roots.
    TestDaemon docs(unique_root_id("docs"), std::vector<test::Script>{});
    add_connected(docs.root_id(), "/home/ann/Documents");
    add_connected(photos.root_id(), "/home/ann/Photos");
    // The root is named Photos, the last part of its path.
    EXPECT_EQ(call("act", args_for(photos.root_id(), R"(,"what":"pause")")),
              "err The daemon of Photos did not take that: cannot pause now: a sync is under way");
}

TEST_F(Commands, ActWithoutADaemonGivesTheLinksText) {
    // No daemon serves this id; the exact text is not compared, only that it is a refusal that
    // mentions the daemon.
    const std::string answer = call("act", args_for(unique_root_id("nobody"), R"(,"what":"pause")"));
    EXPECT_EQ(answer.rfind("err ", 0), 0u);
    EXPECT_NE(answer.find("daemon"), std::string::npos) << answer;
}

TEST_F(Commands, ActsOfTwoKindsRunSideBySide) {
    // Both exchanges wait on one gate, so neither can answer before both have connected.
    TestDaemon daemon(unique_root_id("act"), {{step::ReadLine{}, step::WaitGate{"both"}, step::Send{test::done_line()}},
                                              {step::ReadLine{}, step::WaitGate{"both"}, step::Send{test::done_line()}}});
    auto first = test::start_call("act", args_for(daemon.root_id(), R"(,"what":"pause")"));
    auto second = test::start_call("act", args_for(daemon.root_id(), R"(,"what":"sync_now")"));
    // Both exchanges are under way before either is answered.
    ASSERT_TRUE(daemon.wait_for_connections(2));
    daemon.open_gate("both");
    EXPECT_EQ(first->wait(), "ok null");
    EXPECT_EQ(second->wait(), "ok null");
}

// A click of the same kind on the same root while the first is under way sends nothing: the
// first one's answer is the one that counts. Once it is answered, the next click goes out.
TEST_F(Commands, AnActOfAKindAlreadyUnderWaySendsNothing) {
    // The first pause waits on a gate; a later one is answered at once.
    TestDaemon daemon(unique_root_id("once"), {{step::ReadLine{}, step::WaitGate{"first"}, step::Send{test::done_line()}},
                                               {step::ReadLine{}, step::Send{test::done_line()}}});
    TestDaemon other(unique_root_id("other"), {{step::ReadLine{}, step::Send{test::done_line()}}});
    // This call holds the pause open until the gate opens.
    auto first = test::start_call("act", args_for(daemon.root_id(), R"(,"what":"pause")"));
    // Marked under way before it connects.
    ASSERT_TRUE(daemon.wait_for_connections(1));
    // Repeat clicks of the same kind answer ok null at once and connect to nobody.
    EXPECT_EQ(call("act", args_for(daemon.root_id(), R"(,"what":"pause")")), "ok null");
    EXPECT_EQ(call("act", args_for(daemon.root_id(), R"(,"what":"pause")")), "ok null");
    // The same kind on another root goes out.
    EXPECT_EQ(call("act", args_for(other.root_id(), R"(,"what":"pause")")), "ok null");
    EXPECT_EQ(other.received(0), "{\"op\":\"pause\"}\n");
    // Still one connection: the repeats sent nothing.
    EXPECT_EQ(daemon.connections(), 1u);
    daemon.open_gate("first");
    EXPECT_EQ(first->wait(), "ok null");
    // With the first answered, a new pause goes out on a second connection.
    EXPECT_EQ(call("act", args_for(daemon.root_id(), R"(,"what":"pause")")), "ok null");
    EXPECT_EQ(daemon.connections(), 2u);
    EXPECT_EQ(daemon.received(1), "{\"op\":\"pause\"}\n");
}

// --- Forget -----------------------------------------------------------------------------------

TEST_F(Commands, ForgetRefusesARootThatIsNotShownAsGone) {
    // No scripts: forget must refuse before asking the daemon anything.
    TestDaemon daemon(unique_root_id("here"), std::vector<test::Script>{});
    add_connected(daemon.root_id(), (data_ / "here").string());
    // A connected root is not shown as gone; the refusal names its path and the command for taking
    // it off anyway.
    EXPECT_EQ(call("forget", args_for(daemon.root_id())),
              "err " + (data_ / "here").string() +
                  " is not shown as gone, so it stays on the list; `murla forget --even-if-present` takes off one "
                  "still there");
    // An id the hub does not hold.
    EXPECT_EQ(call("forget", args_for("not-there")), "err that root is no longer in the registry");
}

TEST_F(Commands, ForgetTakesAGoneRootOffTheRegistry) {
    // A registry file of two roots; only one is to go.
    const std::string roots = R"({"roots":[{"path":")" + (data_ / "gone").string() +
                              R"(","root_id":"r-gone","server":"","added":5},{"path":")" + (data_ / "kept").string() +
                              R"(","root_id":"r-kept","server":"","added":6}]})";
    testing::write_file(data_ / "roots.json", roots);
    // A root with no daemon running counts as gone.
    hub::RootState gone = status::testing::root_with(hub::connection::NotRunning{"no daemon", 5},
                                                     (data_ / "gone").string(), "r-gone");
    // The hub's entry carries the same server and added values as the file's entry.
    gone.entry.server = "";
    gone.entry.added = 5;
    add_root(gone);
    // The answer names the path and says what forgetting does not touch.
    EXPECT_EQ(call("forget", args_for("r-gone")),
              "ok \"" + (data_ / "gone").string() +
                  " is off this device's list of roots. Nothing in it or on the server changed, and should the root "
                  "come back, its daemon lists it again when it starts.\"");
    const std::string after = testing::read_file(data_ / "roots.json");
    // The gone root is off the file, the other kept.
    EXPECT_EQ(after.find("r-gone"), std::string::npos) << after;
    EXPECT_NE(after.find("r-kept"), std::string::npos) << after;
    // The hub still holds it until the registry watcher reads the file again; a second forget
    // finds it already off the list.
    EXPECT_EQ(call("forget", args_for("r-gone")),
              "ok \"" + (data_ / "gone").string() + " was already off this device's list of roots.\"");
}

TEST_F(Commands, ForgottenRootLeavesALaterSnapshotOnceTheWatcherReadsTheFile) {
    const std::string id = unique_root_id("forgotten");
    testing::write_file(data_ / "roots.json", R"({"roots":[{"path":")" + (data_ / "gone").string() +
                                                  R"(","root_id":")" + id + R"(","server":"","added":1}]})");
    // A short polling period, so the watcher reads the file again quickly.
    hub::RegistryWatcherOptions options;
    options.period = std::chrono::milliseconds(20);
    // No daemon serves the root: its subscription reports it as not running.
    options.start_subscription = [](std::shared_ptr<hub::Hub>, std::string root_id, hub::KeepFlag) {
        // Marks the root as not running in the process hub, as a subscription that finds no daemon
        // would.
        test::process_hub().write([&](hub::HubState& state) {
            if (hub::RootState* root = hub::find_root(state, root_id))
                root->connection = hub::connection::NotRunning{"no daemon", 1};
        });
    };
    // The process hub, shared with the watcher thread.
    std::shared_ptr<hub::Hub> hub = HUB.get();
    // The jthread asks the watcher to stop through the stop token and joins it when the test ends.
    std::jthread watcher([hub, options](std::stop_token stop) { hub::registry_watcher(hub, options, stop); });

    // Waits, on the hub's generation, until the root is in the hub as `present` says.
    const auto wait_for_root = [&](bool present) {
        // The hub's lock is held across each check; hub_wait_for_change releases it while waiting.
        std::unique_lock held = hub->lock();
        const auto deadline = std::chrono::steady_clock::now() + testing::ready_limit;
        for (;;) {
            const hub::HubState& state = hub->state(held);
            const hub::RootState* root = hub::find_root(state, id);
            // present means the root is in the hub and marked not running.
            const bool there = root && std::holds_alternative<hub::connection::NotRunning>(root->connection);
            if (present ? there : root == nullptr) return true;
            // Gives up after the ready limit rather than waiting forever.
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Waits for the generation to move past the one just checked, at most a second at a
            // time, then checks again.
            hub::hub_wait_for_change(*hub, held, state.generation, std::chrono::seconds(1));
        }
    };
    // The watcher has read the file and the subscription has marked the root.
    ASSERT_TRUE(wait_for_root(true));
    EXPECT_NE(call("snapshot").find("\"root_id\":\"" + id + "\""), std::string::npos);
    // Only the start of the answer is compared.
    EXPECT_EQ(call("forget", args_for(id)).rfind("ok \"" + (data_ / "gone").string() + " is off this device's list", 0),
              0u);
    // The watcher reads the changed file and drops the root from the hub.
    ASSERT_TRUE(wait_for_root(false));
    EXPECT_EQ(call("snapshot").find("\"root_id\":\"" + id + "\""), std::string::npos);
}

// --- Conflicts --------------------------------------------------------------------------------

TEST_F(Commands, RefreshConflictsStoresTheErrorAndAnswersIt) {
    // The daemon answers the conflicts request with an error.
    TestDaemon daemon(unique_root_id("conflicts"), {{step::ReadLine{}, step::Send{test::error_line("index busy")}}});
    add_connected(daemon.root_id());
    // The error is both the answer and what the root stores.
    EXPECT_EQ(call("refresh_conflicts", args_for(daemon.root_id())), "err index busy");
    EXPECT_EQ(daemon.received(0), "{\"op\":\"conflicts\"}\n");
    const auto stored = root(daemon.root_id());
    ASSERT_TRUE(stored && stored->conflicts);
    EXPECT_EQ(stored->conflicts->result.error(), "index busy");
    // The snapshot shows the stored error with an empty list and nothing more.
    EXPECT_NE(call("snapshot").find(R"("error":"index busy","open":[],"more":0})"), std::string::npos);
}

// The list the daemon sends is stored on the root.
TEST_F(Commands, RefreshConflictsStoresTheList) {
    TestDaemon daemon(unique_root_id("conflicts"),
                      {{step::ReadLine{}, step::Send{test::reply_line(
                            R"({"reply":"conflicts","open":[{"seq":4,"time":7,"device_name":"pc","copy_display":"a"}]})")}}});
    add_connected(daemon.root_id());
    // The list is stored, not returned: the answer is ok null.
    EXPECT_EQ(call("refresh_conflicts", args_for(daemon.root_id())), "ok null");
    const auto stored = root(daemon.root_id());
    ASSERT_TRUE(stored && stored->conflicts && stored->conflicts->result.ok());
    ASSERT_EQ(stored->conflicts->result->size(), 1u);
    EXPECT_EQ(stored->conflicts->result->front().seq, 4u);
}

TEST_F(Commands, RefreshConflictsForARootTheHubNoLongerHas) {
    // The root is never added to the hub, yet the daemon is still asked once.
    TestDaemon daemon(unique_root_id("conflicts"),
                      {{step::ReadLine{}, step::Send{test::reply_line(R"({"reply":"conflicts","open":[]})")}}});
    EXPECT_EQ(call("refresh_conflicts", args_for(daemon.root_id())), "ok null");
    EXPECT_EQ(daemon.connections(), 1u);
    // With no root to hold the list, the hub stays empty.
    EXPECT_TRUE(snapshot_root_states(*hub_).roots.empty());
}

TEST_F(Commands, ConflictChecksTheChoiceBeforeAnything) {
    // No scripts: a refused choice must not connect.
    TestDaemon daemon(unique_root_id("conflict"), std::vector<test::Script>{});
    add_connected(daemon.root_id());
    // A wrong case, a name not among the actions, empty text and a trailing space.
    for (const char* what : {"Show", "keep", "", "open_both "}) {
        EXPECT_EQ(call("conflict", args_for(daemon.root_id(), std::string(R"(,"seq":1,"what":")") + what + "\"")),
                  std::string("err no such action: ") + what);
    }
    EXPECT_EQ(daemon.connections(), 0u);
    // A valid choice for a root the hub does not hold.
    EXPECT_EQ(call("conflict", args_for("not-there", R"(,"seq":1,"what":"show")")),
              "err that root is no longer in the registry");
}

TEST_F(Commands, ConflictThatIsNoLongerOpen) {
    // The daemon lists no open conflicts, so seq 9 is not among them.
    TestDaemon daemon(unique_root_id("conflict"),
                      {{step::ReadLine{}, step::Send{test::reply_line(R"({"reply":"conflicts","open":[]})")}}});
    add_connected(daemon.root_id());
    EXPECT_EQ(call("conflict", args_for(daemon.root_id(), R"(,"seq":9,"what":"keep_copy")")),
              "err that conflict is no longer open: it was dealt with meanwhile");
}

// The names the page showed come as a pair, read before the daemon is asked; the action keeps to
// the conflict that still shows them, and a call without them acts on the seq alone.
TEST_F(Commands, ConflictKeepsToWhatThePageShowed) {
    // One open conflict, seq 4, from pc at time 7 with copy a.
    TestDaemon daemon(unique_root_id("conflict"),
                      {{step::ReadLine{}, step::Send{test::reply_line(
                            R"({"reply":"conflicts","open":[{"seq":4,"time":7,"device_name":"pc","copy_display":"a"}]})")}}});
    add_connected(daemon.root_id());
    // The action's own answer once the shown names match.
    const std::string not_here = "err the copy, a, is not on this device: deal with it on one that has it";
    const std::string changed = std::string("err ") + files::conflict_changed_text;
    // Each case adds members after seq and what, and gives the exact answer.
    const struct {
        const char* shown;
        std::string answer;
    } cases[] = {
        {R"(,"copy_display":5,"time":7,"device_name":"pc")",
         "err invalid args `copy_display` for command `conflict`: invalid type: integer `5`, expected a string"},
        {R"(,"original_display":"a.txt","time":7,"device_name":"pc")",
         "err invalid args `copy_display` for command `conflict`: command conflict missing required key copy_display"},
        {R"(,"copy_display":"a","original_display":7,"time":7,"device_name":"pc")",
         "err invalid args `original_display` for command `conflict`: invalid type: integer `7`, expected a string"},
        {R"(,"copy_display":"a","device_name":"pc")",
         "err invalid args `time` for command `conflict`: command conflict missing required key time"},
        {R"(,"copy_display":"a","time":"7","device_name":"pc")",
         "err invalid args `time` for command `conflict`: invalid type: string \"7\", expected i64"},
        {R"(,"copy_display":"a","time":9223372036854775808,"device_name":"pc")",
         "err invalid args `time` for command `conflict`: invalid value: integer `9223372036854775808`, expected i64"},
        {R"(,"copy_display":"a","time":7)",
         "err invalid args `device_name` for command `conflict`: command conflict missing required key device_name"},
        {R"(,"time":7)",
         "err invalid args `copy_display` for command `conflict`: command conflict missing required key copy_display"},
        // Each thing the row showed counts: names, time and device.
        {R"(,"copy_display":"b","original_display":null,"time":7,"device_name":"pc")", changed},
        {R"(,"copy_display":"a","original_display":"a.txt","time":7,"device_name":"pc")", changed},
        {R"(,"copy_display":"a","time":8,"device_name":"pc")", changed},
        {R"(,"copy_display":"a","time":-7,"device_name":"pc")", changed},
        {R"(,"copy_display":"a","time":7,"device_name":"laptop")", changed},
        // Past the check: the action itself answers.
        {R"(,"copy_display":"a","original_display":null,"time":7,"device_name":"pc")", not_here},
        {R"(,"copy_display":"a","time":7,"device_name":"pc")", not_here},
        {"", not_here},
    };
    // Connections expected so far: an argument refusal makes none, and every other case makes one.
    std::size_t asked = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(call("conflict", args_for(daemon.root_id(), std::string(R"(,"seq":4,"what":"show")") + c.shown)),
                  c.answer)
            << c.shown;
        // Every case whose answer is not an argument refusal reaches the daemon.
        if (c.answer.find("invalid args") == std::string::npos) ++asked;
        // Checked after each case, so the count shows which cases connected.
        EXPECT_EQ(daemon.connections(), asked) << c.shown;
    }
}

// --- Deleted ----------------------------------------------------------------------------------

constexpr const char* deleted_reply =
    R"({"reply":"deleted","head":18446744073709551615,"items":[)"
    R"({"id":"a1","seq":3,"time":1700000000,"device_name":"pc","path":"docs/x.txt","kind":"file","bytes":1536,"files":0,"folder_gone":false},)"
    R"({"id":"b2","seq":4,"time":-1,"device_name":"phone \"2\"","path":"pics","kind":"dir","bytes":512,"files":1,"folder_gone":true},)"
    R"({"id":"c3","seq":5,"time":1700000000,"device_name":"pc","path":"l","kind":"symlink","bytes":9,"files":0,"folder_gone":false}]})";

// The daemon serves one deleted list; each call reconnects with the same script.
TEST_F(Commands, DeletedAnswersTheRowsAndStoresOnlyThirtyDays) {
    TestDaemon daemon(unique_root_id("deleted"), {{step::ReadLine{}, step::Send{test::reply_line(deleted_reply)}}});
    add_connected(daemon.root_id());

    // Asks for seven days of deletions.
    const std::string seven = call("deleted", args_for(daemon.root_id(), R"(,"days":7)"));
    EXPECT_EQ(daemon.received(0), "{\"op\":\"deleted\",\"days\":7}\n");
    // A list shorter than thirty days is answered but not stored on the root.
    EXPECT_FALSE(root(daemon.root_id())->deleted.has_value());
    // The answer's own time and its words, which the test cannot fix, are left out, and so is the
    // number the tray gave the answer it keeps.
    const std::size_t head = seven.find(R"(,"head":)");
    const std::size_t number = seven.rfind(R"(,"list":)");
    ASSERT_NE(head, std::string::npos) << seven;
    ASSERT_NE(number, std::string::npos) << seven;
    EXPECT_EQ(seven.rfind("ok {\"at\":", 0), 0u);
    // Each row gains a shown time and size: 1536 bytes shows as 1.5 KiB, a folder as its file
    // count and bytes, a symlink as such.
    EXPECT_EQ("ok {\"at\":0,\"at_when\":\"\"" + seven.substr(head, number - head) + "}",
              R"(ok {"at":0,"at_when":"","head":18446744073709551615,"items":[)"
              R"({"id":"a1","seq":3,"time":1700000000,"device_name":"pc","path":"docs/x.txt","kind":"file",)"
              R"("bytes":1536,"files":0,"folder_gone":false,"when":"14 Nov 22:13","size":"1.5 KiB"},)"
              R"({"id":"b2","seq":4,"time":-1,"device_name":"phone \"2\"","path":"pics","kind":"dir","bytes":512,)"
              R"("files":1,"folder_gone":true,"when":"31 Dec 23:59","size":"1 file, 512 bytes"},)"
              R"({"id":"c3","seq":5,"time":1700000000,"device_name":"pc","path":"l","kind":"symlink","bytes":9,)"
              R"("files":0,"folder_gone":false,"when":"14 Nov 22:13","size":"a symlink"}],"listed":3,"more":0})");
    // The tray's number for the answer is positive, and nothing is picked yet.
    EXPECT_TRUE(std::regex_match(seven.substr(number), std::regex(R"(,"list":[1-9][0-9]*,"picked":\[\]\})"))) << seven.substr(number);

    // A thirty-day list is answered and stored.
    EXPECT_EQ(call("deleted", args_for(daemon.root_id(), R"(,"days":30)")).rfind("ok {\"at\":", 0), 0u);
    const auto stored = root(daemon.root_id());
    ASSERT_TRUE(stored && stored->deleted && stored->deleted->result.ok());
    // All three rows are kept.
    EXPECT_EQ(stored->deleted->result->size(), 3u);
    // 0 days is a request like any other.
    EXPECT_EQ(call("deleted", args_for(daemon.root_id(), R"(,"days":0)")).rfind("ok {\"at\":", 0), 0u);
    // The third request carried days 0.
    EXPECT_EQ(daemon.received(2), "{\"op\":\"deleted\",\"days\":0}\n");
}

TEST_F(Commands, DeletedFailures) {
    // Three answers in turn: done, which is no list; a refusal; then an empty list.
    TestDaemon daemon(unique_root_id("deleted"),
                      {{step::ReadLine{}, step::Send{test::done_line()}},
                       {step::ReadLine{}, step::Send{test::error_line("history unreadable")}},
                       {step::ReadLine{}, step::Send{test::reply_line(R"({"reply":"deleted","head":1,"items":[]})")}}});
    add_connected(daemon.root_id());
    // A reply of the wrong kind is refused and names what came.
    EXPECT_EQ(call("deleted", args_for(daemon.root_id(), R"(,"days":30)")), "err the daemon answered Done");
    EXPECT_EQ(call("deleted", args_for(daemon.root_id(), R"(,"days":30)")), "err history unreadable");
    // Neither failure is stored.
    EXPECT_FALSE(root(daemon.root_id())->deleted.has_value());
    const std::string empty = call("deleted", args_for(daemon.root_id(), R"(,"days":30)"));
    // An empty list is still a full answer, with listed 0.
    EXPECT_NE(empty.find(R"("head":1,"items":[],"listed":0,"more":0,"list":)"), std::string::npos) << empty;
    const auto stored = root(daemon.root_id());
    ASSERT_TRUE(stored && stored->deleted && stored->deleted->result.ok());
    // The empty list is stored as the root's thirty-day list.
    EXPECT_TRUE(stored->deleted->result->empty());
}

TEST_F(Commands, SilentDaemonsDoNotHoldUpTheSnapshot) {
    // More waiting jobs than the task pool has threads (restores: a newer one does not end an older
    // one, as a newer list ask of the root would).
    TestDaemon silent(unique_root_id("silent"), {{step::ReadLine{}, step::WaitGate{"end"}, step::Send{test::done_line()}}});
    std::vector<std::shared_ptr<test::RecordingResponder>> waiting;
    // Six restores of the same id; none ends an earlier one.
    for (int i = 0; i < 6; ++i) waiting.push_back(test::start_call("undelete", args_for(silent.root_id(), R"(,"ids":["a"])")));
    // All six are waiting on the daemon at once.
    ASSERT_TRUE(silent.wait_for_connections(6));
    // The snapshot is still answered while every restore waits.
    EXPECT_EQ(test::call("snapshot").rfind("ok {\"now\":", 0), 0u);
    // No restore has answered yet.
    for (auto& responder : waiting) EXPECT_EQ(responder->count(), 0u);
    silent.open_gate("end");
    // Done is not a restore reply, so each restore gets the same refusal.
    for (auto& responder : waiting) EXPECT_EQ(responder->wait(), "err the daemon answered Done");
}

// --- Undelete ---------------------------------------------------------------------------------

TEST_F(Commands, UndeleteSumsUpAndAsksForTheListAgain) {
    // The first restore brings one item back; the second is refused.
    TestDaemon daemon(unique_root_id("undelete"),
                      {{step::ReadLine{}, step::Send{test::reply_line(
                            R"({"reply":"undeleted","seqs":[1],"items":[{"id":"a","path":"docs/x.txt","was":"docs/x.txt","renamed":false,"objects":1}],"already":[]})")}},
                       {step::ReadLine{}, step::Send{test::error_line("nothing by that id")}}});
    add_connected(daemon.root_id());
    // The answer sums up what came back.
    EXPECT_EQ(call("undelete", args_for(daemon.root_id(), R"(,"ids":["a"])")),
              "ok \"docs/x.txt is back. Each device gets it with its next sync.\"");
    EXPECT_EQ(daemon.received(0), "{\"op\":\"undelete\",\"ids\":[\"a\"]}\n");
    // The root is marked to have its deleted list asked for again.
    EXPECT_TRUE(root(daemon.root_id())->deleted_fetch.wanted);
    // An empty ids list is still sent; the daemon's refusal is the answer.
    EXPECT_EQ(call("undelete", args_for(daemon.root_id(), R"(,"ids":[])")), "err nothing by that id");
    EXPECT_EQ(daemon.received(1), "{\"op\":\"undelete\",\"ids\":[]}\n");
}

}  // namespace
}  // namespace murla
