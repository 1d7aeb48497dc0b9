#include "hub/ask_lists.h"

#include <string>

namespace murla::hub {

ListResult<daemon::OpenConflict> ask_open_conflicts(Hub& hub, std::string_view root_id,
                                                    const daemon::RequestTiming& timing) {
    ListResult<daemon::OpenConflict> result = daemon::open_conflicts_result(
        daemon::request_with_time_limit(root_id, daemon::request::Conflicts{}, daemon::conflicts_time_limit, timing));
    if (!daemon::store_unless_ended(timing.end, [&] { store_open_conflicts(hub, root_id, result); })) {
        return fail(std::string(daemon::request_ended_text));
    }
    return result;
}

ListResult<daemon::DeletedItem> ask_deleted_list(Hub& hub, std::string_view root_id,
                                                 const daemon::RequestTiming& timing) {
    ListResult<daemon::DeletedItem> result = daemon::deleted_items_result(daemon::request_with_time_limit(
        root_id, daemon::request::Deleted{std::nullopt}, daemon::deleted_time_limit, timing));
    store_deleted_list(hub, root_id, result);
    return result;
}

}  // namespace murla::hub
