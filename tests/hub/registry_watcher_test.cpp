/*
 * Tests the registry watcher, which reads the roots file from the user data directory and makes
 * the hub's root records follow it. New entries get a record that starts connecting, with a fresh
 * keep flag handed to a started subscription; edited entries keep their record, connection, lists
 * and flag; removed entries lose their record, and its flag is cleared. A pass returns whether it
 * changed the hub, and the generation moves by exactly one only then. A missing or unreadable file
 * sets the registry error but keeps the existing roots. apply_registry_read is also tested on its
 * own, and later fixtures run real subscriptions against test daemons to check that removed roots
 * leave no threads or sockets behind.
 */
#include "hub/registry_watcher.h"

#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_daemon.h"
#include "thread_support.h"

namespace murla::hub {
namespace {

using namespace std::chrono_literals;
using registry::RootEntry;
using test::TestDaemon;
using testing::eventually;
using testing::Subscriptions;
using testing::UserDir;
namespace step = test::step;

// An empty path means /home/u/<id>, so most tests name only the root id.
RootEntry root(std::string id, std::string path = "", std::string server = "https://s", std::int64_t added = 7) {
    if (path.empty()) path = "/home/u/" + id;
    return {std::move(path), std::move(id), std::move(server), added};
}

// Root ids in the hub's record order, which can differ from the file's order.
std::vector<std::string> ids(const HubState& state) {
    std::vector<std::string> out;
    for (const RootState& r : state.roots) out.push_back(r.entry.root_id);
    return out;
}

// A hub, a user data directory and passes of the watcher whose subscriptions are only recorded.
class Watcher : public ::testing::Test {
protected:
    // Lookups of the user data directory go to the test's directory. Subscriptions are only
    // recorded with their flags, and no thread starts.
    Watcher() {
        options.environment = dir.environment();
        options.start_subscription = [this](std::shared_ptr<Hub>, std::string id, KeepFlag keep) {
            started.push_back(id);
            flags.push_back(std::move(keep));
        };
    }

    // True when the pass changed the hub.
    bool pass() { return registry_watcher_pass(hub, options); }
    HubSnapshot state() { return snapshot_root_states(*hub); }
    KeepFlag keep_of(const std::string& id) { return find_root_snapshot(*hub, id)->keep; }

