#include "daemon/request_limit.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla::daemon {
namespace {

using namespace std::chrono_literals;
using test::TestDaemon;
namespace step = test::step;

constexpr const char* one_conflict =
    R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d","copy":"/c","copy_display":"c"}]})";
constexpr const char* one_deleted = R"({"reply":"deleted","head":9,"items":[["i",1,2,"d","p","file",3,4,false]]})";

// The time limit of a request whose test is not about the limit: the longest a caller gives, which
// no exchange here comes near, also on a starved machine.
constexpr std::chrono::seconds ample_limit{600};

// What the caller of a request saw, as one comparable value.
std::string seen(const Outcome& outcome) {
    if (const auto* failure = std::get_if<Failure>(&outcome)) {
        const char* kinds[] = {"NotRunning", "Untrusted", "Unreachable"};
        return std::string(kinds[static_cast<int>(failure->kind)]) + ": " + failure->text;
    }
    return debug_text(std::get<Reply>(outcome));
}

TEST(RequestWithTimeLimit, EachOutcomeOfOneExchange) {
    struct Case {
        const char* name;
        test::Script script;
        std::string expected;  // exact, or a prefix when it ends with "..."
        // The tray writes its request only once the daemon's script has ended.
        bool daemon_first = false;
    };
    const std::vector<Case> cases = {
        {"done", {step::ReadLine{}, step::Send{test::done_line()}}, "Done"},
        {"error reply",
         {step::ReadLine{}, step::Send{test::error_line("paused already")}},
         R"(Error { text: "paused already" })"},
        {"another kind of reply",
         {step::ReadLine{}, step::Send{test::status_line(31)}},
         "Status(DaemonStatus { pid: 31, ..."},
        {"closed without an answer",
         {step::ReadLine{}, step::Close{}},
         "Unreachable: the daemon closed without an answer"},
        // The two orders of a daemon that closes without reading: after the request arrived, the
        // tray reads the end of the stream; before it was written, the write fails.
        {"closed with the request unread",
         {step::AwaitBytes{}, step::Close{}},
         "Unreachable: the daemon closed without an answer"},
        {"closed before the request was written",
         {step::Close{}},
         "Unreachable: cannot ask the daemon: Broken pipe (os error 32)",
         true},
        {"garbage",
         {step::ReadLine{}, step::Send{"hello daemon\n"}},
         "Unreachable: the daemon said something this tray cannot read: ..."},
        {"a line without its feed at the end", {step::ReadLine{}, step::Send{R"({"reply":"done"})"}}, "Done"},
        {"16 MiB without a line feed",
         {step::ReadLine{}, step::Send{std::string(16 * 1024 * 1024, ' ')}},
         "Unreachable: the daemon sent a line too long to read"},
        {"answer after a delay", {step::ReadLine{}, step::Delay{20ms}, step::Send{test::done_line()}}, "Done"},
    };
    for (const Case& c : cases) {
        TestDaemon daemon(test::unique_root_id("request"), {c.script});
        RequestTiming timing;
        if (c.daemon_first) timing.before_write = [&] { EXPECT_TRUE(daemon.wait_for_script_end(0)) << c.name; };
        const std::string got =
            seen(request_with_time_limit(daemon.root_id(), request::SyncNow{}, ample_limit, timing));
        const std::string& want = c.expected;
        if (want.ends_with("...")) {
            EXPECT_EQ(got.substr(0, want.size() - 3), want.substr(0, want.size() - 3)) << c.name;
        } else {
            EXPECT_EQ(got, want) << c.name;
        }
        if (std::holds_alternative<step::ReadLine>(c.script.front())) {
            EXPECT_EQ(daemon.received(0), "{\"op\":\"sync_now\"}\n") << c.name;
        }
    }
}

TEST(RequestWithTimeLimit, NoDaemonIsNotRunningAtOnce) {
    EXPECT_EQ(seen(request_with_time_limit(test::unique_root_id("absent"), request::Status{}, ample_limit)),
              "NotRunning: no daemon answers");
}

TEST(RequestWithTimeLimit, BusyPipeKeepsItsText) {
    const auto daemon = TestDaemon::busy(test::unique_root_id("busy"));
    RequestTiming timing;
    timing.busy.sleep = [](std::chrono::milliseconds) {};
    const std::string got = seen(request_with_time_limit(daemon->root_id(), request::Status{}, ample_limit, timing));
    EXPECT_EQ(got.rfind("Unreachable: cannot reach the daemon: ", 0), 0u) << got;
}

TEST(RequestWithTimeLimit, SilentDaemonTimesOutWithTheCallersSecondsAndTheRequestThreadLetsGo) {
    for (const int seconds : {5, 10, 20, 60, 600}) {
        TestDaemon daemon(test::unique_root_id("silent"), {{step::Silence{}}});
        RequestTiming timing;
        // The whole limit lasts 400 ms here: long enough for a loaded machine to connect and write.
        timing.second = std::chrono::nanoseconds(400ms) / seconds;
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome =
            request_with_time_limit(daemon.root_id(), request::Pause{}, std::chrono::seconds(seconds), timing);
        const auto returned = std::chrono::steady_clock::now();
        EXPECT_EQ(seen(outcome), "Unreachable: the daemon did not answer within " + std::to_string(seconds) + " s");
        EXPECT_GE(returned - start, 390ms);
        // The request thread closes its connection at the deadline instead of waiting forever.
        ASSERT_TRUE(daemon.wait_for_tray_close(0)) << seconds;
        EXPECT_GE(*daemon.tray_closed_at(0) - start, 390ms);
        EXPECT_EQ(daemon.received(0), "{\"op\":\"pause\"}\n");
    }
}

TEST(RequestWithTimeLimit, AnswerAfterTheDeadlineFindsTheConnectionClosed) {
    TestDaemon daemon(test::unique_root_id("late"),
                      {{step::ReadLine{}, step::Delay{150ms}, step::Send{test::done_line()}, step::Silence{}}});
    RequestTiming timing;
    timing.second = 10ms;
    EXPECT_EQ(seen(request_with_time_limit(daemon.root_id(), request::Resume{}, 3s, timing)),
              "Unreachable: the daemon did not answer within 3 s");
    // The request thread gave up at the deadline: the late answer cannot be delivered, and the
    // daemon finds the tray gone.
    ASSERT_TRUE(daemon.wait_for_script_end(0));
    EXPECT_TRUE(daemon.tray_closed_at(0).has_value());
}

TEST(RequestWithTimeLimit, AnotherUsersDaemonIsUntrustedAndReceivesNothing) {
    const std::string id = test::unique_root_id("foreign");
    std::string why;
    const auto foreign = test::ForeignDaemon::start(id, why);
    ASSERT_TRUE(foreign) << why;  // CI runs as root, so another user can serve a pipe
    EXPECT_EQ(seen(request_with_time_limit(id, request::UpdateNow{}, ample_limit)),
              "Untrusted: a program of another user (process " + std::to_string(foreign->pid()) +
                  ") answers at the daemon's address");
    EXPECT_EQ(foreign->next_report(), std::optional<std::uint64_t>(0));
}

// Where the exchange runs: on a request thread of its own, or on the caller's thread when the
// caller's way of starting one refuses (a pool at its bound).
struct HelperCase {
    const char* name;
    bool refused;
};
const HelperCase helper_cases[] = {{"on a request thread", false}, {"on the caller's thread", true}};

RequestTiming helper_timing(const HelperCase& c) {
    RequestTiming timing;
    if (c.refused) timing.start_helper = [](const std::function<void()>&) { return false; };
    return timing;
}

TEST(RequestWithTimeLimit, ARefusedRequestThreadLeavesTheExchangeToTheCaller) {
    for (const HelperCase& c : helper_cases) {
        TestDaemon daemon(test::unique_root_id("helper"), {{step::ReadLine{}, step::Send{test::done_line()}}});
        RequestTiming timing = helper_timing(c);
        std::thread::id wrote_on;
        timing.before_write = [&] { wrote_on = std::this_thread::get_id(); };
        EXPECT_EQ(seen(request_with_time_limit(daemon.root_id(), request::SyncNow{}, ample_limit, timing)), "Done") << c.name;
        EXPECT_EQ(wrote_on == std::this_thread::get_id(), c.refused) << c.name;
    }
}

// Ending a request that waits for a silent daemon, from another thread: its caller returns at once
// (the limit is 600 s) with the ended text, and the daemon sees the connection close.
TEST(RequestWithTimeLimit, EndingARequestWakesItsCallerAndClosesItsConnection) {
    for (const HelperCase& c : helper_cases) {
        TestDaemon daemon(test::unique_root_id("ended"), {{step::ReadLine{}, step::Silence{}}});
        auto end = std::make_shared<RequestEnd>();
        RequestTiming timing = helper_timing(c);
        timing.end = end;
        std::promise<std::string> outcome;
        std::future<std::string> returned = outcome.get_future();
        std::thread caller([&] {
            outcome.set_value(seen(request_with_time_limit(daemon.root_id(), request::Deleted{30}, ample_limit, timing)));
        });
        const std::string line = "{\"op\":\"deleted\",\"days\":30}\n";
        const auto limit = std::chrono::steady_clock::now() + murla::testing::ready_limit;
        while (daemon.received(0) != line && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(daemon.received(0), line) << c.name;
        end->end();
        EXPECT_EQ(returned.wait_for(murla::testing::ready_limit), std::future_status::ready) << c.name;
        caller.join();
        EXPECT_EQ(returned.get(), "Unreachable: " + std::string(request_ended_text)) << c.name;
        EXPECT_TRUE(daemon.wait_for_tray_close(0)) << c.name;
        EXPECT_EQ(daemon.connections(), 1u) << c.name;
    }
}

// A request ended before it starts connects to nothing and starts no thread, and what its caller
// would store is not stored.
TEST(RequestWithTimeLimit, ARequestEndedBeforeItStartsConnectsToNothing) {
    TestDaemon daemon(test::unique_root_id("ended-first"), {{step::ReadLine{}, step::Send{test::done_line()}}});
    auto end = std::make_shared<RequestEnd>();
    RequestTiming timing;
    timing.end = end;
    int helpers = 0;
    timing.start_helper = [&](const std::function<void()>&) { return ++helpers, false; };
    end->end();
    EXPECT_EQ(seen(request_with_time_limit(daemon.root_id(), request::Status{}, ample_limit, timing)),
              "Unreachable: " + std::string(request_ended_text));
    EXPECT_EQ(helpers, 0);
    EXPECT_EQ(daemon.connections(), 0u);
    bool stored = false;
    EXPECT_FALSE(store_unless_ended(end, [&] { stored = true; }));
    EXPECT_TRUE(store_unless_ended(nullptr, [&] { stored = true; }));
    EXPECT_TRUE(stored);
}

TEST(AskSimple, DoneErrorAndEverythingElse) {
    struct Case {
        test::Script script;
        std::optional<std::string> error;  // none: success
    };
    const std::vector<Case> cases = {
        {{step::ReadLine{}, step::Send{test::done_line()}}, std::nullopt},
        {{step::ReadLine{}, step::Send{test::error_line("not now")}}, "not now"},
        {{step::ReadLine{}, step::Send{test::reply_line(R"({"reply":"conflicts","open":[]})")}},
         "the daemon answered Conflicts { open: [] }"},
        {{step::ReadLine{}, step::Close{}}, "the daemon closed without an answer"},
    };
    for (const Case& c : cases) {
        TestDaemon daemon(test::unique_root_id("simple"), {c.script});
        const Result<void> result = ask_simple(daemon.root_id(), request::Pause{});
        EXPECT_EQ(result.ok() ? std::nullopt : std::optional<std::string>(result.error()), c.error);
        EXPECT_EQ(daemon.received(0), "{\"op\":\"pause\"}\n");
    }
    EXPECT_EQ(ask_simple(test::unique_root_id("nobody-home"), request::SyncNow{}).error(), "no daemon answers");
}

TEST(AskSimple, StatusAnswerNamesTheWholeStatus) {
    TestDaemon daemon(test::unique_root_id("status"), {{step::ReadLine{}, step::Send{test::status_line(5)}}});
    const Result<void> result = ask_simple(daemon.root_id(), request::Pause{});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), unexpected_reply_text(parse_reply_line(test::status_line(5)).value()));
    EXPECT_EQ(result.error().rfind("the daemon answered Status(DaemonStatus { pid: 5, state: \"idle\", ", 0), 0u);
    EXPECT_TRUE(result.error().ends_with(" })"));
}

