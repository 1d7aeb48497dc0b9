#include "support/test_daemon.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/other_user.h"

namespace murla::test {

namespace {

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// The abstract address "\0murla-daemon-{root_id}".
Address abstract_address(std::string_view root_id) {
    const std::string name = "murla-daemon-" + std::string(root_id);
    Address out;
    out.address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof out.address.sun_path)
        throw std::invalid_argument("root id too long for a test daemon");
    std::memcpy(out.address.sun_path + 1, name.data(), name.size());
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return out;
}

[[noreturn]] void fail_setup(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

std::string unique_root_id(std::string_view tag) {
    static std::atomic<unsigned> counter{0};
    return std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

std::string status_line(std::uint32_t pid) {
    return R"({"reply":"status","pid":)" + std::to_string(pid) +
           R"(,"state":"idle","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
           R"("watch_limit_reached":false,"skips":[]})"
           "\n";
}

std::string status_line(std::uint32_t pid, const std::vector<std::int64_t>& recent_times) {
    std::string line = status_line(pid);
    line.resize(line.size() - 2);  // the closing brace and the line feed
    line += R"(,"recent":[)";
    for (std::size_t i = 0; i < recent_times.size(); ++i) {
        line += (i == 0 ? R"({"time":)" : R"(,{"time":)") + std::to_string(recent_times[i]) +
                R"(,"direction":"down","change":"added","path":"f)" + std::to_string(i) + R"("})";
    }
    return line + "]}\n";
}

std::string done_line() { return "{\"reply\":\"done\"}\n"; }

std::string error_line(std::string_view text) { return R"({"reply":"error","text":")" + std::string(text) + "\"}\n"; }

std::string reply_line(std::string_view json) { return std::string(json) + "\n"; }

// --- TestDaemon -------------------------------------------------------------------------------

TestDaemon::TestDaemon(std::string root_id, std::vector<Script> scripts)
    : root_id_(std::move(root_id)), scripts_(std::move(scripts)) {
    listen_on(16);
    std::lock_guard held(mutex_);
    idle_players_ = 1;
    players_.emplace_back([this] { player_loop(); });
}

TestDaemon::TestDaemon(std::string root_id, Busy) : root_id_(std::move(root_id)) {
    // A backlog of 0 holds one waiting client; the filler takes that place and nobody accepts it.
    listen_on(0);
    filler_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const Address address = abstract_address(root_id_);
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        fail_setup("cannot fill the test daemon's backlog");
    }
}

std::unique_ptr<TestDaemon> TestDaemon::busy(std::string root_id) {
    return std::unique_ptr<TestDaemon>(new TestDaemon(std::move(root_id), Busy{}));
}

void TestDaemon::listen_on(int backlog) {
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (stop_ < 0 || listener_ < 0) fail_setup("cannot make the test daemon's socket");
    const Address address = abstract_address(root_id_);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        fail_setup("cannot bind the test daemon");
    }
    if (::listen(listener_, backlog) != 0) fail_setup("cannot listen");
}

TestDaemon::~TestDaemon() {
    {
        std::lock_guard held(mutex_);
        const std::uint64_t one = 1;
        if (::write(stop_, &one, sizeof one) < 0) std::abort();
        changed_.notify_all();
    }
    // Players start players only while the daemon runs, so the list is complete once stop is seen;
    // joining one at a time under no lock lets the last starters finish.
    for (std::size_t i = 0;; ++i) {
        std::thread player;
        {
            std::lock_guard held(mutex_);
            if (i >= players_.size()) break;
            player = std::move(players_[i]);
        }
        player.join();
    }
    for (int fd : {listener_, filler_, stop_}) {
        if (fd >= 0) ::close(fd);
    }
}

