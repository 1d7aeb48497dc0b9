/*
 * Tests the tray's menu hooks by installing them through install_menu_hooks, with a watcher that
 * stores the desktop::MenuWatch it is given in a process-wide static. Each test then plays the
 * desktop's side by calling opened, closed, recent_right_click or command on that watch. SetUp and
 * TearDown both reset the shared recorder, KEPT_MENUS and MENU_OPENED_AT, so no test sees
 * another's state. Right-clicks are checked against the newest kept menu after the recorder
 * settles. Commands are checked first as a queued main-thread job and again after those jobs are
 * run.
 */
#include "tray/menu_hooks.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/hub.h"
#include "tray/kept_menus.h"
#include "tray/menu_actions_recorder.h"
#include "tray/menu_flags.h"

namespace murla::tray {
namespace {

using Calls = std::vector<std::string>;

// Builds a line from a name, a fixed folder and that folder joined with the name, so recent("e")
// gives the path that ends the expected "copy …/e" call.
RecentLine recent(std::string name) { return {name, "/home/ann/Photos", "/home/ann/Photos/" + name}; }

// The hooks installed once for the whole program, as start-up does, with a watcher that hands the
// desktop's side to the test.
class Hooks : public ::testing::Test {
protected:
    static desktop::MenuWatch& watch() {
        // The watch lives on the heap and is never freed, so the reference stays valid across
        // every test; each SetUp overwrites it with the watch the hooks hand over.
        static desktop::MenuWatch& kept = *new desktop::MenuWatch();
        return kept;
    }

    void SetUp() override {
        // The process-wide actions are handed over before the hooks are installed, so the hooks
        // are installed after the menu actions they use are in place.
        keep_menu_actions(testing::process_actions());
        const Result<void> installed = install_menu_hooks(recent_right_click, post_menu_command,
                                                          [](desktop::MenuWatch given) -> Result<void> {
                                                              // Moving the watch into the static is what lets
                                                              // watch() reach the installed hooks; returning an
                                                              // empty Result reports success to
                                                              // install_menu_hooks.
                                                              watch() = std::move(given);
                                                              return {};
                                                          });
        ASSERT_TRUE(installed.ok());
        // The shared state is cleared after installing, so anything install itself records does
        // not count in the tests.
        recorder().clear();
        KEPT_MENUS.clear();
        MENU_OPENED_AT = 0;
    }
    void TearDown() override {
        recorder().clear();
        KEPT_MENUS.clear();
        MENU_OPENED_AT = 0;
    }

    static testing::ActionRecorder& recorder() { return testing::process_recorder(); }
};

TEST_F(Hooks, TheTopLevelMenuOpeningAndClosingSetMenuOpenedAt) {
    const std::int64_t before = hub::unix_now();
    watch().opened();
    EXPECT_GE(MENU_OPENED_AT.load(), before);
    EXPECT_LE(MENU_OPENED_AT.load(), hub::unix_now());
    watch().closed();
    EXPECT_EQ(MENU_OPENED_AT.load(), 0);

    // Never 0 while open, whatever the clock says.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1'709'647'650, 1'709'647'650}, {1, 1}, {0, 1}, {-5, 1}, {std::numeric_limits<std::int64_t>::min(), 1}};
    // Zero is kept to mean "closed", so any clock value at or below zero is stored as 1: 0 gives
    // 1, -5 gives 1 and the lowest int64 gives 1, while 1 and larger values are stored unchanged.
    for (const auto& [now, stored] : cases) {
        menu_loop_started(now);
        EXPECT_EQ(MENU_OPENED_AT.load(), stored) << now;
        menu_loop_ended();
        EXPECT_EQ(MENU_OPENED_AT.load(), 0);
    }
}

TEST_F(Hooks, ARightClickCopiesTheLineOfTheNewestKeptMenuOnAThreadOfItsOwn) {
    KEPT_MENUS.keep({3, {recent("a"), recent("b"), recent("c")}});
    KEPT_MENUS.keep({4, {recent("d"), recent("e")}});
    // Generation 4 is the newest kept menu, so positions 0 and 1 map to d and e. Position 2 exists
    // only in generation 3 and copies nothing, which shows there is no fallback to an older menu.
    const std::pair<std::uint64_t, Calls> cases[] = {
        {1, {"worker", "copy /home/ann/Photos/e"}},
        {0, {"worker", "copy /home/ann/Photos/d"}},
        {2, {}},  // a line only the older menu has
        {std::numeric_limits<std::uint64_t>::max(), {}},
    };
    for (const auto& [position, calls] : cases) {
        recorder().clear();
        watch().recent_right_click(position);
        // The copy runs on another thread, so the recorder is settled before its calls are
        // compared.
        recorder().settle();
        EXPECT_EQ(recorder().calls(), calls) << position;
    }
}

TEST_F(Hooks, ARightClickWithoutAKeptMenuCopiesNothing) {
    // The "recent:none" row of an empty list at position 0.
    KEPT_MENUS.keep({5, {}});
    // Both clicks must copy nothing: the first hits the empty list's lone row, the second finds no
    // kept menu at all.
    watch().recent_right_click(0);
    KEPT_MENUS.clear();
    watch().recent_right_click(0);
    recorder().settle();
    EXPECT_EQ(recorder().calls(), Calls{});
}

TEST_F(Hooks, ACommandSeenOnlyByTheHooksIsQueuedOnTheMainThread) {
    watch().command("open:conflicts");
    // Only the queued job is recorded at first; the command itself waits until the main-thread
    // jobs are run.
    EXPECT_EQ(recorder().calls(), Calls{"main thread job"});
    recorder().run_main_thread_jobs();
    EXPECT_EQ(recorder().calls(), (Calls{"main thread job", "window conflicts"}));
}

TEST(HooksInstall, AWatcherThatCannotWatchGivesItsText) {
    const Result<void> installed =
        install_menu_hooks(recent_right_click, post_menu_command, [](desktop::MenuWatch) -> Result<void> {
            // The failure text is given back by install_menu_hooks unchanged, as its error.
            return fail("cannot watch the menu: Access is denied. (os error 5)");
        });
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "cannot watch the menu: Access is denied. (os error 5)");
}

}  // namespace
}  // namespace murla::tray