    UserDir dir;
    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    RegistryWatcherOptions options;
    std::vector<std::string> started;
    std::vector<KeepFlag> flags;
};

TEST_F(Watcher, AddingEditingAndRemovingRootsShowsAfterOnePass) {
    struct Step {
        const char* what;
        std::vector<RootEntry> file;
        std::vector<std::string> hub_ids;
        std::vector<std::string> new_subscriptions;
    };
    // Records that stay keep their place and new ones are appended in file order. That is why "a",
    // coming back listed first, ends up after "b", and "c" goes last. Changing only b's server
    // starts no new subscription.
    const std::vector<Step> steps = {
        {"two roots appear", {root("a"), root("b")}, {"a", "b"}, {"a", "b"}},
        {"b moves to another server", {root("a"), root("b", "", "https://t")}, {"a", "b"}, {}},
        {"a leaves", {root("b", "", "https://t")}, {"b"}, {}},
        {"a comes back, listed first", {root("a"), root("b", "", "https://t")}, {"b", "a"}, {"a"}},
        {"c is added between them", {root("a"), root("c"), root("b", "", "https://t")}, {"b", "a", "c"}, {"c"}},
        {"the list empties", {}, {}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        dir.write_roots(s.file);
        started.clear();
        const std::uint64_t before = state().generation;
        EXPECT_TRUE(pass());
        const HubSnapshot after = state();
        // Every step changes the hub, and each pass adds exactly one to the generation.
        EXPECT_EQ(after.generation, before + 1);
        EXPECT_EQ(ids(after), s.hub_ids);
        EXPECT_EQ(started, s.new_subscriptions);
        // Each record holds the entry exactly as the file lists it.
        for (const RootEntry& entry : s.file) EXPECT_EQ(find_root(after, entry.root_id)->entry, entry);
        EXPECT_EQ(after.registry_path, dir.roots_json());
        EXPECT_FALSE(after.registry_error);
    }
    // Every flag handed out belongs to a record that is gone now, and was cleared when it went.
    ASSERT_EQ(flags.size(), 4u);
    for (const KeepFlag& flag : flags) EXPECT_FALSE(flag->kept());
}

TEST_F(Watcher, NewRecordsConnectAndTheirSubscriptionGetsTheRecordsFlag) {
    dir.write_roots({root("a")});
    pass();
    const RootState a = *find_root_snapshot(*hub, "a");
    // A new record starts connecting, with no connections and no lists or fetch markers.
    EXPECT_EQ(a.connection, ConnectionState(connection::Connecting{}));
    EXPECT_EQ(a.connections, 0u);
    EXPECT_FALSE(a.conflicts);
    EXPECT_EQ(a.conflicts_fetch, ListFetch{});
    ASSERT_EQ(flags.size(), 1u);
    // The subscription holds the record's own shared flag, so clearing the record's flag reaches
    // the subscription.
    EXPECT_EQ(flags[0], a.keep);  // the same shared flag, not a copy
    EXPECT_TRUE(flags[0]->kept());

    // Leaving and coming back makes a new record with a new flag; the old one stays cleared.
    dir.write_roots({});
    pass();
    dir.write_roots({root("a")});
    pass();
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_NE(flags[1], flags[0]);
    EXPECT_FALSE(flags[0]->kept());
    EXPECT_TRUE(flags[1]->kept());
}

// Paths compare as paths: a trailing or doubled separator changes nothing, while letter case,
// another folder, another server or another added time is an edit.
TEST_F(Watcher, AnEditedEntryKeepsTheRecordsConnectionListsAndFlag) {
    struct Case {
        const char* what;
        RootEntry edited;
        bool changed;
    };
    const RootEntry original = root("a", "/home/u/a");
    const std::vector<Case> cases = {
        {"nothing", original, false},
        {"a trailing separator", root("a", "/home/u/a/"), false},
        {"a doubled separator", root("a", "/home//u/a"), false},
        {"the letter case of a folder", root("a", "/home/U/a"), true},
        {"another folder", root("a", "/srv/a"), true},
        {"the server", root("a", "/home/u/a", "https://other"), true},
        {"when it was added", root("a", "/home/u/a", "https://s", -1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh hub for each case, so each begins with a new record, while the same directory is
        // reused.
        hub = std::make_shared<Hub>();
        dir.write_roots({original});
        pass();
        // The record is given state that a new record would not have. Seeing it afterwards proves
        // the record was kept, not rebuilt.
        hub->write([](HubState& s) {
            s.roots[0].connection = connection::NotRunning{"no daemon answers", 5};
            s.roots[0].conflicts = FetchedList<daemon::OpenConflict>{9, fail("x")};
            s.roots[0].connections = 3;
        });
        const KeepFlag keep = keep_of("a");
        started.clear();
        const std::uint64_t before = state().generation;

        dir.write_roots({c.edited});
        EXPECT_EQ(pass(), c.changed);
        const HubSnapshot after = state();
        // An edit replaces only the entry and moves the generation by one; an unchanged entry
        // moves nothing.
        EXPECT_EQ(after.generation, before + (c.changed ? 1 : 0));
        ASSERT_EQ(after.roots.size(), 1u);
        const RootState& a = after.roots[0];
        EXPECT_EQ(a.entry, c.changed ? c.edited : original);
        EXPECT_EQ(a.connection, ConnectionState(connection::NotRunning{"no daemon answers", 5}));
        EXPECT_EQ(a.conflicts->at, 9u);
        EXPECT_EQ(a.connections, 3u);
        EXPECT_EQ(a.keep, keep);
        EXPECT_TRUE(keep->kept());
        EXPECT_TRUE(started.empty());
    }
}

TEST_F(Watcher, GenerationMovesOnlyOnRealChanges) {
    const std::string path = dir.roots_json().string();
    struct Step {
        const char* what;
        std::optional<std::string> file;  // none: the file is deleted
        bool changed;
        std::optional<std::string> error;  // the registry error afterwards, {} for none
    };
    // The text when no file exists. The broken-file cases check only the prefix, since what
    // follows the path varies.
    const std::string missing = "no roots on this device yet: " + path + " is not there";
    // The file is compared by what it says, not by its bytes: spacing, an extra field and the
    // array form of a root change nothing. A new error text counts as a change, while the same
    // broken file again does not.
    const std::vector<Step> steps = {
        {"no file yet", std::nullopt, true, missing},
        {"still no file", std::nullopt, false, missing},
        {"an empty list", R"({"roots":[]})", true, {}},
        {"the same list again", R"({"roots":[]})", false, {}},
        {"the same list written differently", "  {\"roots\": [], \"other\": 1}\n", false, {}},
        {"a root", R"({"roots":[{"path":"/a","root_id":"a","server":"s","added":1}]})", true, {}},
        {"the same root as an array", R"({"roots":[["/a","a","s",1]]})", false, {}},
        {"the same root with a trailing separator", R"({"roots":[["/a/","a","s",1]]})", false, {}},
        {"a broken file", "{", true, "cannot read " + path + ": "},
        {"the same broken file", "{", false, "cannot read " + path + ": "},
        {"a differently broken file", R"({"roots":5})", true, "cannot read " + path + ": "},
        {"the root again", R"({"roots":[["/a","a","s",1]]})", true, {}},
    };
    std::optional<std::string> last_error;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.file) {
            dir.write_raw(*s.file);
        } else {
            std::filesystem::remove(dir.roots_json());
        }
        const std::uint64_t before = state().generation;
        EXPECT_EQ(pass(), s.changed);
        const HubSnapshot after = state();
        EXPECT_EQ(after.generation, before + (s.changed ? 1 : 0));
        if (s.error) {
            ASSERT_TRUE(after.registry_error);
            // rfind with position 0 only finds a match at the start, so this checks the prefix.
            EXPECT_EQ(after.registry_error->rfind(*s.error, 0), 0u) << *after.registry_error;
            if (s.changed) {
                // A pass that reports a change while in error has a different error than before.
                EXPECT_NE(after.registry_error, last_error);
            }
        } else {
            EXPECT_FALSE(after.registry_error) << *after.registry_error;
        }
        last_error = after.registry_error;
    }
}

TEST_F(Watcher, ARegistryThatCannotBeReadKeepsTheRootsAndTheirSubscriptions) {
    dir.write_roots({root("a"), root("b")});
    pass();
    const KeepFlag a = keep_of("a");
    const KeepFlag b = keep_of("b");
    // Marks b's record so the checks below see that the record, not a rebuilt one, survived.
    hub->write([](HubState& s) { s.roots[1].connections = 4; });

    // Four inputs the reader rejects. Each leaves both records and b's connections as they were.
    for (const char* broken : {"", "{", R"({"roots":[{"path":"/a","root_id":"a","added":1}]})", "\xEF\xBB\xBF{\"roots\":[]}"}) {
        SCOPED_TRACE(broken);
        dir.write_raw(broken);
        pass();
        const HubSnapshot after = state();
        ASSERT_TRUE(after.registry_error);
        EXPECT_EQ(after.registry_error->rfind("cannot read " + dir.roots_json().string() + ": ", 0), 0u);
        EXPECT_EQ(ids(after), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(after.roots[1].connections, 4u);
    }
    std::filesystem::remove(dir.roots_json());
    // A missing file, like a broken one, leaves the roots and their subscriptions alive.
    pass();
    EXPECT_EQ(state().registry_error, "no roots on this device yet: " + dir.roots_json().string() + " is not there");
    EXPECT_EQ(ids(state()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(a->kept());
    EXPECT_TRUE(b->kept());

    // Restored: the error goes, the records and their subscriptions stay.
    dir.write_roots({root("b")});
    // The first readable file clears the error, removes "a" and clears its flag. It keeps b's
    // record, flag and connections without starting anything new.
    EXPECT_TRUE(pass());
    EXPECT_FALSE(state().registry_error);
    EXPECT_EQ(ids(state()), std::vector<std::string>{"b"});
    EXPECT_EQ(keep_of("b"), b);
    EXPECT_EQ(state().roots[0].connections, 4u);
    EXPECT_FALSE(a->kept());
    EXPECT_TRUE(b->kept());
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Watcher, WithoutAUserDataDirectoryTheresNoPathAndAnError) {
    dir.write_roots({root("a")});
    pass();
    // An environment with no values: no data directory can be found.
    options.environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_TRUE(pass());
    EXPECT_FALSE(state().registry_path);
    // No path and a fixed error, while the existing root is kept.
    EXPECT_EQ(state().registry_error, no_home_directory_text);
    EXPECT_EQ(ids(state()), std::vector<std::string>{"a"});
    // A second pass without a directory finds the same state, so it reports no change.
    EXPECT_FALSE(pass());

    options.environment = dir.environment();
    EXPECT_TRUE(pass());
    EXPECT_EQ(state().registry_path, dir.roots_json());
    EXPECT_FALSE(state().registry_error);
}

TEST(RegistryRead, PathsCompareAsPaths) {
    struct Case {
        std::optional<std::filesystem::path> before, after;
        bool changed;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, "/u/roots.json", true},
        {"/u/roots.json", std::nullopt, true},
        {"/u/roots.json", "/u/roots.json", false},
        {"/u/roots.json", "/u//roots.json", false},
        {"/u/roots.json", "/u/roots.json/", false},
        {"/u/roots.json", "/U/roots.json", true},
        {"/u/roots.json", "/v/roots.json", true},
    };
    for (const Case& c : cases) {
        // Each case first sets the hub to its `before` path. The second read then reports a change
        // only if the two paths differ as paths, since the failure is the same both times.
        SCOPED_TRACE(::testing::PrintToString(c.before) + " -> " + ::testing::PrintToString(c.after));
        HubState state;
        state.registry_path = c.before;
        state.registry_error = "x";
        apply_registry_read(state, c.before, fail("x"));
        EXPECT_EQ(apply_registry_read(state, c.after, fail("x")).changed, c.changed);
        EXPECT_EQ(state.registry_path, c.after);
    }
}

TEST(RegistryRead, ARootListedTwiceHasOneRecordHoldingTheLaterEntry) {
    HubState state;
    // Reads straight into the state, without a watcher pass.
    auto read = [&](std::vector<RootEntry> entries) { return apply_registry_read(state, "/r", std::move(entries)); };

    // The same root listed twice, with paths equal as paths, makes one record and one
    // subscription.
    const RegistryChange first = read({root("a", "/one"), root("a", "/one/")});
    EXPECT_TRUE(first.changed);
    ASSERT_EQ(first.starts.size(), 1u);
    ASSERT_EQ(state.roots.size(), 1u);
    EXPECT_FALSE(read({root("a", "/one"), root("a", "/one/")}).changed);  // equal as paths

    for (int i = 0; i < 3; ++i) {
        // Listed at /one and then /two, the record holds the later /two. Each of these reads
        // reports a change, keeps the record's flag and starts no subscription.
        const RegistryChange again = read({root("a", "/one"), root("a", "/two")});
        EXPECT_TRUE(again.changed);
        EXPECT_TRUE(again.starts.empty());
        ASSERT_EQ(state.roots.size(), 1u);
        EXPECT_EQ(state.roots[0].entry.path, "/two");
        EXPECT_EQ(state.roots[0].keep, first.starts[0].keep);
    }
}

TEST(RegistryRead, TouchesNothingButTheRootsAndTheRegistryFields) {
    HubState state;
    state.tab = {3, "deleted"};
    state.notice = {2, "n"};
    state.generation = 41;
    // Neither a list nor a failure touches the tab, the notice or the generation. Moving the
    // generation is left to the pass.
    apply_registry_read(state, "/r", std::vector<RootEntry>{root("a")});
    apply_registry_read(state, "/r", fail("bad"));
    EXPECT_EQ(state.tab, (TabRequest{3, "deleted"}));
    EXPECT_EQ(state.notice, (Notice{2, "n"}));
    EXPECT_EQ(state.generation, 41u);
}

// --- with subscriptions on threads, against test daemons --------------------------------------

class WatchedRoots : public ::testing::Test {
protected:
    // Subscriptions run for real on threads, counted by `subscriptions`.
    WatchedRoots() {
        options.environment = dir.environment();
        options.start_subscription = subscriptions.starter();
    }
    // Empties the file and passes, so every remaining flag is cleared, then waits for all
    // subscriptions to end before the daemons go.
    ~WatchedRoots() override {
        // Whatever is still subscribed ends: its flag is cleared and its daemon is gone.
        dir.write_roots({});
        registry_watcher_pass(hub, options);
        EXPECT_TRUE(eventually([&] { return subscriptions.live_count() == 0; }));
    }

    bool pass() { return registry_watcher_pass(hub, options); }
    std::uint64_t generation() { return snapshot_root_states(*hub).generation; }
    template <class F>
    bool root_becomes(const std::string& id, F ready) {
        return eventually([&] {
            const auto r = find_root_snapshot(*hub, id);
            return r && ready(*r);
        });
    }

    UserDir dir;
    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    Subscriptions subscriptions;
    RegistryWatcherOptions options;
};

TEST_F(WatchedRoots, ARemovedRootsSubscriptionEndsWhileItsDaemonStaysSilent) {
    const std::string id = test::unique_root_id("watched");
    // The daemon answers the subscription with one status and then stays silent, so only the
    // cleared flag can end the conversation.
    TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::status_line(1)}, step::Silence{}}});
    dir.write_roots({root(id)});
    pass();
    ASSERT_TRUE(root_becomes(id, [](const RootState& r) { return r.connections == 1; }));
    EXPECT_EQ(daemon.received(0), "{\"op\":\"subscribe\"}\n");
    EXPECT_EQ(subscriptions.live_count(), 1u);

