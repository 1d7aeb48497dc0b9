// The page script in the tray's real window: polls, tabs, notices, the six tabs and their commands,
// with a scripted dispatcher behind the bridge. The page's one-second timer is real, so each test keeps
// one window and walks through its scenario in steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/conflict_actions.h"
#include "settings/scoped_env.h"
#include "status/local_time.h"
#include "gui/page_calls.h"
#include "hub/hub.h"
#include "page/page_harness.h"
#include "support/many_deleted.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"
#include "support/tree_listing.h"
#include "update/update_now.h"

namespace murla::test {
namespace {

using namespace std::chrono_literals;
namespace step = test::step;

// Small helpers inside the page: cards of the content area, buttons by their text, texts.
constexpr const char* page_helpers = R"JS(
window.T = {
  cards: () => [...document.querySelectorAll('#content > .card, #deleted-cards:not(.away) > .card')],
  card: (i) => T.cards()[i],
  button: (scope, text) => [...(scope || document).querySelectorAll('button')].find((b) => b.textContent === text),
  texts: (selector, scope) => [...(scope || document).querySelectorAll(selector)].map((e) => e.textContent),
  click: (scope, text) => { const b = T.button(scope, text); if (!b) throw new Error('no button ' + text); b.click(); return true; },
  tab: (name) => document.querySelector(`#tabs button[data-tab="${name}"]`).click(),
  // Counts what changes in the header and the content area from now on.
  mark: () => {
    T.changes = 0;
    if (!T.watch) {
      T.watch = new MutationObserver((records) => { T.changes += records.length; });
      for (const node of [document.querySelector('header'), document.getElementById('content')]) {
        T.watch.observe(node, {subtree: true, childList: true, characterData: true, attributes: true});
      }
    }
  },
  marked: () => { T.changes += T.watch.takeRecords().length; return T.changes === 0; },
  // Records every change in the content area from now on; `T.take()` hands over the records so far.
  record: () => {
    T.records = [];
    if (!T.recorder) {
      T.recorder = new MutationObserver((records) => T.records.push(...records));
      T.recorder.observe(document.getElementById('content'),
                         {subtree: true, childList: true, characterData: true, attributes: true});
    }
  },
  take: () => { T.records.push(...T.recorder.takeRecords()); const taken = T.records; T.records = []; return taken; },
  // A change described: its kind and where, as the path of elements from the content area.
  describe: (record) => {
    const path = [];
    for (let node = record.target; node && node.id !== 'content'; node = node.parentNode) {
      path.unshift(node.nodeType === 1 ? node.tagName.toLowerCase() + (node.id ? '#' + node.id : '') +
        [...node.classList].map((c) => '.' + c).join('') : '#text');
    }
    return `${record.type}${record.attributeName ? ' ' + record.attributeName : ''} in ${path.join(' > ')}` +
      (record.removedNodes && record.removedNodes.length ? ` (${record.removedNodes.length} taken out)` : '');
  },
  // The changes of `records` outside every one of `nodes`, described.
  strays: (records, ...nodes) => records.filter((r) => !nodes.some((n) => n && n.contains(r.target))).map(T.describe),
  rows: (i) => [...T.card(i).querySelectorAll('tr')],
  paths: (i) => T.rows(i).map((r) => r.querySelector('td.what > div').textContent),
  // Tags each row of the tab with its place, to tell a row kept from one made anew.
  tagRows: () => { for (const i of T.cards().keys()) T.rows(i).forEach((row, at) => { row.tag = at; }); },
  keptRows: (i, count) => T.rows(i).slice(0, count).every((row, at) => row.tag === at),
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
        if (!page_->open()) throw std::runtime_error("the page never drew");
        page_->run(page_helpers);
    }

    // No scenario may have the policy refuse anything: no inline script or style, no style attribute.
    void TearDown() override {
        if (page_ && page_->window_open()) {
            EXPECT_EQ(page_->policy_violations(), 0);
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
    // The page on the Conflicts tab, its first root at `root` served by `daemon` and showing
    // `rows`; `conflict` goes to the tray's own dispatcher.
    void open_conflicts_of(const TestDaemon& daemon, const std::filesystem::path& root, Json rows) {
        fresh_hub().write([&](hub::HubState& state) {
            state.roots.push_back(hub::new_root_state({root.string(), daemon.root_id(), "", 0}));
        });
        Json snapshot = load_fixture("three_roots.json");
        snapshot["roots"][0]["root_id"] = daemon.root_id();
        snapshot["roots"][0]["conflicts"]["open"] = std::move(rows);
        open(snapshot);
        page().use_tray_command("conflict");
        run("T.tab('conflicts')");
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
    // The requests to the daemons are answered, and their buttons are back.
    ASSERT_TRUE(page().wait_until([&] { return eval("document.querySelector('[aria-busy]') === null").get<bool>(); }));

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

// From the click until the answer, a button that asks a root's daemon says so and waits: a
// second click sends nothing. A refusal names the root.
TEST_F(PageTest, ADaemonRequestShowsItIsUnderWayAndGoesOnce) {
    open(load_fixture("three_roots.json"));
    std::vector<Held> held;
    page().on("act", [&](const Json& args, std::shared_ptr<PageReply> reply) { held.push_back({args, reply}); });
    const std::string pictures = "T.card(1)";
    const auto buttons = [&](const std::string& card) {
        return eval("[...T.card(" + card + ").querySelectorAll('.buttons button')].map((b) => [b.textContent, b.disabled])");
    };

    run("T.click(T.card(1), 'Pause')");
    ASSERT_TRUE(wait_calls("act", 1));
    EXPECT_EQ(buttons("1"), Json::parse(R"([["Sync now",false],["Pausing…",true],["Open folder",false],["Open in browser",false]])"));
    EXPECT_EQ(text(pictures + ".querySelector('[aria-busy]').textContent"), "Pausing…");
    // Clicked again, and through a poll that redraws the card: nothing more goes out.
    run("T.card(1).querySelectorAll('.buttons button')[1].click()");
    poll_with([](Json& state) { state["roots"][1]["headline"] = "sending 11 files"; });
    EXPECT_EQ(buttons("1")[1], Json::parse(R"(["Pausing…",true])"));
    // Another kind goes out beside it, and waits as well.
    run("T.click(T.card(1), 'Sync now')");
    ASSERT_TRUE(wait_calls("act", 2));
    EXPECT_EQ(buttons("1")[0], Json::parse(R"(["Syncing…",true])"));
    EXPECT_EQ(page().count("act"), 2u);
    EXPECT_EQ(held[0].args, Json::parse(R"({"rootId":"c41d08b5e2a94f67","what":"pause"})"));

    held[0].reply->refuse("The daemon of Pictures did not take that: cannot pause now: a sync is under way");
    ASSERT_TRUE(page().wait_until([&] { return buttons("1")[1] == Json::parse(R"(["Pause",false])"); }));
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "The daemon of Pictures did not take that: cannot pause now: a sync is under way");
    EXPECT_EQ(buttons("1")[0], Json::parse(R"(["Syncing…",true])"));
    held[1].reply->answer("null");
    ASSERT_TRUE(page().wait_until([&] { return buttons("1")[0] == Json::parse(R"(["Sync now",false])"); }));
    run("T.click(T.card(1), 'Pause')");
    ASSERT_TRUE(wait_calls("act", 3));
    held[2].reply->answer("null");
}

// The card as the tray writes it: the server that "Open in browser" opens, the registry's or else
// the daemon's, with its password masked and its length bounded so that the buttons stay in view;
// the Recent activity rows that the menu lists too, each showing where its actions act.
TEST_F(PageTest, TheTraysOwnCardsShowTheServerItOpensAndTheRowsItActsOn) {
    daemon::DaemonStatus status;
    status.state = "synced";
    status.version = "0.1.29";
    using K = daemon::ChangeKind;
    const auto change = [](std::int64_t time, K kind, std::string path, std::optional<std::string> to = std::nullopt) {
        return daemon::Activity{time, daemon::Direction::Up, kind, std::move(path), std::move(to)};
    };
    status.recent = {change(1797256020, K::Added, "notes/a.txt"), change(1797256010, K::Changed, "../escape.txt"),
                     change(1797256000, K::Moved, "a.txt", "../x.txt"), change(1797255990, K::Changed, "/etc/passwd"),
                     change(1797255980, K::Changed, "line\nbreak.txt")};
    daemon::DaemonStatus plain = status;
    plain.recent.clear();
    plain.server = "https://d.example/";
    const std::string long_server = "https://ann:secret@sync.example.org/" + std::string(5000, 'a');
    fresh_hub().write([&](hub::HubState& state) {
        hub::RootState sync = hub::new_root_state({"/home/ann/Sync", "r-sync", long_server, 0});
        sync.connection = hub::connection::Connected{status};
        hub::RootState other = hub::new_root_state({"/home/ann/Plain", "r-plain", "", 0});
        other.connection = hub::connection::Connected{plain};
        state.roots = {std::move(sync), std::move(other)};
    });
    open(load_fixture("three_roots.json"));
    page().use_tray_command("snapshot");
    ASSERT_TRUE(page().wait_until([&] { return eval("T.texts('#content > .card h2')") == Json({"Sync", "Plain"}); }));

    const std::string meta = text("T.card(0).querySelector('.meta').textContent");
    EXPECT_TRUE(meta.starts_with("server https://ann:***@sync.example.org/aaa")) << meta;
    EXPECT_EQ(meta.find("secret"), std::string::npos) << meta;
    EXPECT_LT(meta.size(), 300u);
    EXPECT_TRUE(eval("T.button(T.card(0), 'Open in browser').getBoundingClientRect().bottom <= window.innerHeight").get<bool>());
    EXPECT_EQ(text("T.card(1).querySelector('.meta').textContent"), "server https://d.example/ · daemon 0.1.29");
    EXPECT_FALSE(disabled("T.card(1)", "Open in browser"));

    run("T.tab('recent')");
    EXPECT_EQ(eval("T.texts('td.p', T.card(0))"), Json({"notes/a.txt", "etc/passwd", "line\u23CEbreak.txt"}));
    run("T.card(0).querySelectorAll('tr')[2].click(); T.card(0).querySelectorAll('tr')[1].click()");
    ASSERT_TRUE(wait_calls("show_change", 2));
    EXPECT_EQ(page().calls_of("show_change")[0].args, Json({{"rootId", "r-sync"}, {"path", "line\nbreak.txt"}}));
    EXPECT_EQ(page().calls_of("show_change")[1].args, Json({{"rootId", "r-sync"}, {"path", "/etc/passwd"}}));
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

TEST_F(PageTest, RefusalsOfThePolicyAreCounted) {
    // The count that every scenario checks sees a refusal when there is one.
    open(load_fixture("three_roots.json"));
    EXPECT_EQ(page().policy_violations(), 0);
    run("const inline = document.createElement('script'); inline.textContent = 'window.ran = true';"
        "document.body.append(inline); document.body.setAttribute('style', 'color: red');");
    page().pump(200ms);
    EXPECT_EQ(eval("window.ran === true"), false);
    EXPECT_EQ(page().policy_violations(), 2);
    page_.reset();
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
         {"when", "10:40"}, {"shown", "a.txt"}});
    state["roots"][0]["recent_more"] = 99950;  // the daemon reported that many more
    state["roots"][2]["recent_more"] = 7;      // a root that is not up shows none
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
    EXPECT_EQ(eval("T.cards().map((c) => T.texts('.meta', c))"),
              Json::parse(R"([["The daemon reported 99950 older changes, not shown here."], [], []])"));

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

TEST_F(PageTest, ConflictsAskAtMostEveryThreeSecondsAndSettleWithConfirmation) {
    std::vector<Held> actions;
    open(load_fixture("three_roots.json"));
    page().on("conflict", [&](const Json& args, std::shared_ptr<PageReply> reply) { actions.push_back({args, reply}); });
    page().on("refresh_conflicts", [](const Json&, std::shared_ptr<PageReply> reply) {
        reply->refuse("the daemon did not answer within 60 s");
    });

    // Shown: one ask for every root that is up.
    run("T.tab('conflicts')");
    ASSERT_TRUE(wait_calls("refresh_conflicts", 2));
    EXPECT_EQ(page().calls_of("refresh_conflicts")[0].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f"})"));
    EXPECT_EQ(page().calls_of("refresh_conflicts")[1].args, Json::parse(R"({"rootId":"c41d08b5e2a94f67"})"));
    // Shown again within 3,000 ms: nothing; at 3,000 ms: again.
    run("T.now += 2999; T.tab('status'); T.tab('conflicts');");
    page().pump(300ms);
    EXPECT_EQ(page().count("refresh_conflicts"), 2u);
    run("T.now += 1; T.tab('conflicts');");
    ASSERT_TRUE(wait_calls("refresh_conflicts", 4));

    EXPECT_EQ(text("T.card(0).querySelector('.card > .meta').textContent"), "listed at 15:21");
    EXPECT_EQ(text("T.card(1).querySelector('.empty').textContent"), "Asking its daemon…");
    EXPECT_EQ(eval("T.card(1).querySelector('.card > .meta')"), nullptr);
    EXPECT_EQ(text("T.card(2).querySelector('.empty').textContent"),
              "Its daemon is not running, so its conflicts cannot be listed.");
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('li')].map((li) => [li.firstChild.textContent, "
                   "li.querySelector('.todo').textContent])"),
              Json::parse(R"([["budget (conflict from ana-laptop).ods",
                               "the competing version of budget.ods, from ana-laptop at 13:40"],
                              ["minutes (conflict from office-pc).docx",
                               "the competing version of what is since deleted, from office-pc at 14:10 · the copy is not on this device"]])"));
    // Enabled states: the first has both sides here; the second neither.
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('li .buttons')].map((row) => [...row.querySelectorAll('button')]"
                   ".map((b) => [b.textContent, b.disabled]))"),
              Json::parse(R"([[["Show in folder",false],["Open both",false],["Keep the original…",false],["Keep the copy…",false]],
                              [["Show in folder",true],["Open both",true],["Keep the original…",true],["Keep the copy…",true]]])"));
    // Each condition alone: the original only here allows showing but not keeping the original.
    poll_with([](Json& s) {
        auto& c = s["roots"][0]["conflicts"]["open"][1];
        c["original_here"] = true;
    });
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('li')[1].querySelectorAll('button')].map((b) => b.disabled)"),
              Json({false, false, true, true}));

    // "Show in folder" runs at once; its answer goes to the notice bar; the lists are asked again
    // at once, although 3,000 ms have not passed.
    run("T.click(T.card(0).querySelectorAll('li')[0], 'Show in folder')");
    ASSERT_TRUE(page().wait_until([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","seq":4411,"what":"show",)"
                                           R"("copy_display":"budget (conflict from ana-laptop).ods",)"
                                           R"("original_display":"budget.ods","time":1797250800,)"
                                           R"("device_name":"ana-laptop"})"));
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('li')[0].querySelectorAll('button')].map((b) => b.disabled)"),
              Json({true, true, true, true}));
    EXPECT_EQ(page().count("refresh_conflicts"), 4u);
    actions[0].reply->answer("null");
    ASSERT_TRUE(wait_calls("refresh_conflicts", 6));
    ASSERT_TRUE(page().wait_until([&] {
        return !eval("T.card(0).querySelectorAll('li')[0].querySelector('button').disabled").get<bool>();
    }));

    // "Keep the copy…" asks first; the confirmation runs it; a refusal gives the buttons back.
    run("T.click(T.card(0).querySelectorAll('li')[0], 'Keep the copy…')");
    EXPECT_EQ(text("T.card(0).querySelector('.confirm > div').textContent"),
              "budget.ods goes to the Trash, and the copy takes its name. The server keeps both versions in its history.");
    EXPECT_EQ(eval("T.texts('.confirm button')"), Json({"Put the copy in its place", "Cancel"}));
    EXPECT_EQ(text("T.button(T.card(0), 'Put the copy in its place').className"), "act danger");
    run("T.click(T.card(0), 'Put the copy in its place')");
    ASSERT_TRUE(page().wait_until([&] { return actions.size() == 2; }));
    EXPECT_EQ(actions[1].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","seq":4411,"what":"keep_copy",)"
                                           R"("copy_display":"budget (conflict from ana-laptop).ods",)"
                                           R"("original_display":"budget.ods","time":1797250800,)"
                                           R"("device_name":"ana-laptop"})"));
    EXPECT_EQ(eval("document.querySelectorAll('#content .confirm').length"), 0);
    actions[1].reply->refuse("cannot move /home/ana/Documents/budget.ods to the Trash: Permission denied (os error 13)");
    ASSERT_TRUE(wait_calls("refresh_conflicts", 8));
    ASSERT_TRUE(page().wait_until([&] {
        return text("document.getElementById('notice-text').textContent") ==
               "cannot move /home/ana/Documents/budget.ods to the Trash: Permission denied (os error 13)";
    }));
    EXPECT_FALSE(eval("T.card(0).querySelectorAll('li')[0].querySelector('button').disabled").get<bool>());

    // A later snapshot brings the settled list, or the error of the last ask.
    poll_with([](Json& s) {
        s["roots"][0]["conflicts"]["open"].erase(0);
        s["roots"][1]["conflicts"] = Json::parse(
            R"({"at":1797256990,"at_when":"15:23","error":"the daemon did not answer within 60 s","open":[],"more":0})");
    });
    EXPECT_EQ(eval("T.card(0).querySelectorAll('li').length"), 1);
    EXPECT_EQ(text("T.card(1).querySelector('.empty').textContent"),
              "Cannot list them: the daemon did not answer within 60 s");
    EXPECT_EQ(eval("T.card(1).querySelector('.card > .meta')"), nullptr);
    EXPECT_EQ(eval("T.texts('#tabs button')[3]"), "Conflicts (1)");
    poll_with([](Json& s) { s["roots"][0]["conflicts"]["open"] = Json::array(); });
    EXPECT_EQ(text("T.card(0).querySelector('.empty').textContent"), "No conflict waits for you.");
    EXPECT_EQ(eval("T.texts('#tabs button')[3]"), "Conflicts");

    // The conflicts the daemon lists beyond those the page gets are counted, and said under the list.
    const std::string more_line = "[...T.card(0).querySelectorAll('.card > .meta')].map((m) => m.textContent)";
    EXPECT_EQ(eval(more_line), Json({"listed at 15:21"}));
    poll_with([](Json& s) {
        s["roots"][0]["conflicts"]["open"] = Json::parse(
            R"([{"seq":4416,"time":1797252600,"when":"14:10","device_name":"office-pc","copy_display":"a (conflict).txt",)"
            R"("original_display":"a.txt","copy_here":true,"original_here":true,"can_swap":true}])");
        s["roots"][0]["conflicts"]["more"] = 250;
    });
    EXPECT_EQ(eval("T.texts('#tabs button')[3]"), "Conflicts (251)");
    EXPECT_EQ(eval(more_line),
              Json({"listed at 15:21",
                    "The daemon listed 250 more conflicts, not shown here: they come forward as these are settled."}));
    poll_with([](Json& s) { s["roots"][0]["conflicts"]["more"] = 1; });
    EXPECT_EQ(eval(more_line)[1],
              "The daemon listed 1 more conflict, not shown here: it comes forward as these are settled.");
}

