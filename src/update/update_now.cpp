#include "update/update_now.h"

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

Result<void> update_now_blocking(hub::Hub& hub) {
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

}  // namespace murla::update
