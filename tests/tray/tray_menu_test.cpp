/*
 * Tests build_tray_menu by rendering each built menu through RecordingMenuShell as indented text,
 * one line per entry, with its id, label, symbol and disabled state. The menu starts with Quit,
 * then the status lines, the per-root actions, the conflicts, problems and recently deleted lists,
 * recent activity, and last the update and settings entries, with separators between groups. Roots
 * appear in reverse model order. recent_position is the index of the recent submenu among
 * top-level entries, separators included. The tests also cover label cleaning and the 90-scalar
 * label limit, the dark icon flag, and shell failures at every call.
 */
#include "tray/tray_menu.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "json/utf8.h"
#include "status/root_states.h"
#include "status/scoped_environment.h"
#include "support/recording_menu_shell.h"
#include "tray/tray_model.h"

namespace murla::tray {
namespace {

using status::Light;
using testing::RecordingMenuShell;

// Builds a root entry whose status line is "name: status". The defaults describe a connected,
// running root with a server.
status::TrayRootEntry root(std::string id, std::string name, std::string status, Light light, bool connected = true,
                           bool paused = false, bool has_server = true) {
    return {id, name, name + ": " + status, connected, paused, light, has_server};
}

// A connected, synced root; all four of its actions are enabled.
const status::TrayRootEntry docs = root("d1", "Docs", "synced at 14:07", Light::Synced);
// Its "Open in browser" waits for a server, as its card's does.
const status::TrayRootEntry pictures = root("p2", "Pictures", "not running", Light::NotRunning, false, false, false);
// A paused root: its pause action becomes Resume.
const status::TrayRootEntry music = root("m3", "Music", "paused", Light::Paused, true, true);

// The rendered menu and the recent submenu's top-level index that build_tray_menu reported.
struct Built {
    std::string text;
    std::size_t recent_position = 0;
};

// DARK_MENU_ICONS is a global, so it is cleared before and after each test to keep a dark build
// from colouring the next test's menu.
class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override { DARK_MENU_ICONS = false; }
    void TearDown() override { DARK_MENU_ICONS = false; }

    // A failed build is recorded as a test failure and yields an empty Built, so the text
    // comparisons that follow also fail visibly.
    Built build(const TrayModel& model, std::uint64_t generation = 1) {
        auto built = build_tray_menu(shell, model, generation);
        EXPECT_TRUE(built.ok()) << built.error();
        if (!built.ok()) return {};
        return {shell.render(*built->menu), built->recent_position};
    }

    RecordingMenuShell shell;
};

// The lists with nothing in them, as they stand under every menu below that does not fill them.
const std::string empty_lists =
    "submenu menu:conflicts \"Conflicts\" [conflicts/light]\n"
    "  item note \"No conflict waits for you\" disabled\n"
    "  separator\n"
    "  item open:conflicts \"Open in the window\u2026\" [open/light]\n"
    "submenu menu:problems \"Problems\" [problems/light]\n"
    "  item note \"No problems\" disabled\n"
    "  separator\n"
    "  item open:problems \"Open in the window\u2026\" [open/light]\n"
    "submenu menu:deleted \"Recently deleted\" [deleted/light]\n"
    "  item note \"Nothing deleted in the last 30 days\" disabled\n"
    "  separator\n"
    "  item open:deleted \"Open in the window\u2026\" [open/light]\n";

// The recent submenu's placeholder depends on daemon_connected: this one is used when no daemon is
// connected.
const std::string no_recent_no_daemon =
    "submenu recent \"Recent activity\" [recent/light]\n"
    "  item recent:none \"No daemon is running to ask\" disabled\n";

const std::string no_recent_with_daemon =
    "submenu recent \"Recent activity\" [recent/light]\n"
    "  item recent:none \"Nothing synced since the daemon started\" disabled\n";

const std::string settings_only =
    "separator\n"
    "item settings \"Settings\u2026\" [settings/light]\n";

// With no status lines there is no status group, so one separator follows Quit. Quit 0, separator
// 1, the three lists 2 to 4, and recent at 5.
TEST_F(TrayMenuTest, NoRoots) {
    const Built built = build(TrayModel{});
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n" +
                              empty_lists + no_recent_no_daemon + settings_only);
    EXPECT_EQ(built.recent_position, 5u);
}

