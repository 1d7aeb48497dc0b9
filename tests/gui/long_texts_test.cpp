// Texts longer than any real one of their kind, from a scripted daemon through the real
// subscription or request to the page's snapshot and commands: what the tray keeps, what the page
// is sent, and what is refused.

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "daemon/records.h"
#include "gui/snapshot_fixture.h"
#include "hub/subscription.h"
#include "json/json_document.h"
#include "json/utf8.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla {
namespace {

namespace step = test::step;
using namespace std::chrono_literals;

// Just over each limit: paths and names, and texts worded for people.
const std::string long_path = "/" + std::string(daemon::longest_path, 'p');
// long_text is one character past longest_shown_text, and text_cut is what the tray is expected to
// show instead: the first longest_shown_text characters followed by the mark "…".
const std::string long_text(daemon::longest_shown_text + 1, 't');
const std::string text_cut = std::string(daemon::longest_shown_text, 't') + "…";
// path_cut keeps the slash and longest_path - 1 letters, so longest_path characters come before
// the mark. The refusals checked below name 32768 characters, the length of long_path when
// longest_path is 32767.
const std::string path_cut = "/" + std::string(daemon::longest_path - 1, 'p') + "…";

// No escaping is done, so q suits only texts without quotes or backslashes, such as the one-letter
// runs and plain paths used here.
std::string q(const std::string& text) { return '"' + text + '"'; }

// members is pasted raw just before the closing brace, so each case's text must begin with a
// comma; the fixed members make the rest of the status readable.
std::string status_with(const std::string& members) {
    return test::reply_line(
        R"({"reply":"status","pid":7,"last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
        R"("watch_limit_reached":false)" +
        members + "}");
}

// One recent change whose only varying member is its path.
std::string change(const std::string& path) {
    return R"({"time":1700000000,"direction":"down","change":"added","path":)" + q(path) + "}";
}

// members lands inside the single open conflict, after copy_display, so it must begin with a
// comma.
std::string conflicts_with(const std::string& members) {
    return test::reply_line(R"({"reply":"conflicts","open":[{"seq":4,"time":7,"device_name":"pc","copy_display":"a")" +
                            members + "}]}");
}

// A deleted reply with one item, so a refusal of either text refuses the whole list.
std::string deleted_with(const std::string& device, const std::string& path) {
    return test::reply_line(R"({"reply":"deleted","head":9,"items":[{"id":"i1","seq":1,"time":2,"device_name":)" +
                            q(device) + R"(,"path":)" + q(path) +
                            R"(,"kind":"file","bytes":3,"files":1,"folder_gone":false}]})");
}

// A member of an object by name (a failed test when missing).
json::Value member(json::Value object, std::string_view name) {
    // The first member with a matching key wins.
    for (json::Value m : object.children())
        if (m.key() == name) return m;
    // Returning the object itself instead of stopping lets the caller's own checks fail next, not
    // crash.
    ADD_FAILURE() << "no member " << name;
    return object;
}

// One text per list element, in list order.
std::vector<std::string> texts_of(json::Value list, std::string_view name) {
    std::vector<std::string> out;
    for (json::Value element : list.children()) out.emplace_back(member(element, name).text());
    return out;
}

class LongTexts : public Snapshot {
protected:
    // The root served by `daemon`, after the subscription has stored its first status or failure.
    void subscribe(const test::TestDaemon& daemon) {
        // The daemon's id names the root, so the subscription below connects to this scripted
        // daemon.
        add_root(hub::new_root_state({"/srv/r", daemon.root_id(), "", 0}));
        const hub::KeepFlag keep = hub::find_root_snapshot(*hub_, daemon.root_id())->keep;
        hub::SubscriptionTiming timing;
        // Sleep is replaced by clearing keep, so after its first conversation the loop finds keep
        // cleared instead of waiting seconds.
        timing.sleep = [&](std::chrono::seconds) { keep->clear(); };  // one conversation
        // The future from std::async waits in its destructor, so the references captured here stay
        // valid even if the assertion below returns early.
        std::future<void> loop = std::async(std::launch::async, [&] {
            hub::subscription_loop(*hub_, daemon.root_id(), *keep, timing);
        });
        {
            auto held = hub_->lock();
            const auto limit = std::chrono::steady_clock::now() + 30s;
            // Waits under the hub lock until the only root leaves Connecting, that is, until a
            // status or a failure was stored, giving up after 30 s.
            while (std::holds_alternative<hub::connection::Connecting>(hub_->state(held).roots.front().connection) &&
                   std::chrono::steady_clock::now() < limit) {
                hub::hub_wait_for_change(*hub_, held, hub_->state(held).generation, 100ms);
            }
        }
        // Cleared again in case the loop has not reached its sleep; the test then expects the loop
        // to finish within ready_limit.
        keep->clear();
        ASSERT_EQ(loop.wait_for(testing::ready_limit), std::future_status::ready);
    }

