#pragma once
// Bringing deleted items back: asks the root's daemon to restore the chosen items, marks the root's
// deleted list to be fetched again, and sums the outcome up in a few sentences for the page.

#include <string>
#include <vector>

#include "daemon/reply.h"
#include "daemon/request_limit.h"
#include "platform/result.h"

namespace murla::files {

// The summary of an `Undeleted` reply: empty when nothing came back and nothing was "already".
std::string undelete_summary(const daemon::reply::Undeleted& undeleted);

// The body of the page command `undelete` (600 s limit). On failure the hub is not touched.
Result<std::string> undelete_blocking(std::string root_id, std::vector<std::string> ids,
                                      const daemon::RequestTiming& timing = {});

}  // namespace murla::files