TEST(ListResults, WantedReplyErrorReplyOtherReplyAndFailure) {
    const Outcome conflicts = parse_reply_line(one_conflict).value();
    const Outcome deleted = parse_reply_line(one_deleted).value();
    const Outcome refused = Reply(reply::Error{"busy"});
    const Outcome done = Reply(reply::Done{});
    const Outcome failed = Failure{FailureKind::NotRunning, "no daemon answers"};

    EXPECT_EQ(open_conflicts_result(conflicts).value(), std::get<reply::Conflicts>(std::get<Reply>(conflicts)).open);
    EXPECT_EQ(open_conflicts_result(refused).error(), "busy");
    EXPECT_EQ(open_conflicts_result(deleted).error(), "the daemon answered " + debug_text(std::get<Reply>(deleted)));
    EXPECT_EQ(open_conflicts_result(failed).error(), "no daemon answers");

    EXPECT_EQ(deleted_items_result(deleted).value(), std::get<reply::Deleted>(std::get<Reply>(deleted)).items);
    EXPECT_EQ(deleted_items_result(refused).error(), "busy");
    EXPECT_EQ(deleted_items_result(done).error(), "the daemon answered Done");
    EXPECT_EQ(deleted_items_result(failed).error(), "no daemon answers");

    EXPECT_TRUE(done_result(done).ok());
    EXPECT_EQ(done_result(refused).error(), "busy");
    EXPECT_EQ(done_result(failed).error(), "no daemon answers");
}