// With a single root, its actions stand flat in the menu in the order web, folder, pause, sync. A
// root without a connection or server has web, pause and sync disabled; only its folder stays
// usable.
TEST_F(TrayMenuTest, OneRootThatIsNotConnectedHasItsActionsStraightInTheMenu) {
    TrayModel model;
    model.roots = {pictures};
    const Built built = build(model);
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n"
                          "item line:p2 \"Pictures: not running\" [dot not_running]\n"
                          "separator\n"
                          "item web:p2 \"Open in browser\" [web/light] disabled\n"
                          "item folder:p2 \"Open folder\" [folder/light]\n"
                          "item pause:p2 \"Pause\" [pause/light] disabled\n"
                          "item sync:p2 \"Sync now\" [sync/light] disabled\n"
                          "separator\n" +
                              empty_lists + no_recent_no_daemon + settings_only);
    EXPECT_EQ(built.recent_position, 12u);
}

TEST_F(TrayMenuTest, OneConnectedRootAndOnePausedRoot) {
    TrayModel model;
    model.daemon_connected = true;
    model.roots = {docs};
    Built built = build(model);
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n"
                          "item line:d1 \"Docs: synced at 14:07\" [dot synced]\n"
                          "separator\n"
                          "item web:d1 \"Open in browser\" [web/light]\n"
                          "item folder:d1 \"Open folder\" [folder/light]\n"
                          "item pause:d1 \"Pause\" [pause/light]\n"
                          "item sync:d1 \"Sync now\" [sync/light]\n"
                          "separator\n" +
                              empty_lists + no_recent_with_daemon + settings_only);
    EXPECT_EQ(built.recent_position, 12u);

    // Same model with the paused root: only the pause item changes, to resume.
    model.roots = {music};
    built = build(model);
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n"
                          "item line:m3 \"Music: paused\" [dot paused]\n"
                          "separator\n"
                          "item web:m3 \"Open in browser\" [web/light]\n"
                          "item folder:m3 \"Open folder\" [folder/light]\n"
                          "item resume:m3 \"Resume\" [resume/light]\n"
                          "item sync:m3 \"Sync now\" [sync/light]\n"
                          "separator\n" +
                              empty_lists + no_recent_with_daemon + settings_only);
    EXPECT_EQ(built.recent_position, 12u);
}

// The example of two roots A and B, A first, with a problem in the registry and no update.
TEST_F(TrayMenuTest, TwoRootsRunBottomUpWithTheRegistryLineBelowTheirLines) {
    // With two or more roots, each gets a submenu whose actions run in the reverse of the
    // single-root order. The root lines and submenus appear in reverse model order, and the
    // registry line sits below the root lines in the status group.
    TrayModel model;
    model.daemon_connected = true;
    model.registry_problem.emplace("cannot read /home/ana/.local/share/Murla/roots.json: it is not JSON");
    model.roots = {docs, pictures};
    const Built built = build(model);
    EXPECT_EQ(built.text,
              "item quit \"Quit Murla Tray\" [quit/light]\n"
              "separator\n"
              "item line:p2 \"Pictures: not running\" [dot not_running]\n"
              "item line:d1 \"Docs: synced at 14:07\" [dot synced]\n"
              "item line:registry \"cannot read /home/ana/.local/share/Murla/roots.json: it is not JSON\" [dot error]\n"
              "separator\n"
              "submenu root:p2 \"Pictures\" [dot not_running]\n"
              "  item sync:p2 \"Sync now\" [sync/light] disabled\n"
              "  item pause:p2 \"Pause\" [pause/light] disabled\n"
              "  item folder:p2 \"Open folder\" [folder/light]\n"
              "  item web:p2 \"Open in browser\" [web/light] disabled\n"
              "submenu root:d1 \"Docs\" [dot synced]\n"
              "  item sync:d1 \"Sync now\" [sync/light]\n"
              "  item pause:d1 \"Pause\" [pause/light]\n"
              "  item folder:d1 \"Open folder\" [folder/light]\n"
              "  item web:d1 \"Open in browser\" [web/light]\n"
              "separator\n" +
                  empty_lists + no_recent_with_daemon + settings_only);
    // Quit, separator, three status lines, separator, two submenus, separator and three lists put
    // recent at 12.
    EXPECT_EQ(built.recent_position, 12u);
}

