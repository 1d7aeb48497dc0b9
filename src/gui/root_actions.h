#pragma once
// Three actions on one root that the hub holds, named by its root id: open its folder, open its
// page on the server (signed in when its daemon hands out a sign-in link), and take it off the
// registry when it is shown as gone. Each looks the root up in the hub once and works on that
// copy; "that root is no longer in the registry" when the hub has no such root.

#include <chrono>
#include <string>
#include <string_view>

#include "daemon/request_limit.h"
#include "hub/hub.h"
#include "platform/result.h"

namespace murla::gui {

inline constexpr const char* root_not_in_registry_text = "that root is no longer in the registry";
inline constexpr std::chrono::seconds sign_in_link_time_limit{20};

// Opens the root's folder in the file manager, only when its registry path is absolute and names
// a folder right before (files::open_folder). Takes the process-wide hub (the work stops without
// it). The window's card and the menu both open a root's folder here.
Result<void> open_root_folder(std::string_view root_id);

// The server is `status::root_server`'s (the registry entry's, else, connected only, the daemon's);
// "this root names no server" without one. The daemon is asked for a sign-in link (20 s): a web
// address (platform::is_web_address) opens, any other link fails with "not a web address: {}".
// Without a link the plain server opens, and once it has opened the notice "The server's page
// opened without signing in, so it asks for a token: {}" tells why; a server that is no web
// address fails with "not a web address: {}" and posts nothing. A refusal shows the address as
// registry::address_text does (password masked, bounded).
Result<void> open_root_server(std::string_view root_id, const daemon::RequestTiming& timing = {});

// Takes a root shown as gone (its daemon not running, untrusted or unreachable, and its folder no
// longer that root) off "roots.json"; a text for people. The hub itself is not changed: the
// registry watcher drops the root at its next reading.
Result<std::string> forget_root_command(hub::Hub& hub, std::string_view root_id);

}  // namespace murla::gui
