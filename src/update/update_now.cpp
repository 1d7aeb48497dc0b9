#include "update/update_now.h"

#include <atomic>

#include <fmt/format.h>

#include "daemon/request_limit.h"
#include "update/update_view.h"

namespace murla::update {

std::vector<std::string> connected_root_ids(const std::vector<hub::RootState>& roots) {
    std::vector<std::string> ids;
    for (const hub::RootState& root : roots)
        if (std::holds_alternative<hub::connection::Connected>(root.connection)) ids.push_back(root.entry.root_id);
    return ids;
}

namespace {

// Set by the one round under way: a second click, in this window or another, must not have every
// daemon asked twice while the first is still waiting for their answers.
std::atomic<bool> round_under_way{false};

// Holds the round for its whole length; none when another round holds it.
class RoundHeld {
public:
    RoundHeld() : held_(!round_under_way.exchange(true)) {}
    ~RoundHeld() {
        if (held_) round_under_way.store(false);
    }
    RoundHeld(const RoundHeld&) = delete;
    RoundHeld& operator=(const RoundHeld&) = delete;
    explicit operator bool() const { return held_; }

private:
    bool held_;
};

Result<void> ask_daemons(hub::Hub& hub) {
    const std::vector<std::string> ids = connected_root_ids(hub::snapshot_root_states(hub).roots);
    if (ids.empty()) return fail("no daemon is running here to update from: `murla update now` does it");
    const std::int64_t asked_at = hub::unix_now();
    std::string last_failure;
    for (const std::string& id : ids) {
        Result<void> answer = daemon::ask_simple(id, daemon::request::UpdateNow{});
        if (answer) {
            note_update_asked(asked_at);
            return {};
        }
        last_failure = answer.error();
    }
    return fail(fmt::format("no daemon took it: {}", last_failure));
}

}  // namespace

Result<void> update_now_blocking(hub::Hub& hub) {
    const RoundHeld round;
    if (!round) return fail(std::string(update_round_refusal));
    return ask_daemons(hub);
}

bool update_round_under_way() { return round_under_way.load(); }

}  // namespace murla::update
