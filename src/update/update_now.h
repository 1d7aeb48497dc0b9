#pragma once
// "Update now": the tray passes the request to the daemon of one connected root, which starts the
// updater; the tray updates nothing itself.

#include <string>
#include <string_view>
#include <vector>

#include "hub/hub.h"
#include "platform/result.h"

namespace murla::update {

// The root ids of the connected roots, in the list's order.
std::vector<std::string> connected_root_ids(const std::vector<hub::RootState>& roots);

// The body of the page's "update_now": asks the daemons of the hub's connected roots one after
// another (10 s each) until one answers "done", then notes the request time (taken once, before
// the first request) as UPDATE_ASKED. One round at a time in this process, whichever window
// asked: a call made while a round is under way asks no daemon and is refused with
// `update_round_refusal`. Errors: "no daemon is running here to update from: `murla update now`
// does it" when no root is connected, "no daemon took it: {}" with the last failure. Never call it
// on the main thread.
Result<void> update_now_blocking(hub::Hub& hub);

inline constexpr std::string_view update_round_refusal =
    "the daemons are being asked to update already: the Updates card shows how it goes";

// Whether a round of update_now_blocking is under way now.
bool update_round_under_way();

}  // namespace murla::update
