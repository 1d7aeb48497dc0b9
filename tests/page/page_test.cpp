// The page script in the real web view: polls, tabs, notices, the six tabs and their commands, with
// a scripted dispatcher behind the bridge. The page's one-second timer is real, so each test keeps
// one window and walks through its scenario in steps.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "page/page_harness.h"

namespace murla::test {
namespace {

using namespace std::chrono_literals;

// Small helpers inside the page: cards of the content area, buttons by their text, texts.
constexpr const char* page_helpers = R"JS(
window.T = {
  cards: () => [...document.querySelectorAll('#content > .card')],
  card: (i) => T.cards()[i],
  button: (scope, text) => [...(scope || document).querySelectorAll('button')].find((b) => b.textContent === text),
  texts: (selector, scope) => [...(scope || document).querySelectorAll(selector)].map((e) => e.textContent),
  click: (scope, text) => { const b = T.button(scope, text); if (!b) throw new Error('no button ' + text); b.click(); return true; },
  tab: (name) => document.querySelector(`#tabs button[data-tab="${name}"]`).click(),
  mark: () => { const first = document.getElementById('content').firstElementChild; if (first) first.__kept = true; },
  marked: () => { const first = document.getElementById('content').firstElementChild; return Boolean(first && first.__kept); },
  now: 1800000000000,
};
Date.now = () => T.now;
)JS";

// A keptreply: a call answered later by the test.
struct Held {
    Json args;
    std::shared_ptr<PageReply> reply;
};

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(start_test_display(), "") << "the page tests need a display"; }

    void open(Json snapshot, PageOptions options = {}) {
        page_ = std::make_unique<PageHarness>(std::move(snapshot), options);
        ASSERT_TRUE(page_->open()) << page_->console_text();
        page_->run(page_helpers);
    }

    void TearDown() override {
        if (page_ && page_->window_open()) {
            EXPECT_EQ(page_->policy_violations(), 0);
        }
        if (page_) {
            EXPECT_EQ(page_->refused_lines(), 0) << page_->console_text();
        }
        page_.reset();
    }

    PageHarness& page() { return *page_; }
    Json eval(const std::string& expression) { return page_->eval(expression); }
    void run(const std::string& statements) { page_->run(statements); }
    std::string text(const std::string& expression) { return eval(expression).get<std::string>(); }
    // Changes the snapshot and waits until the page has taken it.
    void poll_with(const std::function<void(Json&)>& change) {
        change(page_->snapshot());
        ASSERT_TRUE(page_->wait_for_poll());
    }
    bool wait_calls(const std::string& name, size_t count) {
        return page_->wait_until([&] { return page_->count(name) >= count; });
    }
    bool disabled(const std::string& scope, const std::string& label) {
        return eval("T.button(" + scope + ", " + Json(label).dump() + ").disabled").get<bool>();
    }

    std::unique_ptr<PageHarness> page_;
};

