/*
 * Tests how menu entries are made and drawn. menu_glyph_kind picks a symbol for an id from its
 * exact word, or head and tail. The item factories are run through a RecordingMenuShell that
 * prints each entry as one text line: its kind, id, quoted label, an optional icon tag, and
 * "disabled" when off. Labels have '&' doubled and tabs and newlines made into spaces, and a long
 * label is cut with an ellipsis. Glyph icons take the DARK_MENU_ICONS flag at the time they are
 * drawn, while dots show their light. A failing shell call becomes the factory's error and leaves
 * no live objects.
 */
#include "tray/menu_items.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/recording_menu_shell.h"

namespace murla::tray {
namespace {

using glyph::MenuGlyph;
using status::Light;
using testing::RecordingMenuShell;

// Matching is exact and case-sensitive. Bare words like "settings" and "quit" match only with no
// colon, while action words like "open" and "sync" need a colon: "open" gives nothing but "open:"
// gives Open. "menu:" ids need one exact lowercase word after the colon, so "menu:deleted:" and
// "menu:Deleted" get no symbol.
TEST(MenuGlyphKind, JudgesAnIdByItsWordBeforeTheFirstColon) {
    struct Case {
        std::string id;
        std::optional<MenuGlyph> symbol;
    };
    const Case cases[] = {
        {"settings", MenuGlyph::Settings},
        {"update", MenuGlyph::Update},
        {"recent", MenuGlyph::Recent},
        {"quit", MenuGlyph::Quit},
        {"menu:deleted", MenuGlyph::Deleted},
        {"menu:problems", MenuGlyph::Problems},
        {"menu:conflicts", MenuGlyph::Conflicts},
        {"open:deleted", MenuGlyph::Open},
        {"open:", MenuGlyph::Open},
        {"open:x:y", MenuGlyph::Open},
        {"sync:root-1", MenuGlyph::Sync},
        {"sync:", MenuGlyph::Sync},
        {"pause:r", MenuGlyph::Pause},
        {"resume:r", MenuGlyph::Resume},
        {"resume:", MenuGlyph::Resume},
        {"folder:a:b", MenuGlyph::Folder},
        {"web:", MenuGlyph::Web},
        // No symbol.
        {"settings:", std::nullopt},
        {"settings:x", std::nullopt},
        {"quit:now", std::nullopt},
        {"opener:x", std::nullopt},
        {"open", std::nullopt},
        {"sync", std::nullopt},
        {"menu:", std::nullopt},
        {"menu:recent", std::nullopt},
        {"menu:deleted:", std::nullopt},
        {"menu:Deleted", std::nullopt},
        {"Settings", std::nullopt},
        {"note", std::nullopt},
        {"deleted", std::nullopt},
        {"problems", std::nullopt},
        {"conflicts", std::nullopt},
        {"recent:none", std::nullopt},
        {"recent:3:0", std::nullopt},
        {"conflict:r:5", std::nullopt},
        {"line:r", std::nullopt},
        {"line:registry", std::nullopt},
        {"root:r", std::nullopt},
        {":sync", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_glyph_kind(c.id), c.symbol) << '"' << c.id << '"';
}

class MenuItems : public ::testing::Test {
protected:
    // DARK_MENU_ICONS is a process-wide flag, so it is reset on both sides of each test to keep
    // one test's setting from reaching another.
    void SetUp() override { DARK_MENU_ICONS = false; }
    void TearDown() override { DARK_MENU_ICONS = false; }

    // One entry, placed in a menu of its own and printed.
    std::string shown(Result<MenuEntryPtr> entry) {
        EXPECT_TRUE(entry.ok()) << entry.error();
        auto menu = shell.make_menu();
        EXPECT_TRUE(shell.append(**menu, std::move(*entry)).ok());
        return shell.render(**menu);
    }

    RecordingMenuShell shell;
};

TEST_F(MenuItems, ItemsGetTheSymbolOfTheirIdAndCleanLabels) {
    struct Case {
        std::string id;
        std::string label;
        bool enabled;
        std::string shown;
    };
    const std::string hundred(100, 'x');
    // Worked labels: "Q&A\tnotes" becomes "Q&&A notes", and "A && B" becomes "A &&&& B" because
    // each '&' is doubled on its own. The 100-character label is shown as 89 x's and an ellipsis.
    // "note" and "deleted" have no symbol, so they print no icon tag.
    const Case cases[] = {
        {"settings", "Settings\u2026", true, "item settings \"Settings\u2026\" [settings/light]\n"},
        {"sync:r", "Sync now", false, "item sync:r \"Sync now\" [sync/light] disabled\n"},
        {"note", "Q&A\tnotes", false, "item note \"Q&&A notes\" disabled\n"},
        {"deleted", hundred, true, "item deleted \"" + std::string(89, 'x') + "\u2026\"\n"},
        {"open:", "A && B", true, "item open: \"A &&&& B\" [open/light]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(make_menu_item(shell, c.id, c.label, c.enabled)), c.shown);
    // The owned variant takes an id built at run time and draws it the same as a fixed one.
    EXPECT_EQ(shown(make_menu_item_owned(shell, "resume:" + std::string("r1"), "Resume", true)),
              "item resume:r1 \"Resume\" [resume/light]\n");
    // The given glyph is used whatever the id says.
    EXPECT_EQ(shown(make_action_icon_item(shell, "anything", "A", true, MenuGlyph::Web)),
              "item anything \"A\" [web/light]\n");
}

TEST_F(MenuItems, SymbolsTakeTheColourOfTheFlagAtTheTimeTheyAreDrawn) {
    // The flag is read at draw time, so the same quit item prints "quit/dark" here and would print
    // "quit/light" with the flag off.
    DARK_MENU_ICONS = true;
    EXPECT_EQ(shown(make_menu_item(shell, "quit", "Quit Murla Tray", true)),
              "item quit \"Quit Murla Tray\" [quit/dark]\n");
    EXPECT_EQ(shown(make_submenu_with_icon(shell, "menu:deleted", "Recently deleted", MenuGlyph::Deleted)),
              "submenu menu:deleted \"Recently deleted\" [deleted/dark]\n");
    // Dots keep the colours of their lights.
    EXPECT_EQ(shown(make_red_dot_item(shell, "roots.json: no")), "item line:registry \"roots.json: no\" [dot error]\n");
    DARK_MENU_ICONS = false;
    // With the flag turned back off, the next drawn icon is light again.
    EXPECT_EQ(shown(make_recent_submenu(shell)), "submenu recent \"Recent activity\" [recent/light]\n");
}

TEST_F(MenuItems, SubmenusAndStatusLines) {
    // A submenu's icon may be a Light, drawn as a dot, or std::monostate for no icon at all.
    EXPECT_EQ(shown(make_submenu_with_icon(shell, "root:a", "Docs & more", Light::NotRunning)),
              "submenu root:a \"Docs && more\" [dot not_running]\n");
    EXPECT_EQ(shown(make_submenu_with_icon(shell, "x", "Plain", std::monostate{})), "submenu x \"Plain\"\n");
    // A status line's id is "line:" plus the entry's id. Its label comes from the entry's text
    // with the newline made a space, and its dot from the entry's light.
    const status::TrayRootEntry root{"r-9", "Pictures", "Pictures: syncing\nnow", true, false, Light::Syncing};
    EXPECT_EQ(shown(make_status_line_item(shell, root)), "item line:r-9 \"Pictures: syncing now\" [dot syncing]\n");
    EXPECT_EQ(shown(make_separator(shell)), "separator\n");
}

TEST_F(MenuItems, AFailureOfTheShellIsTheFactorysFailure) {
    // One shell call is told to fail with this text, so the factory must hand that text back as
    // its error.
    shell.fail_at_call(1, "cannot make a menu icon");
    const auto item = make_menu_item(shell, "settings", "Settings\u2026", true);
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(item.error(), "cannot make a menu icon");
    // A live count of zero means nothing the factory made before the failure is left behind.
    EXPECT_EQ(shell.live(), 0u);
}

}  // namespace
}  // namespace murla::tray
