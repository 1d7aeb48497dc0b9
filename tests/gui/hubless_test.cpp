// Before start-up has made the hub, work that needs it ends and the page receives why; the frame
// serves the next call as if nothing had happened. This program never fills the process's hub.

#include <gtest/gtest.h>

#include <string>

#include "gui/page_calls.h"
#include "hub/hub_cell.h"

namespace murla {
namespace {

using test::call;

using Stop = test::CallCase;

class WithoutHub : public ::testing::TestWithParam<Stop> {};

TEST_P(WithoutHub, TheWorkStopsAndThePageIsTold) {
    ASSERT_EQ(HUB.get(), nullptr);
    const Stop& c = GetParam();
    auto responder = test::start_call(c.name, c.args);
    EXPECT_EQ(responder->wait(), std::string(c.answer));
    EXPECT_EQ(responder->count(), 1u);
    // The frame goes on serving.
    EXPECT_EQ(call("act", R"({"rootId":"r","what":"x"})"), "err no such request: x");
}

#define STOPPED(kind, name) "err the " kind " of `" name "` stopped: the hub starts before the window"

INSTANTIATE_TEST_SUITE_P(
    Commands, WithoutHub,
    ::testing::Values(Stop{"snapshot", "{}", STOPPED("task", "snapshot")},
                      Stop{"update_now", "{}", STOPPED("job", "update_now")},
                      Stop{"forget", R"({"rootId":"r"})", STOPPED("job", "forget")},
                      // The hub names the root of a refusal.
                      Stop{"act", R"({"rootId":"r","what":"pause"})", STOPPED("job", "act")},
                      Stop{"open_folder", R"({"rootId":"r"})", STOPPED("job", "open_folder")},
                      Stop{"open_server", R"({"rootId":"r"})", STOPPED("job", "open_server")},
                      Stop{"show_change", R"({"rootId":"r","path":"a"})", STOPPED("job", "show_change")},
                      Stop{"copy_change_path", R"({"rootId":"r","path":"a"})", STOPPED("job", "copy_change_path")},
                      Stop{"refresh_conflicts", R"({"rootId":"r"})", STOPPED("job", "refresh_conflicts")},
                      Stop{"conflict", R"({"rootId":"r","seq":1,"what":"show"})", STOPPED("job", "conflict")},
                      Stop{"undelete", R"({"rootId":"r","ids":[]})", STOPPED("job", "undelete")},
                      // No shell has been set in this program either.
                      Stop{"close_window", "{}", "err cannot close the window: the desktop shell is not running"},
                      // Checks that need no hub still come first.
                      Stop{"conflict", R"({"rootId":"r","seq":1,"what":"look"})", "err no such action: look"}));

#undef STOPPED

}  // namespace
}  // namespace murla