// Three conflicts of one root, each a copy and an original on disk. The daemon rebuilt its list
// meanwhile and now gives seq 3, shown as c's pair, to the notes/a pair. The page sends what it
// showed, and the tray's `conflict` moves nothing of a pair the person never confirmed; a question
// left open under a seq that now names another pair, or whose root left, is closed.
TEST_F(PageTest, AConflictActionDoesOnlyWhatItsConfirmationNamed) {
    const testing::TempFolder home;
    const std::filesystem::path root = home / "Sync";
    const std::filesystem::path a_copy = root / "notes" / "a (conflicted copy laptop).txt";
    const std::filesystem::path a = root / "notes" / "a.txt";
    const std::filesystem::path c_copy = root / "c (conflicted copy).txt";
    const std::filesystem::path c = root / "c.txt";
    for (const auto& path : {a_copy, a, c_copy, c}) testing::write_file(path, path.filename().string());
    const auto listed = [](std::uint64_t seq, const std::filesystem::path& copy, const std::filesystem::path& original,
                           const std::string& copy_display, const std::string& original_display) {
        return Json{{"seq", seq}, {"time", 1797250800}, {"device_name", "laptop"}, {"copy", copy.string()},
                    {"original", original.string()}, {"copy_display", copy_display},
                    {"original_display", original_display}};
    };
    const Json renumbered = {listed(1, root / "b (conflicted copy).txt", root / "b.txt", "b (conflicted copy).txt", "b.txt"),
                             listed(3, a_copy, a, "notes/a (conflicted copy laptop).txt", "notes/a.txt")};
    TestDaemon daemon(unique_root_id("renumbered"),
                      {{step::ReadLine{}, step::Send{reply_line(Json{{"reply", "conflicts"}, {"open", renumbered}}.dump())}}});

    // The page as it was listed before: seq 3 is c's pair.
    const auto view = [](std::uint64_t seq, const std::string& copy_display, const std::string& original_display) {
        return Json{{"seq", seq}, {"time", 1797250800}, {"when", "13:40"}, {"device_name", "laptop"},
                    {"copy_display", copy_display}, {"original_display", original_display},
                    {"copy_here", true}, {"original_here", true}, {"can_swap", true}};
    };
    open_conflicts_of(daemon, root, {view(3, "c (conflicted copy).txt", "c.txt")});
    const auto tree = test::tree_listing(root);
    const std::string row = "T.card(0).querySelector('li')";
    const std::string question = "T.texts('#content .confirm > div:first-child')";
    const auto notice_is = [&](const std::string& wanted) {
        return page().wait_until([&] { return text("document.getElementById('notice-text').textContent") == wanted; });
    };

    // Both keeping actions, confirmed on c's row: the tray refuses, and nothing on disk moves.
    const std::pair<const char*, const char*> actions[] = {{"Keep the original…", "Move the copy to the Trash"},
                                                           {"Keep the copy…", "Put the copy in its place"}};
    for (const auto& [ask, confirm] : actions) {
        run("T.click(" + row + ", " + Json(ask).dump() + ")");
        run("T.click(T.card(0), " + Json(confirm).dump() + ")");
        ASSERT_TRUE(notice_is(files::conflict_changed_text)) << ask;
        run("document.getElementById('notice-close').click()");
        ASSERT_TRUE(page().wait_until([&] { return !disabled(row, "Show in folder"); })) << ask;
    }
    ASSERT_EQ(page().tray_answers("conflict"), 2u);
    EXPECT_EQ(page().calls_of("conflict")[0].args,
              Json::parse(R"({"rootId":")" + daemon.root_id() + R"(","seq":3,"what":"keep_original",)"
                          R"("copy_display":"c (conflicted copy).txt","original_display":"c.txt",)"
                          R"("time":1797250800,"device_name":"laptop"})"));
    EXPECT_EQ(page().calls_of("conflict")[1].args["what"], "keep_copy");
    EXPECT_EQ(test::tree_listing(root), tree);

    // A question open on c's row stays through a poll that changes nothing of it, and closes when
    // the list gives its seq to another pair.
    run("T.click(" + row + ", 'Keep the original…')");
    poll_with([](Json& s) { s["roots"][0]["headline"] = "synced at 15:08"; });
    EXPECT_EQ(eval(question), Json({"c (conflicted copy).txt goes to the Trash, and the original stays. The server "
                                    "keeps both versions in its history."}));
    poll_with([&](Json& s) {
        s["roots"][0]["conflicts"]["open"] = {view(1, "b (conflicted copy).txt", "b.txt"),
                                              view(3, "notes/a (conflicted copy laptop).txt", "notes/a.txt")};
    });
    EXPECT_EQ(eval(question), Json::array());

    // One whose root leaves the snapshot is closed, and does not come back with the root.
    run("T.click(T.card(0).querySelectorAll('li')[1], 'Keep the copy…')");
    EXPECT_EQ(eval(question).size(), 1u);
    const Json left = page().snapshot()["roots"][0];
    poll_with([](Json& s) { s["roots"].erase(0); });
    poll_with([&](Json& s) { s["roots"].insert(s["roots"].begin(), left); });
    EXPECT_EQ(eval("T.card(0).querySelectorAll('li').length"), 2);
    EXPECT_EQ(eval(question), Json::array());

    // Confirmed on the row that shows the daemon's pair: the tray acts on that pair alone.
    run("T.click(T.card(0).querySelectorAll('li')[1], 'Keep the original…')");
    run("T.click(T.card(0), 'Move the copy to the Trash')");
    ASSERT_TRUE(notice_is("notes/a (conflicted copy laptop).txt is in the Trash; the original stays"));
    EXPECT_FALSE(std::filesystem::exists(a_copy));
    for (const auto& path : {a, c_copy, c}) EXPECT_EQ(testing::read_file(path), path.filename().string());
}

// The daemon gives seq 3 to a conflict made again between the same two names, a day later on
// another device, whose copy holds other bytes. A question opened on the row as it was is refused
// by the tray, and nothing moves; a poll that brings the conflict as it is now closes the question.
TEST_F(PageTest, AConflictMadeAgainUnderItsSeqIsNotTheOneConfirmed) {
    const testing::TempFolder home;
    const std::filesystem::path root = home / "Sync";
    const std::filesystem::path c_copy = root / "c (conflicted copy).txt";
    const std::filesystem::path c = root / "c.txt";
    testing::write_file(c_copy, "the copy made on the desktop, unseen");
    testing::write_file(c, "the original");
    const Json made_again = {{"seq", 3}, {"time", 1797250800 + 86400}, {"device_name", "desktop"},
                             {"copy", c_copy.string()}, {"original", c.string()},
                             {"copy_display", "c (conflicted copy).txt"}, {"original_display", "c.txt"}};
    TestDaemon daemon(unique_root_id("made-again"),
                      {{step::ReadLine{}, step::Send{reply_line(Json{{"reply", "conflicts"}, {"open", {made_again}}}.dump())}}});
    const auto view = [](std::int64_t time, const std::string& device) {
        return Json{{"seq", 3}, {"time", time}, {"when", "22:13"}, {"device_name", device},
                    {"copy_display", "c (conflicted copy).txt"}, {"original_display", "c.txt"},
                    {"copy_here", true}, {"original_here", true}, {"can_swap", true}};
    };
    open_conflicts_of(daemon, root, {view(1797250800, "laptop")});
    const auto tree = test::tree_listing(root);
    const std::string row = "T.card(0).querySelector('li')";
    const std::string question = "T.texts('#content .confirm > div:first-child')";

    run("T.click(" + row + ", 'Keep the original…')");
    run("T.click(T.card(0), 'Move the copy to the Trash')");
    ASSERT_TRUE(page().wait_until(
        [&] { return text("document.getElementById('notice-text').textContent") == files::conflict_changed_text; }));
    ASSERT_EQ(page().tray_answers("conflict"), 1u);
    EXPECT_EQ(page().calls_of("conflict")[0].args["time"], 1797250800);
    EXPECT_EQ(page().calls_of("conflict")[0].args["device_name"], "laptop");
    EXPECT_EQ(test::tree_listing(root), tree);

    // A question open on the row closes once the list shows the conflict made again, though its
    // seq and both names are the same; a change of the time alone, or of the device alone, does it.
    for (const auto& [time, device] : {std::pair<std::int64_t, const char*>{1797250800 + 86400, "laptop"},
                                       std::pair<std::int64_t, const char*>{1797250800, "desktop"}}) {
        poll_with([&](Json& s) { s["roots"][0]["conflicts"]["open"] = {view(1797250800, "laptop")}; });
        ASSERT_TRUE(page().wait_until([&] { return !disabled(row, "Keep the original…"); }));
        run("T.click(" + row + ", 'Keep the original…')");
        EXPECT_EQ(eval(question).size(), 1u);
        poll_with([&, time = time, device = device](Json& s) {
            s["roots"][0]["conflicts"]["open"] = {view(time, device)};
        });
        EXPECT_EQ(eval(question), Json::array()) << time << " " << device;
    }
}

