#pragma once
// A person's requests to a root's daemon (sync now, pause, resume), from the window or the menu
// alike: one of a kind per root at a time, and a refusal that names the root.
//
//     std::optional<Result<void>> done = ask_root_once(hub, root_id, request, [&] { return ask(); });
//     if (!done) ...  // the same request to that root was under way already: nothing was sent

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/request.h"
#include "hub/hub.h"
#include "platform/result.h"

namespace murla::hub {

// "The daemon of {} did not take that: {}": a request that the root's daemon refused or never
// answered, with the root's display name (its root id when the hub no longer holds it).
std::string refused_request_text(Hub& hub, std::string_view root_id, std::string_view reason);

// Runs `ask` unless a request of the same kind (its "op") to the same root is under way already,
// from any thread: then nothing is sent and the answer is none, the first request's answer being
// the one that counts. A failure of `ask` comes back as `refused_request_text`.
std::optional<Result<void>> ask_root_once(Hub& hub, std::string_view root_id, const daemon::Request& request,
                                          const std::function<Result<void>()>& ask);

}  // namespace murla::hub
