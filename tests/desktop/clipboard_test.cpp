#include "desktop/clipboard.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "desktop/desktop_thread.h"
#include "desktop/main_loop.h"

namespace murla::desktop {
namespace {

TEST(Clipboard, OtherProgramsReadTheTextTheTraySet) {
    ASSERT_TRUE(start_desktop().ok()) << "the test needs a display";
    const std::string texts[] = {
        "/home/a/Sync/12:30 notes.txt",
        "/home/a/Sync/caf\xC3\xA9 \xF0\x9F\x93\x81 \xE2\x80\xA6",  // outside the BMP too
        "two\nlines",
    };
    for (const auto& text : texts) {
        std::string read;
        test::run_beside_main_loop([&] {
            const auto set = set_clipboard_text(text);
            ASSERT_TRUE(set.ok()) << set.error();
            read = test::read_clipboard_with_xclip();
        });
        EXPECT_EQ(read, text);
    }
}

TEST(Clipboard, CannotOpenTheClipboardFromTheMainThread) {
    ASSERT_TRUE(start_desktop().ok()) << "the test needs a display";
    EXPECT_EQ(set_clipboard_text("x").error(),
              "cannot open the clipboard: a job cannot wait for the main thread on the main thread");
}

TEST(Clipboard, CannotOpenTheClipboardWithoutTheDesktop) {
    // In a process of its own, where the desktop was never started.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            const auto set = set_clipboard_text("x");
            std::exit(!set.ok() && set.error() == "cannot open the clipboard: the desktop is not started" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace murla::desktop
