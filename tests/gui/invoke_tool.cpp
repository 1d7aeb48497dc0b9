// invoke_tool: runs the page's commands through the real dispatcher, outside any window, for tests
// and for a person at a terminal. Not part of the tray's command line.
//
//     invoke_tool NAME 'JSON'    one call; prints "ok <JSON>" or "err <text>" and exits
//     invoke_tool                one call per line read, "NAME JSON" (the name up to the first
//                                blank), each answered with one such line; ends at the end of input
//
// Before the first call it does what start-up does for the hub: loads "tray.json" into the settings
// store, starts the registry watcher (which starts each root's subscription) and the list
// refresher on the user data directory ("MURLA_USER_DIR" first), and waits until the watcher's
// first pass has stored its outcome in the hub. Nothing but the answers goes to standard output.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gui/invoke.h"
#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "hub/list_refresher.h"
#include "hub/registry_watcher.h"
#include "hub/threads.h"
#include "desktop/page_call.h"
#include "settings/settings.h"

namespace {

using namespace murla;

// Keeps the one answer of a call until the caller takes it.
class WaitingResponder : public desktop::PageResponder {
public:
    void answer(std::string json) override { put("ok " + json); }
    void refuse(std::string text) override { put("err " + text); }
    void report_delivery(Delivered) override {}

    std::string take() {
        std::unique_lock held(mutex_);
        arrived_.wait(held, [&] { return answer_.has_value(); });
        return *answer_;
    }

private:
    void put(std::string line) {
        {
            std::lock_guard held(mutex_);
            if (!answer_) answer_ = std::move(line);
        }
        arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<std::string> answer_;
};

std::string run_call(std::string name, std::string args) {
    auto responder = std::make_shared<WaitingResponder>();
    gui::invoke_handler(std::move(name), std::move(args), responder);
    return responder->take();
}

void print_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void start_hub() {
    if (Result<void> loaded = settings::load_settings(); !loaded) {
        std::fprintf(stderr, "invoke_tool: %s\n", loaded.error().c_str());
    }
    auto hub = std::make_shared<hub::Hub>();
    hub::start_detached("the registry watcher", "murla-registry", [hub] { hub::registry_watcher_body(hub); });
    hub::start_detached("the list refresher", "murla-lists", [hub] { hub::list_refresher_body(hub); });
    // The first pass stores either where the registry is or why it cannot be read.
    std::unique_lock held = hub->lock();
    for (;;) {
        const hub::HubState& state = hub->state(held);
        if (state.registry_path || state.registry_error) break;
        hub_wait_for_change(*hub, held, state.generation, std::chrono::seconds(1));
    }
    held.unlock();
    HUB.fill(hub);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: invoke_tool [NAME JSON]\n");
        return 2;
    }
    start_hub();
    if (argc == 3) {
        print_line(run_call(argv[1], argv[2]));
        std::_Exit(0);  // the hub's threads run on; nothing of theirs needs an orderly end
    }
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t blank = line.find(' ');
        std::string name = line.substr(0, blank);
        std::string args = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        print_line(run_call(std::move(name), std::move(args)));
    }
    std::_Exit(0);
}
