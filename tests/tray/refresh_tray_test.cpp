/*
 * Tests refresh_tray, which runs one TrayRefresh job through the callbacks in RefreshParts. When
 * asked, it paints the light and sets the image; it always sets the tooltip. Then, unless a newer
 * job is queued or the popup has been open for under 600 seconds, it takes the next
 * MENU_GENERATION, applies the dark preference, builds and sets the menu, finds the
 * recent-activity submenu and reads the item ids. After that the built menu's recent lines go into
 * KEPT_MENUS, which holds the two newest. The fixture records every callback as text, can make
 * each one fail, and resets the shared globals before and after every test.
 */
#include "tray/refresh_tray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tray/kept_menus.h"
#include "tray/menu_flags.h"

namespace murla::tray {
namespace {

// A fixed clock, so the popup ages in the hold cases come out exact.
constexpr std::int64_t now = 1'709'647'650;

RecentLine recent(std::string name) { return {name, "/home/ann/Photos", "/home/ann/Photos/" + name}; }

// A shell whose every call is written down; the "menu" is a text naming its generation. Each call
// can be told to fail.
class Refresh : public ::testing::Test {
protected:
    void SetUp() override {
        MENU_OPENED_AT = 0;
        MENU_REBUILD_DEFERRED = false;
        MENU_GENERATION = 0;
        KEPT_MENUS.clear();
        calls.clear();
        logged.clear();

        // The painted image is filled with the light's number and is 64*64*4 = 16384 bytes, which
        // is what the "image 16384 bytes 64x64" call shows. Light::Syncing prints here as 1.
        parts.paint_icon = [this](status::Light light) {
            calls.push_back(fmt::format("paint {}", static_cast<int>(light)));
            return std::vector<std::uint8_t>(64 * 64 * 4, static_cast<std::uint8_t>(light));
        };
        parts.set_image = [this](const std::vector<std::uint8_t>& rgba, int width, int height) -> Result<void> {
            calls.push_back(fmt::format("image {} bytes {}x{}", rgba.size(), width, height));
            if (fail_image) return fail("no image");
            return {};
        };
        parts.set_tooltip = [this](const std::string& text) -> Result<void> {
            calls.push_back("tooltip " + text);
            if (fail_tooltip) return fail("no tooltip");
            return {};
        };
        // The build names its menu after its generation and reports 12 as the second field. The
        // later "find recent … at 12" call shows that value being passed to
        // find_recent_activity_submenu.
        parts.build_menu = [this](const TrayModel& model, std::uint64_t generation) -> Result<BuiltMenu<std::string>> {
            calls.push_back(fmt::format("build {} with {} recent", generation, model.recent.size()));
            if (fail_build_at == generation) return fail("no item");
            return BuiltMenu<std::string>{fmt::format("menu {}", generation), 12};
        };
        parts.set_menu = [this](const std::string& menu) -> Result<void> {
            calls.push_back("set " + menu);
            if (fail_set) return fail("no menu");
            return {};
        };
        parts.find_recent_activity_submenu = [this](const std::string& menu, std::size_t position) {
            calls.push_back(fmt::format("find recent of {} at {}", menu, position));
        };
        parts.read_menu_item_ids = [this](const std::string& menu) { calls.push_back("read ids of " + menu); };
        parts.unix_now = [] { return now; };
        parts.log = [this](std::string_view line) { logged.emplace_back(line); };
    }

    // Calling SetUp again clears the shared globals, so the next test starts from a closed popup,
    // generation 0 and no kept menus.
    void TearDown() override { SetUp(); }

    // Every job uses the same light and tooltip; the only things that vary are whether the icon is
    // redrawn and which recent lines the model carries.
    TrayRefresh job(bool redraw = false, std::vector<RecentLine> lines = {}) {
        TrayRefresh refresh;
        refresh.model.light = status::Light::Syncing;
        refresh.model.tooltip = "Murla: syncing";
        refresh.model.recent = std::move(lines);
        refresh.redraw_icon = redraw;
        return refresh;
    }

    // Kept menus are copied oldest first, so the generations come out in that order.
    std::vector<std::uint64_t> kept_generations() const {
        std::vector<std::uint64_t> generations;
        for (const KeptMenu& menu : KEPT_MENUS.copy()) generations.push_back(menu.generation);
        return generations;
    }

