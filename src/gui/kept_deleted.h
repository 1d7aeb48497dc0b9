#pragma once
// The last answer to the page's "deleted" of each root, kept whole so that the page's search and
// its "Show more" can reach every item the daemon listed while each answer to the page carries
// only the rows it shows. Each kept answer gets a number of its own, which the page names when it
// asks for more rows, so that the rows of one card always come from one answer. An answer for 30
// days shares its list with the root's record in the hub.
//
//     const std::uint64_t list = keep_deleted_answer(root_id, {30, now, head, items}, ids_in_hub);
//     std::optional<KeptDeleted> kept = kept_deleted_answer(root_id, list);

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
    std::uint64_t list = 0;  // the answer's number, given when it is kept (from 1 on)
};

// Keeps the answer as the root's last one, in place of any before it, under a new number, which
// it returns; the answers of roots not in `roots` (those the hub has left) go.
std::uint64_t keep_deleted_answer(const std::string& root_id, KeptDeleted answer,
                                  const std::vector<std::string>& roots);

// The root's last answer when it is the one with that number.
std::optional<KeptDeleted> kept_deleted_answer(std::string_view root_id, std::uint64_t list);

}  // namespace murla::gui
