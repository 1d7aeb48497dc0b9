#include "hub/list_refresher.h"

#include <utility>

#include "hub/ask_lists.h"
#include "hub/threads.h"
#include "platform/heap.h"

namespace murla::hub {

namespace {

void start_worker(const ListRefresherOptions& options, const std::shared_ptr<Hub>& hub, ListFetchOrder order) {
    if (options.start_worker) {
        options.start_worker(hub, std::move(order.root_id), order.list);
        return;
    }
    start_detached("a list fetch", "murla-list-get", [hub, root_id = std::move(order.root_id), list = order.list,
                                    timing = options.request] { list_worker_body(hub, root_id, list, timing); });
}

}  // namespace

std::vector<ListFetchOrder> list_refresher_pass(const std::shared_ptr<Hub>& hub, const ListRefresherOptions& options) {
    const std::int64_t now = options.unix_now ? options.unix_now() : unix_now();
    std::vector<ListFetchOrder> due = hub->edit_quietly([&](HubState& state) {
        std::vector<ListFetchOrder> due = list_fetches_due(state, now);
        for (const ListFetchOrder& order : due) {
            if (RootState* root = find_root(state, order.root_id)) mark_list_fetch_started(*root, order.list, now);
        }
        return due;
    });
    for (const ListFetchOrder& order : due) start_worker(options, hub, order);
    return due;
}

void list_refresher(std::shared_ptr<Hub> hub, const ListRefresherOptions& options, std::stop_token stop) {
    do {
        list_refresher_pass(hub, options);
    } while (pause_unless_stopped(options.period, stop));
}

void list_refresher_body(std::shared_ptr<Hub> hub) { list_refresher(std::move(hub)); }

void list_worker_body(std::shared_ptr<Hub> hub, std::string root_id, ListKind list, daemon::RequestTiming timing) {
    const std::uint64_t large_before = platform::large_handlings();
    if (list == ListKind::Conflicts) {
        (void)ask_open_conflicts(*hub, root_id, timing);
    } else {
        (void)ask_deleted_list(*hub, root_id, timing);
    }
    hub_clear_root_flag(*hub, root_id, list);
    // A large list replaced the one the hub held, and this worker's copy is gone: what they took
    // goes back to the system.
    platform::give_back_if_large_since(large_before);
}

}  // namespace murla::hub
