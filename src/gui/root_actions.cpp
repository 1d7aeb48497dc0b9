#include "gui/root_actions.h"

#include <fmt/format.h>

#include <optional>
#include <variant>

#include "daemon/reply.h"
#include "files/shell_actions.h"
#include "gui/job_stop.h"
#include "registry/forget_root.h"
#include "registry/text.h"
#include "registry/user_data_dir.h"
#include "platform/web_address.h"
#include "status/explain.h"
#include "status/root_views.h"

namespace murla::gui {

namespace {

Result<void> open_web_address(std::string_view address) {
    if (!platform::is_web_address(address)) {
        return fail(fmt::format("not a web address: {}", registry::address_text(address)));
    }
    return files::open_web_address(address);
}

// The reason the daemon gave no sign-in link, or the link.
Result<std::string> ask_sign_in_link(std::string_view root_id, const daemon::RequestTiming& timing) {
    daemon::Outcome outcome =
        daemon::request_with_time_limit(root_id, daemon::request::SignInLink{}, sign_in_link_time_limit, timing);
    if (auto* failure = std::get_if<daemon::Failure>(&outcome)) return fail(std::move(failure->text));
    daemon::Reply& reply = std::get<daemon::Reply>(outcome);
    if (auto* link = std::get_if<daemon::reply::SignInLink>(&reply)) return std::move(link->url);
    if (auto* refused = std::get_if<daemon::reply::Error>(&reply)) return fail(std::move(refused->text));
    return fail(daemon::unexpected_reply_text(reply));
}

bool shown_as_gone(const hub::RootState& root) {
    const bool down = std::holds_alternative<hub::connection::NotRunning>(root.connection) ||
                      std::holds_alternative<hub::connection::Untrusted>(root.connection) ||
                      std::holds_alternative<hub::connection::Unreachable>(root.connection);
    return down && status::explain_registry_problem(root).has_value();
}

}  // namespace

Result<void> open_root_folder(std::string_view root_id) {
    std::shared_ptr<hub::Hub> hub = required_hub();
    std::optional<hub::RootState> root = hub::find_root_snapshot(*hub, root_id);
    if (!root) return fail(root_not_in_registry_text);
    return files::open_folder(root->entry.path);
}

Result<void> open_root_server(std::string_view root_id, const daemon::RequestTiming& timing) {
    std::shared_ptr<hub::Hub> hub = required_hub();
    std::optional<hub::RootState> root = hub::find_root_snapshot(*hub, root_id);
    if (!root) return fail(root_not_in_registry_text);

    const std::string server = status::root_server(*root);
    if (server.empty()) return fail("this root names no server");

    Result<std::string> link = ask_sign_in_link(root_id, timing);
    if (link) return open_web_address(*link);

    // The notice says the page opened without signing in, so it is posted only once it has.
    Result<void> opened = open_web_address(server);
    if (opened) {
        hub::hub_post_notice(
            *hub, fmt::format("The server's page opened without signing in, so it asks for a token: {}", link.error()));
    }
    return opened;
}

Result<std::string> forget_root_command(hub::Hub& hub, std::string_view root_id) {
    std::optional<hub::RootState> root = hub::find_root_snapshot(hub, root_id);
    if (!root) return fail(root_not_in_registry_text);
    if (!shown_as_gone(*root)) {
        return fail(fmt::format(
            "{} is not shown as gone, so it stays on the list; `murla forget --even-if-present` takes off one "
            "still there",
            registry::path_text(root->entry.path)));
    }
    std::optional<std::filesystem::path> registry_file = registry::registry_path();
    if (!registry_file) return fail("no home directory to find the registry in");
    return registry::forget_root(*registry_file, root->entry);
}

}  // namespace murla::gui