TEST_F(PageTest, StatusTabDrawsRootsAndRedrawsOnlyOnChange) {
    open(load_fixture("three_roots.json"));

    EXPECT_EQ(text("document.getElementById('overall-text').textContent"), "Murla: not running");
    EXPECT_EQ(text("document.getElementById('overall-dot').className"), "dot not_running");
    EXPECT_EQ(eval("T.texts('#tabs button')"),
              Json({"Status", "Recent activity", "Problems (3)", "Conflicts (2)", "Recently deleted", "Settings"}));
    EXPECT_EQ(eval("T.texts('#tabs button.on')"), Json({"Status"}));
    EXPECT_EQ(eval("document.getElementById('notice').hidden"), true);
    EXPECT_EQ(eval("document.getElementById('deleted-bar').hidden"), true);

    EXPECT_EQ(eval("T.texts('#content > .card h2')"), Json({"Documents", "Pictures", "Old Projects"}));
    EXPECT_EQ(eval("T.cards().map((c) => c.querySelector('h2 .dot').className)"),
              Json({"dot synced", "dot syncing", "dot not_running"}));
    EXPECT_EQ(eval("T.texts('#content .headline')"),
              Json({"synced at 15:07", "sending 12 files, 48.2 MiB of 310.0 MiB", "not running, since 09:12"}));
    EXPECT_EQ(eval("T.texts('#content .card > .meta')"),
              Json({"server https://sync.example.org · daemon 0.1.29", "server https://photos.example.org · daemon 0.1.28",
                    ""}));

    // A root that is not up: no sync, no pause; its folder opens; no server, no browser.
    EXPECT_TRUE(disabled("T.card(2)", "Sync now"));
    EXPECT_TRUE(disabled("T.card(2)", "Pause"));
    EXPECT_FALSE(disabled("T.card(2)", "Open folder"));
    EXPECT_TRUE(disabled("T.card(2)", "Open in browser"));
    EXPECT_FALSE(disabled("T.card(0)", "Sync now"));
    EXPECT_FALSE(disabled("T.card(0)", "Open in browser"));

    run("T.click(T.card(0), 'Sync now'); T.click(T.card(1), 'Pause'); T.click(T.card(2), 'Open folder');"
        "T.click(T.card(0), 'Open in browser');");
    ASSERT_TRUE(wait_calls("open_server", 1));
    EXPECT_EQ(page().calls_of("act").at(0).args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","what":"sync_now"})"));
    EXPECT_EQ(page().calls_of("act").at(1).args, Json::parse(R"({"rootId":"c41d08b5e2a94f67","what":"pause"})"));
    EXPECT_EQ(page().calls_of("open_folder").at(0).args, Json::parse(R"({"rootId":"9e0b77aa13c54d21"})"));
    EXPECT_EQ(page().calls_of("open_server").at(0).args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f"})"));

    // A poll that only moves the clock draws nothing.
    run("T.mark()");
    poll_with([](Json& state) { state["now"] = state["now"].get<int64_t>() + 1; });
    poll_with([](Json& state) { state["now"] = state["now"].get<int64_t>() + 1; });
    EXPECT_TRUE(eval("T.marked()").get<bool>());

    // Any other change redraws.
    poll_with([](Json& state) {
        state["roots"][1]["headline"] = "synced at 15:30";
        state["roots"][1]["paused_by_you"] = true;
    });
    EXPECT_FALSE(eval("T.marked()").get<bool>());
    EXPECT_EQ(text("T.card(1).querySelector('.headline').textContent"), "synced at 15:30");
    run("T.click(T.card(1), 'Resume')");
    ASSERT_TRUE(wait_calls("act", 3));
    EXPECT_EQ(page().calls_of("act").at(2).args, Json::parse(R"({"rootId":"c41d08b5e2a94f67","what":"resume"})"));

    // A refused command puts its text in the notice bar.
    page().on("open_folder", [](const Json&, std::shared_ptr<PageReply> reply) {
        reply->refuse("the desktop could not open /mnt/backup/Old Projects: No such file or directory");
    });
    run("T.click(T.card(2), 'Open folder')");
    ASSERT_TRUE(page().wait_until([&] { return !eval("document.getElementById('notice').hidden").get<bool>(); }));
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "the desktop could not open /mnt/backup/Old Projects: No such file or directory");
}

TEST_F(PageTest, TabRequestsAndNoticesFollowTheirSequenceNumbers) {
    Json state = load_fixture("three_roots.json");
    state["tab"] = Json::array({3, "problems"});
    state["notice"] = Json::array({5, "The daemon did not take that: paused by you"});
    open(state);

    // The first answer acts on the hub's current request and notice.
    EXPECT_EQ(eval("T.texts('#tabs button.on')"), Json({"Problems (3)"}));
    EXPECT_EQ(eval("document.getElementById('notice').hidden"), false);
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "The daemon did not take that: paused by you");

    // A person moves on and closes the notice; the same numbers change nothing.
    run("T.tab('status'); document.getElementById('notice-close').click();");
    EXPECT_EQ(eval("document.getElementById('notice').hidden"), true);
    page().wait_for_poll();
    page().wait_for_poll();
    EXPECT_EQ(eval("T.texts('#tabs button.on')"), Json({"Status"}));
    EXPECT_EQ(eval("document.getElementById('notice').hidden"), true);

    // A new request moves the page; a notice with an empty text takes its number and leaves the bar.
    poll_with([](Json& s) {
        s["tab"] = Json::array({4, "recent"});
        s["notice"] = Json::array({6, ""});
    });
    EXPECT_EQ(eval("T.texts('#tabs button.on')"), Json({"Recent activity"}));
    EXPECT_EQ(eval("document.getElementById('notice').hidden"), true);
    poll_with([](Json& s) { s["notice"] = Json::array({7, "first line\nsecond line"}); });
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"), "first line\nsecond line");
    EXPECT_EQ(eval("document.getElementById('notice-text').offsetHeight > 20").get<bool>(), true);
    poll_with([](Json& s) { s["notice"] = Json::array({8, ""}); });
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"), "first line\nsecond line");
    EXPECT_EQ(eval("document.getElementById('notice').hidden"), false);

    // A request for the tab in view draws it anew.
    run("T.mark()");
    poll_with([](Json& s) { s["tab"] = Json::array({9, "recent"}); });
    EXPECT_FALSE(eval("T.marked()").get<bool>());

    // A refused snapshot keeps the last drawing and says why in the notice bar.
    run("T.mark()");
    page().refuse_snapshot("the hub starts before the window");
    ASSERT_TRUE(page().wait_for_poll());
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "The tray cannot read its own state: the hub starts before the window");
    EXPECT_TRUE(eval("T.marked()").get<bool>());
    EXPECT_EQ(eval("T.cards().length"), 3);
}

