#pragma once
// Helpers for tests of the hub's threads: a temporary user data directory with its "roots.json",
// subscriptions on joinable threads that the test can count, and counts of this process's threads
// and sockets.

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hub/hub.h"
#include "hub/registry_watcher.h"
#include "hub/subscription.h"
#include "registry/atomic_write.h"
#include "registry/roots_file.h"
#include "support/temp_folder.h"
#include "support/wait_limit.h"

namespace murla::hub::testing {

using namespace std::chrono_literals;

// A user data directory of its own, seen through "MURLA_USER_DIR" by whoever uses `environment()`.
class UserDir {
public:
    platform::EnvironmentLookup environment() const {
        return [dir = folder_.path().string()](std::string_view name) -> std::optional<std::string> {
            if (name == "MURLA_USER_DIR") return dir;
            return std::nullopt;
        };
    }
    std::filesystem::path roots_json() const { return folder_ / "roots.json"; }

    // Replaces "roots.json" whole, as the daemons do.
    void write_roots(const std::vector<registry::RootEntry>& roots) const {
        auto bytes = registry::serialize_registry({roots});
        if (!bytes || !registry::write_file_atomically(roots_json(), *bytes)) std::abort();
    }
    void write_raw(std::string_view bytes) const {
        if (!registry::write_file_atomically(roots_json(), bytes)) std::abort();
    }

private:
    murla::testing::TempFolder folder_;
};

// Starts each subscription on a joinable thread of its own and keeps count of the running ones,
// per root id. Sleeps between tries last `second` per second. On destruction it clears every flag
// it was given and waits for the threads, so the daemons they talk to must be gone (or answer) by
// then.
class Subscriptions {
public:
    explicit Subscriptions(std::chrono::milliseconds second = 10ms) : second_(second) {}
    ~Subscriptions() {
        for (const KeepFlag& keep : flags_) keep->clear();
        for (std::thread& thread : threads_) thread.join();
    }

    SubscriptionStarter starter() {
        return [this](std::shared_ptr<Hub> hub, std::string root_id, KeepFlag keep) {
            std::lock_guard held(mutex_);
            live_[root_id] += 1;
            started_.push_back(root_id);
            flags_.push_back(keep);
            threads_.emplace_back([this, hub, root_id, keep] {
                SubscriptionTiming timing;
                timing.sleep = [this](std::chrono::seconds wait) { std::this_thread::sleep_for(wait.count() * second_); };
                timing.busy.wait = 1ms;
                subscription_loop(*hub, root_id, *keep, timing);
                std::lock_guard held(mutex_);
                if (--live_[root_id] == 0) live_.erase(root_id);
            });
        };
    }

    // Running subscriptions per root id.
    std::map<std::string, int> live() const {
        std::lock_guard held(mutex_);
        return live_;
    }
    std::vector<std::string> started() const {
        std::lock_guard held(mutex_);
        return started_;
    }
    std::size_t live_count() const {
        std::size_t count = 0;
        for (const auto& [id, n] : live()) count += static_cast<std::size_t>(n);
        return count;
    }

private:
    std::chrono::milliseconds second_;
    mutable std::mutex mutex_;
    std::map<std::string, int> live_;
    std::vector<std::string> started_;
    std::vector<KeepFlag> flags_;
    std::vector<std::thread> threads_;
};

// Polls `ready` every 5 ms until it holds or `limit` passes.
template <class F>
bool eventually(F ready, std::chrono::milliseconds limit = murla::testing::ready_limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Entries of a folder of /proc/self, or the ones whose link target starts with `target`.
inline std::size_t count_entries(const char* folder, std::string_view target = {}) {
    std::size_t count = 0;
    DIR* dir = ::opendir(folder);
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (target.empty()) {
            ++count;
            continue;
        }
        char buffer[256];
        const std::string path = std::string(folder) + "/" + name;
        const ssize_t size = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (size > 0 && std::string_view(buffer, static_cast<std::size_t>(size)).starts_with(target)) ++count;
    }
    ::closedir(dir);
    return count;
}

inline std::size_t thread_count() { return count_entries("/proc/self/task"); }
inline std::size_t socket_count() { return count_entries("/proc/self/fd", "socket:"); }

}  // namespace murla::hub::testing
