#include "hub/registry_watcher.h"

#include <algorithm>
#include <utility>

#include "hub/subscription.h"
#include "hub/threads.h"
#include "platform/paths.h"
#include "registry/roots_file.h"
#include "registry/user_data_dir.h"

namespace murla::hub {

namespace {

bool same_registry_path(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (!a || !b) return !a && !b;
    return platform::same_path(a->native(), b->native());
}

// Whether a known root's entry still says the same: its id matched already.
bool same_entry(const registry::RootEntry& known, const registry::RootEntry& read) {
    return platform::same_path(known.path, read.path) && known.server == read.server && known.added == read.added;
}

bool listed(const std::vector<registry::RootEntry>& entries, const std::string& root_id) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const registry::RootEntry& entry) { return entry.root_id == root_id; });
}

void start_subscription(const RegistryWatcherOptions& options, const std::shared_ptr<Hub>& hub,
                        SubscriptionStart start) {
    if (options.start_subscription) {
        options.start_subscription(hub, std::move(start.root_id), std::move(start.keep));
        return;
    }
    start_detached("a root's subscription", "murla-subscribe", [hub, root_id = std::move(start.root_id), keep = std::move(start.keep)] {
        subscription_thread_body(hub, root_id, keep);
    });
}

}  // namespace

RegistryChange apply_registry_read(HubState& state, std::optional<std::filesystem::path> path,
                                   Result<std::vector<registry::RootEntry>> read) {
    RegistryChange change;
    if (!same_registry_path(state.registry_path, path)) change.changed = true;
    state.registry_path = std::move(path);

    if (!read) {
        if (state.registry_error != read.error()) {
            state.registry_error = read.error();
            change.changed = true;
        }
        return change;  // the roots of the last good read stay, with their subscriptions
    }
    if (state.registry_error) {
        state.registry_error.reset();
        change.changed = true;
    }
    std::vector<registry::RootEntry>& entries = read.value();

    // Roots that left the registry: their subscriptions are told to stop, their records go.
    const auto left = [&](const RootState& root) { return !listed(entries, root.entry.root_id); };
    if (std::any_of(state.roots.begin(), state.roots.end(), left)) {
        std::vector<RootState> kept;
        kept.reserve(state.roots.size());
        for (RootState& root : state.roots) {
            if (!left(root)) {
                kept.push_back(std::move(root));
            } else {
                if (root.keep) root.keep->clear();
                change.changed = true;
            }
        }
        state.roots = std::move(kept);
    }

    for (registry::RootEntry& entry : entries) {
        if (RootState* known = find_root(state, entry.root_id)) {
            if (!same_entry(known->entry, entry)) {
                known->entry = std::move(entry);
                change.changed = true;
            }
            continue;
        }
        std::string root_id = entry.root_id;
        RootState& added = state.roots.emplace_back(new_root_state(std::move(entry)));
        change.starts.push_back({std::move(root_id), added.keep});
        change.changed = true;
    }
    return change;
}

bool registry_watcher_pass(const std::shared_ptr<Hub>& hub, const RegistryWatcherOptions& options,
                           registry::RegistryFileReader& reader) {
    std::optional<std::filesystem::path> path = registry::registry_path(options.environment);
    Result<std::vector<registry::RootEntry>> read =
        path ? reader.read(*path) : Result<std::vector<registry::RootEntry>>(fail(no_home_directory_text));

    RegistryChange change;
    hub->write_if_changed([&](HubState& state) {
        change = apply_registry_read(state, std::move(path), std::move(read));
        return change.changed;
    });
    for (SubscriptionStart& start : change.starts) start_subscription(options, hub, std::move(start));
    return change.changed;
}

bool registry_watcher_pass(const std::shared_ptr<Hub>& hub, const RegistryWatcherOptions& options) {
    registry::RegistryFileReader reader;
    return registry_watcher_pass(hub, options, reader);
}

void registry_watcher(std::shared_ptr<Hub> hub, const RegistryWatcherOptions& options, std::stop_token stop) {
    registry::RegistryFileReader reader;
    do {
        registry_watcher_pass(hub, options, reader);
    } while (pause_unless_stopped(options.period, stop));
}

void registry_watcher_body(std::shared_ptr<Hub> hub) { registry_watcher(std::move(hub)); }

}  // namespace murla::hub