TEST_F(PageTest, NoRootsShowsOneCardOnEveryTabButSettings) {
    Json state = load_fixture("three_roots.json");
    state["roots"] = Json::array();
    state["registry_error"] = "cannot read /home/ana/.local/share/Murla/roots.json: Permission denied (os error 13)";
    open(state);

    EXPECT_EQ(text("document.getElementById('overall-text').textContent"), "Murla: no roots");
    EXPECT_EQ(eval("T.texts('#tabs button')"),
              Json({"Status", "Recent activity", "Problems", "Conflicts", "Recently deleted", "Settings"}));
    for (std::string tab : {"status", "recent", "problems", "conflicts", "deleted"}) {
        run("T.tab('" + tab + "')");
        EXPECT_EQ(eval("T.cards().length"), 1) << tab;
        EXPECT_EQ(eval("[...T.card(0).children].map((e) => e.textContent)"),
                  Json({"cannot read /home/ana/.local/share/Murla/roots.json: Permission denied (os error 13)",
                        "A root appears here once `murla init` or `murla clone` made it, or its daemon started."}))
            << tab;
    }
    EXPECT_EQ(page().count("refresh_conflicts") + page().count("deleted"), 0u);
    run("T.tab('settings')");
    EXPECT_EQ(eval("T.texts('#content > .card > h2')"), Json({"Updates", "Start at login", "Clock"}));

    run("T.tab('status')");
    poll_with([](Json& s) { s["registry_error"] = nullptr; });
    EXPECT_EQ(text("T.card(0).firstElementChild.textContent"), "No roots on this device yet.");
}

TEST_F(PageTest, TextsFromOutsideStayText) {
    Json state = load_fixture("three_roots.json");
    state["roots"][0]["name"] = "<img src=x onerror=\"document.title='owned'\"><b>bold</b>";
    state["roots"][0]["path"] = "/home/ana/<script>document.title='owned'</script>";
    state["roots"][0]["recent"][0]["path"] = "<style>body{display:none}</style>notes.txt";
    state["roots"][0]["problems"] = Json::array({{{"what", "<i>why</i>"}, {"todo", "<u>what to do</u>"}}});
    state["notice"] = Json::array({1, "<em>notice</em>"});
    open(state);

    for (std::string tab : {"status", "recent", "problems", "conflicts"}) {
        run("T.tab('" + tab + "')");
        EXPECT_EQ(eval("document.querySelectorAll('#content img, #content b, #content script, #content style, "
                       "#content i, #content u').length"),
                  0)
            << tab;
        EXPECT_EQ(text("T.card(0).querySelector('h2').textContent"),
                  "<img src=x onerror=\"document.title='owned'\"><b>bold</b>");
    }
    EXPECT_EQ(eval("document.querySelectorAll('#notice em').length"), 0);
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"), "<em>notice</em>");
    EXPECT_EQ(text("document.title"), "Murla Tray");
    EXPECT_EQ(eval("document.querySelectorAll('[style]').length"), 0);
}

