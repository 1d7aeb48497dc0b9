#pragma once
// The last answer to the page's "deleted" of each root, kept whole so that the page's search and
// its "Show more" can reach every item the daemon listed while each answer to the page carries
// only the rows it shows. Each new ask of a root's list takes a number, which its answer keeps and
// the page names when it asks for more rows, so that the rows of one card always come from one
// answer. An answer for 30 days shares its list with the root's record in the hub.
//
// The newest ask of a root wins, as it does in the page: asks of a root's list are numbered as the
// page's calls come in, and once an ask has started, an older one of the root is ended and keeps
// nothing (gui/page_asks.h), even when its answer comes last. So the list the page holds (the
// answer of its newest ask that was answered) is the one kept, also when the newest ask failed.
//
//     const PageAsk ask(PageAskKind::Deleted, root_id, number_page_ask());
//     ... ask the daemon ...
//     ask.store([&] { keep_deleted_answer(root_id, {now, head, items, number}, ids_in_hub); });
//     std::optional<KeptDeleted> kept = kept_deleted_answer(root_id, number);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "hub/deleted_list.h"

namespace murla::gui {

struct KeptDeleted {
    daemon::Time at = 0;  // when the daemon answered
    std::uint64_t head = 0;
    hub::DeletedList items;
    std::uint64_t list = 0;  // the number of the ask it answers (from 1 on)
};

// Keeps the answer as the root's list, in place of the one before (unless that one answers a
// newer ask). The answers of roots not in `roots` (those the hub has left) go.
void keep_deleted_answer(const std::string& root_id, KeptDeleted answer, const std::vector<std::string>& roots);

// The root's kept answer when it is the one with that number.
std::optional<KeptDeleted> kept_deleted_answer(std::string_view root_id, std::uint64_t list);

}  // namespace murla::gui