    dir.write_roots({});
    // The time of the removal, against which the daemon's view of the disconnect is measured.
    const auto removed = std::chrono::steady_clock::now();
    EXPECT_TRUE(pass());
    EXPECT_FALSE(find_root_snapshot(*hub, id));
    const std::uint64_t after_removal = generation();

    // The daemon says nothing more: the cleared flag shuts the connection down, the thread ends and
    // the daemon sees only a disconnect.
    ASSERT_TRUE(daemon.wait_for_tray_close(0));
    ASSERT_TRUE(eventually([&] { return subscriptions.live_count() == 0; }));
    // The close follows within seconds even though the daemon never sends another line.
    EXPECT_LT(*daemon.tray_closed_at(0) - removed, 5s);  // at once, not at the daemon's next line
    EXPECT_EQ(daemon.received(0), "{\"op\":\"subscribe\"}\n");
    // The ending subscription stores nothing, not even into a record that no longer exists.
    EXPECT_EQ(generation(), after_removal);  // nothing stored after the removal
    EXPECT_EQ(daemon.connections(), 1u);
}

TEST_F(WatchedRoots, ARootThatComesBackGetsASubscriptionOfItsOwn) {
    const std::string id = test::unique_root_id("back");
    // Two conversations: the first connection gets the status of pid 1, the second that of pid 2.
    TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::status_line(1)}, step::Silence{}},
                           {step::ReadLine{}, step::Send{test::status_line(2)}, step::Silence{}}});
    dir.write_roots({root(id)});
    pass();
    ASSERT_TRUE(root_becomes(id, [](const RootState& r) { return r.connections == 1; }));

    // Removed and back before the old thread has seen anything: the old conversation is shut down
    // and stores nothing into the new record, whichever of the two threads runs first.
    dir.write_roots({});
    // Removed and listed again in two passes, before the first subscription has ended, so the new
    // record has a new flag.
    pass();
    dir.write_roots({root(id)});
    pass();
    ASSERT_TRUE(daemon.wait_for_tray_close(0));
    ASSERT_TRUE(root_becomes(id, [](const RootState& r) {
        const auto* c = std::get_if<connection::Connected>(&r.connection);
        return c && c->status->pid == 2 && r.connections == 1;
    }));
    // Exactly one subscription for the root remains, the one belonging to the new record.
    ASSERT_TRUE(eventually([&] { return subscriptions.live() == std::map<std::string, int>{{id, 1}}; }));
    const auto now = find_root_snapshot(*hub, id);
    ASSERT_TRUE(now);
    const auto* connected = std::get_if<connection::Connected>(&now->connection);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->status->pid, 2u);
    EXPECT_EQ(now->connections, 1u);
    // One connection for each record.
    EXPECT_EQ(daemon.connections(), 2u);
}

