#pragma once
// A scripted stand-in for a root's daemon, for tests over real sockets.
//
// TestDaemon listens on "murla-daemon-{root_id}" in the abstract Unix socket namespace, inside the
// test process (threads that accept and serve connections, one per open connection). Each accepted
// connection plays one Script, the n-th connection the n-th script; the last script repeats for
// any further connections (no scripts: every connection is read until the tray closes it).
// Everything the tray sends is recorded per connection, and so is the moment the tray closed its
// end. When a script runs out, the daemon closes the connection.
//
//     const std::string id = murla::test::unique_root_id("sync");
//     murla::test::TestDaemon daemon(id, {
//         {step::ReadLine{}, step::Send{done_line()}},             // 1st connection: answer done
//         {step::ReadLine{}, step::Send{status_line()},            // 2nd: one status, then wait
//          step::WaitGate{"more"}, step::Send{status_line(8)}},    //      for the test's word
//     });
//     ... the tray talks to `id` ...
//     daemon.open_gate("more");
//     EXPECT_EQ(daemon.received(0), "{\"op\":\"sync_now\"}\n");
//
// A script that begins with step::Request{"subscribe"} serves every connection: the subscription
// goes on with it, and a list request is answered with what set_reply last gave for its op, as a
// daemon whose lists change while it runs.
//
// TestDaemon::busy(id) fills its backlog and accepts nothing, so every connect finds the pipe busy.
// ForeignDaemon runs a listener in a child process as another user (only when the tests run as
// root) and reports how many bytes each connection brought.
//
// The abstract namespace is machine-wide: give every test its own id with unique_root_id().

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "support/wait_limit.h"

namespace murla::test {

namespace step {
struct Send {  // write these bytes as they are (add the line feed yourself)
    std::string bytes;
};
struct ReadLine {};  // wait for one line from the tray (or its end of the stream)
struct AwaitBytes {};  // wait until bytes of the tray (or its end of the stream) arrive, reading none
struct Delay {       // wait, saying nothing
    std::chrono::milliseconds time;
};
struct WaitGate {  // wait until the test calls open_gate(name)
    std::string name;
};
struct Repeat {  // write the lines in turn, `times` lines in all, waiting `every` before each but the first
    std::vector<std::string> lines;
    std::size_t times = 0;
    std::chrono::milliseconds every{0};
    std::string until_gate;  // when named: stop as soon as the test opens it (the wait ends then too)
};
struct Silence {};  // say nothing, reading until the tray closes its end
struct Close {};    // close the connection now
// Read one line and send the reply for its "op": this step's ({op, bytes}), else the daemon's
// (set_reply), else done_line().
struct Answer {
    std::vector<std::pair<std::string, std::string>> replies;
};
struct Request {  // read one line; a request for another op is answered as by Answer, and the connection ends
    std::string op;
};
}  // namespace step

using Step = std::variant<step::Send, step::ReadLine, step::AwaitBytes, step::Delay, step::WaitGate, step::Repeat,
                          step::Silence, step::Close, step::Answer, step::Request>;
using Script = std::vector<Step>;

// "{tag}-{pid}-{counter}": an id no other test (or test process) uses at the same time.
std::string unique_root_id(std::string_view tag);

// Reply lines, each with its line feed.
std::string status_line(std::uint32_t pid = 7);
// The same with one recent change per time, in that order; change i is an "added" of "f{i}".
std::string status_line(std::uint32_t pid, const std::vector<std::int64_t>& recent_times);
std::string done_line();
std::string error_line(std::string_view text);  // text without quotes or backslashes
std::string reply_line(std::string_view json);  // any JSON text, then the line feed

class TestDaemon {
public:
    TestDaemon(std::string root_id, std::vector<Script> scripts);
    // A daemon whose backlog is full and which accepts nothing.
    static std::unique_ptr<TestDaemon> busy(std::string root_id);
    ~TestDaemon();

    TestDaemon(const TestDaemon&) = delete;
    TestDaemon& operator=(const TestDaemon&) = delete;

    const std::string& root_id() const { return root_id_; }