    RefreshParts<std::string> parts;
    std::vector<std::string> calls;
    std::vector<std::string> logged;
    bool fail_image = false;
    bool fail_tooltip = false;
    bool fail_set = false;
    std::optional<std::uint64_t> fail_build_at;
};

// The full order of a job: paint and image, then the tooltip, then build, set, find and read for
// generation 1.
TEST_F(Refresh, RedrawPaintsTheLightThenEveryJobSetsTheTooltipAndTheMenu) {
    refresh_tray(job(true), parts);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "paint 1",
                         "image 16384 bytes 64x64",
                         "tooltip Murla: syncing",
                         "build 1 with 0 recent",
                         "set menu 1",
                         "find recent of menu 1 at 12",
                         "read ids of menu 1",
                     }));
    EXPECT_TRUE(logged.empty());

    calls.clear();
    refresh_tray(job(false), parts);
    EXPECT_EQ(calls.front(), "tooltip Murla: syncing") << "no redraw asked, nothing painted";
}

// A superseded job still updates the image and tooltip. It takes no generation, keeps nothing and
// does not mark a deferred rebuild, unlike a held popup, so the next job builds generation 1.
TEST_F(Refresh, AJobWithANewerOneQueuedBehindItSetsTheIconButBuildsNoMenu) {
    TrayRefresh stale = job(true);
    stale.superseded = [] { return true; };
    refresh_tray(stale, parts);
    EXPECT_EQ(calls, (std::vector<std::string>{"paint 1", "image 16384 bytes 64x64", "tooltip Murla: syncing"}));
    EXPECT_EQ(MENU_GENERATION.load(), 0u) << "no generation used";
    EXPECT_TRUE(KEPT_MENUS.copy().empty());
    EXPECT_FALSE(MENU_REBUILD_DEFERRED.load());

    calls.clear();
    TrayRefresh newest = job(false);
    newest.superseded = [] { return false; };
    refresh_tray(newest, parts);
    EXPECT_EQ(calls.back(), "read ids of menu 1");
}

// Neither failure is logged or stops the job: the menu is still built, set and kept.
TEST_F(Refresh, ImageAndTooltipFailuresAreDroppedWithoutAWord) {
    fail_image = true;
    fail_tooltip = true;
    refresh_tray(job(true), parts);
    EXPECT_EQ(calls.back(), "read ids of menu 1");
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(kept_generations(), (std::vector<std::uint64_t>{1}));
}

// How long the popup has been open when a job arrives.
struct HoldCase {
    const char* name;
    std::int64_t opened_at;
    bool rebuilt;
};

