#pragma once
// The list refresher and its workers: every 2 s one pass decides, for every connected root, which
// of its two asked-for lists (open conflicts, recently deleted items) to fetch again
// (list_fetch_decision.h), marks each such fetch as under way, and starts one short-lived worker
// per fetch, so that a slow daemon holds up neither the others nor the hub. A worker asks the
// daemon with the list's time limit (60 s for conflicts, 600 s for deleted items), stores the
// answer or the reason it failed in the root's record, and then clears the under-way mark.
//
// The refresher's own bookkeeping is a quiet edit: it bumps nothing and wakes nobody. The workers'
// stores bump the hub as every writer does.
//
//     start_detached("the list refresher", "murla-lists", [hub] { list_refresher_body(hub); });

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "daemon/request_limit.h"
#include "hub/hub.h"
#include "hub/list_fetch_decision.h"

namespace murla::hub {

inline constexpr std::chrono::seconds list_refresh_period{2};

// Starts the worker of one fetch: a hub reference, the root's id and the list.
using ListWorkerStarter = std::function<void(std::shared_ptr<Hub> hub, std::string root_id, ListKind list)>;

struct ListRefresherOptions {
    // The sleep after each pass.
    std::chrono::nanoseconds period = list_refresh_period;
    // The system clock in Unix seconds; empty reads the real one.
    std::function<std::int64_t()> unix_now;
    // Handed to every worker's request.
    daemon::RequestTiming request;
    // Empty: a detached thread running `list_worker_body` with `request`.
    ListWorkerStarter start_worker;
};

// One pass: decides and marks under the hub's lock without a bump, then starts a worker per
// fetch with no lock held. Returns the fetches it started, in order.
std::vector<ListFetchOrder> list_refresher_pass(const std::shared_ptr<Hub>& hub,
                                                const ListRefresherOptions& options = {});

// Passes for as long as the process lives, the first at once, `period` apart. Returns only when a
// stop is requested (tests).
void list_refresher(std::shared_ptr<Hub> hub, const ListRefresherOptions& options = {}, std::stop_token stop = {});

// The body of the thread that start-up starts.
void list_refresher_body(std::shared_ptr<Hub> hub);

// One fetch: asks the root's daemon for the list and stores the answer (nothing is stored when
// the root has left the hub meanwhile), then clears the list's under-way mark.
void list_worker_body(std::shared_ptr<Hub> hub, std::string root_id, ListKind list,
                      daemon::RequestTiming timing = {});

}  // namespace murla::hub