TEST_F(PageTest, DeletedListsAreReusedForAMinuteAndLateAnswersAreDropped) {
    std::vector<Held> asks;
    open(load_fixture("three_roots.json"));
    page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) { asks.push_back({args, reply}); });
    const std::string first = "T.card(0)", second = "T.card(1)";
    auto rows = [&](const std::string& card) { return eval(card + ".querySelectorAll('tr').length").get<int>(); };
    auto head = [&](const std::string& card) { return text(card + ".querySelector('.card > .meta').textContent"); };
    auto empty = [&](const std::string& card) { return text(card + ".querySelector('.empty').textContent"); };

    run("T.tab('deleted')");
    EXPECT_EQ(eval("document.getElementById('deleted-bar').hidden"), false);
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 2; }));
    EXPECT_EQ(asks[0].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"shown":200})"));
    EXPECT_EQ(asks[1].args, Json::parse(R"({"rootId":"c41d08b5e2a94f67","days":30,"shown":200})"));
    EXPECT_EQ(empty(first), "Asking its daemon, which reads the server's history for it: the first time can take a minute.");
    EXPECT_EQ(empty("T.card(2)"), "Its daemon is not running, so what was deleted cannot be listed.");
    EXPECT_EQ(eval("T.texts('.card > .note').length"), 3);

    asks[0].reply->answer(deleted_list(450).dump());
    asks[1].reply->refuse("the daemon did not answer within 600 s");
    ASSERT_TRUE(page().wait_until([&] { return rows(first) > 0 && eval(second + ".querySelector('.empty')") != nullptr &&
                                               empty(second).starts_with("Cannot"); }));
    EXPECT_EQ(head(first), "450 deleted in the last 30 days · listed at 14:00");
    EXPECT_EQ(rows(first), 200);
    EXPECT_EQ(text(first + ".querySelector('.rows + .buttons button').textContent"), "Show more (250 not shown)");
    EXPECT_EQ(empty(second), "Cannot list it: the daemon did not answer within 600 s");

    // Within 60,000 ms the tab asks nothing, also for the root whose ask failed.
    run("T.now += 59999; T.tab('status'); T.tab('deleted');");
    page().pump(300ms);
    EXPECT_EQ(asks.size(), 2u);
    run("T.now += 1; T.tab('deleted');");
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 4; }));
    EXPECT_EQ(head(first), "450 deleted in the last 30 days · listed at 14:00 · asking again…");
    // Shown again while asking: no second ask.
    run("T.now += 100000; T.tab('deleted');");
    page().pump(300ms);
    EXPECT_EQ(asks.size(), 4u);

    // "Refresh" overtakes the asks under way; their answers come last and are dropped.
    run("document.getElementById('deleted-refresh').click()");
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 6; }));
    asks[4].reply->answer(deleted_list(3).dump());
    asks[5].reply->refuse("cannot ask the daemon: Connection refused (os error 111)");
    asks[2].reply->answer(deleted_list(450).dump());
    asks[3].reply->answer(deleted_list(9).dump());
    // The answers have gone out once the main loop has turned; a script run after them sees them taken.
    page().pump(100ms);
    eval("0");
    EXPECT_EQ(head(first), "3 deleted in the last 30 days · listed at 14:00");
    EXPECT_EQ(rows(first), 3);
    EXPECT_EQ(empty(second), "Cannot list it: cannot ask the daemon: Connection refused (os error 111)");

    // A failed ask again keeps the last list and says so in its head line.
    run("document.getElementById('deleted-refresh').click()");
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 8; }));
    asks[6].reply->refuse("the daemon closed without an answer");
    ASSERT_TRUE(page().wait_until([&] { return head(first).find("could not") != std::string::npos; }));
    EXPECT_EQ(head(first), "3 deleted in the last 30 days · listed at 14:00 · could not list it again: "
                           "the daemon closed without an answer");
    EXPECT_EQ(rows(first), 3);
    asks[7].reply->answer(deleted_list(0).dump());
    ASSERT_TRUE(page().wait_until([&] { return eval(second + ".querySelector('.empty')") != nullptr &&
                                               empty(second) == "Nothing to restore."; }));
    EXPECT_EQ(head(second), "0 deleted in the last 30 days · listed at 14:00");

    // A root that comes up while the tab is in view is asked at once, and once.
    poll_with([](Json& s) { s["roots"][2]["up"] = true; });
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 9; }));
    EXPECT_EQ(asks[8].args, Json::parse(R"({"rootId":"9e0b77aa13c54d21","days":30,"shown":200})"));
    EXPECT_EQ(empty("T.card(2)"), "Asking its daemon, which reads the server's history for it: the first time can take a minute.");
    ASSERT_TRUE(page().wait_for_poll());
    ASSERT_TRUE(page().wait_for_poll());
    EXPECT_EQ(asks.size(), 9u);
}

// The first root's daemon lists 450 items, of which the page gets the first 200: its search is
// the tray's, asked once the typing pauses. The second root's 5 come whole and the page searches
// them itself.
TEST_F(PageTest, DeletedSearchSelectionRestoreAndEscape) {
    std::vector<Held> restores;
    open(load_fixture("three_roots.json"));
    page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        const std::string query = args.value("query", "");
        const std::size_t shown = args.value("shown", 200);
        const std::size_t from = args.value("from", 0);
        reply->answer((args["rootId"] == "7f3a9c2e41d84b0f" ? deleted_list(450, 0, query, shown, from)
                                                            : deleted_list(5, 1000, query, shown, from)).dump());
    });
    page().on("undelete", [&](const Json& args, std::shared_ptr<PageReply> reply) { restores.push_back({args, reply}); });
    auto rows = [&](int card) { return eval("T.card(" + std::to_string(card) + ").querySelectorAll('tr').length").get<int>(); };
    auto head = [&](int card) {
        return text("T.card(" + std::to_string(card) + ").querySelector('.card > .meta').textContent");
    };
    auto more = [&](int card) {
        return eval("T.texts('.rows + .buttons button', T.card(" + std::to_string(card) + "))");
    };
    // Types the text, and waits for the tray's answer to the first root's search.
    auto search = [&](const std::string& query) {
        const size_t asked = page().count("deleted");
        run("const field = document.getElementById('deleted-search'); field.value = " + Json(query).dump() +
            "; field.dispatchEvent(new Event('input', {bubbles: true}));");
        ASSERT_TRUE(page().wait_until([&] {
            return page().count("deleted") > asked && head(0).find("searching") == std::string::npos;
        }));
    };
    auto tick = [&](int row) {
        run("T.card(0).querySelectorAll('tr')[" + std::to_string(row) + "].querySelector('input').click()");
    };

    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200 && rows(1) == 5; }));
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('tr')].slice(3, 6).map((r) => [...r.querySelectorAll('td.what > div')]"
                   ".map((d) => d.textContent))"),
              Json::parse(R"([["letters/item-3/", "3 files, 12.3 MiB · deleted 10:49 by ana-laptop"],
                              ["music/live/item-4.txt", "7.5 KiB · deleted 09:49 by office-pc"],
                              ["reports/2026/item-5.txt", "6.2 MiB · deleted 08:49 by phone · its folder is deleted too and comes back with it"]])"));
    EXPECT_EQ(text("T.card(0).querySelector('td.pick input').title"), "Select");
    EXPECT_EQ(eval("T.texts('button', T.card(0).querySelector('.buttons'))"), Json({"Restore selected", "Select all shown"}));
    EXPECT_TRUE(disabled("T.card(0)", "Restore selected"));
    EXPECT_EQ(more(0), Json({"Show more (250 not shown)"}));
    EXPECT_EQ(more(1), Json::array());
    EXPECT_EQ(page().count("deleted"), 2u);

    // Ticked items stay ticked when the search hides them, and count.
    tick(0);
    tick(1);
    EXPECT_EQ(eval("T.texts('button', T.card(0).querySelector('.buttons'))"),
              Json({"Restore selected (2)", "Select all shown", "Clear selection"}));
    search("  OFFICE-pc ");
    EXPECT_EQ(page().calls_of("deleted").back().args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"office-pc","from":0,"shown":200,"list":1})"));
    EXPECT_EQ(page().count("deleted"), 3u);  // the second root's whole list is searched in the page
    EXPECT_EQ(head(0), "450 deleted in the last 30 days, 150 matching · listed at 14:00");
    EXPECT_EQ(rows(0), 150);
    EXPECT_EQ(head(1), "5 deleted in the last 30 days, 2 matching · listed at 14:00");
    EXPECT_EQ(rows(1), 2);
    EXPECT_EQ(more(0), Json::array());
    EXPECT_EQ(text("T.card(0).querySelector('td.what > div').textContent"), "photos/raw/item-1.txt");
    EXPECT_TRUE(eval("T.card(0).querySelector('td.pick input').checked").get<bool>());
    EXPECT_EQ(text("T.button(T.card(0), 'Restore selected (2)').textContent"), "Restore selected (2)");
    search("ITEM-44");
    EXPECT_EQ(rows(0), 11);
    // An item far beyond the first 200 is found.
    search("item-449.");
    EXPECT_EQ(rows(0), 1);
    EXPECT_EQ(text("T.card(0).querySelector('td.what > div').textContent"), "music/live/item-449.txt");
    search("item-");
    EXPECT_EQ(rows(0), 200);
    EXPECT_EQ(more(0), Json({"Show more (250 not shown)"}));
    search("nothing like it");
    EXPECT_EQ(text("T.card(0).querySelector('.empty').textContent"), "Nothing deleted matches.");
    search("office-pc");

    // Restore the selection: the buttons wait, the ids leave the selection, the list is asked again.
    size_t asked = page().count("deleted");
    run("T.click(T.card(0), 'Restore selected (2)')");
    ASSERT_TRUE(page().wait_until([&] { return restores.size() == 1; }));
    EXPECT_EQ(restores[0].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","ids":["d1000","d1001"]})"));
    EXPECT_TRUE(disabled("T.card(0)", "Restore selected (2)"));
    EXPECT_TRUE(disabled("T.card(0)", "Select all shown"));
    EXPECT_TRUE(eval("T.card(0).querySelector('td.go button').disabled").get<bool>());
    EXPECT_FALSE(eval("T.card(0).querySelector('td.pick input').disabled").get<bool>());
    EXPECT_FALSE(eval("T.card(1).querySelector('td.go button').disabled").get<bool>());
    restores[0].reply->refuse("the daemon did not answer within 10 s");
    // The list is asked again, then searched again.
    ASSERT_TRUE(page().wait_until([&] { return page().count("deleted") >= asked + 2; }));
    EXPECT_EQ(page().calls_of("deleted")[asked].args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"shown":200})"));
    EXPECT_EQ(page().calls_of("deleted")[asked + 1].args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"office-pc","from":0,"shown":200,"list":1})"));
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 150; }));
    ASSERT_TRUE(page().wait_until([&] {
        return text("document.getElementById('notice-text').textContent") == "the daemon did not answer within 10 s";
    }));
    EXPECT_TRUE(disabled("T.card(0)", "Restore selected"));
    EXPECT_FALSE(disabled("T.card(0)", "Select all shown"));

    // One item's own button; its summary goes to the notice bar.
    run("T.card(1).querySelector('td.go button').click()");
    ASSERT_TRUE(page().wait_until([&] { return restores.size() == 2; }));
    EXPECT_EQ(restores[1].args, Json::parse(R"({"rootId":"c41d08b5e2a94f67","ids":["d2000"]})"));
    restores[1].reply->answer(Json("Brought back 1 item: music/live/item-1000.txt").dump());
    ASSERT_TRUE(page().wait_until([&] {
        return text("document.getElementById('notice-text').textContent") == "Brought back 1 item: music/live/item-1000.txt";
    }));

    // "Select all shown", then a new period empties the selection and asks every root at once.
    run("T.click(T.card(0), 'Select all shown')");
    EXPECT_EQ(text("T.card(0).querySelector('.buttons button').textContent"), "Restore selected (150)");
    asked = page().count("deleted");
    run("const days = document.getElementById('deleted-days'); days.value = '7';"
        "days.dispatchEvent(new Event('change', {bubbles: true}));");
    ASSERT_TRUE(page().wait_until([&] { return page().count("deleted") >= asked + 2; }));
    EXPECT_EQ(page().calls_of("deleted")[asked].args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":7,"shown":200})"));
    EXPECT_EQ(page().calls_of("deleted")[asked + 1].args,
              Json::parse(R"({"rootId":"c41d08b5e2a94f67","days":7,"shown":200})"));
    // The first root's new list is searched again once it comes.
    ASSERT_TRUE(page().wait_until([&] { return page().count("deleted") >= asked + 3; }));
    EXPECT_EQ(page().calls_of("deleted")[asked + 2].args,
              Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":7,"query":"office-pc","from":0,"shown":200,"list":1})"));
    ASSERT_TRUE(page().wait_until([&] {
        return head(0).starts_with("450 deleted in the last 7 days") && head(0).find("asking") == std::string::npos;
    }));
    EXPECT_EQ(text("T.card(0).querySelector('.buttons button').textContent"), "Restore selected");

    // Escape in the search field while it holds text clears it and keeps the window.
    run("document.getElementById('deleted-search').focus()");
    page().press_key(0xff1b);
    page().pump(200ms);
    EXPECT_EQ(page().count("close_window"), 0u);
    EXPECT_EQ(text("document.getElementById('deleted-search').value"), "");
    EXPECT_EQ(head(0), "450 deleted in the last 7 days · listed at 14:00");
    EXPECT_TRUE(page().window_open());
    // Escape during a composition, or once another listener has handled it, does nothing.
    run("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true, "
        "isComposing: true}))");
    run("const stop = (e) => e.preventDefault(); window.addEventListener('keydown', stop, {capture: true, once: true});"
        "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}))");
    page().pump(200ms);
    EXPECT_EQ(page().count("close_window"), 0u);
    // A refused close says why; the next Escape closes the window, and the process goes on.
    page().on("close_window", [](const Json&, std::shared_ptr<PageReply> reply) {
        reply->refuse("cannot close the window: the main loop has ended");
    });
    page().press_key(0xff1b);
    ASSERT_TRUE(page().wait_until([&] {
        return text("document.getElementById('notice-text').textContent") == "cannot close the window: the main loop has ended";
    }));
    EXPECT_EQ(page().calls_of("close_window").at(0).args, Json::object());
    page().on("close_window", [&](const Json&, std::shared_ptr<PageReply> reply) {
        reply->answer("null");
        page().close();
    });
    page().press_key(0xff1b);
    ASSERT_TRUE(page().wait_until([&] { return !page().window_open(); }));
    EXPECT_EQ(page().count("close_window"), 2u);
}

