#include "gui/task_runtime.h"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "support/wait_limit.h"

namespace murla::gui {
namespace {

using namespace std::chrono_literals;

// A job and the request thread it starts beside itself take the pool's two threads: a third is
// refused (the job then does its exchange on its own thread) and a further job waits. Once they
// are done, the thread started beside stays as one of the pool's and serves the waiting job.
TEST(BlockingPool, ThreadsStartedBesideJobsCountAgainstTheOneBound) {
    BlockingPool pool("murla-test", 600s, 2);
    // Shared with the pool's threads, which may still be returning from a wait when the test ends.
    struct Steps {
        std::promise<void> job_runs, beside_runs, queued_runs, released;
        std::shared_future<void> release = released.get_future().share();
    };
    auto steps = std::make_shared<Steps>();
    pool.submit([steps] {
        steps->job_runs.set_value();
        steps->release.wait();
    });
    ASSERT_EQ(steps->job_runs.get_future().wait_for(testing::ready_limit), std::future_status::ready);
    ASSERT_TRUE(pool.start_beside([steps] {
        steps->beside_runs.set_value();
        steps->release.wait();
    }));
    ASSERT_EQ(steps->beside_runs.get_future().wait_for(testing::ready_limit), std::future_status::ready);
    EXPECT_EQ(pool.threads(), 2u);

    auto refused_ran = std::make_shared<bool>(false);
    EXPECT_FALSE(pool.start_beside([refused_ran] { *refused_ran = true; }));
    EXPECT_EQ(pool.threads(), 2u);
    pool.submit([steps] { steps->queued_runs.set_value(); });

    steps->released.set_value();
    EXPECT_EQ(steps->queued_runs.get_future().wait_for(testing::ready_limit), std::future_status::ready);
    EXPECT_EQ(pool.threads(), 2u);
    EXPECT_FALSE(*refused_ran);
}

}  // namespace
}  // namespace murla::gui