// An update available adds a separator and an update entry just before Settings.
TEST_F(TrayMenuTest, ThreeRootsAndAnUpdate) {
    TrayModel model;
    model.daemon_connected = true;
    model.roots = {docs, pictures, music};
    model.update_available.emplace("0.2.0");
    const Built built = build(model);
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n"
                          "item line:m3 \"Music: paused\" [dot paused]\n"
                          "item line:p2 \"Pictures: not running\" [dot not_running]\n"
                          "item line:d1 \"Docs: synced at 14:07\" [dot synced]\n"
                          "separator\n"
                          "submenu root:m3 \"Music\" [dot paused]\n"
                          "  item sync:m3 \"Sync now\" [sync/light]\n"
                          "  item resume:m3 \"Resume\" [resume/light]\n"
                          "  item folder:m3 \"Open folder\" [folder/light]\n"
                          "  item web:m3 \"Open in browser\" [web/light]\n"
                          "submenu root:p2 \"Pictures\" [dot not_running]\n"
                          "  item sync:p2 \"Sync now\" [sync/light] disabled\n"
                          "  item pause:p2 \"Pause\" [pause/light] disabled\n"
                          "  item folder:p2 \"Open folder\" [folder/light]\n"
                          "  item web:p2 \"Open in browser\" [web/light] disabled\n"
                          "submenu root:d1 \"Docs\" [dot synced]\n"
                          "  item sync:d1 \"Sync now\" [sync/light]\n"
                          "  item pause:d1 \"Pause\" [pause/light]\n"
                          "  item folder:d1 \"Open folder\" [folder/light]\n"
                          "  item web:d1 \"Open in browser\" [web/light]\n"
                          "separator\n" +
                              empty_lists + no_recent_with_daemon +
                              "separator\n"
                              "item update \"Murla 0.2.0 is available\u2026\" [update/light]\n"
                              "item settings \"Settings\u2026\" [settings/light]\n");
    // Three root lines and three submenus push recent to 13, one further than with two roots.
    EXPECT_EQ(built.recent_position, 13u);
}

// Only the registry line: the status group is not empty, the root group is.
TEST_F(TrayMenuTest, ARegistryProblemWithoutRoots) {
    // The registry line alone forms the status group: quit 0, separator 1, registry 2, separator
    // 3, lists 4 to 6, recent 7.
    TrayModel model;
    model.registry_problem.emplace("no roots on this device yet");
    const Built built = build(model);
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n"
                          "item line:registry \"no roots on this device yet\" [dot error]\n"
                          "separator\n" +
                              empty_lists + no_recent_no_daemon + settings_only);
    EXPECT_EQ(built.recent_position, 7u);
}

