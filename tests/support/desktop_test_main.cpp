// The main of the desktop test programs: their tests run on a desktop of the program's own
// (support/test_desktop.h), made before any test, so before GTK or GLib first read the
// environment. Listing the tests (CTest's discovery) needs none, and a death test's child runs on
// its parent's. MURLA_TEST_TRAYER (a compile definition) adds the notification area.

#include <gtest/gtest.h>

#include <memory>

#include "support/test_desktop.h"

#ifndef MURLA_TEST_TRAYER
#define MURLA_TEST_TRAYER false
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<murla::testing::TestDesktop> desktop;
    if (!GTEST_FLAG_GET(list_tests) && GTEST_FLAG_GET(internal_run_death_test).empty()) {
        desktop = std::make_unique<murla::testing::TestDesktop>(
            murla::testing::DesktopParts{.notification_area = MURLA_TEST_TRAYER});
        // The tests leave GTK's threads and windows to the process's end: so do the servers.
        desktop->end_with_the_process();
    }
    return RUN_ALL_TESTS();
}