// The scripted daemon as the hostile-daemons benchmark uses it: one script serves the
// subscription and every list request, and the lists it answers with change while it runs.
TEST(ScriptedDaemon, OneScriptServesTheSubscriptionAndTheListsOfTheMoment) {
    TestDaemon daemon(test::unique_root_id("serve"),
                      {{step::Request{"subscribe"}, step::Send{test::status_line(31)}, step::Silence{}}});
    const auto ask = [&](const Request& request) {
        return seen(request_with_time_limit(daemon.root_id(), request, ample_limit));
    };
    EXPECT_EQ(ask(request::Conflicts{}), "Done");  // no list set yet
    daemon.set_reply("conflicts", test::reply_line(one_conflict));
    daemon.set_reply("deleted", test::reply_line(one_deleted));
    EXPECT_EQ(ask(request::Conflicts{}).rfind("Conflicts { open: [OpenConflict { seq: 1,", 0), 0u);
    EXPECT_EQ(ask(request::Deleted{30}).rfind("Deleted { head: 9,", 0), 0u);
    daemon.set_reply("conflicts", test::reply_line(R"({"reply":"conflicts","open":[]})"));
    EXPECT_EQ(ask(request::Conflicts{}), "Conflicts { open: [] }");
    EXPECT_EQ(ask(request::Pause{}), "Done");
    EXPECT_EQ(ask(request::Subscribe{}).rfind("Status(DaemonStatus { pid: 31,", 0), 0u);
    EXPECT_EQ(daemon.connections(), 6u);
}

TEST(ScriptedDaemon, RepeatedLinesEndWhenTheirGateOpens) {
    // Without the gate the statuses would go on for hours.
    TestDaemon daemon(test::unique_root_id("gate"),
                      {{step::ReadLine{}, step::Repeat{{test::status_line(1)}, 1000, 600s, "quiet"},
                        step::Send{test::done_line()}}});
    EXPECT_EQ(seen(request_with_time_limit(daemon.root_id(), request::Status{}, ample_limit)).rfind("Status(", 0), 0u);
    daemon.open_gate("quiet");
    EXPECT_TRUE(daemon.wait_for_script_end(0));
}

}  // namespace
}  // namespace murla::daemon