bool TestDaemon::stopping() const {
    pollfd entry{stop_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

// Waits until `fd` is readable (or closed), `timeout_ms` passes, or the daemon stops; true only
// for the first.
bool TestDaemon::wait_readable_or_stop(int fd, int timeout_ms) const {
    pollfd entries[2] = {{stop_, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, fd >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || entries[0].revents) return false;
        return true;
    }
}

void TestDaemon::player_loop() {
    static const Script read_until_closed{step::Silence{}};
    while (wait_readable_or_stop(listener_, -1)) {
        int fd;
        std::size_t index;
        const Script* script;
        {
            // Accepting under the lock numbers the connections in the order they were accepted.
            std::lock_guard held(mutex_);
            if (stopping()) return;
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) continue;  // another idle player took it
            index = records_.size();
            const std::size_t beside = held_open_now();
            records_.emplace_back();
            records_[index].fd = fd;
            records_[index].open_beside = beside;
            script = scripts_.empty() ? &read_until_closed : &scripts_[std::min(index, scripts_.size() - 1)];
            if (--idle_players_ == 0) {
                ++idle_players_;
                players_.emplace_back([this] { player_loop(); });
            }
            changed_.notify_all();
        }
        play(fd, index, *script);
        std::lock_guard held(mutex_);
        ++idle_players_;
    }
}

bool TestDaemon::read_some(int fd, std::size_t index) {
    char buffer[65536];
    for (;;) {
        if (!wait_readable_or_stop(fd, -1)) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        std::lock_guard held(mutex_);
        if (n <= 0) {
            if (!records_[index].tray_closed_at) records_[index].tray_closed_at = std::chrono::steady_clock::now();
            changed_.notify_all();
            return false;
        }
        records_[index].received.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
        return true;
    }
}

void TestDaemon::play(int fd, std::size_t index, const Script& script) {
    std::size_t line_start = 0;  // where the next unread line of the tray begins
    const auto send_all = [&](const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
                std::lock_guard held(mutex_);
                if (!records_[index].tray_closed_at) records_[index].tray_closed_at = std::chrono::steady_clock::now();
                changed_.notify_all();
                return false;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd entries[2] = {{stop_, POLLIN, 0}, {fd, POLLOUT, 0}};
            if (::poll(entries, 2, -1) < 0 && errno != EINTR) return false;
            if (entries[0].revents) return false;
        }
        return true;
    };
    // Waits for the tray's next line and passes over it (copied to `line` when given). At the tray's
    // end of the stream the script goes on (false only on stop).
    const auto read_line = [&](std::string* line) -> bool {
        for (;;) {
            {
                std::lock_guard held(mutex_);
                const std::string& received = records_[index].received;
                const std::size_t feed = received.find('\n', line_start);
                if (feed != std::string::npos) {
                    if (line) *line = received.substr(line_start, feed - line_start);
                    line_start = feed + 1;
                    return true;
                }
            }
            if (!read_some(fd, index)) return !stopping();
        }
    };
    const auto asks_for = [](const std::string& line, const std::string& op) {
        return line.find("\"op\":\"" + op + "\"") != std::string::npos;
    };
    // Sends the reply to the request `line`: the step's own for its op, else the daemon's, else done.
    const auto answer = [&](const std::string& line, const std::vector<std::pair<std::string, std::string>>& own) {
        for (const auto& [op, reply] : own) {
            if (asks_for(line, op)) return send_all(reply);
        }
        std::shared_ptr<const std::string> reply;
        {
            std::lock_guard held(mutex_);
            for (const auto& [op, bytes] : replies_) {
                if (asks_for(line, op)) {
                    reply = bytes;
                    break;
                }
            }
        }
        return send_all(reply ? *reply : done_line());
    };
    const auto play_step = [&](const Step& step) -> bool {
        if (const auto* send = std::get_if<step::Send>(&step)) return send_all(send->bytes);
        if (std::holds_alternative<step::ReadLine>(step)) return read_line(nullptr);
        if (const auto* asked = std::get_if<step::Answer>(&step)) {
            std::string line;
            if (!read_line(&line) || line.empty()) return !stopping();
            return answer(line, asked->replies);
        }
        if (const auto* request = std::get_if<step::Request>(&step)) {
            std::string line;
            if (!read_line(&line) || line.empty()) return false;
            if (asks_for(line, request->op)) return true;
            answer(line, {});
            return false;
        }
        if (std::holds_alternative<step::AwaitBytes>(step)) {
            {
                std::lock_guard held(mutex_);
                if (records_[index].received.size() > line_start) return true;  // read by an earlier step
            }
            return wait_readable_or_stop(fd, -1);
        }
        if (const auto* delay = std::get_if<step::Delay>(&step)) {
            wait_readable_or_stop(-1, static_cast<int>(delay->time.count()));
            return !stopping();
        }
        if (const auto* gate = std::get_if<step::WaitGate>(&step)) {
            std::unique_lock held(mutex_);
            changed_.wait(held, [&] { return open_gates_.count(gate->name) || stopping(); });
            return !stopping();
        }
        if (const auto* repeat = std::get_if<step::Repeat>(&step)) {
            const auto gate_open = [&] {
                if (repeat->until_gate.empty()) return false;
                std::lock_guard held(mutex_);
                return open_gates_.count(repeat->until_gate) > 0;
            };
            for (std::size_t i = 0; i < repeat->times && !repeat->lines.empty() && !gate_open(); ++i) {
                if (i > 0 && repeat->until_gate.empty()) {
                    wait_readable_or_stop(-1, static_cast<int>(repeat->every.count()));
                } else if (i > 0 && wait_for_gate(repeat->until_gate, repeat->every)) {
                    break;
                }
                if (stopping() || !send_all(repeat->lines[i % repeat->lines.size()])) return false;
            }
            return !stopping();
        }
        if (std::holds_alternative<step::Silence>(step)) {
            while (read_some(fd, index)) {
            }
            return !stopping();
        }
        return false;  // step::Close
    };
    for (const Step& step : script) {
        if (!play_step(step)) break;
    }
    std::lock_guard held(mutex_);
    ::close(fd);
    records_[index].fd = -1;
    records_[index].script_ended = true;
    changed_.notify_all();
}