// Conflict ids are "conflict:" plus the root id plus the number, kept whole even when the id holds
// a colon. Recent ids carry the build's generation, 7 here, and the entry's index. The counts in
// the labels add the listed lines to the "more" count: 2 conflicts and 9 more give "Conflicts
// (11)". The deleted submenu's label shows no count. Notes come before the lines, and "And N more"
// comes after them. An ampersand in a label is doubled.
TEST_F(TrayMenuTest, ListsWithLinesNotesAndMore) {
    TrayModel model;
    model.daemon_connected = true;
    model.recent = {{"14:07 \u2191 notes/plan.txt added", "/r", "/r/notes/plan.txt"},
                    {"14:05 \u2193 a & b.txt changed", "/r", "/r/a & b.txt"}};
    model.deleted = {"report.pdf, 12.0 KiB, 14:00"};
    model.deleted_notes = {"Pictures: no daemon is running to ask"};
    model.deleted_more = 3;
    model.problems = {"Docs: the disk is full"};
    model.problems_more = 0;
    model.conflicts = {{"13:58 draft.txt from laptop", "d1", 41}, {"13:50 plan.txt from phone", "root:odd", 7}};
    model.conflict_notes = {"Pictures: asking its daemon\u2026"};
    model.conflicts_more = 9;
    const Built built = build(model, 7);
    EXPECT_EQ(built.text, "item quit \"Quit Murla Tray\" [quit/light]\n"
                          "separator\n"
                          "submenu menu:conflicts \"Conflicts (11)\" [conflicts/light]\n"
                          "  item note \"Pictures: asking its daemon\u2026\" disabled\n"
                          "  item conflict:d1:41 \"13:58 draft.txt from laptop\"\n"
                          "  item conflict:root:odd:7 \"13:50 plan.txt from phone\"\n"
                          "  item note \"And 9 more\" disabled\n"
                          "  separator\n"
                          "  item open:conflicts \"Open in the window\u2026\" [open/light]\n"
                          "submenu menu:problems \"Problems (1)\" [problems/light]\n"
                          "  item problems \"Docs: the disk is full\"\n"
                          "  separator\n"
                          "  item open:problems \"Open in the window\u2026\" [open/light]\n"
                          "submenu menu:deleted \"Recently deleted\" [deleted/light]\n"
                          "  item note \"Pictures: no daemon is running to ask\" disabled\n"
                          "  item deleted \"report.pdf, 12.0 KiB, 14:00\"\n"
                          "  item note \"And 3 more\" disabled\n"
                          "  separator\n"
                          "  item open:deleted \"Open in the window\u2026\" [open/light]\n"
                          "submenu recent \"Recent activity\" [recent/light]\n"
                          "  item recent:7:0 \"14:07 \u2191 notes/plan.txt added\"\n"
                          "  item recent:7:1 \"14:05 \u2193 a && b.txt changed\"\n" +
                              settings_only);
    EXPECT_EQ(built.recent_position, 5u);
}

// Notes stand instead of the empty text, and only "more" with no lines still counts.
TEST_F(TrayMenuTest, NotesWithoutLinesAndMoreWithoutLines) {
    // With no problem lines but 4 more, the empty text still shows, followed by "And 4 more", and
    // the label counts 4. Conflict notes replace the empty text entirely.
    TrayModel model;
    model.deleted_notes = {"No daemon is running to ask"};
    model.problems_more = 4;
    model.conflict_notes = {"Docs: cannot list them: the daemon did not answer within 60 s", "Music: asking its daemon\u2026"};
    const Built built = build(model);
    EXPECT_EQ(built.text,
              "item quit \"Quit Murla Tray\" [quit/light]\n"
              "separator\n"
              "submenu menu:conflicts \"Conflicts\" [conflicts/light]\n"
              "  item note \"Docs: cannot list them: the daemon did not answer within 60 s\" disabled\n"
              "  item note \"Music: asking its daemon\u2026\" disabled\n"
              "  separator\n"
              "  item open:conflicts \"Open in the window\u2026\" [open/light]\n"
              "submenu menu:problems \"Problems (4)\" [problems/light]\n"
              "  item note \"No problems\" disabled\n"
              "  item note \"And 4 more\" disabled\n"
              "  separator\n"
              "  item open:problems \"Open in the window\u2026\" [open/light]\n"
              "submenu menu:deleted \"Recently deleted\" [deleted/light]\n"
              "  item note \"No daemon is running to ask\" disabled\n"
              "  separator\n"
              "  item open:deleted \"Open in the window\u2026\" [open/light]\n" +
                  no_recent_no_daemon + settings_only);
    EXPECT_EQ(built.recent_position, 5u);
}