// A root whose daemon lists 1,000 items, through the tray's own "deleted" command and the answer
// it keeps: the page shows 200 rows and pages through every item, 200 more at each "Show more",
// with a search or without; a keystroke in the search shows the first 200 again, and what is
// ticked stays ticked when fewer rows are shown.
TEST_F(PageTest, DeletedShowMorePagesThroughEveryItem) {
    (void)fresh_hub();  // the tray's commands work with the process-wide hub
    // The list comes oldest first: its rows are shown in that order all the same.
    TestDaemon daemon(unique_root_id("show-more"),
                      {{step::ReadLine{}, step::Send{many_deleted_line(1000, 1796219000, ListOrder::OldestFirst)}}});
    Json snapshot = load_fixture("three_roots.json");
    Json root = snapshot["roots"][0];
    root["root_id"] = daemon.root_id();
    snapshot["roots"] = Json::array({root});
    open(snapshot);
    page().use_tray_command("deleted");
    auto rows = [&] { return eval("T.card(0).querySelectorAll('tr').length").get<int>(); };
    auto head = [&] { return text("T.card(0).querySelector('.card > .meta').textContent"); };
    auto more = [&] { return eval("T.texts('.rows + .buttons button', T.card(0))"); };
    auto path = [&](int row) {
        return text("T.card(0).querySelectorAll('tr')[" + std::to_string(row) + "].querySelector('td.what > div').textContent");
    };
    auto restore_label = [&] { return text("T.card(0).querySelector('.buttons button').textContent"); };
    auto show_more = [&](int now_shown) {
        run("T.card(0).querySelector('.rows + .buttons button').click()");
        return page().wait_until([&] { return rows() == now_shown; });
    };

    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows() == 200; }));
    EXPECT_TRUE(head().starts_with("1000 deleted in the last 30 days · listed at ")) << head();
    EXPECT_EQ(more(), Json({"Show more (800 not shown)"}));
    EXPECT_EQ(path(0), "docs/file-0.txt");
    EXPECT_EQ(path(199), "docs/file-199.txt");

    ASSERT_TRUE(show_more(400));
    EXPECT_EQ(more(), Json({"Show more (600 not shown)"}));
    EXPECT_EQ(path(399), "docs/file-399.txt");
    // The rows come from the answer the tray keeps, named by the number it gave it.
    const Json list = page().calls_of("deleted").back().args["list"];
    ASSERT_TRUE(list.is_number_unsigned() && list > 0) << list;
    EXPECT_EQ(page().calls_of("deleted").back().args,
              Json({{"rootId", daemon.root_id()}, {"days", 30}, {"query", ""}, {"from", 200}, {"shown", 400}, {"list", list}}));
    EXPECT_FALSE(eval("T.card(0).querySelector('.rows + .buttons button').disabled").get<bool>());
    run("T.click(T.card(0), 'Select all shown')");
    EXPECT_EQ(restore_label(), "Restore selected (400)");

    // A keystroke in the search: the first 200 matches, the 400 ticked items still count.
    run("document.getElementById('deleted-search').focus()");
    page().press_key(0x066);  // f
    ASSERT_TRUE(page().wait_until([&] {
        return head().find(", 999 matching") != std::string::npos && rows() == 200;
    }));
    EXPECT_EQ(more(), Json({"Show more (799 not shown)"}));
    EXPECT_EQ(restore_label(), "Restore selected (400)");
    ASSERT_TRUE(show_more(400));
    EXPECT_EQ(more(), Json({"Show more (599 not shown)"}));
    EXPECT_EQ(page().calls_of("deleted").back().args,
              Json({{"rootId", daemon.root_id()}, {"days", 30}, {"query", "f"}, {"from", 200}, {"shown", 400}, {"list", list}}));
    ASSERT_TRUE(show_more(600));
    ASSERT_TRUE(show_more(800));
    ASSERT_TRUE(show_more(999));
    EXPECT_EQ(more(), Json::array());
    EXPECT_EQ(path(998), "docs/file-999.txt");

    // The search cleared: the first 200 again, then every item, the last one too.
    page().press_key(0xff1b);  // Escape
    ASSERT_TRUE(page().wait_until([&] { return rows() == 200; }));
    EXPECT_EQ(more(), Json({"Show more (800 not shown)"}));
    for (int shown = 400; shown <= 1000; shown += 200) ASSERT_TRUE(show_more(shown));
    EXPECT_EQ(more(), Json::array());
    EXPECT_EQ(path(900), "archive/N\u00c4HE-900.txt");
    EXPECT_EQ(path(999), "docs/file-999.txt");
    EXPECT_EQ(restore_label(), "Restore selected (400)");
    // Every page came from the answer the tray keeps: its daemon was asked once.
    EXPECT_EQ(daemon.connections(), 1u);
}

// The Recently deleted tab changes on screen only what changed: "Show more" adds rows under those
// in view, a tick changes its row's box and the selection line, an answer with the same rows and
// the way back to the tab change no row. Two roots list more than the page carries; their
// answers to one "Show more" are drawn together.
TEST_F(PageTest, DeletedTabDrawsOnlyWhatChanged) {
    const std::string first = "7f3a9c2e41d84b0f";
    bool hold = false;
    std::vector<Held> held;
    auto answer = [&](const Json& args) {
        const bool of_first = args["rootId"] == first;
        return deleted_list(of_first ? 1000 : 600, of_first ? 0 : 2000, args.value("query", ""),
                            args.value("shown", 200), args.value("from", 0), of_first ? 1 : 2);
    };
    open(load_fixture("three_roots.json"));
    page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        if (hold) {
            held.push_back({args, reply});
        } else {
            reply->answer(answer(args).dump());
        }
    });
    auto rows = [&](int card) { return eval("T.rows(" + std::to_string(card) + ").length").get<int>(); };
    auto head = [&](int card) {
        return text("T.card(" + std::to_string(card) + ").querySelector(':scope > .meta').textContent");
    };
    // The changes since the last look: those outside the given parts of the cards, and those that
    // took out an element anywhere.
    auto strays = [&](const std::string& parts) {
        return eval("(() => { const records = T.take(); return [...T.strays(records, ...T.cards().flatMap((c) => [" +
                    parts + "].map((s) => c.querySelector(s)))), "
                    "...records.filter((r) => [...r.removedNodes].some((n) => n.nodeType === 1)).map(T.describe)]; })()");
    };

    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200 && rows(1) == 200; }));
    run("T.tagRows(); T.record();");

    // "Show more": the new rows under those in view, which stay as they were.
    run("T.click(T.card(0), 'Show more (800 not shown)')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 400 && rows(1) == 400; }));
    EXPECT_TRUE(eval("T.keptRows(0, 200) && T.keptRows(1, 200)").get<bool>());
    EXPECT_EQ(strays("'.rows', '.rows + .buttons'"), Json::array());
    // Each root was asked for the rows it lacked, of the list it holds.
    const std::vector<PageCall> asked = page().calls_of("deleted");
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"","from":200,"shown":400,"list":1})"));
    EXPECT_EQ(asked[3].args, Json::parse(R"({"rootId":"c41d08b5e2a94f67","days":30,"query":"","from":200,"shown":400,"list":2})"));
    EXPECT_EQ(eval("T.paths(0).slice(199, 201)"), Json({"music/live/item-199/", "reports/2026/item-200.txt"}));

    // A tick: its own box, and the selection line of its card.
    run("T.tagRows(); T.record(); T.rows(0)[5].querySelector('input').click()");
    EXPECT_EQ(eval("T.texts('button', T.card(0).querySelector('.buttons'))"),
              Json({"Restore selected (1)", "Select all shown", "Clear selection"}));
    EXPECT_EQ(strays("':scope > .buttons'"), Json::array());
    EXPECT_TRUE(eval("T.rows(0)[5].querySelector('input').checked").get<bool>());

    // "Refresh" whose answers bring the same rows: the head lines change while asking, no row.
    run("T.record(); document.getElementById('deleted-refresh').click()");
    ASSERT_TRUE(wait_calls("deleted", 6));
    page().pump(200ms);
    ASSERT_TRUE(page().wait_until([&] { return head(0).find("asking") == std::string::npos; }));
    EXPECT_EQ(page().calls_of("deleted")[4].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"shown":400})"));
    EXPECT_EQ(head(0), "1000 deleted in the last 30 days · listed at 14:00");
    EXPECT_EQ(strays("':scope > .meta'"), Json::array());
    EXPECT_TRUE(eval("T.keptRows(0, 400) && T.keptRows(1, 400)").get<bool>());

    // The way back from another tab: nothing of the cards changes.
    run("T.record(); T.tab('status'); T.tab('recent'); T.tab('deleted');");
    EXPECT_EQ(eval("T.take().filter((r) => { const cards = document.getElementById('deleted-cards');"
                   "return r.target !== cards && cards.contains(r.target); }).map(T.describe)"),
              Json::array());
    EXPECT_TRUE(eval("T.keptRows(0, 400) && T.keptRows(1, 400)").get<bool>());
    EXPECT_EQ(page().count("deleted"), 6u);

    // The answers to one click are drawn together, once all have come.
    hold = true;
    run("T.click(T.card(0), 'Show more (600 not shown)')");
    ASSERT_TRUE(page().wait_until([&] { return held.size() == 2; }));
    held[1].reply->answer(answer(held[1].args).dump());
    page().pump(200ms);
    EXPECT_EQ(rows(1), 400);
    held[0].reply->answer(answer(held[0].args).dump());
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 600 && rows(1) == 600; }));

    // Rows are asked only for the roots still in the snapshot.
    poll_with([](Json& s) { s["roots"].erase(1); });
    run("T.click(T.card(0), 'Show more (400 not shown)')");
    ASSERT_TRUE(page().wait_until([&] { return held.size() == 3; }));
    page().pump(200ms);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[2].args["rootId"], first);
    held[2].reply->answer(answer(held[2].args).dump());
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 800; }));

    // A new period: the head line counts the list in view with its own days until the new one comes.
    run("const days = document.getElementById('deleted-days'); days.value = '7';"
        "days.dispatchEvent(new Event('change', {bubbles: true}));");
    ASSERT_TRUE(page().wait_until([&] { return held.size() == 4; }));
    EXPECT_EQ(held[3].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":7,"shown":800})"));
    EXPECT_EQ(head(0), "1000 deleted in the last 30 days · listed at 14:00 · asking again…");
    held[3].reply->answer(deleted_list(120, 5000, "", 800, 0, 3).dump());
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 120; }));
    EXPECT_EQ(head(0), "120 deleted in the last 7 days · listed at 14:00");
    EXPECT_EQ(eval("T.paths(0)[0]"), "reports/2026/item-5000.txt");
}

// The first root lists 1,500 items, more than the page carries: its rows are asked for and held
// back, to be answered by the test in the order it chooses. The second root's 5 come whole. A
// test may have the first root's next list numbered and sized otherwise (`next_list`).
class DeletedRowsTest : public PageTest {
protected:
    void open_deleted() {
        open(load_fixture("three_roots.json"));
        page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
            if (args.contains("list")) {
                asked_.push_back({args, reply});
            } else {
                reply->answer((args["rootId"] == "7f3a9c2e41d84b0f"
                                   ? deleted_list(counts_[list_], 0, "", args["shown"], 0, list_)
                                   : deleted_list(5, 1000)).dump());
            }
        });
        run("T.tab('deleted')");
        ASSERT_TRUE(page().wait_until([&] { return rows() == 200; }));
    }
    // Answers the nth ask for rows as the tray would, from the list it names.
    void answer(size_t n) {
        const Json& args = asked_.at(n).args;
        asked_.at(n).reply->answer(deleted_list(counts_[args["list"].get<std::uint64_t>()], 0, args["query"],
                                                args["shown"], args["from"], args["list"]).dump());
    }
    // The first root's next list: numbered `list`, of `count` items.
    void next_list(std::uint64_t list, int count) {
        list_ = list;
        counts_[list] = count;
    }
    bool wait_asks(size_t count) { return page().wait_until([&] { return asked_.size() >= count; }); }
    int rows() { return eval("T.rows(0).length").get<int>(); }
    std::string head() { return text("T.card(0).querySelector(':scope > .meta').textContent"); }
    Json more() { return eval("T.texts('.rows + .buttons button', T.card(0))"); }
    void show_more() { run("T.card(0).querySelector('.rows + .buttons button').click()"); }
    // A real key press in the search field.
    void key(unsigned keyval) {
        run("document.getElementById('deleted-search').focus()");
        page().press_key(keyval);
    }

    std::vector<Held> asked_;
    std::uint64_t list_ = 1;
    std::map<std::uint64_t, int> counts_{{1, 1500}};
};

// "Show more", then a key in the search before its answer came: the search's answer comes first,
// then the "Show more" answer, which is no longer wanted. The card shows the search's rows, asks
// nothing more, and its next "Show more" asks for the search's next rows.
TEST_F(DeletedRowsTest, AShowMoreAnswerThatASearchOvertookIsDropped) {
    open_deleted();
    show_more();
    ASSERT_TRUE(wait_asks(1));
    EXPECT_EQ(asked_[0].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"","from":200,"shown":400,"list":1})"));

    // "w" is in "photos/raw/…" alone: one item in five matches.
    run("document.getElementById('deleted-search').focus()");
    page().press_key(0x077);  // w
    ASSERT_TRUE(wait_asks(2));
    EXPECT_EQ(asked_[1].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"w","from":0,"shown":200,"list":1})"));
    answer(1);
    ASSERT_TRUE(page().wait_until([&] { return head().find(", 300 matching") != std::string::npos && rows() == 200; }));

    answer(0);
    page().pump(300ms);
    eval("0");
    EXPECT_EQ(head(), "1500 deleted in the last 30 days, 300 matching · listed at 14:00");
    EXPECT_EQ(rows(), 200);
    EXPECT_EQ(eval("T.paths(0).filter((path) => !path.startsWith('photos/raw/'))"), Json::array());
    EXPECT_EQ(eval("T.paths(0)[199]"), "photos/raw/item-996.txt");
    EXPECT_EQ(more(), Json({"Show more (100 not shown)"}));
    EXPECT_EQ(asked_.size(), 2u);

    show_more();
    ASSERT_TRUE(wait_asks(3));
    EXPECT_EQ(asked_[2].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"w","from":200,"shown":400,"list":1})"));
    answer(2);
    ASSERT_TRUE(page().wait_until([&] { return rows() == 300; }));
    EXPECT_EQ(eval("T.paths(0).slice(199, 201)"), Json({"photos/raw/item-996.txt", "photos/raw/item-1001.txt"}));
    EXPECT_EQ(more(), Json::array());
}

