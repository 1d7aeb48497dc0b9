/*
 * Tests the wording undelete_summary gives to the items that came back and to names that were
 * already restored. Also tests undelete_blocking's round trip with a scripted test daemon. The
 * blocking tests check the single JSON request line sent, the summary returned, and the hub
 * afterwards. A successful reply, even an empty one, marks the root's deleted list as wanted.
 * Every failure leaves both that flag and the hub's generation as they were.
 */
#include "files/undelete.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files_fixture.h"
#include "support/test_daemon.h"

namespace murla::files {
namespace {

namespace step = test::step;
using test::TestDaemon;

// back builds an item restored under its own path; renamed builds one whose path differs from the
// name it was deleted as, with the renamed flag set; both count one object.
daemon::UndeletedItem back(std::string path) { return {"id-" + path, path, path, false, 1}; }
daemon::UndeletedItem renamed(std::string was, std::string path) { return {"id-" + was, path, was, true, 1}; }

struct SummaryCase {
    std::string name;
    std::vector<daemon::UndeletedItem> items;
    std::vector<std::string> already;
    std::string summary;
};

// Up to three items get a sentence each. From four on, a single count sentence replaces them, but
// renamed items are still named. The sync sentence says "it" for one item and "them" for more, and
// is left out when nothing came back.
TEST(UndeleteSummary, SaysWhatCameBackInAFewSentences) {
    const SummaryCase cases[] = {
        {"nothing", {}, {}, ""},
        {"nothing, two already", {}, {"a", "b"}, "Not deleted any more: a, b."},
        {"one", {back("docs/a.txt")}, {}, "docs/a.txt is back. Each device gets it with its next sync."},
        {"one renamed",
         {renamed("a.txt", "a (restored).txt")},
         {},
         "a.txt is back as a (restored).txt, as its name is taken now. Each device gets it with its next sync."},
        {"two, the second renamed",
         {back("x"), renamed("y", "y 2")},
         {},
         "x is back. y is back as y 2, as its name is taken now. Each device gets them with its next sync."},
        {"three",
         {back("a"), back("b"), back("c")},
         {"d"},
         "a is back. b is back. c is back. Not deleted any more: d. Each device gets them with its next sync."},
        {"four", {back("a"), back("b"), back("c"), back("d")}, {}, "Brought back 4 items. Each device gets them with its next sync."},
        {"five", {back("a"), back("b"), back("c"), back("d"), back("e")}, {},
         "Brought back 5 items. Each device gets them with its next sync."},
        {"five, one renamed",
         {back("a"), back("b"), renamed("c", "c 2"), back("d"), back("e")},
         {"f", "g"},
         "Brought back 5 items. c is back as c 2, as its name is taken now. Not deleted any more: f, g. Each device "
         "gets them with its next sync."},
    };
    for (const auto& c : cases) {
        // The seqs are left empty; only the items and the already-restored names shape the
        // summary.
        EXPECT_EQ(undelete_summary({{}, c.items, c.already}), c.summary) << c.name;
    }
}

class UndeleteBlocking : public ::testing::Test {
protected:
    // The folder need not exist on disk; only the hub entry under this id matters here.
    void SetUp() override { test::add_root(hub_, id_, "/home/a/Sync"); }

    // Dereferenced without a check, since SetUp added this root.
    bool wanted() { return hub::find_root_snapshot(hub_, id_)->deleted_fetch.wanted; }
    std::uint64_t generation() { return hub::snapshot_root_states(hub_).generation; }

    hub::Hub& hub_ = test::process_test_hub();
    const std::string id_ = test::unique_root_id("undelete");
};

TEST_F(UndeleteBlocking, AsksTheDaemonAndMarksTheDeletedListForAFreshFetch) {
    TestDaemon daemon(id_, {{step::ReadLine{}, step::Send{test::reply_line(
        R"({"reply":"undeleted","seqs":[4],"items":[{"id":"i1","path":"docs/a.txt","was":"docs/a.txt","renamed":false,"objects":1}],"already":[]})")}}});
    // Both ids go into the request in the given order, although the reply names only one item.
    const auto answer = undelete_blocking(id_, {"i1", "i0"});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, "docs/a.txt is back. Each device gets it with its next sync.");
    EXPECT_EQ(daemon.received(0), "{\"op\":\"undelete\",\"ids\":[\"i1\",\"i0\"]}\n");
    // After a successful undelete the deleted list is marked to be fetched afresh.
    EXPECT_TRUE(wanted());
}

TEST_F(UndeleteBlocking, NothingBackStillMarksTheList) {
    TestDaemon daemon(id_, {{step::ReadLine{}, step::Send{test::reply_line(
        R"({"reply":"undeleted","seqs":[],"items":[],"already":[]})")}}});
    // An empty reply gives an empty summary, yet the list is still marked.
    EXPECT_EQ(undelete_blocking(id_, {"i1"}).value(), "");
    EXPECT_TRUE(wanted());
}

struct FailureCase {
    std::string name;
    std::vector<test::Script> scripts;
    std::string error;
};

TEST_F(UndeleteBlocking, EveryFailureLeavesTheHubUntouched) {
    const FailureCase cases[] = {
        {"error reply", {{step::ReadLine{}, step::Send{test::error_line("the journal is locked")}}}, "the journal is locked"},
        {"another reply", {{step::ReadLine{}, step::Send{test::done_line()}}}, "the daemon answered Done"},
        {"silence", {{step::ReadLine{}, step::Silence{}}}, "the daemon did not answer within 600 s"},
        {"closed", {{step::ReadLine{}, step::Close{}}}, "the daemon closed without an answer"},
    };
    // A second of the time limit lasts a millisecond here; the text still names 600 s.
    daemon::RequestTiming quick;
    // Shrinking the timing's second makes the silent case give up within milliseconds.
    quick.second = std::chrono::milliseconds(1);
    for (const auto& c : cases) {
        TestDaemon daemon(id_, c.scripts);
        const auto before = generation();
        EXPECT_EQ(undelete_blocking(id_, {"i1"}, quick).error(), c.error) << c.name;
        // An unchanged generation shows the failure wrote nothing to the hub.
        EXPECT_EQ(generation(), before) << c.name;
        EXPECT_FALSE(wanted()) << c.name;
    }
    const auto before = generation();
    // A root with no test daemon behind it fails at once with "no daemon answers", using the
    // default timing.
    EXPECT_EQ(undelete_blocking(test::unique_root_id("nobody"), {"i1"}).error(), "no daemon answers");
    EXPECT_EQ(generation(), before);
}

}  // namespace
}  // namespace murla::files