// All 100 problem lines are shown in order, the label counts 100 plus 20, and the empty text is
// absent.
TEST_F(TrayMenuTest, AHundredProblemsAndTwentyMore) {
    TrayModel model;
    for (int i = 0; i < 100; ++i) model.problems.push_back(fmt::format("problem {}", i));
    model.problems_more = 20;
    auto built = build_tray_menu(shell, model, 1);
    ASSERT_TRUE(built.ok()) << built.error();
    const std::string text = shell.render(*built->menu);
    EXPECT_NE(text.find("submenu menu:problems \"Problems (120)\" [problems/light]\n"
                        "  item problems \"problem 0\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("  item problems \"problem 99\"\n"
                        "  item note \"And 20 more\" disabled\n"
                        "  separator\n"
                        "  item open:problems \"Open in the window\u2026\" [open/light]\n"
                        "submenu menu:deleted"),
              std::string::npos);
    EXPECT_EQ(text.find("No problems"), std::string::npos);
    EXPECT_EQ(built->recent_position, 5u);
}

// Labels are cut to 90 scalars, ellipsis included, counted before ampersands are doubled: "Q&A: "
// is 5, plus 84 z's and the ellipsis make 90. A tab becomes a space.
TEST_F(TrayMenuTest, LabelsAreCleanedForTheMenu) {
    TrayModel model;
    model.roots = {root("q", "Q&A", std::string(120, 'z'), Light::Waiting), root("c", "tab\there", "x", Light::Error)};
    model.update_available.emplace("1.0 & more");
    const Built built = build(model);
    EXPECT_NE(built.text.find("item line:q \"Q&&A: " + std::string(84, 'z') + "\u2026\" [dot waiting]\n"),
              std::string::npos);
    EXPECT_NE(built.text.find("submenu root:q \"Q&&A\" [dot waiting]\n"), std::string::npos);
    EXPECT_NE(built.text.find("submenu root:c \"tab here\" [dot error]\n"), std::string::npos);
    EXPECT_NE(built.text.find("item update \"Murla 1.0 && more is available\u2026\" [update/light]\n"),
              std::string::npos);
}

// The label of the entry with this id, as the shell got it; empty when there is none.
std::string label_of(const std::string& menu, const std::string& kind_and_id) {
    // Entries are rendered as kind and id followed by a space and the quoted label.
    const std::string head = kind_and_id + " \"";
    // A top-level entry starts a line, so the newline prefix keeps "item line:r1" from matching
    // inside another entry's text.
    std::size_t at = menu.find("\n" + head);
    // Entries inside a submenu are indented by two spaces instead.
    if (at == std::string::npos) at = menu.find("  " + head);  // inside a submenu
    if (at == std::string::npos) return "";
    // Searching for head again from the match skips the prefix, newline or spaces, and lands just
    // past the opening quote.
    const std::size_t from = menu.find(head, at) + head.size();
    // The label ends at the last quote before the line's end, so a quote inside the label does not
    // cut it short.
    return menu.substr(from, menu.rfind('"', menu.find('\n', from)) - from);
}

