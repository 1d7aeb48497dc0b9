/*
 * Checks how the tray reaches its daemon: the pipe name built from a root id, connect_daemon's
 * failure kinds and texts, the owner check step by step, and the stream a Connection gives once
 * open. Real connects run against TestDaemon, a scripted server whose steps (silence, gates,
 * closes, sends) fix what the tray meets, and whose received and close records show what the tray
 * sent and when it let go. The owner check runs against FakeIdentity, whose asked list records
 * which steps ran and in what order. Busy retries go through CountedConnect, so their waits are
 * recorded instead of slept.
 */
#include "daemon/connect.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daemon/framing.h"
#include "platform/os_error.h"
#include "platform/pipe.h"
#include "support/test_daemon.h"

namespace murla::daemon {
namespace {

using namespace std::chrono_literals;
using test::TestDaemon;
namespace step = test::step;

// Connects with busy retries that are counted instead of slept.
struct CountedConnect {
    // Every wait the retry asked for, in order; empty means connect_daemon never retried.
    std::vector<std::chrono::milliseconds> sleeps;
    // A fresh BusyRetry per call whose sleep only records, so a busy-pipe test finishes at once
    // and can compare the exact wait schedule.
    OrFailure<Connection> operator()(std::string_view root_id) {
        BusyRetry busy;
        // The lambda captures this, which holds because connect_daemon returns before operator()
        // does.
        busy.sleep = [this](std::chrono::milliseconds wait) { sleeps.push_back(wait); };
        return connect_daemon(root_id, busy);
    }
};

// A Connection here records a test failure and yields a default Failure instead of throwing from
// std::get, so the caller's comparison still runs.
Failure failure_of(const OrFailure<Connection>& outcome) {
    EXPECT_TRUE(std::holds_alternative<Failure>(outcome));
    return std::holds_alternative<Failure>(outcome) ? std::get<Failure>(outcome) : Failure{};
}

TEST(PipeName, IsTheRootIdByteForByte) {
    EXPECT_EQ(platform::daemon_pipe_name("abc"), "murla-daemon-abc");
    EXPECT_EQ(platform::daemon_pipe_name(""), "murla-daemon-");
    // Both strings are built with explicit lengths so the embedded NUL survives: 10 id bytes plus
    // the 13-byte prefix make 23, with backslash, space, slash and non-ASCII bytes kept unescaped.
    EXPECT_EQ(platform::daemon_pipe_name(std::string("a\\b c/\xc3\xbc\0z", 10)),
              std::string("murla-daemon-a\\b c/\xc3\xbc\0z", 23));
}

// A missing pipe is NotRunning on the first try; no recorded sleep shows it is not retried like a
// busy one.
TEST(ConnectDaemon, NoDaemonIsNotRunningAtOnceWithoutRetry) {
    CountedConnect connect;
    EXPECT_EQ(failure_of(connect(test::unique_root_id("none"))),
              (Failure{FailureKind::NotRunning, "no daemon answers"}));
    EXPECT_TRUE(connect.sleeps.empty());
}

// 21 tries with 20 waits of 100 ms between them and none after the last; the last error's text
// goes into the Unreachable text, and the daemon accepts no connection.
TEST(ConnectDaemon, BusyPipeIsTried21TimesThenUnreachable) {
    const auto daemon = TestDaemon::busy(test::unique_root_id("busy"));
    CountedConnect connect;
    EXPECT_EQ(failure_of(connect(daemon->root_id())),
              (Failure{FailureKind::Unreachable, "cannot reach the daemon: " + platform::os_error_text(EAGAIN)}));
    EXPECT_EQ(connect.sleeps, std::vector<std::chrono::milliseconds>(20, 100ms));
    EXPECT_EQ(daemon->connections(), 0u);
}

// 200 bytes plus the prefix make 213, too long for the socket address; this open error is
// Unreachable with ENAMETOOLONG's text and, unlike busy, is not retried.
TEST(ConnectDaemon, NameTooLongForTheAddressFailsAsAnyOtherOpenError) {
    CountedConnect connect;
    EXPECT_EQ(failure_of(connect(std::string(200, 'r'))),
              (Failure{FailureKind::Unreachable, "cannot reach the daemon: " + platform::os_error_text(ENAMETOOLONG)}));
    EXPECT_TRUE(connect.sleeps.empty());
}

TEST(ConnectDaemon, OwnUsersDaemonIsAcceptedAndNothingIsWrittenByTheConnect) {
    // Ids with spaces, slashes, backslashes and non-ASCII bytes name the socket as they are.
    for (const std::string tag : {"plain", "with space/and\\slash \xc3\xbc"}) {
        // Silence keeps the daemon from answering, so anything it receives could only come from
        // connect_daemon itself.
        TestDaemon daemon(test::unique_root_id(tag), {{step::Silence{}}});
        OrFailure<Connection> outcome = connect_daemon(daemon.root_id());
        ASSERT_TRUE(std::holds_alternative<Connection>(outcome)) << std::get<Failure>(outcome).text;
        // Dropping the connection closes it; the daemon seeing that close, with nothing received,
        // shows the trust check writes no bytes.
        std::get<Connection>(outcome).reset();
        ASSERT_TRUE(daemon.wait_for_tray_close(0));
        EXPECT_EQ(daemon.received(0), "");
    }
}

TEST(ConnectDaemon, AnotherUsersDaemonIsUntrustedAndReceivesNothing) {
    const std::string id = test::unique_root_id("foreign");
    std::string why;
    const auto foreign = test::ForeignDaemon::start(id, why);
    ASSERT_TRUE(foreign) << why;  // CI runs as root, so another user can serve a pipe
    EXPECT_EQ(failure_of(connect_daemon(id)),
              (Failure{FailureKind::Untrusted, "a program of another user (process " + std::to_string(foreign->pid()) +
                                                   ") answers at the daemon's address"}));
    // The foreign server's first report must be 0, which the test reads as nothing received.
    EXPECT_EQ(foreign->next_report(), std::optional<std::uint64_t>(0));
}

// The owner check's steps, answered by a table instead of the system.
struct FakeIdentity : platform::PipeIdentity {
    // The defaults lead through every step to a server running as "other" with the pipe owner
    // unreadable; each case changes only the fields it tests.
    Result<platform::UserId> own = platform::UserId("me");
    std::optional<platform::UserId> owner;
    Result<std::uint32_t> pid = std::uint32_t{4242};
    Result<void> opened;
    Result<platform::UserId> server = platform::UserId("other");
    std::vector<std::string> asked;

