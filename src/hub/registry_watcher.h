#pragma once
// The registry watcher: one thread that reads "roots.json" every 3 s and brings the hub's list of
// roots in line with it. It is the only writer of `roots`, `registry_path` and `registry_error`,
// and the only starter of subscription threads.
//
// A pass records where the registry is and why it cannot be read; when it reads, the records of
// roots that left it are removed (their `keep` flag cleared, so their subscriptions end), the
// entries of known roots are refreshed, and each new root gets a record in `Connecting` and a
// subscription thread of its own. A registry that cannot be read removes nothing. The hub is
// bumped only when the pass changed something. Folder paths compare as paths: a trailing or
// doubled separator makes no difference, letter case does.
//
//     start_detached("the registry watcher", "murla-registry", [hub] { registry_watcher_body(hub); });

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "hub/hub.h"
#include "platform/environment.h"
#include "platform/result.h"
#include "registry/root_entry.h"
#include "registry/roots_file.h"

namespace murla::hub {

inline constexpr std::chrono::seconds registry_watch_period{3};

// The registry error when there is no user data directory.
inline constexpr const char* no_home_directory_text = "no home directory to find the registry in";

// Starts the subscription of a new root: a hub reference, the root's id and its record's flag.
using SubscriptionStarter = std::function<void(std::shared_ptr<Hub> hub, std::string root_id, KeepFlag keep)>;

struct RegistryWatcherOptions {
    // The sleep after each pass.
    std::chrono::nanoseconds period = registry_watch_period;
    // Where the user data directory is looked up ("MURLA_USER_DIR" and the rest).
    platform::EnvironmentLookup environment = platform::environment_variable;
    // Empty: a detached thread running `subscription_thread_body`.
    SubscriptionStarter start_subscription;
};

// A root whose subscription is to be started: its id and its new record's `keep` flag.
struct SubscriptionStart {
    std::string root_id;
    KeepFlag keep;
};

struct RegistryChange {
    bool changed = false;
    std::vector<SubscriptionStart> starts;  // new roots, in file order
};

// Brings `state` in line with one read of the registry at `path` (none: no user data directory).
// Clears the `keep` flag of every record it removes. Touches nothing but `roots`,
// `registry_path` and `registry_error`, and does not bump.
RegistryChange apply_registry_read(HubState& state, std::optional<std::filesystem::path> path,
                                   Result<std::vector<registry::RootEntry>> read);

// One pass: reads the registry with no lock held, applies it under the hub's lock (bumping when
// something changed), then starts the new roots' subscriptions. Returns whether it changed anything.
// The reader, kept from pass to pass, spares parsing bytes that did not change.
bool registry_watcher_pass(const std::shared_ptr<Hub>& hub, const RegistryWatcherOptions& options,
                           registry::RegistryFileReader& reader);
bool registry_watcher_pass(const std::shared_ptr<Hub>& hub, const RegistryWatcherOptions& options = {});

// Passes for as long as the process lives, the first at once, `period` apart. Returns only when a
// stop is requested (tests).
void registry_watcher(std::shared_ptr<Hub> hub, const RegistryWatcherOptions& options = {},
                      std::stop_token stop = {});

// The body of the thread that start-up starts.
void registry_watcher_body(std::shared_ptr<Hub> hub);

}  // namespace murla::hub
