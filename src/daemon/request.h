#pragma once
// Everything the tray can ask of a root's daemon, written as one compact JSON object tagged by
// "op".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace murla::daemon {

namespace request {
struct Status {};
struct Subscribe {};
struct SyncNow {};
struct Pause {};
struct Resume {};
struct Conflicts {};
struct UpdateNow {};
struct Deleted {
    std::optional<std::uint32_t> days;  // none is written as null
};
struct Undelete {
    std::vector<std::string> ids;
};
struct SignInLink {};
struct Badges {
    std::string folder;
};
struct WatchBadges {};
}  // namespace request

using Request = std::variant<request::Status, request::Subscribe, request::SyncNow, request::Pause, request::Resume,
                             request::Conflicts, request::UpdateNow, request::Deleted, request::Undelete,
                             request::SignInLink, request::Badges, request::WatchBadges>;

// The "op" name of a request: "status", "sync_now", ...
const char* op_name(const Request& request);

// Appends the compact JSON text of one request (no line feed).
void serialize_request(const Request& request, std::string& out);

}  // namespace murla::daemon
