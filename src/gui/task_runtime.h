#pragma once
// Where the page's calls run: a small fixed pool of named threads for the calls' tasks, which only
// read arguments, hand work on and answer (so a snapshot never queues behind slow work), and a
// growable pool of named threads for blocking work (daemon exchanges of up to 600 s, the desktop,
// the disk). A task hands its job to the blocking pool and ends; the job's end posts the answer
// back as a new task, so no task thread ever waits for a job.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace murla::gui {

// A fixed number of threads running posted tasks in the order they came.
class TaskPool {
public:
    TaskPool(std::string name, std::size_t threads);
    // Lets the threads end once the queue is empty; does not wait for them.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void post(std::function<void()> task);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Threads for blocking jobs: a job goes to an idle thread, or to a new one when none is idle. A
// thread that finds no job for `idle_time` ends. At most `max_threads` run at once, the threads
// that jobs start beside themselves (`start_beside`) among them; further jobs wait for one of them.
class BlockingPool {
public:
    BlockingPool(std::string name, std::chrono::nanoseconds idle_time, std::size_t max_threads);
    // Lets idle threads end; running jobs finish on their own threads.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void submit(std::function<void()> job);

    // Runs `body` on a thread counted among the pool's, for a job that needs a second thread (the
    // request thread of a daemon exchange: see daemon::RequestTiming::start_helper); the thread
    // then stays in the pool as an idle one. False, with nothing started, when `max_threads` run
    // already or the system refuses a thread; the job then does the work on its own thread.
    bool start_beside(const std::function<void()>& body);

    // Threads alive now (running a job or idle).
    std::size_t threads() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

inline constexpr std::size_t page_task_threads = 2;
inline constexpr std::chrono::seconds blocking_idle_time{10};
inline constexpr std::size_t blocking_max_threads = 512;

// The two pools of the page's calls.
struct PageRuntime {
    TaskPool tasks{"murla-task", page_task_threads};
    BlockingPool blocking{"murla-job", blocking_idle_time, blocking_max_threads};
};

// The process-wide runtime, made on first use and never destroyed.
PageRuntime& page_runtime();

}  // namespace murla::gui