// A "Show more" that fails keeps the rows in view and the row to try again, with the failure in
// the head line; nothing is asked until the next click, which asks again for the same rows.
TEST_F(DeletedRowsTest, AFailedShowMoreKeepsItsRowsAndTheRowToTryAgain) {
    open_deleted();
    run("T.tagRows()");
    show_more();
    ASSERT_TRUE(wait_asks(1));
    asked_[0].reply->refuse("the tray no longer keeps that list: Refresh lists the items again");
    ASSERT_TRUE(page().wait_until([&] { return head().find("could not") != std::string::npos; }));
    EXPECT_EQ(head(), "1500 deleted in the last 30 days · listed at 14:00 · could not show more: "
                      "the tray no longer keeps that list: Refresh lists the items again");
    EXPECT_EQ(rows(), 200);
    EXPECT_TRUE(eval("T.keptRows(0, 200)").get<bool>());
    EXPECT_EQ(more(), Json({"Show more (1300 not shown)"}));
    EXPECT_FALSE(eval("T.card(0).querySelector('.rows + .buttons button').disabled").get<bool>());
    ASSERT_TRUE(page().wait_for_poll());
    ASSERT_TRUE(page().wait_for_poll());
    EXPECT_EQ(asked_.size(), 1u);

    // The failed click did not count: the next one asks for the same 200 rows.
    show_more();
    ASSERT_TRUE(wait_asks(2));
    EXPECT_EQ(asked_[1].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":30,"query":"","from":200,"shown":400,"list":1})"));
    answer(1);
    ASSERT_TRUE(page().wait_until([&] { return rows() == 400; }));
    EXPECT_EQ(head(), "1500 deleted in the last 30 days · listed at 14:00");
    EXPECT_EQ(more(), Json({"Show more (1100 not shown)"}));
    EXPECT_TRUE(eval("T.keptRows(0, 200)").get<bool>());
    show_more();
    ASSERT_TRUE(wait_asks(3));
    EXPECT_EQ(asked_[2].args["shown"], 600);
}

// Two answers for one search in flight: "x", then "xy", then "x" again before any answer came. The
// first answer for "x" is taken; the second, asked for the first rows too, no longer fits the rows
// held and is dropped, so no row shows twice, also once "Show more" shows the rows after them; the
// answer for "xy" is no longer wanted.
TEST_F(DeletedRowsTest, AnAnswerWhoseRowsNoLongerFollowThoseHeldIsDropped) {
    open_deleted();
    key(0x078);  // x
    ASSERT_TRUE(wait_asks(1));
    key(0x079);  // y
    ASSERT_TRUE(wait_asks(2));
    key(0xff08);  // BackSpace
    ASSERT_TRUE(wait_asks(3));
    EXPECT_EQ(asked_[1].args["query"], "xy");
    EXPECT_EQ(asked_[2].args, asked_[0].args);
    answer(0);
    ASSERT_TRUE(page().wait_until([&] { return head().find(", 1286 matching") != std::string::npos; }));
    answer(2);
    answer(1);
    page().pump(300ms);
    eval("0");
    EXPECT_EQ(rows(), 200);
    EXPECT_EQ(eval("new Set(T.paths(0)).size"), 200);
    EXPECT_EQ(head(), "1500 deleted in the last 30 days, 1286 matching · listed at 14:00");
    EXPECT_EQ(more(), Json({"Show more (1086 not shown)"}));
    EXPECT_EQ(asked_.size(), 3u);
    // The next rows follow those in view.
    show_more();
    ASSERT_TRUE(wait_asks(4));
    EXPECT_EQ(asked_[3].args["from"], 200);
    answer(3);
    ASSERT_TRUE(page().wait_until([&] { return rows() == 400; }));
    EXPECT_EQ(eval("new Set(T.paths(0)).size"), 400);
}

// An answer to "Show more" that brings no rows ends the asking, whatever count of further matches
// it carries: the card keeps its rows, offers no more, and asks nothing again.
TEST_F(DeletedRowsTest, AnAnswerThatBringsNoRowsEndsTheAsking) {
    open_deleted();
    show_more();
    ASSERT_TRUE(wait_asks(1));
    Json empty = deleted_list(1500, 0, "", 400, 200);
    empty["items"] = Json::array();
    empty["more"] = 1100;
    asked_[0].reply->answer(empty.dump());
    ASSERT_TRUE(page().wait_until([&] { return more() == Json::array(); }));
    ASSERT_TRUE(page().wait_for_poll());
    ASSERT_TRUE(page().wait_for_poll());
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(rows(), 200);
    EXPECT_EQ(head(), "1500 deleted in the last 30 days · listed at 14:00");
}

// A new period with a search in view: until the new list's rows of the search come, the card
// shows the list before, its rows and its head line together; then the new list's.
TEST_F(DeletedRowsTest, AHeadLineAndItsRowsComeFromOneList) {
    open_deleted();
    key(0x077);  // w, in "photos/raw/…" alone: one item in five
    ASSERT_TRUE(wait_asks(1));
    answer(0);
    ASSERT_TRUE(page().wait_until([&] { return head().find(", 300 matching") != std::string::npos; }));
    next_list(2, 1000);
    run("const days = document.getElementById('deleted-days'); days.value = '7';"
        "days.dispatchEvent(new Event('change', {bubbles: true}));");
    ASSERT_TRUE(wait_asks(2));
    EXPECT_EQ(asked_[1].args, Json::parse(R"({"rootId":"7f3a9c2e41d84b0f","days":7,"query":"w","from":0,"shown":200,"list":2})"));
    EXPECT_EQ(head(), "1500 deleted in the last 30 days, 300 matching · listed at 14:00 · asking again…");
    EXPECT_EQ(eval("T.paths(0)[199]"), "photos/raw/item-996.txt");
    answer(1);
    ASSERT_TRUE(page().wait_until([&] { return head().find("7 days") != std::string::npos; }));
    EXPECT_EQ(head(), "1000 deleted in the last 7 days, 200 matching · listed at 14:00");
    EXPECT_EQ(rows(), 200);
    EXPECT_EQ(eval("T.paths(0)[199]"), "photos/raw/item-996.txt");
    EXPECT_EQ(more(), Json::array());
}

// The Recently deleted tab as a person uses it, where answers come in any order, daemons and roots
// come back and lists change: over the tray's own "deleted" command and scripted daemons where the
// tray's part counts.
class DeletedTab : public PageTest {
protected:
    static constexpr std::int64_t newest = 1796219000;

    // A snapshot of roots that are up, one for each id.
    static Json snapshot_of(const std::vector<std::string>& ids) {
        Json snapshot = load_fixture("three_roots.json");
        const Json model = snapshot["roots"][0];
        snapshot["roots"] = Json::array();
        for (std::size_t i = 0; i < ids.size(); ++i) snapshot["roots"].push_back(root_of(model, ids[i], i));
        return snapshot;
    }
    static Json root_of(Json root, const std::string& id, std::size_t i) {
        root["root_id"] = id;
        root["name"] = "Root " + std::to_string(i + 1);
        root["path"] = "/home/ana/Root " + std::to_string(i + 1);
        return root;
    }
    // The tray's hub holds these roots, as the registry lists them.
    static void hub_holds(const std::vector<std::string>& ids) {
        fresh_hub().write([&](hub::HubState& state) {
            for (const std::string& id : ids) {
                hub::RootState root;
                root.entry.root_id = id;
                state.roots.push_back(std::move(root));
            }
        });
    }

    std::string card(int i) { return "T.card(" + std::to_string(i) + ")"; }
    int rows(int i) { return eval("T.rows(" + std::to_string(i) + ").length").get<int>(); }
    std::string head(int i) { return text(card(i) + ".querySelector(':scope > .meta').textContent"); }
    std::string empty(int i) { return text(card(i) + ".querySelector('.empty').textContent"); }
    Json more(int i) { return eval("T.texts('.rows + .buttons button', " + card(i) + ")"); }
    std::string restore_label(int i) { return text(card(i) + ".querySelector(':scope > .buttons button').textContent"); }
    void show_more(int i) { run(card(i) + ".querySelector('.rows + .buttons button').click()"); }
    void pick_days(const std::string& days) {
        run("const days = document.getElementById('deleted-days'); days.value = '" + days + "';"
            "days.dispatchEvent(new Event('change', {bubbles: true}));");
    }
    void type(const std::string& query) {
        run("const field = document.getElementById('deleted-search'); field.value = " + Json(query).dump() +
            "; field.dispatchEvent(new Event('input', {bubbles: true}));");
    }
    bool wait_answers(std::size_t count) {
        return page().wait_until([&] { return page().tray_answers("deleted") >= count; });
    }
    // The tab open on two roots that list more than the page carries, 1,000 and 600 items, answered
    // as the tray answers; the third root is down.
    void open_long_lists() {
        open(load_fixture("three_roots.json"));
        page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
            const bool of_first = args["rootId"] == "7f3a9c2e41d84b0f";
            reply->answer(deleted_list(of_first ? 1000 : 600, of_first ? 0 : 2000, args.value("query", ""),
                                       args.value("shown", 200), args.value("from", 0), of_first ? 1 : 2).dump());
        });
        run("T.tab('deleted')");
        ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200 && rows(1) == 200; }));
    }
};

static constexpr const char* asking_text =
    "Asking its daemon, which reads the server's history for it: the first time can take a minute.";

// A person picks "Last 7 days" while the first list, of 30 days, is still being read; it comes
// last. The card shows the 7-day list, whose rows "Show more" and the search still reach.
TEST_F(DeletedTab, APeriodPickedWhileTheFirstListIsReadKeepsItsList) {
    TestDaemon daemon(unique_root_id("late-month"),
                      {{step::ReadLine{}, step::WaitGate{"month"}, step::Send{many_deleted_line(1000, newest)}},
                       {step::ReadLine{}, step::Send{many_deleted_line(500, newest)}}});
    hub_holds({daemon.root_id()});
    open(snapshot_of({daemon.root_id()}));
    page().use_tray_command("deleted");

    run("T.tab('deleted')");
    ASSERT_TRUE(daemon.wait_for_connections(1));
    EXPECT_EQ(empty(0), asking_text);
    pick_days("7");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200; }));
    EXPECT_TRUE(head(0).starts_with("500 deleted in the last 7 days · listed at ")) << head(0);
    daemon.open_gate("month");
    ASSERT_TRUE(wait_answers(2));
    page().pump(100ms);
    eval("0");
    EXPECT_TRUE(head(0).starts_with("500 deleted in the last 7 days · listed at ")) << head(0);

    show_more(0);
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 400; }));
    EXPECT_EQ(more(0), Json({"Show more (100 not shown)"}));
    EXPECT_EQ(head(0).find("could not"), std::string::npos) << head(0);
    type("file-499.");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 1; }));
    EXPECT_EQ(eval("T.paths(0)"), Json({"docs/file-499.txt"}));
    EXPECT_TRUE(head(0).starts_with("500 deleted in the last 7 days, 1 matching")) << head(0);
    EXPECT_EQ(daemon.connections(), 2u);
}

// The window is open on the tab while a root's daemon is not running; it starts. The root is asked
// for its list at once, and once, and for the rows of the search typed while it was down.
TEST_F(DeletedTab, ARootThatComesUpIsAskedForItsListAndTheSearchInView) {
    open(load_fixture("three_roots.json"));
    const std::string third = "9e0b77aa13c54d21";
    page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        const std::string id = args["rootId"];
        const int count = id == third ? 300 : id == "7f3a9c2e41d84b0f" ? 450 : 5;
        const int offset = id == third ? 2000 : id == "7f3a9c2e41d84b0f" ? 0 : 1000;
        reply->answer(deleted_list(count, offset, args.value("query", ""), args.value("shown", 200),
                                   args.value("from", 0), id == third ? 3 : 1).dump());
    });
    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200 && rows(1) == 5; }));
    EXPECT_EQ(empty(2), "Its daemon is not running, so what was deleted cannot be listed.");
    type("office-pc");
    ASSERT_TRUE(page().wait_until([&] { return head(0).find(", 150 matching") != std::string::npos; }));
    const std::size_t asked = page().count("deleted");

    poll_with([](Json& s) { s["roots"][2]["up"] = true; });
    ASSERT_TRUE(page().wait_until([&] { return rows(2) == 100; }));
    EXPECT_EQ(head(2), "300 deleted in the last 30 days, 100 matching · listed at 14:00");
    const std::vector<PageCall> calls = page().calls_of("deleted");
    ASSERT_EQ(calls.size(), asked + 2);
    EXPECT_EQ(calls[asked].args, Json::parse(R"({"rootId":"9e0b77aa13c54d21","days":30,"shown":200})"));
    EXPECT_EQ(calls[asked + 1].args,
              Json::parse(R"({"rootId":"9e0b77aa13c54d21","days":30,"query":"office-pc","from":0,"shown":200,"list":3})"));
    ASSERT_TRUE(page().wait_for_poll());
    ASSERT_TRUE(page().wait_for_poll());
    EXPECT_EQ(page().count("deleted"), asked + 2);

    // Down and up again while another tab is in view: asked when the tab is shown again.
    poll_with([](Json& s) { s["roots"][2]["up"] = false; });
    run("T.tab('status')");
    poll_with([](Json& s) { s["roots"][2]["up"] = true; });
    EXPECT_EQ(page().count("deleted"), asked + 2);
    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return page().count("deleted") >= asked + 3; }));
    EXPECT_EQ(page().calls_of("deleted")[asked + 2].args["rootId"], third);
}

