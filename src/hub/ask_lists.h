#pragma once
// The two list questions the hub keeps an answer to per root: each asks the daemon with its time
// limit, stores the result (list or text) in the root's record with the time of storing, bumps the
// hub, and returns the result. The hub's lock is taken only to store, never during the exchange.

#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "daemon/request_limit.h"
#include "hub/hub.h"
#include "platform/result.h"

namespace murla::hub {

// Asks "conflicts" within 60 s and stores the answer as the root's `conflicts` (its newest). The
// list returned is the daemon's whole list. A request whose end (the timing's) has ended stores
// nothing and returns daemon::request_ended_text.
ListResult<daemon::OpenConflict> ask_open_conflicts(Hub& hub, std::string_view root_id,
                                                    const daemon::RequestTiming& timing = {});

// Asks "deleted" (days null) within 600 s and stores the answer as the root's `deleted`.
ListResult<daemon::DeletedItem> ask_deleted_list(Hub& hub, std::string_view root_id,
                                                 const daemon::RequestTiming& timing = {});

}  // namespace murla::hub
