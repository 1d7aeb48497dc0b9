#pragma once
// Menu actions for tests: every action is written down in the order it happened, workers run on
// real threads that the test joins, and each action's outcome can be set beforehand.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "daemon/request.h"
#include "hub/hub.h"
#include "tray/menu_clicks.h"

namespace murla::tray::testing {

class ActionRecorder {
public:
    // Actions whose notices are written down, or, with a hub, posted to the process-wide hub as the
    // tray posts them (the window then says which notice it found in `notice_hub`).
    std::shared_ptr<MenuActions> actions(std::shared_ptr<hub::Hub> notice_hub = nullptr) {
        auto made = std::make_shared<MenuActions>();
        if (!notice_hub) {
            made->post_notice = [this](std::string text) { record("notice " + text); };
        }
        made->open_window_at_tab = [this, notice_hub](std::string tab) {
            // Where the window finds the notice when it opens.
            const std::string seen =
                notice_hub ? fmt::format(" after notice {}", notice_hub->read([](const hub::HubState& state) {
                    return state.notice.seq;
                }))
                           : "";
            record("window " + tab + seen);
        };
        made->exit = [this](int code) { record(fmt::format("exit {}", code)); };
        made->run_on_main_thread = [this](std::function<void()> job) {
            record("main thread job");
            std::lock_guard held(mutex_);
            main_jobs_.push_back(std::move(job));
            return true;
        };
        made->start_thread = [this](std::function<void()> body) {
            record("worker");
            std::lock_guard held(mutex_);
            workers_.emplace_back(std::move(body));
        };
        made->open_root_folder = [this](std::string_view root_id) {
            record(fmt::format("folder {}", root_id));
            return outcome("folder");
        };
        made->open_root_server = [this](std::string_view root_id) {
            record(fmt::format("server {}", root_id));
            return outcome("server");
        };
        made->reveal_path_in_root = [this](const std::filesystem::path& root, const std::filesystem::path& item) {
            record(fmt::format("reveal {} in {}", item.string(), root.string()));
            return outcome("reveal");
        };
        made->show_listed_conflict = [this](hub::Hub&, std::string_view root_id, std::uint64_t seq) {
            record(fmt::format("conflict {} {}", root_id, seq));
            return outcome("conflict");
        };
        made->copy_path_to_clipboard = [this](const std::filesystem::path& path) { record("copy " + path.string()); };
        return made;
    }

    // Every later call of an action fails with `text`.
    void fail(const std::string& action, std::string text) {
        std::lock_guard held(mutex_);
        failures_[action] = std::move(text);
    }

    // Joins every worker started so far (and those they start), then runs the queued main-thread jobs.
    void settle() {
        for (;;) {
            std::vector<std::thread> workers;
            {
                std::lock_guard held(mutex_);
                workers.swap(workers_);
            }
            if (workers.empty()) break;
            for (std::thread& worker : workers) worker.join();
        }
    }

    void run_main_thread_jobs() {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard held(mutex_);
            jobs.swap(main_jobs_);
        }
        for (auto& job : jobs) job();
    }

    std::vector<std::string> calls() {
        std::lock_guard held(mutex_);
        return calls_;
    }

    void clear() {
        settle();
        std::lock_guard held(mutex_);
        calls_.clear();
        main_jobs_.clear();
    }

    ~ActionRecorder() { settle(); }

private:
    void record(std::string call) {
        std::lock_guard held(mutex_);
        calls_.push_back(std::move(call));
    }

    Result<void> outcome(const std::string& action) {
        std::lock_guard held(mutex_);
        if (auto found = failures_.find(action); found != failures_.end()) return murla::fail(found->second);
        return {};
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string> failures_;
    std::vector<std::thread> workers_;
    std::vector<std::function<void()>> main_jobs_;
};

// The recorder of the actions that start-up would keep process-wide (`keep_menu_actions`): one
// per test program, never destroyed, so every test of the program can keep it.
inline ActionRecorder& process_recorder() {
    static ActionRecorder& recorder = *new ActionRecorder();
    return recorder;
}

// Its actions, made once.
inline const MenuApp& process_actions() {
    static const MenuApp& app = *new MenuApp(process_recorder().actions());
    return app;
}

}  // namespace murla::tray::testing
