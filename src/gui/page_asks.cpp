#include "gui/page_asks.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace murla::gui {

namespace {

// A root's newest ask of one kind that has started, and its end while it is under way.
struct Newest {
    std::uint64_t number = 0;
    std::shared_ptr<daemon::RequestEnd> end;
};

std::atomic<std::uint64_t> last_number{0};

// Lock order: this lock, then an end's lock (which comes before the hub's).
std::mutex asks_mutex;
// Never destroyed: jobs of the pool may still end their asks while the program exits.
std::map<std::pair<PageAskKind, std::string>, Newest>& newest_asks() {  // under asks_mutex
    static auto* asks = new std::map<std::pair<PageAskKind, std::string>, Newest>();
    return *asks;
}

}  // namespace

std::uint64_t number_page_ask() { return ++last_number; }

PageAsk::PageAsk(PageAskKind kind, std::string root_id, std::uint64_t number)
    : kind_(kind), root_id_(std::move(root_id)), number_(number), end_(std::make_shared<daemon::RequestEnd>()) {
    std::shared_ptr<daemon::RequestEnd> older;  // let go after the lock
    std::lock_guard held(asks_mutex);
    Newest& newest = newest_asks()[{kind_, root_id_}];
    if (number_ < newest.number) {
        end_->end();
        return;
    }
    // Ended under the lock, so that no older ask stores anything once this one is the newest.
    older = std::exchange(newest.end, end_);
    newest.number = number_;
    if (older) older->end();
}

PageAsk::~PageAsk() {
    std::shared_ptr<daemon::RequestEnd> mine;  // let go after the lock
    std::lock_guard held(asks_mutex);
    Newest& newest = newest_asks()[{kind_, root_id_}];
    if (newest.number == number_) mine = std::move(newest.end);
}

daemon::RequestTiming PageAsk::timing(daemon::RequestTiming timing) const {
    timing.end = end_;
    return timing;
}

bool PageAsk::store(const std::function<void()>& work) const { return end_->unless_ended(work); }

}  // namespace murla::gui
