/*
 * Restores deleted items through the root's daemon and words the reply for the page.
 * undelete_blocking sends the request under a time limit and checks each way it can fail. It then
 * marks the root's deleted list for a refresh on the hub and hands the reply to undelete_summary.
 */
#include "files/undelete.h"

#include <utility>

#include <fmt/format.h>

#include "files/process_hub.h"

namespace murla::files {

std::string undelete_summary(const daemon::reply::Undeleted& undeleted) {
    const std::size_t count = undeleted.items.size();
    std::vector<std::string> sentences;
    // From four items on, a count replaces the list, and only renamed items are named after it.
    if (count >= 4) sentences.push_back(fmt::format("Brought back {} items.", count));
    for (const auto& item : undeleted.items) {
        if (item.renamed) {
            sentences.push_back(fmt::format("{} is back as {}, as its name is taken now.", item.was, item.path));
        } else if (count < 4) {
            sentences.push_back(fmt::format("{} is back.", item.path));
        }
    }
    if (!undeleted.already.empty()) {
        sentences.push_back(fmt::format("Not deleted any more: {}.", fmt::join(undeleted.already, ", ")));
    }
    // No closing sentence is added when nothing came back. One item gives "it", two or more give
    // "them".
    if (count == 1) sentences.emplace_back("Each device gets it with its next sync.");
    if (count >= 2) sentences.emplace_back("Each device gets them with its next sync.");
    return fmt::format("{}", fmt::join(sentences, " "));
}

Result<std::string> undelete_blocking(std::string root_id, std::vector<std::string> ids,
                                      const daemon::RequestTiming& timing) {
    auto outcome = daemon::request_with_time_limit(root_id, daemon::request::Undelete{std::move(ids)},
                                                   daemon::deleted_time_limit, timing);
    if (auto* failure = std::get_if<daemon::Failure>(&outcome)) return fail(failure->text);
    const auto& reply = std::get<daemon::Reply>(outcome);
    if (const auto* error = std::get_if<daemon::reply::Error>(&reply)) return fail(error->text);
    const auto* undeleted = std::get_if<daemon::reply::Undeleted>(&reply);
    if (!undeleted) return fail(daemon::unexpected_reply_text(reply));
    // Reached only after an Undeleted reply, so every failure above leaves the hub untouched.
    hub::want_deleted_refresh(process_hub(), root_id);
    return undelete_summary(*undeleted);
}

}  // namespace murla::files
