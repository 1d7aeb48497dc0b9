#pragma once
// Calling the page's commands the way the window's bridge does, and waiting for the one answer:
// "ok <JSON>" or "err <text>". The process-wide hub is filled once with a hub of the tests' own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gui/invoke.h"
#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "desktop/page_call.h"
#include "support/wait_limit.h"

namespace murla::test {

// Records every answer it is given; a test checks there is exactly one. Its page takes the answer,
// unless the test said the page is gone.
class RecordingResponder : public desktop::PageResponder {
public:
    void answer(std::string json) override { add("ok " + json); }
    void refuse(std::string text) override { add("err " + text); }
    void report_delivery(Delivered report) override { report_ = std::move(report); }

    // The page that made the call is gone (its window closed) by the time the answer comes.
    void page_gone() { page_gone_ = true; }

    // The first answer, waiting up to `limit`; none when none came.
    std::optional<std::string> wait(std::chrono::milliseconds limit = testing::ready_limit) {
        std::unique_lock held(mutex_);
        changed_.wait_for(held, limit, [&] { return !answers_.empty(); });
        if (answers_.empty()) return std::nullopt;
        return answers_.front();
    }

    std::size_t count() {
        std::lock_guard held(mutex_);
        return answers_.size();
    }

private:
    void add(std::string answer) {
        // The report comes once the answer has gone, as the bridge gives it.
        if (report_) std::exchange(report_, nullptr)(!page_gone_);
        {
            std::lock_guard held(mutex_);
            answers_.push_back(std::move(answer));
        }
        changed_.notify_all();
    }

    Delivered report_;
    std::atomic<bool> page_gone_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> answers_;
};

// Starts a call and gives its responder.
inline std::shared_ptr<RecordingResponder> start_call(const std::string& name, const std::string& args) {
    auto responder = std::make_shared<RecordingResponder>();
    gui::invoke_handler(name, args, responder);
    return responder;
}

// One call and its answer ("timed out" when none came within a minute).
inline std::string call(const std::string& name, const std::string& args = "{}") {
    auto responder = start_call(name, args);
    std::optional<std::string> answer = responder->wait();
    return answer ? *answer : "timed out";
}

// A call and the answer it gets, for tables of cases (printed as the call's name and arguments).
struct CallCase {
    const char* name;
    const char* args;
    const char* answer;
};

inline std::ostream& operator<<(std::ostream& out, const CallCase& c) { return out << c.name << ' ' << c.args; }

// The answer with the time of the snapshot ("now") written as 0.
inline std::string without_now(const std::string& answer) {
    const std::string head = "ok {\"now\":";
    if (answer.rfind(head, 0) != 0) return answer;
    const std::size_t comma = answer.find(',', head.size());
    if (comma == std::string::npos) return answer;
    return head + "0" + answer.substr(comma);
}

// The process-wide hub, filled with a fresh one on first use.
inline hub::Hub& process_hub() {
    static std::shared_ptr<hub::Hub> mine = [] {
        auto made = std::make_shared<hub::Hub>();
        HUB.fill(made);
        return made;
    }();
    return *HUB.get();
}

// Empties the process-wide hub's state (the generation keeps growing).
inline hub::Hub& fresh_hub() {
    hub::Hub& hub = process_hub();
    hub.write([](hub::HubState& state) {
        const std::uint64_t generation = state.generation;
        state = hub::HubState{};
        state.generation = generation;
    });
    return hub;
}

}  // namespace murla::test