    // Connections accepted so far.
    std::size_t connections() const;
    bool wait_for_connections(std::size_t count, std::chrono::milliseconds limit = testing::ready_limit) const;

    // The bytes the tray sent on the n-th connection (0-based) so far.
    std::string received(std::size_t connection) const;
    // Waits until the tray has sent a whole line (its request) on the n-th connection.
    bool wait_for_line(std::size_t connection, std::chrono::milliseconds limit = testing::ready_limit) const;

    // Whether (and when) the tray closed its end of the n-th connection, as far as the daemon has
    // found out: by reading (ReadLine and Silence read) or by a Send that found the tray gone.
    bool wait_for_tray_close(std::size_t connection, std::chrono::milliseconds limit = testing::ready_limit) const;
    std::optional<std::chrono::steady_clock::time_point> tray_closed_at(std::size_t connection) const;

    // How many other connections the tray held open when it made the n-th one: those whose tray end
    // was neither closed nor shut down, as the system saw them the moment the n-th was accepted.
    std::size_t open_beside(std::size_t connection) const;

    // Whether the n-th connection's script has run to its end (and the connection is closed).
    bool wait_for_script_end(std::size_t connection, std::chrono::milliseconds limit = testing::ready_limit) const;

    void open_gate(const std::string& name);

    // From now on, on every connection, step::Answer and step::Request answer a request for `op`
    // with these bytes (a step's own replies first): the daemon's lists as they change while it
    // runs. The bytes are shared, not copied, by the connections that send them.
    void set_reply(const std::string& op, std::string bytes);

    // The daemon's own threads: they start as connections come and last until it is destroyed.
    std::size_t threads() const;

private:
    struct Record {
        std::string received;
        std::optional<std::chrono::steady_clock::time_point> tray_closed_at;
        bool script_ended = false;
        int fd = -1;  // while the script plays
        std::size_t open_beside = 0;
    };
    struct Busy {};
    TestDaemon(std::string root_id, Busy);

    void listen_on(int backlog);
    void play(int fd, std::size_t index, const Script& script);
    // Reads what is there (waiting for it); false at the tray's end of the stream or on stop.
    bool read_some(int fd, std::size_t index);
    bool wait_readable_or_stop(int fd, int timeout_ms) const;
    bool stopping() const;
    // Connections whose tray end is still open (under mutex_).
    std::size_t held_open_now() const;
    // Waits until the gate is open, `limit` passes or the daemon stops; true only for the first.
    bool wait_for_gate(const std::string& name, std::chrono::milliseconds limit) const;

    std::string root_id_;
    std::vector<Script> scripts_;
    int listener_ = -1;
    int filler_ = -1;  // the client that fills a busy daemon's backlog
    int stop_ = -1;    // an eventfd that wakes every wait when the daemon stops

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Record> records_;
    std::set<std::string> open_gates_;
    std::map<std::string, std::shared_ptr<const std::string>> replies_;  // set_reply's, by op
    std::vector<int> fds_;
    // Player threads accept and play connections; an idle player waits for the next one, and a
    // new player starts only when none is idle, so a connection costs no thread start once the
    // daemon has warmed up.
    void player_loop();
    std::size_t idle_players_ = 0;
    std::vector<std::thread> players_;
};

// A listener on "murla-daemon-{root_id}" in a child process that runs as another user: it accepts
// every connection, reads until the tray closes it, and reports the number of bytes it received.
class ForeignDaemon {
public:
    // None when this process cannot switch users (not root) or the user does not exist; `why` says
    // which.
    static std::unique_ptr<ForeignDaemon> start(const std::string& root_id, std::string& why,
                                                const char* user = "nobody");
    ~ForeignDaemon();

    pid_t pid() const { return pid_; }
    // The byte count of the next connection that ended; none when no report came within the limit.
    std::optional<std::uint64_t> next_report(std::chrono::milliseconds limit = testing::ready_limit);

private:
    ForeignDaemon(pid_t pid, int reports) : pid_(pid), reports_(reports) {}
    pid_t pid_;
    int reports_;
};

}  // namespace murla::test