TEST_F(WatchedRoots, TheWatcherThreadFollowsTheFileEveryPeriod) {
    const std::string a = test::unique_root_id("thread-a");
    const std::string b = test::unique_root_id("thread-b");
    TestDaemon daemon_a(a, {{step::ReadLine{}, step::Send{test::status_line(1)}, step::Silence{}}});
    // Set before the thread starts, so the watcher passes every 10 ms from the beginning.
    options.period = 10ms;
    std::jthread watcher([&](std::stop_token stop) { registry_watcher(hub, options, stop); });

    dir.write_roots({root(a), root(b)});
    ASSERT_TRUE(root_becomes(a, [](const RootState& r) { return r.connections == 1; }));
    // No daemon serves b, so its subscription records that no daemon answers.
    ASSERT_TRUE(root_becomes(b, [](const RootState& r) {
        const auto* failed = std::get_if<connection::NotRunning>(&r.connection);
        return failed && failed->text == "no daemon answers";
    }));
    dir.write_roots({root(a)});
    ASSERT_TRUE(eventually([&] { return !find_root_snapshot(*hub, b); }));
    EXPECT_TRUE(eventually([&] { return subscriptions.live() == std::map<std::string, int>{{a, 1}}; }));

    // Nothing changes: the passes go on without waking anyone.
    const std::uint64_t quiet = generation();
    // About six passes over an unchanged file leave the generation where it was.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(generation(), quiet);
    watcher.request_stop();
}

