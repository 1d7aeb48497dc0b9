#include "hub/ask_lists.h"

#include <gtest/gtest.h>

#include "support/test_daemon.h"

namespace murla::hub {
namespace {

using test::TestDaemon;
namespace step = test::step;

constexpr const char* one_conflict =
    R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d","copy":"/c","copy_display":"c"}]})";
constexpr const char* one_deleted = R"({"reply":"deleted","head":9,"items":[["i",1,2,"d","p","file",3,4,false]]})";

test::Script answer(std::string line) { return {step::ReadLine{}, step::Send{std::move(line)}}; }

class AskLists : public ::testing::Test {
protected:
    void add_root(const std::string& id) {
        hub.write([&](HubState& state) { state.roots.push_back(new_root_state({"/p", id, "s", 0})); });
    }
    Hub hub;
};

TEST_F(AskLists, OpenConflictsAreReturnedAndStored) {
    TestDaemon daemon(test::unique_root_id("conflicts"), {answer(test::reply_line(one_conflict))});
    add_root(daemon.root_id());
    const std::uint64_t before = unix_now();
    const auto result = ask_open_conflicts(hub, daemon.root_id());
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front().copy_display, "c");
    const RootState root = *find_root_snapshot(hub, daemon.root_id());
    ASSERT_TRUE(root.conflicts);
    EXPECT_EQ(root.conflicts->result.value(), result.value());
    EXPECT_GE(root.conflicts->at, before);
    EXPECT_EQ(snapshot_root_states(hub).generation, 2u);
    EXPECT_EQ(daemon.received(0), "{\"op\":\"conflicts\"}\n");
}

TEST_F(AskLists, DeletedListErrorReplyIsStoredAsItsText) {
    TestDaemon daemon(test::unique_root_id("deleted"),
                      {answer(test::reply_line(one_deleted)), answer(test::error_line("journal locked"))});
    add_root(daemon.root_id());
    const auto first = ask_deleted_list(hub, daemon.root_id());
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->front().id, "i");
    EXPECT_EQ(find_root_snapshot(hub, daemon.root_id())->deleted->result.value(), first.value());

    const auto second = ask_deleted_list(hub, daemon.root_id());
    EXPECT_EQ(second.error(), "journal locked");
    EXPECT_EQ(find_root_snapshot(hub, daemon.root_id())->deleted->result.error(), "journal locked");
    EXPECT_EQ(daemon.received(1), "{\"op\":\"deleted\",\"days\":null}\n");
}

TEST_F(AskLists, UnexpectedRepliesAndFailuresBecomeTheirTexts) {
    TestDaemon daemon(test::unique_root_id("odd"), {answer(test::done_line())});
    add_root(daemon.root_id());
    EXPECT_EQ(ask_open_conflicts(hub, daemon.root_id()).error(), "the daemon answered Done");
    EXPECT_EQ(find_root_snapshot(hub, daemon.root_id())->conflicts->result.error(), "the daemon answered Done");

    const std::string absent = test::unique_root_id("absent");
    add_root(absent);
    EXPECT_EQ(ask_deleted_list(hub, absent).error(), "no daemon answers");
    EXPECT_EQ(find_root_snapshot(hub, absent)->deleted->result.error(), "no daemon answers");
}

TEST_F(AskLists, RootThatLeftTheRegistryGetsItsAnswerButNothingIsStored) {
    TestDaemon daemon(test::unique_root_id("gone"), {answer(test::reply_line(one_conflict))});
    add_root("someone-else");
    const std::uint64_t generation = snapshot_root_states(hub).generation;
    EXPECT_TRUE(ask_open_conflicts(hub, daemon.root_id()).ok());
    const HubSnapshot state = snapshot_root_states(hub);
    EXPECT_EQ(state.generation, generation + 1);
    EXPECT_FALSE(state.roots[0].conflicts);
}

}  // namespace
}  // namespace murla::hub
