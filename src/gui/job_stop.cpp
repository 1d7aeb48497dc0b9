/*
 * Tracks per thread whether a page job runs, so stop_work throws JobStopped there and aborts
 * elsewhere.
 */
#include "gui/job_stop.h"

#include <cstdlib>

#include "hub/hub_cell.h"
#include "log/log.h"

namespace murla::gui {

namespace {
thread_local bool page_job_running = false;
}  // namespace

// Saving the outer flag and restoring it on destruction keeps nested scopes correct.
PageJobScope::PageJobScope() : outer_(page_job_running) { page_job_running = true; }

PageJobScope::~PageJobScope() { page_job_running = outer_; }

bool in_page_job() { return page_job_running; }

void stop_work(std::string message) {
    if (page_job_running) throw JobStopped{std::move(message)};
    log::log_line(message);
    std::abort();
}

std::shared_ptr<hub::Hub> required_hub() {
    std::shared_ptr<hub::Hub> hub = HUB.get();
    if (!hub) stop_work(hub_missing_text);
    return hub;
}

}  // namespace murla::gui
