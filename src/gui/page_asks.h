#pragma once
// The page's list asks that a newer one of the same root makes pointless: a new recently-deleted
// list (`deleted` without `list`) and `refresh_conflicts`. A root has at most one ask of each kind
// under way: an ask takes a number as the page's call comes in, and when it starts, the ask of the
// same kind and root that started before it is ended at once (its connection closed, its threads
// freed, its outcome dropped and never stored); an ask that starts after one numbered above it is
// ended before it connects. So a root whose list is asked again and again (Refresh pressed many
// times, a root coming back up every few seconds, a slow daemon) holds one request, not one per
// ask, and what is stored always comes from the newest ask that started.
//
// What an ask stores (in the hub, in the kept answers) goes through `store`, so that nothing of
// an ask is stored once a newer one has started.
//
//     const std::uint64_t number = number_page_ask();            // as the page's call comes in
//     const PageAsk ask(PageAskKind::Deleted, root_id, number);  // on the job's thread
//     Outcome outcome = request_with_time_limit(root_id, request, limit, ask.timing(command_request_timing()));
//     if (!ask.store([&] { ... })) return fail(daemon::request_ended_text);

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "daemon/request_end.h"
#include "daemon/request_limit.h"

namespace murla::gui {

enum class PageAskKind { Deleted, Conflicts };

// A number for a new ask, greater than every one drawn before.
std::uint64_t number_page_ask();

// One ask, from its start to its end (its object's lifetime). Starting it ends the root's older
// ask of that kind; an ask numbered below one that has started for the root is ended already.
class PageAsk {
public:
    PageAsk(PageAskKind kind, std::string root_id, std::uint64_t number);
    ~PageAsk();
    PageAsk(const PageAsk&) = delete;
    PageAsk& operator=(const PageAsk&) = delete;

    // `timing` with this ask's end, for its request.
    daemon::RequestTiming timing(daemon::RequestTiming timing) const;
    // Runs `work` unless this ask has been ended; whether it ran. A newer ask that starts waits
    // until `work` is done.
    bool store(const std::function<void()>& work) const;

private:
    PageAskKind kind_;
    std::string root_id_;
    std::uint64_t number_;
    std::shared_ptr<daemon::RequestEnd> end_;
};

}  // namespace murla::gui
