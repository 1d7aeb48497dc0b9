#include "gui/task_runtime.h"

#include <system_error>
#include <thread>
#include <utility>

#include "hub/threads.h"
#include "platform/thread_name.h"

namespace murla::gui {

struct TaskPool::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool closing = false;
};

namespace {

void task_thread(std::shared_ptr<TaskPool::State> state) {
    std::unique_lock held(state->mutex);
    for (;;) {
        state->wake.wait(held, [&] { return state->closing || !state->queue.empty(); });
        if (state->queue.empty()) return;  // closing
        std::function<void()> task = std::move(state->queue.front());
        state->queue.pop_front();
        held.unlock();
        task();
        task = nullptr;  // what the task holds goes before the lock is taken again
        held.lock();
    }
}

}  // namespace

TaskPool::TaskPool(std::string name, std::size_t threads) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    for (std::size_t i = 0; i < threads; ++i) {
        hub::start_detached("a page task thread", state_->name, [state = state_] { task_thread(state); });
    }
}

TaskPool::~TaskPool() {
    {
        std::lock_guard held(state_->mutex);
        state_->closing = true;
    }
    state_->wake.notify_all();
}

void TaskPool::post(std::function<void()> task) {
    {
        std::lock_guard held(state_->mutex);
        state_->queue.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

struct BlockingPool::State {
    std::string name;
    std::chrono::nanoseconds idle_time{};
    std::size_t max_threads = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool closing = false;
};

namespace {

void blocking_thread(std::shared_ptr<BlockingPool::State> state, std::function<void()> first) {
    std::function<void()> job = std::move(first);
    std::unique_lock held(state->mutex);
    for (;;) {
        if (job) {
            held.unlock();
            job();
            job = nullptr;
            held.lock();
        }
        ++state->idle;
        const bool woken = state->wake.wait_for(held, state->idle_time,
                                                [&] { return state->closing || !state->queue.empty(); });
        --state->idle;
        if (!woken || state->queue.empty()) {
            --state->threads;
            return;
        }
        job = std::move(state->queue.front());
        state->queue.pop_front();
    }
}

}  // namespace

BlockingPool::BlockingPool(std::string name, std::chrono::nanoseconds idle_time, std::size_t max_threads)
    : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->idle_time = idle_time;
    state_->max_threads = max_threads;
}

BlockingPool::~BlockingPool() {
    {
        std::lock_guard held(state_->mutex);
        state_->closing = true;
    }
    state_->wake.notify_all();
}

void BlockingPool::submit(std::function<void()> job) {
    std::unique_lock held(state_->mutex);
    // An idle thread takes it, unless the jobs already queued will keep every idle thread busy.
    if (state_->idle > state_->queue.size() || state_->threads >= state_->max_threads) {
        state_->queue.push_back(std::move(job));
        held.unlock();
        state_->wake.notify_one();
        return;
    }
    ++state_->threads;
    held.unlock();
    hub::start_detached("a page job thread", state_->name,
                        [state = state_, job = std::move(job)]() mutable { blocking_thread(state, std::move(job)); });
}

bool BlockingPool::start_beside(const std::function<void()>& body) {
    {
        std::lock_guard held(state_->mutex);
        if (state_->threads >= state_->max_threads) return false;
        ++state_->threads;
    }
    try {
        std::thread([state = state_, body]() mutable {
            platform::set_current_thread_name(state->name);
            blocking_thread(std::move(state), std::move(body));
        }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard held(state_->mutex);
        --state_->threads;
        return false;
    }
}

std::size_t BlockingPool::threads() const {
    std::lock_guard held(state_->mutex);
    return state_->threads;
}

PageRuntime& page_runtime() {
    static PageRuntime* runtime = new PageRuntime();
    return *runtime;
}

}  // namespace murla::gui