    // Each override records its tag, then returns the configured value through the comma operator.
    Result<platform::UserId> own_user() override { return asked.push_back("own"), own; }
    std::optional<platform::UserId> pipe_owner() override { return asked.push_back("owner"), owner; }
    Result<std::uint32_t> server_process_id() override { return asked.push_back("pid"), pid; }
    Result<void> open_server_process(std::uint32_t) override { return asked.push_back("open"), opened; }
    Result<platform::UserId> server_process_user() override { return asked.push_back("user"), server; }
};

TEST(CheckOwner, EveryStepAndText) {
    struct Case {
        const char* name;
        void (*setup)(FakeIdentity&);
        std::optional<Failure> expected;
        std::vector<std::string> asked;
    };
    // The cases fix the order: own user, pipe owner, then, only when the owner is not this user,
    // the server's pid, opening it and its user. Failing to read the own user is Unreachable and
    // stops at once; every later failure is Untrusted. An owner or server equal to this user
    // accepts (nullopt). UserIds compare with their length, so "me" plus a NUL is another user.
    const std::vector<Case> cases = {
        {"own user unreadable",
         [](FakeIdentity& f) { f.own = fail("E1"); },
         Failure{FailureKind::Unreachable, "cannot tell who this is: E1"},
         {"own"}},
        {"pipe owned by this user", [](FakeIdentity& f) { f.owner = "me"; }, std::nullopt, {"own", "owner"}},
        {"owner other, server is this user",
         [](FakeIdentity& f) { f.owner = "x", f.server = platform::UserId("me"); },
         std::nullopt,
         {"own", "owner", "pid", "open", "user"}},
        {"owner unreadable, server is this user",
         [](FakeIdentity& f) { f.server = platform::UserId("me"); },
         std::nullopt,
         {"own", "owner", "pid", "open", "user"}},
        {"same bytes of another length differ",
         [](FakeIdentity& f) { f.owner = std::string("me\0", 3); },
         Failure{FailureKind::Untrusted, "a program of another user (process 4242) answers at the daemon's address"},
         {"own", "owner", "pid", "open", "user"}},
        {"server process id unreadable",
         [](FakeIdentity& f) { f.pid = fail("E2"); },
         Failure{FailureKind::Untrusted,
                 "the daemon's pipe is not owned by this user, and who serves it cannot be told: E2"},
         {"own", "owner", "pid"}},
        {"server process cannot be opened",
         [](FakeIdentity& f) { f.opened = fail("E3"); },
         Failure{FailureKind::Untrusted,
                 "the daemon's pipe is not owned by this user, and process 4242, which serves it, cannot be opened "
                 "to tell who it runs as (E3): a daemon older than this tray owns its pipe that way, and updating it "
                 "puts this right"},
         {"own", "owner", "pid", "open"}},
        {"server's user unreadable",
         [](FakeIdentity& f) { f.server = fail("E4"); },
         Failure{FailureKind::Untrusted, "cannot tell who answers: E4"},
         {"own", "owner", "pid", "open", "user"}},
        {"server runs as another user",
         [](FakeIdentity&) {},
         Failure{FailureKind::Untrusted, "a program of another user (process 4242) answers at the daemon's address"},
         {"own", "owner", "pid", "open", "user"}},
    };
    for (const Case& c : cases) {
        FakeIdentity identity;
        c.setup(identity);
        // Comparing asked as well proves no step ran after the one that decided.
        EXPECT_EQ(check_owner(identity), c.expected) << c.name;
        EXPECT_EQ(identity.asked, c.asked) << c.name;
    }
}

// The pipe's stream contract on Linux.
class DaemonPipeStream : public ::testing::Test {
protected:
    // On failure the text is reported and a null Connection returned, so the caller's
    // ASSERT_TRUE(pipe) ends the test.
    Connection connect(TestDaemon& daemon) {
        OrFailure<Connection> outcome = connect_daemon(daemon.root_id());
        if (auto* failure = std::get_if<Failure>(&outcome)) ADD_FAILURE() << failure->text;
        return std::holds_alternative<Connection>(outcome) ? std::move(std::get<Connection>(outcome)) : nullptr;
    }
};

TEST_F(DaemonPipeStream, DaemonClosingWithUnreadBytesIsTheEndOfTheStream) {
    // The gate holds the close until the request is written, so the daemon closes with the tray's
    // bytes still unread.
    TestDaemon daemon(test::unique_root_id("reset"), {{step::WaitGate{"close"}, step::Close{}}});
    Connection pipe = connect(daemon);
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(write_request(*pipe, request::Status{}).ok());
    daemon.open_gate("close");
    ASSERT_TRUE(daemon.wait_for_script_end(0));
    char buffer[16];
    // The tray must see an ordinary end of stream, zero bytes with error 0, not a reset error.
    const platform::IoResult read = pipe->read(buffer, sizeof buffer);
    EXPECT_EQ(read.error, 0) << platform::os_error_text(read.error);
    EXPECT_EQ(read.bytes, 0u);
}

// Were SIGPIPE raised, its default action would end the test process; instead write_request must
// fail with EPIPE's text.
TEST_F(DaemonPipeStream, WritingToAClosedDaemonFailsWithoutASignal) {
    TestDaemon daemon(test::unique_root_id("epipe"), {{step::Close{}}});
    Connection pipe = connect(daemon);
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(daemon.wait_for_script_end(0));
    const Result<void> written = write_request(*pipe, request::Status{});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), platform::os_error_text(EPIPE));
}

