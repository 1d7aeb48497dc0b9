#pragma once
// The last answer to the page's "deleted" of each root, kept whole so that the page's search can
// look through every item the daemon listed while each answer carries only the newest few
// hundred. An answer for 30 days shares its list with the root's record in the hub.
//
//     keep_deleted_answer(root_id, {30, now, head, items}, ids_in_hub);
//     std::optional<KeptDeleted> kept = kept_deleted_answer(root_id, 30);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "hub/deleted_list.h"

namespace murla::gui {

struct KeptDeleted {
    std::uint32_t days = 0;
    daemon::Time at = 0;  // when the daemon answered
    std::uint64_t head = 0;
    hub::DeletedList items;
};

// Keeps the answer as the root's last one, in place of any before it; the answers of roots not in
// `roots` (those the hub has left) go.
void keep_deleted_answer(const std::string& root_id, KeptDeleted answer, const std::vector<std::string>& roots);

// The root's last answer when it was for those days.
std::optional<KeptDeleted> kept_deleted_answer(std::string_view root_id, std::uint32_t days);

}  // namespace murla::gui