    // The snapshot's text, checked to carry no over-long text (a cut detail is shown twice: in the
    // headline and as a problem), and its first root.
    json::Value first_root() {
        // The answer is "ok " followed by the JSON, which is why the parse skips three characters.
        answer_ = test::call("snapshot");
        EXPECT_TRUE(answer_.starts_with("ok ")) << answer_.substr(0, 200);
        EXPECT_LT(answer_.size(), 4 * daemon::longest_shown_text) << "the page is sent no over-long text";
        json::ReadError error;
        doc_ = json::Document::parse(std::string_view(answer_).substr(3), error);
        EXPECT_TRUE(doc_) << error.message;
        // Each case starts from a fresh hub with one root, so the first root is the one just
        // subscribed.
        return *member(doc_->root(), "roots").begin();
    }

    std::string answer_;
    std::optional<json::Document> doc_;
};

// check receives the first root and the raw snapshot text, for checks that look for text anywhere
// in the page's data.
struct StatusCase {
    const char* name;
    std::string members;
    std::function<void(json::Value root, const std::string& snapshot)> check;
};

// Through the subscription: what the page shows of a status with one over-long member.
TEST_F(LongTexts, StatusMembersThroughTheSubscription) {
    // Every refusal below continues this text with the member's name, its type and its length.
    const std::string refusal = "the daemon said something this tray cannot read: ";
    const std::vector<StatusCase> cases = {
        {"a recent change's path: left out and counted",
         R"(,"state":"synced","skips":[],"recent":[)" + change(long_path) + "," + change("/kept") + "]",
         [](json::Value root, const std::string&) {
             // The over-long path is dropped and the short one after it is kept, so dropping does
             // not end the list.
             EXPECT_EQ(texts_of(member(root, "recent"), "path"), std::vector<std::string>{"/kept"});
             // The dropped change is still counted for the page.
             EXPECT_EQ(member(root, "recent_more").as_unsigned(), 1u);
         }},
        {"a change not applied: left out and counted",
         R"(,"state":"synced","skips":[],"not_applied":[{"path":)" + q(long_path) + R"(,"text":"no room","since":1}])",
         [](json::Value root, const std::string&) {
             // Only the count remains among the problems; the change with the over-long path is
             // not listed.
             EXPECT_EQ(texts_of(member(root, "problems"), "what"),
                       std::vector<std::string>{"And 1 more not applied here"});
         }},
        {"a detail: cut with a mark",
         R"(,"state":"error","detail":)" + q(long_text) + R"(,"skips":[])",
         [&](json::Value, const std::string& snapshot) {
             // The closing quote after the cut shows that the cut text ends the string.
             EXPECT_NE(snapshot.find(text_cut + "\""), std::string::npos);
             EXPECT_EQ(snapshot.find(long_text), std::string::npos);
         }},
        {"a skip: cut with a mark",
         R"(,"state":"synced","skips":[)" + q(long_text) + "]",
         [&](json::Value root, const std::string&) {
             const std::vector<std::string> problems = texts_of(member(root, "problems"), "what");
             ASSERT_EQ(problems.size(), 1u);
             EXPECT_EQ(problems[0], text_cut);
         }},
        {"a waiting reason: cut with a mark",
         R"(,"state":"synced","skips":[],"waiting":{"until":1,"why":)" + q(long_text) + "}",
         [&](json::Value, const std::string& snapshot) {
             EXPECT_NE(snapshot.find(text_cut), std::string::npos);
         }},
        {"the server's address: the status refused",
         R"(,"state":"synced","skips":[],"server":)" + q(long_path),
         [&](json::Value root, const std::string& snapshot) {
             // A refused status leaves the root not up and its server empty, and the reason
             // appears in the snapshot.
             EXPECT_FALSE(member(root, "up").type() == json::Type::True);
             EXPECT_NE(snapshot.find(refusal + "`server` of DaemonStatus is 32768 characters long, more than the "
                                               "32767 it may hold"),
                       std::string::npos);
             EXPECT_EQ(std::string(member(root, "server").text()), "");
         }},
        {"the state word: the status refused",
         R"(,"state":)" + q(long_path) + R"(,"skips":[])",
         [&](json::Value, const std::string& snapshot) {
             EXPECT_NE(snapshot.find(refusal + "`state` of DaemonStatus is 32768"), std::string::npos);
         }},
        {"the daemon's version: the status refused",
         R"(,"state":"synced","skips":[],"version":)" + q(long_path),
         [&](json::Value, const std::string& snapshot) {
             EXPECT_NE(snapshot.find(refusal + "`version` of DaemonStatus is 32768"), std::string::npos);
         }},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub per case keeps roots and stored lists from earlier cases out of this one.
        hub_ = &test::fresh_hub();
        test::TestDaemon daemon(test::unique_root_id("long"),
                                {{step::ReadLine{}, step::Send{status_with(c.members)}, step::Silence{}}});
        subscribe(daemon);
        const json::Value root = first_root();
        // Stops before check runs on a root that was never read.
        if (HasFailure()) return;
        c.check(root, answer_);
    }
}

// An empty check is skipped; only cases that need the snapshot have one.
struct ListCase {
    const char* name;
    std::string reply;
    std::string answer;  // the command's answer: the start of a refusal, or "ok"
    std::function<void(const std::string& snapshot)> check;
};

// Through the requests: the conflicts the snapshot carries, and the deleted items the page's
// command answers.
TEST_F(LongTexts, ConflictsAndDeletedItemsThroughTheRequests) {
    // Unlike the status refusals, command answers carry the "err " prefix.
    const std::string refusal = "err the daemon said something this tray cannot read: ";
    const std::vector<ListCase> cases = {
        {"a conflict's copy: the list refused", conflicts_with(R"(,"copy":)" + q(long_path)),
         refusal + "`copy` of OpenConflict is 32768 characters long, more than the 32767 it may hold",
         [&](const std::string& snapshot) {
             // A refused conflicts list leaves the snapshot with no open conflicts and shows the
             // reason instead.
             EXPECT_NE(snapshot.find(R"("open":[])"), std::string::npos);
             EXPECT_NE(snapshot.find("`copy` of OpenConflict is 32768"), std::string::npos);
         }},
        {"a conflict's original: the list refused", conflicts_with(R"(,"original":)" + q(long_path)),
         refusal + "`original` of OpenConflict is 32768 characters long, more than the 32767 it may hold", {}},
        {"a conflict's name for people: cut", conflicts_with(R"(,"original_display":)" + q(long_path)), "ok",
         [&](const std::string& snapshot) {
             EXPECT_NE(snapshot.find(R"("original_display":")" + path_cut + "\""), std::string::npos);
         }},
        {"a conflict's device: cut",
         test::reply_line(R"({"reply":"conflicts","open":[{"seq":4,"time":7,"device_name":)" + q(long_path) +
                          R"(,"copy_display":"a"}]})"),
         "ok",
         [&](const std::string& snapshot) {
             EXPECT_NE(snapshot.find(R"("device_name":")" + path_cut + "\""), std::string::npos);
         }},
        {"a deleted item's path: the list refused", deleted_with("pc", long_path),
         refusal + "`path` of DeletedItem is 32768 characters long, more than the 32767 it may hold", {}},
        {"a deleted item's device: cut", deleted_with(long_path, "/gone"), "ok", {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        hub_ = &test::fresh_hub();
        // Each ask is one connection: the request line is read and the reply sent.
        test::TestDaemon daemon(test::unique_root_id("long"), {{step::ReadLine{}, step::Send{c.reply}}});
        add_root(hub::new_root_state({"/srv/r", daemon.root_id(), "", 0}));
        // The reply decides the command: a conflicts reply is fetched by refresh_conflicts, any
        // other by deleted for 30 days.
        const bool conflicts = c.reply.find(R"("reply":"conflicts")") != std::string::npos;
        const std::string args = R"({"rootId":")" + daemon.root_id() + (conflicts ? "\"}" : R"(","days":30})");
        const std::string answer = test::call(conflicts ? "refresh_conflicts" : "deleted", args);
        EXPECT_TRUE(answer.starts_with(c.answer)) << answer.substr(0, 300);
        // Even an accepted answer must hold no whole over-long path, so a kept text must have been
        // cut.
        EXPECT_LT(answer.size(), 2 * daemon::longest_path) << "the page is sent no over-long text";
        // For the accepted deleted list the device name is cut while the short path stays whole.
        if (!conflicts && c.answer == "ok") {
            EXPECT_NE(answer.find(R"("device_name":")" + path_cut + "\""), std::string::npos);
            EXPECT_NE(answer.find(R"("path":"/gone")"), std::string::npos);
        }
        // Conflicts reach the page through the snapshot, so only then is it fetched again and
        // checked.
        if (c.check) {
            (void)first_root();
            c.check(answer_);
        }
    }
}

}  // namespace
}  // namespace murla
