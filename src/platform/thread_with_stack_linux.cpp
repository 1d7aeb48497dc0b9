#include "platform/thread_with_stack.h"

#include <pthread.h>

#include <memory>

#include "platform/os_error.h"

namespace murla::platform {
namespace {

void* run_job(void* data) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
    (*job)();
    return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) return fail(os_error_text(error));
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    auto* owned = new std::function<void()>(std::move(job));
    if (error == 0) error = pthread_create(&thread, &attributes, run_job, owned);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete owned;
        return fail(os_error_text(error));
    }
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace murla::platform