TEST_F(PageTest, OneConfirmationAtATimeAndForgetBusyMarks) {
    std::vector<Held> forgets;
    open(load_fixture("three_roots.json"));
    page().on("forget", [&](const Json& args, std::shared_ptr<PageReply> reply) { forgets.push_back({args, reply}); });

    // Only the gone root has the forget controls.
    EXPECT_EQ(eval("T.cards().map((c) => Boolean(T.button(c, 'Forget…')))"), Json({false, false, true}));
    run("T.click(T.card(2), 'Forget…')");
    EXPECT_EQ(eval("T.texts('#content .confirm > div:first-child')"),
              Json({"/mnt/backup/Old Projects comes off this device's list of roots. Nothing in it or on the server "
                    "changes, and should the root come back there, its daemon lists it again when it starts."}));

    // Asking to keep one side of a conflict closes the forget confirmation.
    run("T.tab('conflicts'); T.click(T.card(0), 'Keep the original…');");
    EXPECT_EQ(eval("T.texts('#content .confirm > div:first-child')"),
              Json({"budget (conflict from ana-laptop).ods goes to the Trash, and the original stays. The server keeps "
                    "both versions in its history."}));
    run("T.tab('problems')");
    EXPECT_EQ(eval("document.querySelectorAll('#content .confirm').length"), 0);

    // Cancel, then forget from the Problems tab; the call is refused and the buttons come back.
    run("T.click(T.card(2), 'Forget…'); T.click(T.card(2), 'Cancel');");
    EXPECT_EQ(eval("document.querySelectorAll('#content .confirm').length"), 0);
    run("T.click(T.card(2), 'Forget…'); T.click(T.card(2), 'Take it off the list');");
    ASSERT_TRUE(page().wait_until([&] { return forgets.size() == 1; }));
    EXPECT_EQ(forgets[0].args, Json::parse(R"({"rootId":"9e0b77aa13c54d21"})"));
    EXPECT_TRUE(disabled("T.card(2)", "Forget…"));
    EXPECT_EQ(eval("document.querySelectorAll('#content .confirm').length"), 0);
    forgets[0].reply->refuse("/mnt/backup/Old Projects holds this root again, so it stays on the list: nothing was taken off");
    ASSERT_TRUE(page().wait_until([&] { return !disabled("T.card(2)", "Forget…"); }));
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "/mnt/backup/Old Projects holds this root again, so it stays on the list: nothing was taken off");

    // Accepted: the text goes to the notice bar and the buttons wait until the root has left.
    run("T.click(T.card(2), 'Forget…'); T.click(T.card(2), 'Take it off the list');");
    ASSERT_TRUE(page().wait_until([&] { return forgets.size() == 2; }));
    forgets[1].reply->answer(Json("/mnt/backup/Old Projects is off this device's list of roots.").dump());
    ASSERT_TRUE(page().wait_until([&] {
        return text("document.getElementById('notice-text').textContent") ==
               "/mnt/backup/Old Projects is off this device's list of roots.";
    }));
    page().wait_for_poll();
    EXPECT_TRUE(disabled("T.card(2)", "Forget…"));
    run("T.tab('status')");
    EXPECT_TRUE(disabled("T.card(2)", "Forget…"));

    Json gone = page().snapshot()["roots"][2];
    poll_with([](Json& s) { s["roots"].erase(2); });
    EXPECT_EQ(eval("T.cards().length"), 2);
    // Should it come back later, it can be forgotten again.
    poll_with([&](Json& s) { s["roots"].push_back(gone); });
    EXPECT_FALSE(disabled("T.card(2)", "Forget…"));
}

TEST_F(PageTest, RecentActivityRowsShowAndCopyTheChangedPath) {
    Json state = load_fixture("three_roots.json");
    state["roots"][0]["recent"].push_back(
        {{"time", 1797240000}, {"direction", "down"}, {"change", "retitled"}, {"path", "a.txt"}, {"to", nullptr},
         {"when", "10:40"}});
    open(state);
    page().on("copy_change_path", [](const Json& args, std::shared_ptr<PageReply> reply) {
        reply->answer(Json("Copied /home/ana/Documents/" + args["path"].get<std::string>()).dump());
    });
    run("T.tab('recent')");

    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('tr')].map((r) => [...r.cells].map((c) => c.textContent))"),
              Json::parse(R"([["15:07","↑ sent","added","notes/plan.txt"],
                              ["14:58","↓ came","moved","old → archive/old"],
                              ["14:40","↓ came","metadata changed","taxes/2026/receipts.pdf"],
                              ["13:40","↑ sent","conflict copy made","budget.ods"],
                              ["10:40","↓ came","retitled","a.txt"]])"));
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('td.dir')].slice(0, 2).map((c) => c.title)"),
              Json({"sent from here", "from the server"}));
    EXPECT_EQ(text("T.card(0).querySelector('tr').title"),
              "Click to show it in Explorer, right-click to copy its path");
    EXPECT_EQ(text("T.card(1).querySelector('.empty').textContent"), "Nothing synced since the daemon started.");
    EXPECT_EQ(text("T.card(2).querySelector('.empty').textContent"),
              "Its daemon is not running, so its activity cannot be read.");

    // A move passes where the item went; the right click keeps the page's own menu away.
    run("T.card(0).querySelectorAll('tr')[1].click()");
    EXPECT_EQ(eval("T.card(0).querySelectorAll('tr')[1].dispatchEvent("
                   "new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2}))"),
              false);
    run("T.card(0).querySelectorAll('tr')[0].click()");
    ASSERT_TRUE(wait_calls("show_change", 2));
    ASSERT_TRUE(wait_calls("copy_change_path", 1));
    EXPECT_EQ(page().calls_of("show_change")[0].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","path":"archive/old"})"));
    EXPECT_EQ(page().calls_of("show_change")[1].args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","path":"notes/plan.txt"})"));
    EXPECT_EQ(page().calls_of("copy_change_path")[0].args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","path":"archive/old"})"));
    ASSERT_TRUE(page().wait_until(
        [&] { return text("document.getElementById('notice-text').textContent") == "Copied /home/ana/Documents/archive/old"; }));
}

}  // namespace
}  // namespace murla::test
