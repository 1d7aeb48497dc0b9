#pragma once
// The work of the page's commands, one body each, run as one job on the pool for blocking work
// (`snapshot` and `close_window` run in their task). Each returns the command's answer or its
// failure text for people; none adds a prefix, and none looks at the window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/records.h"
#include "files/conflict_actions.h"
#include "hub/deleted_list.h"
#include "daemon/request_limit.h"
#include "platform/result.h"
#include "status/page_json.h"
#include "status/root_views.h"

namespace murla::gui {

// The time limits' measure for the commands' daemon requests. Tests shorten the second; the
// texts still name whole seconds. The timing given out starts each request thread beside the job
// in the pool for blocking work (`BlockingPool::start_beside`), unless the one set has its own
// way: a job and its request thread count against the pool's one bound.
void set_command_request_timing(const daemon::RequestTiming& timing);
daemon::RequestTiming command_request_timing();

// "sync_now", "pause" or "resume" (exactly) to the root's daemon, answered within 10 s; any other
// "what" fails with "no such request: {}" before any daemon is asked.
Result<void> act_blocking(std::string root_id, std::string what);

// Takes the root off "roots.json" when it is shown as gone.
Result<std::string> forget_blocking(std::string root_id);

Result<void> open_folder_blocking(std::string root_id);
Result<void> open_server_blocking(std::string root_id);

// Asks the daemon for its open conflicts (60 s) and keeps the answer in the hub; the failure
// text, also stored as the root's conflicts error, is the answer. `number` is the ask's number
// (gui/page_asks.h; 0: one is drawn now): a newer refresh of the root ends this one, which then
// stores nothing and fails with daemon::request_ended_text.
Result<void> refresh_conflicts_blocking(std::string root_id, std::uint64_t number = 0);

// "show", "open_both", "keep_original" or "keep_copy" on the conflict with that seq, when it still
// shows the names the page showed (`shown`, when the call named them); any other "what" fails with
// "no such action: {}" before anything else happens.
Result<std::string> conflict_blocking(std::string root_id, std::uint64_t seq, std::string what,
                                      std::optional<files::ShownConflict> shown = std::nullopt);

// What the page asks of a root's recently-deleted list: of the items whose path or device name
// holds `query` (every item for the empty one), in the daemon's order, those from the `from`th up
// to the `shown`th. Without `list`, of a new answer of the daemon; with it, of the kept answer with
// that number, and the daemon is not asked (a failure when the tray keeps another one by now).
// Of the ids in `picked` (the page's ticked items), the answer names those the list holds.
struct DeletedAsk {
    std::string query;
    std::size_t from = 0;
    std::size_t shown = status::page_deleted_limit;
    std::optional<std::uint64_t> list;
    std::vector<std::string> picked;
    // The number of a new ask, drawn as the page's call came in, so that the numbers follow the
    // page's order (gui/page_asks.h); 0: one is drawn when the ask starts.
    std::uint64_t number = 0;
};

// The items the daemon says were deleted in the last `days` days (600 s), those `ask` names, with
// the counts of all listed and of the matches after those asked for. Only a new answer for 30
// days becomes the root's recently-deleted list in the hub. A newer ask of the root's list ends a
// new one under way, which then keeps and stores nothing and fails with
// daemon::request_ended_text.
Result<status::DeletedListView> deleted_blocking(std::string root_id, std::uint32_t days, DeletedAsk ask = {});

// The row of one item: its members, its local time and its size in words.
status::DeletedItemView deleted_item_row(const hub::DeletedItemRef& item);

// Brings the items back (600 s); a summary for people.
Result<std::string> undelete_page_blocking(std::string root_id, std::vector<std::string> ids);

Result<void> show_change_page_blocking(std::string root_id, std::string path);
Result<std::string> copy_change_path_page_blocking(std::string root_id, std::string path);

Result<void> update_now_page_blocking();

// Asks the shell to close the main window: "cannot close the window: {}" when the request cannot
// be handed on.
Result<void> close_window();

}  // namespace murla::gui
