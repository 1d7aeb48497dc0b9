/*
 * Carries out the page's commands as blocking calls, each returning a Result that the caller turns
 * into the page's answer. Most take the process-wide hub through required_hub, then either send a
 * daemon request or hand off to a file, settings or update action. Every daemon request uses the
 * timing read from command_request_timing, which is stored under a mutex. The deleted-items
 * command either asks the daemon anew or reuses a kept answer by its number, then filters that
 * answer into the rows the page shows.
 */
#include "gui/commands.h"

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "daemon/reply.h"
#include "daemon/request.h"
#include "files/conflict_actions.h"
#include "files/shell_actions.h"
#include "files/undelete.h"
#include "gui/job_stop.h"
#include "gui/kept_deleted.h"
#include "gui/page_asks.h"
#include "gui/root_actions.h"
#include "gui/task_runtime.h"
#include "gui/window_shell.h"
#include "hub/ask_lists.h"
#include "hub/root_requests.h"
#include "status/deleted_search.h"
#include "status/local_time.h"
#include "status/progress_words.h"
#include "update/update_now.h"

namespace murla::gui {

namespace {

// Guards timing_in_force, which the setter writes and the getter copies, possibly from different
// threads.
std::mutex timing_mutex;
daemon::RequestTiming timing_in_force;

// Only these three exact texts map to a request; any other text, including different case or
// spacing, yields nullopt, so act_blocking fails before the hub or a daemon is touched.
std::optional<daemon::Request> act_request(std::string_view what) {
    if (what == "sync_now") return daemon::request::SyncNow{};
    if (what == "pause") return daemon::request::Pause{};
    if (what == "resume") return daemon::request::Resume{};
    return std::nullopt;
}

}  // namespace

void set_command_request_timing(const daemon::RequestTiming& timing) {
    std::lock_guard held(timing_mutex);
    timing_in_force = timing;
}

daemon::RequestTiming command_request_timing() {
    daemon::RequestTiming timing;
    {
        std::lock_guard held(timing_mutex);
        timing = timing_in_force;
    }
    // The stored timing is copied under the lock and patched afterwards, so the stored value never
    // gains this default starter and a later set_command_request_timing call still takes effect.
    if (!timing.start_helper) {
        // page_runtime() is looked up only when a request thread starts, not when the timing is
        // read.
        timing.start_helper = [](const std::function<void()>& body) { return page_runtime().blocking.start_beside(body); };
    }
    return timing;
}

Result<void> act_blocking(std::string root_id, std::string what) {
    std::optional<daemon::Request> request = act_request(what);
    if (!request) return fail(fmt::format("no such request: {}", what));
    std::shared_ptr<hub::Hub> hub = required_hub();
    // The lambda waits for the daemon's reply within simple_time_limit, using the current timing,
    // and turns that reply into a Result.
    std::optional<Result<void>> done = hub::ask_root_once(*hub, root_id, *request, [&] {
        return daemon::done_result(
            daemon::request_with_time_limit(root_id, *request, daemon::simple_time_limit, command_request_timing()));
    });
    // Nothing was sent: the same request to this root is under way, and its answer tells.
    if (!done) return {};
    return std::move(*done);
}

Result<std::string> forget_blocking(std::string root_id) {
    std::shared_ptr<hub::Hub> hub = required_hub();
    return forget_root_command(*hub, root_id);
}

Result<void> open_folder_blocking(std::string root_id) { return open_root_folder(root_id); }

Result<void> open_server_blocking(std::string root_id) { return open_root_server(root_id, command_request_timing()); }

Result<void> refresh_conflicts_blocking(std::string root_id, std::uint64_t number) {
    std::shared_ptr<hub::Hub> hub = required_hub();
    // A zero number means the caller drew none, so one is drawn here; a nonzero number keeps the
    // page's call order.
    const PageAsk ask(PageAskKind::Conflicts, root_id, number != 0 ? number : number_page_ask());
    hub::ListResult<daemon::OpenConflict> asked = hub::ask_open_conflicts(*hub, root_id, ask.timing(command_request_timing()));
    // Only a failure is passed on; the listed conflicts are dropped here.
    if (!asked) return std::move(asked).take_error();
    return {};
}

Result<std::string> conflict_blocking(std::string root_id, std::uint64_t seq, std::string what,
                                      std::optional<files::ShownConflict> shown) {
    // The action text is parsed before the hub is looked up, so an unknown word fails without
    // touching it.
    std::optional<files::ConflictChoice> choice = files::conflict_choice_from_text(what);
    if (!choice) return fail(fmt::format("no such action: {}", what));
    std::shared_ptr<hub::Hub> hub = required_hub();
    return files::resolve_conflict(*hub, root_id, seq, *choice, shown, command_request_timing());
}

namespace {

// Asks the daemon and keeps its answer for the search and the further rows, unless a newer ask of
// the root overtook it (and ended it); one for 30 days also becomes the root's recently-deleted list
// in the hub, the same list.
Result<KeptDeleted> ask_deleted(const std::string& root_id, std::uint32_t days, std::uint64_t number) {
    if (number == 0) number = number_page_ask();
    const PageAsk ask(PageAskKind::Deleted, root_id, number);
    daemon::Outcome outcome = daemon::request_with_time_limit(root_id, daemon::request::Deleted{days},
                                                              daemon::deleted_time_limit, ask.timing(command_request_timing()));
    // There are three distinct failures: the request never got a reply, the daemon answered with
    // an error, or the reply is of some other kind.
    if (auto* failure = std::get_if<daemon::Failure>(&outcome)) return fail(std::move(failure->text));
    daemon::Reply& reply = std::get<daemon::Reply>(outcome);
    if (auto* refused = std::get_if<daemon::reply::Error>(&reply)) return fail(std::move(refused->text));
    auto* deleted = std::get_if<daemon::reply::Deleted>(&reply);
    if (!deleted) return fail(daemon::unexpected_reply_text(reply));

    // The answer records the current Unix time and its ask number; a later call passes that number
    // as DeletedAsk::list to reuse it.
    KeptDeleted answer{hub::unix_now(), deleted->head, std::move(deleted->items), number};
    std::shared_ptr<hub::Hub> hub = required_hub();
    // When store returns false, the caller gets request_ended_text instead of the answer.
    const bool stored = ask.store([&] {
        if (days == 30) hub::store_deleted_list(*hub, root_id, answer.items);
        // The ids of every root currently in the hub state go to keep_deleted_answer along with
        // the answer.
        std::vector<std::string> roots = hub->read([](const hub::HubState& state) {
            std::vector<std::string> ids;
            for (const hub::RootState& root : state.roots) ids.push_back(root.entry.root_id);
            return ids;
        });
        keep_deleted_answer(root_id, answer, roots);
    });
    if (!stored) return fail(std::string(daemon::request_ended_text));
    return answer;
}

}  // namespace

Result<status::DeletedListView> deleted_blocking(std::string root_id, std::uint32_t days, DeletedAsk ask) {
    std::optional<KeptDeleted> answer;
    if (ask.list) {
        // A kept answer is reused as is, so the daemon is not asked and days is ignored.
        answer = kept_deleted_answer(root_id, *ask.list);
        if (!answer) return fail("the tray no longer keeps that list: Refresh lists the items again");
    } else {
        Result<KeptDeleted> asked = ask_deleted(root_id, days, ask.number);
        if (!asked) return std::move(asked).take_error();
        answer = std::move(asked).value();
    }
    // found.shown holds indices into answer->items, and found.after holds the count of matches
    // beyond those indices.
    const status::DeletedMatches found = status::find_deleted(answer->items, ask.query, ask.from, ask.shown);
    status::DeletedListView view;
    view.at = answer->at;
    view.at_when = status::format_local_time(view.at);
    view.head = answer->head;
    view.items.reserve(found.shown.size());
    for (const std::size_t i : found.shown) view.items.push_back(deleted_item_row(answer->items[i]));
    // listed counts every item in the answer, not just those matching the query.
    view.listed = answer->items.size();
    view.more = found.after;
    view.list = answer->list;
    // picked is checked against all items of the answer, not just the rows in view.
    view.picked = status::find_listed(answer->items, ask.picked);
    return view;
}

// Each text member is built into its own std::string, so the row holds copies independent of item.
status::DeletedItemView deleted_item_row(const hub::DeletedItemRef& item) {
    status::DeletedItemView row;
    row.when = status::format_local_time(item.time);
    row.size = status::describe_item_size(item);
    row.id = std::string(item.id);
    row.seq = item.seq;
    row.time = item.time;
    row.device_name = std::string(item.device_name);
    row.path = std::string(item.path);
    row.kind = item.kind;
    row.bytes = item.bytes;
    row.files = item.files;
    row.folder_gone = item.folder_gone;
    return row;
}

// The file actions below take the process-wide hub themselves; it is looked for first, so that
// a page job without it ends with its description rather than the whole program.

Result<std::string> undelete_page_blocking(std::string root_id, std::vector<std::string> ids) {
    (void)required_hub();
    // The timing passed here is the same one every daemon request in this file uses.
    return files::undelete_blocking(std::move(root_id), std::move(ids), command_request_timing());
}

Result<void> show_change_page_blocking(std::string root_id, std::string path) {
    (void)required_hub();
    return files::show_change_blocking(std::move(root_id), std::move(path));
}

Result<std::string> copy_change_path_page_blocking(std::string root_id, std::string path) {
    (void)required_hub();
    return files::copy_change_path_blocking(std::move(root_id), std::move(path));
}

Result<void> update_now_page_blocking() {
    std::shared_ptr<hub::Hub> hub = required_hub();
    return update::update_now_blocking(*hub);
}

Result<void> close_window() {
    std::shared_ptr<WindowShell> shell = window_shell();
    // A missing shell and a shell that rejects the request produce different texts, both starting
    // "cannot close the window".
    if (!shell) return fail("cannot close the window: the desktop shell is not running");
    Result<void> closed = shell->close_window(main_window_label);
    if (!closed) return fail(fmt::format("cannot close the window: {}", closed.error()));
    return {};
}

}  // namespace murla::gui
