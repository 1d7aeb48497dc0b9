#pragma once
// The updater's account of itself and its policy. The updater lives outside the tray; its state
// reaches the tray in "update-state.json" and inside every daemon status.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murla::update {

enum class Policy { Auto, Notify, Off };

struct Status {
    Policy policy = Policy::Auto;
    std::int64_t checked = 0;
    std::optional<std::string> latest;
    std::optional<std::string> answered;
    std::optional<std::string> unanswered;
    std::optional<std::string> available;
    std::optional<std::string> waits;
    std::optional<std::string> installed;
    std::int64_t installed_at = 0;
    std::optional<std::string> error;
    std::int64_t error_since = 0;
    std::vector<std::string> rejected;
    std::int64_t tried = 0;

    bool operator==(const Status&) const = default;
};

// "auto", "notify" or "off".
const char* policy_to_json(Policy policy);

}  // namespace murla::update