// A root's daemon goes and comes back while its list is being read: the request under way was
// made of the daemon before, so the root is asked again at once; the earlier request's failure,
// coming last, is dropped, and the card shows the new list.
TEST_F(DeletedTab, ARootThatComesBackWhileItsListIsReadIsAskedAgain) {
    Json snapshot = load_fixture("three_roots.json");
    snapshot["roots"][2]["up"] = true;
    const std::string third = "9e0b77aa13c54d21";
    open(snapshot);
    std::vector<Held> asks;
    page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        if (args["rootId"] == third) asks.push_back({args, reply});
        else reply->answer(deleted_list(5, 1000).dump());
    });
    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 1; }));
    EXPECT_EQ(empty(2), asking_text);
    poll_with([](Json& s) { s["roots"][2]["up"] = false; });
    EXPECT_EQ(empty(2), "Its daemon is not running, so what was deleted cannot be listed.");
    poll_with([](Json& s) { s["roots"][2]["up"] = true; });
    ASSERT_TRUE(page().wait_until([&] { return asks.size() == 2; }));
    EXPECT_EQ(asks[1].args, asks[0].args);
    asks[1].reply->answer(deleted_list(7, 3000).dump());
    ASSERT_TRUE(page().wait_until([&] { return rows(2) == 7; }));
    asks[0].reply->refuse("the daemon closed the connection without an answer");
    page().pump(200ms);
    eval("0");
    EXPECT_EQ(head(2), "7 deleted in the last 30 days · listed at 14:00");
    EXPECT_EQ(rows(2), 7);
    ASSERT_TRUE(page().wait_for_poll());
    EXPECT_EQ(asks.size(), 2u);
}

// A root whose daemon never answers "deleted" and whose subscription closes again and again while
// the tab is open for 10 s: each time the page sees it come back up it asks for the list again, and
// the tray ends the request before, so the daemon never holds two of its requests at once. (The
// page sees the root's state once a poll, so it goes down and up once a poll each.)
TEST_F(DeletedTab, ARootThatKeepsComingBackHoldsOneRequestAtATime) {
    TestDaemon daemon(unique_root_id("flapping"), {{step::ReadLine{}, step::Silence{}}});
    hub_holds({daemon.root_id()});
    const Json up = snapshot_of({daemon.root_id()});
    Json down = up;
    down["roots"][0]["up"] = false;
    open(up);
    page().use_tray_command("deleted");
    run("T.tab('deleted')");
    ASSERT_TRUE(daemon.wait_for_connections(1));

    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        page().set_snapshot(down);
        ASSERT_TRUE(page().wait_for_poll());
        page().set_snapshot(up);
        ASSERT_TRUE(page().wait_for_poll());
    }
    const std::size_t comebacks = page().count("deleted") - 1;
    ASSERT_GE(comebacks, 2u);
    ASSERT_TRUE(daemon.wait_for_connections(comebacks + 1));
    for (std::size_t i = 0; i <= comebacks; ++i) EXPECT_EQ(daemon.open_beside(i), 0u) << i;
    // Every request but the last was ended: closed, and answered with the failure the page drops.
    ASSERT_TRUE(page().wait_until([&] { return page().tray_answers("deleted") >= comebacks; }));
    for (std::size_t i = 0; i < comebacks; ++i) EXPECT_TRUE(daemon.wait_for_tray_close(i)) << i;
    EXPECT_FALSE(daemon.tray_closed_at(comebacks));
    EXPECT_EQ(empty(0), asking_text);
}

// A root's entry is taken out of the registry, and put back: its card goes with it, and so do its
// ticks; back, it is asked for its list anew, and "Show more" reaches the new list's rows.
TEST_F(DeletedTab, ARootTakenOffTheRegistryAndPutBackStartsAfresh) {
    TestDaemon first(unique_root_id("stays"), {{step::ReadLine{}, step::Send{many_deleted_line(1000, newest)}}});
    TestDaemon second(unique_root_id("comes-back"),
                      {{step::ReadLine{}, step::Send{many_deleted_line(1000, newest)}},
                       {step::ReadLine{}, step::Send{many_deleted_line(700, newest)}}});
    hub_holds({first.root_id(), second.root_id()});
    const Json both = snapshot_of({first.root_id(), second.root_id()});
    open(both);
    page().use_tray_command("deleted");
    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200 && rows(1) == 200; }));
    run("T.rows(1)[0].querySelector('input').click()");
    EXPECT_EQ(restore_label(1), "Restore selected (1)");

    hub_holds({first.root_id()});
    poll_with([](Json& s) { s["roots"].erase(1); });
    EXPECT_EQ(eval("T.cards().length"), 1);
    run("document.getElementById('deleted-refresh').click()");
    ASSERT_TRUE(wait_answers(3));

    hub_holds({first.root_id(), second.root_id()});
    poll_with([&](Json& s) { s = both; });
    ASSERT_TRUE(page().wait_until([&] { return eval("T.cards().length") == 2 && rows(1) == 200; }));
    EXPECT_TRUE(head(1).starts_with("700 deleted in the last 30 days · listed at ")) << head(1);
    EXPECT_EQ(restore_label(1), "Restore selected");
    show_more(1);
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 400 && rows(1) == 400; }));
    EXPECT_EQ(head(1).find("could not"), std::string::npos) << head(1);
    EXPECT_EQ(more(1), Json({"Show more (300 not shown)"}));
    EXPECT_EQ(second.connections(), 2u);
}

// Ticked items, some of them hidden by a search, and then the daemon's list changes: items 1 to
// 100 leave it and 50 new ones come first. Of the ticks, those of items that left go, those of
// items still listed stay, also where the page holds no row of them (the tray says which), and
// "Restore selected" counts and sends those alone.
TEST_F(DeletedTab, TicksOfItemsThatLeftTheListAreNeitherCountedNorSent) {
    std::vector<int> changed;
    for (int i = 1000; i < 1050; ++i) changed.push_back(i);
    changed.push_back(0);
    for (int i = 101; i < 1000; ++i) changed.push_back(i);
    TestDaemon daemon(unique_root_id("changed"), {{step::ReadLine{}, step::Send{many_deleted_line(1000, newest)}},
                                                  {step::ReadLine{}, step::Send{deleted_line_of(changed, newest)}}});
    hub_holds({daemon.root_id()});
    open(snapshot_of({daemon.root_id()}));
    page().use_tray_command("deleted");
    std::vector<Json> restored;
    page().on("undelete", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        restored.push_back(args);
        reply->answer(Json("Brought back " + std::to_string(args["ids"].size()) + " items").dump());
    });
    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200; }));
    run("T.click(T.card(0), 'Select all shown')");  // items 0 to 199
    type("file-5");
    ASSERT_TRUE(page().wait_until([&] { return head(0).find(", 111 matching") != std::string::npos; }));
    run("T.click(T.card(0), 'Select all shown')");  // 5, 50 to 59, 500 to 599
    EXPECT_EQ(restore_label(0), "Restore selected (300)");
    type("");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 200; }));

    run("document.getElementById('deleted-refresh').click()");
    ASSERT_TRUE(page().wait_until([&] {
        return head(0).starts_with("950 deleted in the last 30 days") && restore_label(0) == "Restore selected (200)";
    }));
    // The tray was asked about the ticked items the page held no row of.
    const Json looked = page().calls_of("deleted").back().args;
    EXPECT_EQ(looked["picked"].size(), 200u);
    EXPECT_EQ(looked["shown"], 0);
    EXPECT_EQ(eval("T.paths(0).slice(49, 52)"), Json({"docs/file-1049.txt", "docs/file-0.txt", "docs/file-101.txt"}));

    run("T.click(T.card(0), 'Restore selected (200)')");
    ASSERT_TRUE(page().wait_until([&] { return restored.size() == 1; }));
    std::vector<std::string> ids = restored[0]["ids"].get<std::vector<std::string>>();
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> wanted{"d0"};
    for (int i = 101; i < 200; ++i) wanted.push_back("d" + std::to_string(i));
    for (int i = 500; i < 600; ++i) wanted.push_back("d" + std::to_string(i));
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(ids, wanted);
}

// "Show more" on the lower of two cards: both gain 200 rows, and the clicked card's last row stays
// where it was on screen, with its new rows under it, in view.
TEST_F(DeletedTab, ShowMoreKeepsTheClickedRowInItsPlace) {
    open_long_lists();
    for (const int i : {1, 0}) {
        SCOPED_TRACE(i);
        const int had = rows(i);
        // As a person scrolls to the button: the rows near it are drawn as the view comes to them,
        // which may move it again.
        const std::string row = "T.rows(" + std::to_string(i) + ")[" + std::to_string(had - 1) + "].getBoundingClientRect()";
        const std::string drawn_in_view = "(() => { const r = " + row + "; return r.height > 0 && r.bottom <= window.innerHeight; })()";
        for (int tries = 0; tries < 3 && !eval(drawn_in_view).get<bool>(); ++tries) {
            run(card(i) + ".querySelector('.rows + .buttons button').scrollIntoView({block: 'end'})");
            page().wait_until([&] { return eval(drawn_in_view).get<bool>(); });
        }
        ASSERT_TRUE(eval(drawn_in_view).get<bool>());
        const double before = eval(row + ".top").get<double>();
        show_more(i);
        ASSERT_TRUE(page().wait_until([&] { return rows(0) == had + 200 && rows(1) == had + 200; }));
        EXPECT_NEAR(eval(row + ".top").get<double>(), before, 1.0);
        const std::string first_new = "T.rows(" + std::to_string(i) + ")[" + std::to_string(had) + "].getBoundingClientRect()";
        EXPECT_EQ(eval("(() => { const r = " + first_new + "; return r.height > 0 && r.top < window.innerHeight; })()"), true);
    }
}

// Of a long list, the pages of rows far from the view are not drawn, and every page the view comes
// to is drawn by the time it is there: scrolled through a window's height at a time, no page in
// view is left out.
TEST_F(DeletedTab, PagesFarFromTheViewAreDrawnAsTheViewComesToThem) {
    open_long_lists();
    for (int shown = 400; shown <= 1000; shown += 200) {
        show_more(0);
        ASSERT_TRUE(page().wait_until([&] { return rows(0) == shown; }));
    }
    run("document.scrollingElement.scrollTop = 0");
    // The pages in the window's view, and whether each is drawn.
    const std::string pages_in_view =
        "[...document.querySelectorAll('.rows > .page')].filter((p) => { const r = p.getBoundingClientRect();"
        "return r.bottom > 0 && r.top < window.innerHeight; }).map((p) => !p.classList.contains('far'))";
    const auto all_drawn = [&] {
        const Json drawn = eval(pages_in_view);
        return std::all_of(drawn.begin(), drawn.end(), [](const Json& d) { return d.get<bool>(); });
    };
    ASSERT_TRUE(page().wait_until([&] { return eval("document.querySelectorAll('.rows > .page.full.far').length").get<int>() >= 4; }));
    const int height = eval("document.scrollingElement.scrollHeight").get<int>();
    int steps = 0;
    for (int top = 0; top < height; top += 560, ++steps) {
        run("document.scrollingElement.scrollTop = " + std::to_string(top));
        ASSERT_TRUE(page().wait_until(all_drawn)) << "at " << top << ": " << eval(pages_in_view);
    }
    EXPECT_GT(steps, 50);
}

// Restore, then the summary opens the notice bar, which moves every row down: the root's Restore
// buttons wait until its list, asked again, is drawn, so that a second click where the first one
// was acts on nothing.
TEST_F(DeletedTab, TheRestoreButtonsWaitUntilTheNewListIsDrawn) {
    open(load_fixture("three_roots.json"));
    std::vector<Held> lists, restores;
    page().on("deleted", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        if (args["rootId"] != "7f3a9c2e41d84b0f") {
            reply->answer(deleted_list(5, 1000).dump());
        } else if (lists.empty()) {
            lists.push_back({args, nullptr});
            reply->answer(deleted_list(8).dump());
        } else {
            lists.push_back({args, reply});
        }
    });
    page().on("undelete", [&](const Json& args, std::shared_ptr<PageReply> reply) { restores.push_back({args, reply}); });
    run("T.tab('deleted')");
    ASSERT_TRUE(page().wait_until([&] { return rows(0) == 8; }));
    const Json point = eval("(() => { const r = T.rows(0)[3].querySelector('td.go button').getBoundingClientRect();"
                            "return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    const std::string at_point = "document.elementFromPoint(" + point[0].dump() + ", " + point[1].dump() + ")";
    run(at_point + ".click()");
    ASSERT_TRUE(page().wait_until([&] { return restores.size() == 1; }));
    EXPECT_EQ(restores[0].args["ids"], Json({"d1003"}));
    restores[0].reply->answer(Json("Brought back 1 item: code/murla/item-3").dump());
    ASSERT_TRUE(page().wait_until([&] { return !eval("document.getElementById('notice').hidden").get<bool>(); }));
    ASSERT_TRUE(page().wait_until([&] { return lists.size() == 2; }));
    // The row that moved under the pointer: its Restore waits, and so do the others of the root.
    EXPECT_EQ(eval("(() => { const button = " + at_point + ".closest('button'); return button === null || button.disabled; })()"),
              true);
    EXPECT_EQ(eval("[...T.card(0).querySelectorAll('td.go button')].every((b) => b.disabled)"), true);
    run(at_point + ".click()");
    page().pump(200ms);
    EXPECT_EQ(restores.size(), 1u);

    lists[1].reply->answer(deleted_list(7).dump());
    ASSERT_TRUE(page().wait_until([&] {
        return rows(0) == 7 && !eval("T.card(0).querySelector('td.go button').disabled").get<bool>();
    }));
}