TEST_F(DaemonPipeStream, ReadsEndAtTheDeadline) {
    TestDaemon daemon(test::unique_root_id("deadline"), {{step::Silence{}}});
    Connection pipe = connect(daemon);
    ASSERT_TRUE(pipe);
    // The deadline is an absolute steady_clock time; against a silent daemon the read gives
    // ETIMEDOUT after about 30 ms.
    pipe->set_deadline(std::chrono::steady_clock::now() + 30ms);
    char buffer[16];
    EXPECT_EQ(pipe->read(buffer, sizeof buffer).error, ETIMEDOUT);
    // A deadline already past fails even a write the socket could take, so the deadline governs
    // both directions.
    pipe->set_deadline(std::chrono::steady_clock::now() - 1ms);
    EXPECT_EQ(pipe->write("x", 1).error, ETIMEDOUT);
}

TEST_F(DaemonPipeStream, LinesTravelBothWays) {
    // Both reply lines go out in one send, so ReplyReader must split them at their line feeds.
    TestDaemon daemon(test::unique_root_id("lines"),
                      {{step::ReadLine{}, step::Send{test::done_line() + test::error_line("no")}}});
    Connection pipe = connect(daemon);
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(write_request(*pipe, request::Pause{}).ok());
    ReplyReader reader(*pipe);
    EXPECT_EQ(reader.read_daemon_reply().value(), std::optional<Reply>(reply::Done{}));
    EXPECT_EQ(reader.read_daemon_reply().value(), std::optional<Reply>(reply::Error{"no"}));
    // After the daemon's script ends, the third read gives nullopt, the end of the stream, not an
    // error.
    EXPECT_EQ(reader.read_daemon_reply().value(), std::nullopt);
    EXPECT_EQ(daemon.received(0), "{\"op\":\"pause\"}\n");
}

}  // namespace
}  // namespace murla::daemon