TEST_F(Refresh, AnOpenPopupHoldsTheMenuBackForLessThan600Seconds) {
    // The age is now minus opened_at, and the menu is held only while that is under 600 seconds.
    // 599 s holds and 600 s rebuilds. A future time gives a negative age and holds. Opened at 1 is
    // far past 600 seconds and rebuilds. Zero means closed.
    const HoldCase cases[] = {
        {"closed", 0, true},
        {"open 599 s", now - 599, false},
        {"open 600 s", now - 600, true},
        {"open 601 s", now - 601, true},
        {"opened just now", now, false},
        {"opened in the future: the clock went back", now + 5, false},
        {"opened at 1", 1, true},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case, so the counters and the kept list start empty every
        // time.
        SetUp();
        MENU_OPENED_AT = c.opened_at;
        refresh_tray(job(true, {recent("a")}), parts);
        // The image and the tooltip follow the model whether or not the menu is rebuilt.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], "image 16384 bytes 64x64");
        EXPECT_EQ(calls[2], "tooltip Murla: syncing");
        EXPECT_EQ(MENU_REBUILD_DEFERRED.load(), !c.rebuilt);
        EXPECT_EQ(MENU_GENERATION.load(), c.rebuilt ? 1u : 0u);
        // A rebuild makes 7 calls; a held menu stops after paint, image and tooltip, and only
        // marks the deferred rebuild.
        EXPECT_EQ(calls.size(), c.rebuilt ? 7u : 3u);
        EXPECT_EQ(kept_generations(), c.rebuilt ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
        EXPECT_EQ(MENU_OPENED_AT.load(), c.opened_at) << "the refresh only reads it";
    }
}

// The desktop's preference is applied right before a menu is built, and the menu's symbols take
// what the desktop gives back (a dark GTK theme of the person's own makes dark from light); a menu
// held open is left as it is, and so is the desktop's drawing.
TEST_F(Refresh, TheDarkPreferenceIsAppliedBeforeEachBuildAndTheBuildTakesWhatItGives) {
    // The build sees the value apply_dark_theme returns, not the model's own request. In the third
    // case the request is light, the desktop answers dark, and the build gets dark=1. When the
    // popup is held, nothing is applied or built.
    struct Case {
        const char* name;
        bool model_dark;
        bool desktop_gives;  // what applying it gives back
        std::int64_t opened_at;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"light", false, false, 0, {"apply light", "build dark=0"}},
        {"dark", true, true, 0, {"apply dark", "build dark=1"}},
        {"light, with a dark theme of the person's own", false, true, 0, {"apply light", "build dark=1"}},
        {"dark while the menu is held open", true, true, now - 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<std::string> seen;
        parts.apply_dark_theme = [&](bool dark) {
            seen.push_back(dark ? "apply dark" : "apply light");
            return c.desktop_gives;
        };
        parts.build_menu = [&](const TrayModel& model, std::uint64_t generation) -> Result<BuiltMenu<std::string>> {
            seen.push_back(fmt::format("build dark={}", model.dark_theme ? 1 : 0));
            return BuiltMenu<std::string>{fmt::format("menu {}", generation), 12};
        };
        MENU_OPENED_AT = c.opened_at;
        TrayRefresh refresh = job();
        refresh.model.dark_theme = c.model_dark;
        refresh_tray(refresh, parts);
        EXPECT_EQ(seen, c.seen);
    }
}

// Three successful refreshes use generations 1, 2 and 3, and only 2 and 3 remain. A lookup names a
// generation and a position: (2, 1) gives c, a position past the end gives nullopt, and newest(0)
// reads the first line of generation 3.
TEST_F(Refresh, TheTwoNewestInstalledMenusAreKeptOldestFirst) {
    refresh_tray(job(false, {recent("a")}), parts);
    refresh_tray(job(false, {recent("b"), recent("c")}), parts);
    refresh_tray(job(false, {recent("d"), recent("e"), recent("f")}), parts);
    EXPECT_EQ(kept_generations(), (std::vector<std::uint64_t>{2, 3}));

    EXPECT_EQ(lookup_kept_recent_entry(1, 0), std::nullopt) << "generation 1 is no longer kept";
    EXPECT_EQ(lookup_kept_recent_entry(2, 1), recent("c"));
    EXPECT_EQ(lookup_kept_recent_entry(2, 2), std::nullopt);
    EXPECT_EQ(lookup_kept_recent_entry(3, 2), recent("f"));
    EXPECT_EQ(lookup_kept_recent_entry(3, 3), std::nullopt);
    EXPECT_EQ(KEPT_MENUS.newest(0), recent("d"));
}

// Generations 1 to 3 succeed, and 4 is set to fail. The failure is logged with the build's text,
// and nothing is set, found or read, so the kept list stays {2, 3}. The next job takes generation
// 5, so a failed generation is never reused.
TEST_F(Refresh, AFailedBuildUsesUpItsGenerationAndLeavesEverythingElse) {
    for (int i = 0; i < 3; ++i) refresh_tray(job(false, {recent("a")}), parts);
    fail_build_at = 4;
    calls.clear();
    refresh_tray(job(false, {recent("x")}), parts);
    EXPECT_EQ(logged, (std::vector<std::string>{"cannot build the menu: no item"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"tooltip Murla: syncing", "build 4 with 1 recent"}));
    EXPECT_EQ(kept_generations(), (std::vector<std::uint64_t>{2, 3}));

    refresh_tray(job(false, {recent("y")}), parts);
    EXPECT_EQ(kept_generations(), (std::vector<std::uint64_t>{3, 5}));
    EXPECT_EQ(lookup_kept_recent_entry(5, 0), recent("y"));
    EXPECT_EQ(lookup_kept_recent_entry(4, 0), std::nullopt);
}

// A failed set still uses up generation 2, but nothing new is kept. The kept list stays {1}, so
// lines are kept only once their menu is installed.
TEST_F(Refresh, AMenuThatCannotBeSetLeavesTheHooksAndTheKeptLinesAsTheyWere) {
    refresh_tray(job(false, {recent("a")}), parts);
    fail_set = true;
    calls.clear();
    refresh_tray(job(false, {recent("b")}), parts);
    EXPECT_EQ(logged, (std::vector<std::string>{"cannot set the menu: no menu"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"tooltip Murla: syncing", "build 2 with 1 recent", "set menu 2"}));
    EXPECT_EQ(MENU_GENERATION.load(), 2u);
    EXPECT_EQ(kept_generations(), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(KEPT_MENUS.newest(0), recent("a")) << "the kept lines still describe the installed menu";
}

}  // namespace
}  // namespace murla::tray