// A poll starts only once the one before it has its answer or its refusal, however long that
// takes; the timer keeps its pace meanwhile, and the other commands are not held back.
TEST_F(PageTest, APollWaitsForTheAnswerOfTheOneBefore) {
    open(load_fixture("three_roots.json"));
    std::vector<Held> polls;
    page().on("snapshot", [&](const Json& args, std::shared_ptr<PageReply> reply) { polls.push_back({args, reply}); });
    ASSERT_TRUE(page().wait_until([&] { return polls.size() == 1; }));

    run("T.click(T.card(0), 'Sync now')");
    ASSERT_TRUE(wait_calls("act", 1));
    page().pump(3500ms);  // three turns of the timer
    EXPECT_EQ(polls.size(), 1u);

    polls[0].reply->refuse("the tray is busy");
    ASSERT_TRUE(page().wait_until([&] { return polls.size() == 2; }));
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "The tray cannot read its own state: the tray is busy");
    page().pump(2500ms);
    EXPECT_EQ(polls.size(), 2u);

    Json later = page().snapshot();
    later["roots"][0]["headline"] = "synced at 15:09";
    polls[1].reply->answer(later.dump());
    ASSERT_TRUE(page().wait_until([&] { return polls.size() == 3; }));
    EXPECT_EQ(text("T.card(0).querySelector('.headline').textContent"), "synced at 15:09");
    polls[2].reply->answer(later.dump());
    ASSERT_TRUE(page().wait_until([&] { return polls.size() == 4; }));
    for (const Held& poll : polls) EXPECT_EQ(poll.args, Json::object());
}

TEST_F(PageTest, SettingsChoicesCallPollAndRedrawFromTheTraysState) {
    open(load_fixture("three_roots.json"));
    run("T.tab('settings')");
    auto ticked = [&](const std::string& group) {
        return eval("[...document.querySelectorAll('input[name=" + group + "]')].filter((i) => i.checked).map((i) => i.value)");
    };
    auto lines = [&] { return eval("[...T.card(0).children].slice(2, -1).map((e) => [e.className, e.textContent])"); };

    EXPECT_EQ(eval("T.texts('#content > .card > h2')"), Json({"Updates", "Start at login", "Clock"}));
    EXPECT_EQ(eval("T.texts('.choice', T.card(0))"),
              Json({"Automaticinstall each release as it comes", "Notify onlyshow it here and in the menu",
                    "Offnever check"}));
    EXPECT_EQ(ticked("updates"), Json({"auto"}));
    EXPECT_EQ(lines(), Json::parse(R"([["meta","This tray 0.1.29; daemons 0.1.29, 0.1.28"],
                                       ["ok","✓ Up to date: 0.1.29 is the latest, checked 14:02"],
                                       ["meta","0.1.29 installed 3 Dec 09:14"]])"));
    EXPECT_EQ(eval("[T.card(0).querySelector('.buttons button').textContent, T.card(0).querySelector('.buttons button').disabled,"
                   " T.card(0).querySelector('.buttons button').title]"),
              Json({"Check for updates", false, "Checks now and installs what is newer, whatever the setting above"}));
    EXPECT_EQ(eval("T.card(1).querySelector('input').checked"), true);
    EXPECT_EQ(text("T.card(1).querySelector('.choice').textContent"), "Start the tray when I log in");
    EXPECT_EQ(ticked("clock"), Json({"24h"}));
    EXPECT_EQ(eval("T.texts('.choice', T.card(2))"), Json({"24-hour16:52", "12-hour4:52 PM"}));
    EXPECT_EQ(text("T.card(2).lastElementChild.textContent"), "Kept in /home/ana/.local/share/Murla/tray.json");

    // A refused clock: the call, then a poll, then the clock the tray holds ticked again.
    page().on("set_clock", [](const Json&, std::shared_ptr<PageReply> reply) {
        reply->refuse("cannot write /home/ana/.local/share/Murla/tray.json: Permission denied (os error 13)");
    });
    size_t polls = page().count("snapshot");
    run("document.querySelector('input[name=clock][value=\"12h\"]').click()");
    ASSERT_TRUE(page().wait_until([&] { return page().count("snapshot") > polls && page().count("set_clock") == 1; }));
    ASSERT_TRUE(page().wait_until([&] { return ticked("clock") == Json({"24h"}); }));
    EXPECT_EQ(page().calls_of("set_clock")[0].args, Json::parse(R"({"clock":"12h"})"));
    EXPECT_EQ(page().calls()[page().calls().size() - 1].name, "snapshot");
    EXPECT_EQ(text("document.getElementById('notice-text').textContent"),
              "cannot write /home/ana/.local/share/Murla/tray.json: Permission denied (os error 13)");

    // Accepted choices show what the tray holds after them.
    page().on("set_update_policy", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        page().snapshot()["update"]["policy"] = args["policy"];
        reply->answer("null");
    });
    page().on("set_login", [&](const Json& args, std::shared_ptr<PageReply> reply) {
        page().snapshot()["login"] = args["on"];
        reply->answer("null");
    });
    run("document.querySelector('input[name=updates][value=\"notify\"]').click()");
    ASSERT_TRUE(page().wait_until([&] { return ticked("updates") == Json({"notify"}) && page().count("set_update_policy") == 1; }));
    EXPECT_EQ(page().calls_of("set_update_policy")[0].args, Json::parse(R"({"policy":"notify"})"));
    run("T.card(1).querySelector('input').click()");
    ASSERT_TRUE(wait_calls("set_login", 1));
    EXPECT_EQ(page().calls_of("set_login")[0].args, Json::parse(R"({"on":false})"));
    ASSERT_TRUE(page().wait_until([&] { return !eval("T.card(1).querySelector('input').checked").get<bool>(); }));
    page().wait_for_poll();
    EXPECT_FALSE(eval("T.card(1).querySelector('input').checked").get<bool>());

    // The update button asks, and the card follows the update state.
    run("T.click(T.card(0), 'Check for updates')");
    ASSERT_TRUE(wait_calls("update_now", 1));
    EXPECT_EQ(page().calls_of("update_now")[0].args, Json::object());
    poll_with([](Json& s) {
        auto& u = s["update"];
        u["policy"] = nullptr;
        u["up_to_date"] = false;
        u["asking"] = "15:22";
        u["error"] = "cannot reach the update server: timed out";
        u["error_when"] = "15:01";
    });
    EXPECT_EQ(ticked("updates"), Json::array());
    EXPECT_EQ(lines(), Json::parse(R"([["meta","This tray 0.1.29; daemons 0.1.29, 0.1.28"],
                                       ["meta","Checking for a new version…"],
                                       ["meta","0.1.29 installed 3 Dec 09:14"]])"));
    EXPECT_TRUE(disabled("T.card(0)", "Checking…"));

    poll_with([](Json& s) {
        auto& u = s["update"];
        u["asking"] = nullptr;
        u["unanswered"] = "14:50";
        u["available"] = "0.1.30";
        u["waits"] = "waits until the daemons are between syncs";
        u["installed_when"] = nullptr;
        u["rejected"] = Json({"0.1.27", "0.1.28-rc.1"});
        u["problem"] = "cannot read /home/ana/.local/share/Murla/update-state.json: unexpected end of input";
        u["can_ask"] = false;
        s["roots"][1]["up"] = false;
        s["settings_error"] = "cannot read /home/ana/.local/share/Murla/tray.json: expected value at line 1 column 1";
    });
    EXPECT_EQ(lines(), Json::parse(R"([["meta","This tray 0.1.29; daemons 0.1.29"],
        ["meta","Last checked 14:02: the latest is 0.1.29"],
        ["bad","Asked at 14:50, and the updater has not said how it went: `murla update now` in a terminal shows what it does"],
        ["todo","0.1.30 is available: waits until the daemons are between syncs"],
        ["bad","Could not update since 15:01: cannot reach the update server: timed out"],
        ["meta","Taken back here, not installed again unless asked: 0.1.27, 0.1.28-rc.1"],
        ["todo","cannot read /home/ana/.local/share/Murla/update-state.json: unexpected end of input"]])"));
    EXPECT_EQ(eval("[T.card(0).querySelector('.buttons button').textContent, T.card(0).querySelector('.buttons button').disabled,"
                   " T.card(0).querySelector('.buttons button').title]"),
              Json({"Update to 0.1.30", true, "No daemon is running here to ask"}));
    EXPECT_EQ(eval("T.texts('.todo', T.card(2))"),
              Json({"cannot read /home/ana/.local/share/Murla/tray.json: expected value at line 1 column 1; the defaults "
                    "are in use until a choice here writes it anew."}));

    poll_with([](Json& s) {
        auto& u = s["update"];
        u["checked_when"] = nullptr;
        u["unanswered"] = nullptr;
        u["available"] = nullptr;
        u["error"] = nullptr;
        u["rejected"] = Json::array();
        u["problem"] = nullptr;
        u["installed_when"] = "15:30";
        u["restarting"] = true;
        s["settings_path"] = nullptr;
    });
    EXPECT_EQ(lines(), Json::parse(R"([["meta","This tray 0.1.29; daemons 0.1.29"],
        ["meta","Not checked yet"],
        ["meta","waits until the daemons are between syncs"],
        ["meta","0.1.29 installed 15:30; the tray and the daemons restart into it, a daemon between syncs"]])"));
    EXPECT_EQ(eval("T.card(2).querySelectorAll('.meta').length"), 2);  // the two clock lines, no "Kept in"
}

// The Settings tab drawn from the tray's own snapshot, in a user data directory of the test's own.
class TraySettingsTab : public PageTest {
protected:
    void open_settings() {
        env_.set("MURLA_USER_DIR", data_.path().string());
        (void)process_hub();
        open(load_fixture("three_roots.json"));
        run("T.tab('settings')");
        page().use_tray_command("snapshot");
    }
    // The update card's lines but the first and its button, as [class, text].
    Json lines() { return eval("[...T.card(0).children].slice(3, -1).map((e) => [e.className, e.textContent])"); }
    // The update button: [text, disabled].
    Json button() {
        return eval("(() => { const b = T.card(0).querySelector('.buttons button'); return [b.textContent, b.disabled]; })()");
    }
    bool button_is(const Json& wanted) { return page().wait_until([&] { return button() == wanted; }); }
    std::string notice() {
        return text("document.getElementById('notice').hidden ? '' : document.getElementById('notice-text').textContent");
    }
    bool notice_is(const std::string& wanted) { return page().wait_until([&] { return notice() == wanted; }); }

    testing::TempFolder data_;
    testing::ScopedEnv env_;
};

hub::RootState connected_root(const std::string& root_id) {
    daemon::DaemonStatus status;
    status.state = "synced";
    status.version = "0.1.29";
    hub::RootState root = hub::new_root_state({"/home/ana/" + root_id, root_id, "", 0});
    root.connection = hub::connection::Connected{status};
    return root;
}

// From the click until every daemon asked has answered, the button says so and waits; a click in
// another window meanwhile asks no daemon; a refusal stands until the same command succeeds.
TEST_F(TraySettingsTab, CheckForUpdatesWaitsForTheDaemonsOneRoundAtATime) {
    const std::string busy = "the updater is busy";
    TestDaemon slow(unique_root_id("update-slow"),
                    {{step::ReadLine{}, step::WaitGate{"first"}, step::Send{error_line(busy)}},
                     {step::ReadLine{}, step::WaitGate{"second"}, step::Send{error_line(busy)}},
                     {step::ReadLine{}, step::Send{done_line()}}});
    TestDaemon refusing(unique_root_id("update-refusing"), {{step::ReadLine{}, step::Send{error_line(busy)}}});
    fresh_hub().write([&](hub::HubState& state) {
        state.roots = {connected_root(slow.root_id()), connected_root(refusing.root_id())};
    });
    open_settings();
    page().use_tray_command("update_now");
    ASSERT_TRUE(button_is(Json({"Check for updates", false})));

    // Another window asks: this one shows the round under way and cannot start a second one.
    auto other = start_call("update_now", "{}");
    ASSERT_TRUE(slow.wait_for_connections(1));
    ASSERT_TRUE(button_is(Json({"Asking the daemons\u2026", true})));
    run("T.card(0).querySelector('.buttons button').click()");
    EXPECT_EQ(call("update_now"), "err " + std::string(update::update_round_refusal));
    slow.open_gate("first");
    EXPECT_EQ(other->wait(), "err no daemon took it: " + busy);
    ASSERT_TRUE(button_is(Json({"Check for updates", false})));
    EXPECT_EQ(page().count("update_now"), 0u);
    EXPECT_EQ(slow.connections(), 1u);
    EXPECT_EQ(refusing.connections(), 1u);

    // This window asks: the button waits from the click on, and a click elsewhere asks no daemon.
    run("T.card(0).querySelector('.buttons button').click()");
    EXPECT_EQ(button(), Json({"Asking the daemons\u2026", true}));
    ASSERT_TRUE(slow.wait_for_connections(2));
    EXPECT_EQ(call("update_now"), "err " + std::string(update::update_round_refusal));
    const std::size_t polls = page().tray_answers("snapshot");
    ASSERT_TRUE(page().wait_until([&] { return page().tray_answers("snapshot") > polls + 1; }));  // while the daemon waits
    EXPECT_EQ(button(), Json({"Asking the daemons\u2026", true}));
    EXPECT_EQ(lines(), Json::parse(R"([["meta","Not checked yet"]])"));
    slow.open_gate("second");
    ASSERT_TRUE(notice_is("no daemon took it: " + busy));
    ASSERT_TRUE(button_is(Json({"Check for updates", false})));
    EXPECT_EQ(page().tray_answers("update_now"), 1u);
    EXPECT_EQ(slow.connections(), 2u);
    EXPECT_EQ(refusing.connections(), 2u);

    // A daemon takes the next one: its refusal goes, and the card follows the updater.
    run("T.card(0).querySelector('.buttons button').click()");
    ASSERT_TRUE(notice_is(""));
    ASSERT_TRUE(button_is(Json({"Checking\u2026", true})));
    EXPECT_EQ(lines(), Json::parse(R"([["meta","Checking for a new version…"]])"));
    EXPECT_EQ(slow.connections(), 3u);
    EXPECT_EQ(refusing.connections(), 2u);
}

