#pragma once
// The page's update card: the policy, what the updater last did, whether everything that runs here
// is at the newest version known, and whether a request to update at once still waits for the
// updater. Computed anew for every snapshot of the page; it changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/update_status.h"
#include "hub/hub.h"
#include "murla_version.h"
#include "platform/result.h"

namespace murla::update {

// A request to update that has seen no answer from the updater this long counts as unanswered.
inline constexpr std::int64_t update_answer_wait_seconds = 1200;

// Members in the order the snapshot writes them; none is written as null.
struct UpdateView {
    std::optional<Policy> policy;
    std::string tray_version;
    std::optional<std::string> checked_when;
    std::optional<std::string> latest;
    std::optional<std::string> available;
    std::optional<std::string> waits;
    std::optional<std::string> installed;
    std::optional<std::string> installed_when;
    std::optional<std::string> error;
    std::optional<std::string> error_when;
    std::vector<std::string> rejected;
    std::optional<std::string> problem;
    bool can_ask = false;
    std::optional<std::string> asking;
    std::optional<std::string> unanswered;
    bool up_to_date = false;
    bool restarting = false;
    bool asking_daemons = false;  // a request to update is being passed to the daemons now

    bool operator==(const UpdateView&) const = default;
};

// The time of the last request to update that a daemon accepted (UPDATE_ASKED): none until the
// first; then only ever replaced by a later request's time.
std::optional<std::int64_t> update_asked();
void note_update_asked(std::int64_t time);

// What the view is made of besides the hub's roots.
struct UpdateSources {
    Result<Policy> policy = Policy::Auto;                            // read_update_settings
    Result<std::optional<Status>> state = std::optional<Status>();  // read_updater_state
    std::optional<std::int64_t> asked;                               // update_asked
    bool asking_daemons = false;                                     // update_round_under_way
    std::int64_t now = 0;                                            // Unix seconds
};

// The view of `roots` (a hub snapshot's) and the sources; times follow the settings' clock.
UpdateView make_update_view(const std::vector<hub::RootState>& roots, const UpdateSources& sources);

// The view with both files read from disk, UPDATE_ASKED, the round of "update now" under way and
// the system clock. Never fails: a
// failure shows in "problem" or leaves a member empty.
UpdateView build_update_view(const std::vector<hub::RootState>& roots);

}  // namespace murla::update
