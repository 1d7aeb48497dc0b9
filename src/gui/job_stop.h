#pragma once
// Work that cannot go on at all (the process-wide hub is not there yet) stops. Inside a page
// command's job only that job ends, and the page receives the pool's description of it; anywhere
// else the program ends with the message.

#include <memory>
#include <string>

#include "hub/hub.h"

namespace murla::gui {

// Thrown through a page job by `stop_work` and caught by the pool that runs the job; nothing
// else catches it.
struct JobStopped {
    std::string message;
};

// Marks the calling thread as running a page job for the scope's lifetime.
class PageJobScope {
public:
    PageJobScope();
    ~PageJobScope();
    PageJobScope(const PageJobScope&) = delete;
    PageJobScope& operator=(const PageJobScope&) = delete;

private:
    bool outer_;
};

bool in_page_job();

// Ends the page job running on this thread, or the program ("murla-tray: {message}" to standard
// error and the log, then an abnormal end) when none runs here.
[[noreturn]] void stop_work(std::string message);

// The text that stops work which needs the hub before start-up made it.
inline constexpr const char* hub_missing_text = "the hub starts before the window";

// The process-wide hub; stops the work with `hub_missing_text` when start-up has not filled it.
std::shared_ptr<hub::Hub> required_hub();

}  // namespace murla::gui