TEST_F(TraySettingsTab, ASuccessTakesAwayTheRefusalOfTheSameCommandOnly) {
    fresh_hub();
    const std::filesystem::path file = data_ / "update-settings.json";
    testing::write_file(file, "[1]");
    open_settings();
    page().use_tray_command("set_update_policy");
    const std::string refusal =
        "cannot read " + file.string() + ": invalid type: sequence, expected a map at line 1 column 3; move it away to use the defaults";
    run("document.querySelector('input[name=updates][value=\"notify\"]').click()");
    ASSERT_TRUE(notice_is(refusal)) << notice();

    // Another command's success leaves it.
    const std::size_t polls = page().tray_answers("snapshot");
    run("T.card(1).querySelector('input').click()");
    ASSERT_TRUE(page().wait_until([&] { return page().count("set_login") == 1 && page().tray_answers("snapshot") > polls + 1; }));
    EXPECT_EQ(notice(), refusal);

    // The file reads well again, and the same command succeeds.
    testing::write_file(file, "{}");
    run("document.querySelector('input[name=updates][value=\"notify\"]').click()");
    ASSERT_TRUE(notice_is(""));
    ASSERT_TRUE(page().wait_until([&] {
        return eval("document.querySelector('input[name=updates][value=\"notify\"]').checked").get<bool>();
    }));
    EXPECT_NE(testing::read_file(file).find("\"notify\""), std::string::npos);
}

// What the updater wrote by hand: an empty text counts as absent, and no "null" reaches the words.
TEST_F(TraySettingsTab, EmptyTextsAndAMissingCheckTimeShowAsNothing) {
    fresh_hub();
    const std::int64_t now = hub::unix_now();
    const std::filesystem::path state = data_ / "update-state.json";
    testing::write_file(state, R"({"checked":)" + std::to_string(now) + R"(,"latest":"0.1.29","available":"","installed":""})");
    open_settings();
    ASSERT_TRUE(page().wait_until([&] { return lines().size() == 1 && lines()[0][0] == "ok"; })) << lines();
    EXPECT_EQ(lines(), Json::parse(R"([["ok","✓ Up to date: 0.1.29 is the latest, checked )" + status::format_local_time(now) + R"("]])"));
    EXPECT_EQ(button(), Json({"Check for updates", true}));

    testing::write_file(state, R"({"latest":"0.1.29","tried":)" + std::to_string(now) + "}");
    ASSERT_TRUE(page().wait_until([&] { return lines() == Json::parse(R"([["ok","✓ Up to date: 0.1.29 is the latest"]])"); }))
        << lines();

    testing::write_file(state, R"({"latest":"","available":"","waits":"","error":"","rejected":[""]})");
    ASSERT_TRUE(page().wait_until([&] { return lines() == Json::parse(R"([["meta","Not checked yet"]])"); })) << lines();
    EXPECT_EQ(eval("/null|undefined/.test(document.getElementById('content').textContent)"), false);
}

TEST_F(PageTest, HundredRootsPollWithoutChangeDrawsNothing) {
    open(big_snapshot(100, 100));
    EXPECT_EQ(eval("T.cards().length"), 100);
    run("T.mark(); T.moved = 0; new MutationObserver((records) => { for (const r of records) T.moved += "
        "r.addedNodes.length + r.removedNodes.length; }).observe(document.getElementById('content'), {childList: true});");
    poll_with([](Json& s) { s["now"] = s["now"].get<int64_t>() + 1; });
    poll_with([](Json& s) { s["now"] = s["now"].get<int64_t>() + 1; });
    EXPECT_TRUE(eval("T.marked()").get<bool>());
    // One root's change makes that root's card anew; the others stay where they are.
    poll_with([](Json& s) { s["roots"][57]["recent"][0]["when"] = "15:59"; });
    EXPECT_FALSE(eval("T.marked()").get<bool>());
    EXPECT_EQ(eval("T.moved"), 2);  // the old card out, the new one in
    run("T.tab('recent')");
    EXPECT_EQ(text("T.card(57).querySelector('td.time').textContent"), "15:59");
    EXPECT_EQ(eval("document.querySelectorAll('#content tr').length"), 10000);
    // Roots that leave or come keep the order of the snapshot.
    poll_with([](Json& s) {
        Json moved = s["roots"][3];
        s["roots"].erase(3);
        s["roots"].erase(0);
        s["roots"].push_back(moved);
    });
    EXPECT_EQ(eval("T.cards().length"), 99);
    EXPECT_EQ(eval("[T.card(0).querySelector('h2').textContent, T.card(97).querySelector('h2').textContent,"
                   " T.card(98).querySelector('h2').textContent]"),
              Json({"Folder 1", "Folder 99", "Folder 3"}));
}

// ---- Small windows, long names, the header

// Where the page lies wider than its window: how far it scrolls sideways, and every element shown
// that reaches past either edge.
constexpr const char* overflow_check = R"JS(
(() => {
  const width = document.documentElement.clientWidth;
  const past = [...document.querySelectorAll('body *')].filter((node) => {
    const box = node.getBoundingClientRect();
    return box.width > 0 && (box.right > width + 0.5 || box.left < -0.5);
  }).map((node) => `${node.tagName.toLowerCase()}#${node.id}.${node.className}: ${node.textContent.slice(0, 30)}`);
  return { sideways: document.documentElement.scrollWidth - width, past };
})()
)JS";

TEST_F(PageTest, LongNamesWrapInsideTheirCardsAtEveryWidth) {
    for (int width : {480, 780, 1280}) {
        SCOPED_TRACE("width " + std::to_string(width));
        open(long_names_snapshot(), PageOptions{.width = width, .height = 560});
        page().on("deleted", [](const Json&, std::shared_ptr<PageReply> reply) {
            Json list = deleted_list(3);
            list["items"][0]["path"] = "photos/" + std::string(150, 'q') + ".jpg";
            list["items"][1]["device_name"] = std::string(80, 'd');
            reply->answer(list.dump());
        });
        ASSERT_EQ(eval("document.documentElement.clientWidth").get<int>(), width);
        ASSERT_FALSE(eval("document.getElementById('notice').hidden").get<bool>());
        for (std::string tab : {"status", "recent", "problems", "conflicts", "deleted", "settings"}) {
            SCOPED_TRACE(tab);
            run("T.tab('" + tab + "')");
            // The confirmations name the long paths too.
            if (tab == "status") run("T.click(T.card(1), 'Forget…')");
            if (tab == "conflicts") run("T.click(T.card(0), 'Keep the copy…')");
            if (tab == "deleted") {
                ASSERT_TRUE(page().wait_until([&] { return eval("document.querySelectorAll('#content tr').length").get<int>() > 0; }));
            }
            const Json found = eval(overflow_check);
            EXPECT_EQ(found["sideways"], 0);
            EXPECT_EQ(found["past"], Json::array());
        }
        // The notice's close button stays in view, beside its text.
        EXPECT_LE(eval("document.getElementById('notice-close').getBoundingClientRect().right").get<double>(), width);
        page_.reset();
    }
}

TEST_F(PageTest, SmallAndOrdinaryWindowsKeepEveryTabInViewOnOneLine) {
    struct Case {
        int width;
        int height;
    };
    for (const Case& c : {Case{480, 320}, Case{780, 560}}) {
        SCOPED_TRACE("window " + std::to_string(c.width) + " x " + std::to_string(c.height));
        open(load_fixture("three_roots.json"), PageOptions{.width = c.width, .height = c.height});
        EXPECT_EQ(eval(overflow_check)["sideways"], 0);
        // Every tab lies inside the window, and the title and each label take one line.
        const Json tabs = eval("[...document.querySelectorAll('#tabs button')].map((b) => {"
                               " const r = b.getBoundingClientRect(); return [r.left, r.right, r.top, r.bottom]; })");
        for (const Json& box : tabs) {
            EXPECT_GE(box[0].get<double>(), 0);
            EXPECT_LE(box[1].get<double>(), c.width);
            EXPECT_GE(box[2].get<double>(), 0);
            EXPECT_LE(box[3].get<double>(), c.height);
        }
        // One line of 13 px text at 1.45 with 6 px above and below is under 32 px high.
        const std::string one_line = "((node) => node.getBoundingClientRect().height < 32)";
        EXPECT_EQ(eval("[...document.querySelectorAll('#tabs button')].every(" + one_line + ")"), true)
            << eval("T.texts('#tabs button')").dump();
        EXPECT_EQ(eval(one_line + "(document.getElementById('overall-text'))"), true);
        // At the ordinary size the header is one row.
        if (c.width == 780) {
            EXPECT_LT(eval("document.querySelector('header').getBoundingClientRect().height").get<double>(), 60);
        }
        page_.reset();
    }
}

TEST_F(PageTest, TheHeaderStaysAboveFadedButtonsWhileScrolling) {
    // The root that is not running, with its faded buttons, first; more roots below it to scroll.
    Json state = load_fixture("three_roots.json");
    Json& roots = state["roots"];
    roots.insert(roots.begin(), roots[2]);
    roots.erase(roots.begin() + 3);
    for (int i = 0; i < 3; ++i) {
        roots.push_back(roots[1]);
        roots.back()["root_id"] = "more" + std::to_string(i);
    }
    open(state, PageOptions{.width = 480, .height = 320});
    // Scroll until a faded button lies under the header.
    const Json hit = eval(R"JS((() => {
      const header = document.querySelector('header').getBoundingClientRect();
      const faded = T.button(T.card(0), 'Sync now');
      const before = faded.getBoundingClientRect();
      window.scrollBy(0, before.top + before.height / 2 - header.height / 2);
      const box = faded.getBoundingClientRect();
      const x = box.left + box.width / 2, y = box.top + box.height / 2;
      const top = document.elementFromPoint(x, y);
      return { faded: faded.disabled, scrolled: window.scrollY > 0, under: y > 0 && y < header.height,
               inHeader: Boolean(top && top.closest('header')) };
    })())JS");
    EXPECT_EQ(hit, Json::parse(R"({"faded":true,"scrolled":true,"under":true,"inHeader":true})"));
}

// ---- Keyboard and screen readers

TEST_F(PageTest, TheTabBarIsATabListThatTheArrowKeysWalk) {
    open(load_fixture("three_roots.json"));
    EXPECT_EQ(text("document.getElementById('tabs').getAttribute('role')"), "tablist");
    EXPECT_EQ(text("document.getElementById('content').getAttribute('role')"), "tabpanel");
    EXPECT_EQ(text("document.getElementById('notice').getAttribute('aria-live')"), "polite");
    // Which tab is selected, as a screen reader reads it and as the Tab key reaches it.
    const std::string selected = "[...document.querySelectorAll('#tabs [role=tab]')]"
                                 ".filter((b) => b.getAttribute('aria-selected') === 'true' && b.tabIndex === 0)"
                                 ".map((b) => b.dataset.tab)";
    const std::string focused = "document.activeElement.dataset.tab";
    EXPECT_EQ(eval(selected), Json({"status"}));

    run("document.getElementById('tab-status').focus()");
    struct Step {
        unsigned key;
        const char* tab;
    };
    constexpr unsigned right = 0xff53, left = 0xff51;  // GDK_KEY_Right, GDK_KEY_Left
    for (const Step& step : {Step{right, "recent"}, Step{right, "problems"}, Step{left, "recent"}, Step{left, "status"},
                             Step{left, "settings"}, Step{right, "status"}}) {
        page().press_key(step.key);
        ASSERT_TRUE(page().wait_until([&] { return eval(selected) == Json({step.tab}); })) << step.tab;
        EXPECT_EQ(eval(focused), step.tab);
        EXPECT_EQ(eval("T.texts('#tabs button.on')").size(), 1u);
        EXPECT_EQ(text("document.getElementById('content').getAttribute('aria-labelledby')"),
                  std::string("tab-") + step.tab);
    }

    // The dots name their light.
    EXPECT_EQ(eval("[document.getElementById('overall-dot'), ...document.querySelectorAll('#content h2 .dot')]"
                   ".map((d) => [d.getAttribute('role'), d.getAttribute('aria-label')])"),
              Json::parse(R"([["img","not running"],["img","synced"],["img","syncing"],["img","not running"]])"));
}

TEST_F(PageTest, ARedrawKeepsTheKeyboardOnTheSameActionOfTheSameRoot) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        open(load_fixture("three_roots.json"), PageOptions{.dark = dark});
        // The keyboard reaches the card's Pause button.
        run("document.getElementById('tab-status').focus()");
        page().press_key(0xff53);
        ASSERT_TRUE(page().wait_until([&] { return eval("document.activeElement.dataset.tab") == "recent"; }));
        page().press_key(0xff51);
        ASSERT_TRUE(page().wait_until([&] { return eval("document.activeElement.dataset.tab") == "status"; }));
        run("T.button(T.card(1), 'Pause').focus()");
        const std::string where = "[document.activeElement.textContent, T.cards().indexOf(document.activeElement.closest('.card'))]";
        ASSERT_EQ(eval(where), Json::parse(R"(["Pause", 1])"));
        // The ring shows in the scheme's own colour.
        EXPECT_EQ(eval("[document.activeElement.matches(':focus-visible'), getComputedStyle(document.activeElement).outlineStyle,"
                       " getComputedStyle(document.activeElement).outlineColor]"),
                  Json({true, "solid", dark ? "rgb(122, 180, 245)" : "rgb(47, 127, 216)"}));

        // The poll rebuilds that card: paused by the person, its button now reads Resume.
        run("window.__before = document.activeElement");
        poll_with([](Json& state) {
            state["roots"][1]["paused_by_you"] = true;
            state["roots"][1]["headline"] = "paused by you";
        });
        EXPECT_EQ(eval("document.activeElement !== window.__before"), true) << "the card was not rebuilt";
        EXPECT_EQ(eval(where), Json::parse(R"(["Resume", 1])"));

        // While its daemon is away the button is disabled and the focus has nowhere to stay; once
        // it is back, the focus is back on it.
        poll_with([](Json& state) { state["roots"][1]["up"] = false; });
        poll_with([](Json& state) { state["roots"][1]["up"] = true; });
        EXPECT_EQ(eval(where), Json::parse(R"(["Resume", 1])"));

        // A click elsewhere lets it go.
        run("document.getElementById('notice-text').dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
            "document.activeElement.blur()");
        poll_with([](Json& state) { state["roots"][1]["headline"] = "paused by you since 15:00"; });
        EXPECT_EQ(eval("document.activeElement === document.body"), true);
        page_.reset();
    }
}

}  // namespace
}  // namespace murla::test