// The watcher as start-up runs it: real detached subscription threads.
TEST(WatcherDefaults, ARemovedRootLeavesNoThreadOrSocketBehind) {
    UserDir dir;
    std::thread([] {}).join();  // a sanitizer's own helper thread, if any, starts with the first thread
    // Counts taken before anything starts. The checks below allow any thread of an earlier test
    // that was ending to be gone.
    const std::size_t threads_before = testing::thread_count();
    const std::size_t sockets_before = testing::socket_count();
    const std::string id = test::unique_root_id("detached");
    auto hub = std::make_shared<Hub>();
    RegistryWatcherOptions options;
    options.environment = dir.environment();
    {
        TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::status_line(1)}, step::Silence{}}});
        dir.write_roots({root(id)});
        // The default options start real detached subscription threads.
        registry_watcher_pass(hub, options);
        ASSERT_TRUE(eventually([&] { return find_root_snapshot(*hub, id)->connections == 1; }));
        EXPECT_GT(testing::thread_count(), threads_before);
        dir.write_roots({});
        // The flag is cleared here, and the daemon goes when the block ends.
        registry_watcher_pass(hub, options);
    }  // the daemon goes: the subscription reads the end of its stream and sees its flag cleared
    // (At most: a thread of an earlier test may still have been ending when the count was taken.)
    EXPECT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }))
        << testing::thread_count() << " threads, " << threads_before << " before";
    // The subscription's socket closes as well.
    EXPECT_TRUE(eventually([&] { return testing::socket_count() <= sockets_before; }));
    EXPECT_TRUE(snapshot_root_states(*hub).roots.empty());
}

}  // namespace
}  // namespace murla::hub