std::size_t TestDaemon::held_open_now() const {
    std::size_t open = 0;
    for (const Record& record : records_) {
        if (record.fd < 0) continue;
        pollfd entry{record.fd, POLLRDHUP, 0};
        if (::poll(&entry, 1, 0) == 0) ++open;
    }
    return open;
}

std::size_t TestDaemon::open_beside(std::size_t connection) const {
    std::lock_guard held(mutex_);
    return records_.at(connection).open_beside;
}

std::size_t TestDaemon::connections() const {
    std::lock_guard held(mutex_);
    return records_.size();
}

bool TestDaemon::wait_for_connections(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, limit, [&] { return records_.size() >= count; });
}

std::string TestDaemon::received(std::size_t connection) const {
    std::lock_guard held(mutex_);
    return connection < records_.size() ? records_[connection].received : std::string();
}

bool TestDaemon::wait_for_line(std::size_t connection, std::chrono::milliseconds limit) const {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, limit, [&] {
        return connection < records_.size() && records_[connection].received.find('\n') != std::string::npos;
    });
}

bool TestDaemon::wait_for_tray_close(std::size_t connection, std::chrono::milliseconds limit) const {
    std::unique_lock held(mutex_);
    return changed_.wait_for(
        held, limit, [&] { return connection < records_.size() && records_[connection].tray_closed_at.has_value(); });
}

std::optional<std::chrono::steady_clock::time_point> TestDaemon::tray_closed_at(std::size_t connection) const {
    std::lock_guard held(mutex_);
    return connection < records_.size() ? records_[connection].tray_closed_at : std::nullopt;
}

bool TestDaemon::wait_for_script_end(std::size_t connection, std::chrono::milliseconds limit) const {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, limit,
                             [&] { return connection < records_.size() && records_[connection].script_ended; });
}

std::size_t TestDaemon::threads() const {
    std::lock_guard held(mutex_);
    return players_.size();
}

void TestDaemon::open_gate(const std::string& name) {
    std::lock_guard held(mutex_);
    open_gates_.insert(name);
    changed_.notify_all();
}

bool TestDaemon::wait_for_gate(const std::string& name, std::chrono::milliseconds limit) const {
    std::unique_lock held(mutex_);
    changed_.wait_for(held, limit, [&] { return open_gates_.count(name) || stopping(); });
    return open_gates_.count(name) && !stopping();
}

void TestDaemon::set_reply(const std::string& op, std::string bytes) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard held(mutex_);
    replies_[op] = std::move(shared);
}

// --- ForeignDaemon ----------------------------------------------------------------------------

namespace {

void write_report(int fd, std::uint64_t value) {
    if (::write(fd, &value, sizeof value) != sizeof value) ::_exit(3);
}

// The child: only system calls from here on (the parent may have had other threads at the fork).
[[noreturn]] void run_foreign_listener(const Address& address, uid_t uid, gid_t gid, int reports) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!testing::switch_user(uid, gid)) {
        write_report(reports, static_cast<std::uint64_t>(errno));
        ::_exit(1);
    }
    // Listening after the switch: the socket's credentials are those of the other user.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
        ::listen(listener, 16) != 0) {
        write_report(reports, static_cast<std::uint64_t>(errno));
        ::_exit(1);
    }
    write_report(reports, 0);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::uint64_t count = 0;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            count += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        write_report(reports, count);
    }
}

bool read_report(int fd, std::uint64_t& value, std::chrono::milliseconds limit) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && ::read(fd, &value, sizeof value) == sizeof value;
}

}  // namespace

std::unique_ptr<ForeignDaemon> ForeignDaemon::start(const std::string& root_id, std::string& why, const char* user) {
    if (::geteuid() != 0) {
        why = "running a listener as another user needs root";
        return nullptr;
    }
    const passwd* entry = ::getpwnam(user);
    if (!entry) {
        why = std::string("no user ") + user;
        return nullptr;
    }
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    const Address address = abstract_address(root_id);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) fail_setup("cannot make a pipe");
    const pid_t pid = ::fork();
    if (pid < 0) fail_setup("cannot fork");
    if (pid == 0) {
        ::close(channel[0]);
        run_foreign_listener(address, uid, gid, channel[1]);
    }
    ::close(channel[1]);
    auto daemon = std::unique_ptr<ForeignDaemon>(new ForeignDaemon(pid, channel[0]));
    std::uint64_t status = 0;
    if (!read_report(channel[0], status, testing::ready_limit) || status != 0) {
        why = "the foreign listener did not start: " + std::string(std::strerror(static_cast<int>(status)));
        return nullptr;
    }
    return daemon;
}

ForeignDaemon::~ForeignDaemon() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(reports_);
}

std::optional<std::uint64_t> ForeignDaemon::next_report(std::chrono::milliseconds limit) {
    std::uint64_t count = 0;
    if (!read_report(reports_, count, limit)) return std::nullopt;
    return count;
}

}  // namespace murla::test