// However long a root's name, its line in the menu keeps the daemon's state and reason whole: the
// name gives way, in its middle, so roots whose names begin alike stay told apart too.
TEST_F(TrayMenuTest, LongRootNamesGiveWayToWhatTheirLinesSay) {
    using status::testing::Status;
    // A fixed UTC zone makes the rendered times deterministic.
    const status::testing::ScopedTimeZone utc_zone{"UTC"};
    // 14:07:30, so last_synced at now minus 60 shows as 14:06 and paused_since at now minus 600
    // shows as 13:57.
    const std::int64_t now = status::testing::utc(2024, 3, 5, 14, 7, 30);
    const TrayModelSources sources{settings::Clock::H24, false, std::nullopt};
    const auto root_at = [](const Status& status, const std::string& name, const std::string& id) {
        return status::testing::root_with(hub::connection::Connected{status.get()}, "/home/ann/" + name, id);
    };

    hub::HubSnapshot one;
    one.roots = {root_at(Status("error").detail("the disk is full"),
                         "Projektunterlagen Kunde M\u00fcller GmbH 2023 - Abschlussbericht und Belege", "r1")};
    Built built = build(build_tray_model(one, now, sources));
    // The status text stays whole while the name is cut in its middle: it keeps its first 19
    // characters, an ellipsis and its tail.
    EXPECT_EQ(label_of(built.text, "item line:r1"),
              "Projektunterlagen K\u2026GmbH 2023 - Abschlussbericht und Belege: sync failed: the disk is full");

    // 24 roots whose names of 121 characters differ only at their end.
    const std::pair<Status, std::string> states[] = {
        {Status("synced").last_synced(now - 60), "synced at 14:06"},
        {Status("error").detail("the disk is full"), "sync failed: the disk is full"},
        {Status("paused").paused_since(now - 600), "paused by you since 13:57"},
    };
    hub::HubSnapshot many;
    for (int i = 0; i < 24; ++i) {
        // 113 letters A and " Teil NN" make 121 characters. The names differ only in their last
        // two digits, so a cut at the end would make them all look alike.
        const std::string name = fmt::format("{} Teil {:02}", std::string(113, 'A'), i);
        ASSERT_EQ(name.size(), 121u);
        // The three states cycle, so each root's expected status text is states[i % 3].second.
        many.roots.push_back(root_at(states[i % 3].first, name, fmt::format("r{}", i)));
    }
    built = build(build_tray_model(many, now, sources));
    for (int i = 0; i < 24; ++i) {
        const std::string line = label_of(built.text, fmt::format("item line:r{}", i));
        EXPECT_TRUE(line.ends_with(fmt::format("{:02}: {}", i, states[i % 3].second))) << line;
        // Every line is exactly 90 scalars, since each name is longer than the space left beside
        // its status.
        EXPECT_EQ(utf8::count_scalars(line), 90u) << line;
        const std::string submenu = label_of(built.text, fmt::format("submenu root:r{}", i));
        EXPECT_TRUE(submenu.ends_with(fmt::format(" Teil {:02}", i))) << submenu;
        // Submenu labels carry only the name, cut to 90 with its distinguishing end kept.
        EXPECT_EQ(utf8::count_scalars(submenu), 90u) << submenu;
    }
    // The problems and the notes of the lists name their root the same way.
    for (const std::string& problem : build_tray_model(many, now, sources).problems) {
        EXPECT_LE(utf8::count_scalars(problem), 90u) << problem;
        EXPECT_TRUE(problem.ends_with(": Sync failed: the disk is full") || problem.ends_with(": Paused by you since 13:57"))
            << problem;
    }
    // label_of returns the first note found, whose root name is shortened the same way and ends in
    // "Teil 00".
    const std::string note = label_of(built.text, "item note");
    EXPECT_TRUE(note.ends_with("00: asking its daemon\u2026")) << note;
}

// The flag must already be set when the shell gets its first call, and every call must see it set.
// Symbols then use their dark variant, while status dots carry no theme suffix.
TEST_F(TrayMenuTest, TheDarkFlagIsStoredBeforeAnyEntryAndColoursEverySymbol) {
    TrayModel model;
    model.dark_theme = true;
    model.roots = {docs};
    std::vector<bool> flag_at_call;
    shell.on_call([&](std::size_t) { flag_at_call.push_back(DARK_MENU_ICONS.load()); });
    const Built dark = build(model);
    ASSERT_FALSE(flag_at_call.empty());
    EXPECT_EQ(flag_at_call, std::vector<bool>(flag_at_call.size(), true));
    EXPECT_EQ(dark.text.find("/light]"), std::string::npos);
    EXPECT_NE(dark.text.find("item settings \"Settings\u2026\" [settings/dark]\n"), std::string::npos);
    EXPECT_NE(dark.text.find("item line:d1 \"Docs: synced at 14:07\" [dot synced]\n"), std::string::npos);

    // Back to the light theme: the next build draws them dark grey again.
    model.dark_theme = false;
    // Building again with the light theme clears the flag before the first call and leaves it
    // cleared.
    flag_at_call.clear();
    const Built light = build(model);
    EXPECT_EQ(flag_at_call, std::vector<bool>(flag_at_call.size(), false));
    EXPECT_EQ(light.text.find("/dark]"), std::string::npos);
    EXPECT_FALSE(DARK_MENU_ICONS.load());
}

// The shell's first failure, at any call, ends the build with its message; nothing survives.
TEST_F(TrayMenuTest, AFailureOfTheShellAtAnyCallEndsTheBuild) {
    // The model is filled so that almost every kind of entry is built, and the whole build needs
    // over 40 shell calls.
    TrayModel model;
    model.dark_theme = true;
    model.registry_problem.emplace("it is not JSON");
    model.roots = {docs, music};
    model.recent = {{"a", "/r", "/r/a"}};
    model.conflicts = {{"c", "d1", 1}};
    model.deleted_notes = {"n"};
    model.problems_more = 2;
    model.update_available.emplace("0.2.0");

    RecordingMenuShell counting;
    const auto whole = build_tray_menu(counting, model, 1);
    ASSERT_TRUE(whole.ok());
    const std::size_t calls = counting.calls();
    ASSERT_GT(calls, 40u);

    // Failing each call number in turn checks several things. The build stops exactly at the
    // failing call, with that call's message. Nothing the shell made stays live. The dark flag
    // stays set, since it is stored before the first call.
    for (std::size_t n = 1; n <= calls; ++n) {
        RecordingMenuShell failing;
        failing.fail_at_call(n, fmt::format("call {} refused", n));
        DARK_MENU_ICONS = false;
        const auto built = build_tray_menu(failing, model, 1);
        ASSERT_FALSE(built.ok()) << "call " << n;
        EXPECT_EQ(built.error(), fmt::format("call {} refused", n));
        EXPECT_EQ(failing.calls(), n) << "the build went on after the failure";
        EXPECT_EQ(failing.live(), 0u) << "call " << n;
        EXPECT_TRUE(DARK_MENU_ICONS.load());
    }
}

// A second build with the same model issues as many shell calls again and yields the same text: no
// entry is reused between builds.
TEST_F(TrayMenuTest, EveryBuildDrawsAndMakesEverythingAnew) {
    TrayModel model;
    model.roots = {docs, pictures};
    const Built first = build(model, 1);
    const std::size_t calls = shell.calls();
    const Built second = build(model, 2);
    EXPECT_EQ(first.text, second.text);
    EXPECT_EQ(shell.calls(), 2 * calls);
}

TEST(TrayMenuLabels, CountsOnlyAboveZero) {
    EXPECT_EQ(conflicts_menu_label(0), "Conflicts");
    EXPECT_EQ(conflicts_menu_label(1), "Conflicts (1)");
    // The largest 64-bit count is printed in full.
    EXPECT_EQ(conflicts_menu_label(18446744073709551615u), "Conflicts (18446744073709551615)");
    EXPECT_EQ(problems_menu_label(0), "Problems");
    EXPECT_EQ(problems_menu_label(120), "Problems (120)");
}

// Both the order of the groups and the order of entries within each group are reversed, and an
// empty group stays empty in its mirrored place.
TEST(ReverseMenuGroups, ReversesGroupsAndTheirEntries) {
    std::array<std::vector<std::string>, 5> groups{{{"settings", "update"}, {"recent", "deleted"}, {}, {"line"},
                                                    {"quit"}}};
    reverse_menu_groups(groups);
    const std::array<std::vector<std::string>, 5> expected{{{"quit"}, {"line"}, {}, {"deleted", "recent"},
                                                            {"update", "settings"}}};
    EXPECT_EQ(groups, expected);
}

}  // namespace
}  // namespace murla::tray
