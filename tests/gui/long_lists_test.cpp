// A root whose daemon lists more open conflicts and deleted items than the page carries, through
// the page's real commands and the scripted test daemon: what the page gets, the counts of the
// rest, the next conflict coming forward once one is settled, and the search finding any item the
// daemon listed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/request_end.h"
#include "gui/command_fixture.h"
#include "gui/commands.h"
#include "gui/kept_deleted.h"
#include "gui/page_calls.h"
#include "hub/hub.h"
#include "settings/scoped_env.h"
#include "settings/settings.h"
#include "status/root_states.h"
#include "status/progress_words.h"
#include "status/root_views.h"
#include "support/many_deleted.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace murla {
namespace {

namespace fs = std::filesystem;
namespace step = test::step;
using Json = nlohmann::json;
using test::args_for;
using test::call;
using test::TestDaemon;

constexpr std::int64_t t0 = 1'700'000'000;

// The JSON of an "ok" answer; null for a refusal.
Json ok_json(const std::string& answer) {
    if (answer.rfind("ok ", 0) != 0) {
        ADD_FAILURE() << answer;
        return nullptr;
    }
    return Json::parse(answer.substr(3));
}

// Conflict n: seq 1000 + n, made at t0 + n (the list comes oldest first), its copy
// "{root}/c{n} (conflict).txt".
std::string conflicts_line(const fs::path& root, int count, std::optional<int> settled = std::nullopt) {
    std::string line = R"({"reply":"conflicts","open":[)";
    bool first = true;
    for (int n = 0; n < count; ++n) {
        if (n == settled) continue;
        const std::string copy = "c" + std::to_string(n) + " (conflict).txt";
        line += (first ? "" : ",") + std::string(R"({"seq":)") + std::to_string(1000 + n) +
                R"(,"time":)" + std::to_string(t0 + n) + R"(,"device_name":"pc","copy":")" + (root / copy).string() +
                R"(","copy_display":")" + copy + R"("})";
        first = false;
    }
    return test::reply_line(line + "]}");
}

std::vector<std::uint64_t> seqs_of(const Json& open) {
    std::vector<std::uint64_t> seqs;
    for (const Json& conflict : open) seqs.push_back(conflict["seq"].get<std::uint64_t>());
    return seqs;
}

std::vector<std::uint64_t> run_of(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> seqs;
    for (std::uint64_t seq = first; seq <= last; ++seq) seqs.push_back(seq);
    return seqs;
}

std::vector<std::string> paths_of(const Json& items) {
    std::vector<std::string> paths;
    for (const Json& item : items) paths.push_back(item["path"].get<std::string>());
    return paths;
}

class LongLists : public test::CommandFixture {
protected:
    // The root's folder is the test's own, where its conflicts' copies are.
    void add_connected(const std::string& root_id) { CommandFixture::add_connected(root_id, root_.path().string()); }

    // The root's object in the page's snapshot.
    Json page_root(const std::string& root_id) {
        const std::string answer = call("snapshot");
        EXPECT_LT(answer.size(), 200'000u);
        const Json state = ok_json(answer);
        for (const Json& root : state["roots"]) {
            if (root["root_id"] == root_id) return root;
        }
        ADD_FAILURE() << "no root " << root_id;
        return nullptr;
    }

    testing::TempFolder root_;
};

TEST_F(LongLists, ThePageCarriesTheNewestConflictsAndTheNextComesForwardOnceOneIsSettled) {
    ASSERT_EQ(status::page_conflicts_limit, 200u);
    testing::write_file(root_.path() / "c449 (conflict).txt", "newest copy");
    testing::write_file(root_.path() / "c10 (conflict).txt", "an old copy");
    TestDaemon daemon(test::unique_root_id("many-conflicts"),
                      {{step::ReadLine{}, step::Send{conflicts_line(root_.path(), 450)}},
                       {step::ReadLine{}, step::Send{conflicts_line(root_.path(), 450, 449)}}});
    add_connected(daemon.root_id());

    EXPECT_EQ(call("refresh_conflicts", args_for(daemon.root_id())), "ok null");
    Json conflicts = page_root(daemon.root_id())["conflicts"];
    // The newest 200, in the daemon's order; the other 250 counted.
    EXPECT_EQ(seqs_of(conflicts["open"]), run_of(1250, 1449));
    EXPECT_EQ(conflicts["more"], 250);
    EXPECT_EQ(conflicts["open"].back()["copy_here"], true);
    EXPECT_EQ(conflicts["open"].front()["copy_here"], false);
    // The hub keeps those the page shows and acts on, and the count of the others.
    const auto stored = hub::find_root_snapshot(*hub_, daemon.root_id());
    ASSERT_TRUE(stored && stored->conflicts && stored->conflicts->result.ok());
    EXPECT_EQ(stored->conflicts->result->size(), 200u);
    EXPECT_EQ(stored->conflicts->result->front().seq, 1250u);
    EXPECT_EQ(stored->conflicts->dropped, 250u);

    // The newest is settled: the daemon no longer lists it, and the 201st newest comes forward.
    EXPECT_EQ(call("refresh_conflicts", args_for(daemon.root_id())), "ok null");
    conflicts = page_root(daemon.root_id())["conflicts"];
    EXPECT_EQ(seqs_of(conflicts["open"]), run_of(1249, 1448));
    EXPECT_EQ(conflicts["more"], 249);
}

TEST_F(LongLists, TheDeletedAnswerCarriesTheFirstRowsAndTheSearchFindsAnyItemTheDaemonListed) {
    ASSERT_EQ(status::page_deleted_limit, 200u);
    TestDaemon daemon(test::unique_root_id("many-deleted"), {{step::ReadLine{}, step::Send{test::many_deleted_line(1000, t0)}}});
    add_connected(daemon.root_id());

    Json list = ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":30)")));
    ASSERT_EQ(list["items"].size(), 200u);
    EXPECT_EQ(list["items"].front()["path"], "docs/file-0.txt");
    EXPECT_EQ(list["items"].back()["path"], "docs/file-199.txt");
    EXPECT_EQ(list["listed"], 1000);
    EXPECT_EQ(list["more"], 800);
    // The hub's 30-day list and the one kept for the search are one list.
    const auto stored = hub::find_root_snapshot(*hub_, daemon.root_id());
    ASSERT_TRUE(stored && stored->deleted && stored->deleted->result.ok());
    EXPECT_EQ(stored->deleted->result->size(), 1000u);
    const std::uint64_t number = list["list"];
    const std::optional<gui::KeptDeleted> kept = gui::kept_deleted_answer(daemon.root_id(), number);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->items.shares_with(stored->deleted->result.value()));
    const std::string of_list = R"(,"list":)" + std::to_string(number);

    struct Case {
        const char* query;
        std::vector<std::string> first_paths;  // up to three
        std::size_t carried;
        std::uint64_t more;
    };
    const std::vector<Case> cases = {
        {"n\u00e4he", {"archive/N\u00c4HE-900.txt"}, 1, 0},  // beyond the first 200, in upper case
        {"PHONE", {"archive/N\u00c4HE-900.txt"}, 1, 0},      // by its device
        {"file-99", {"docs/file-99.txt", "docs/file-990.txt", "docs/file-991.txt"}, 11, 0},
        {"docs/", {"docs/file-0.txt", "docs/file-1.txt", "docs/file-2.txt"}, 200, 799},
        {"  ", {"docs/file-0.txt", "docs/file-1.txt", "docs/file-2.txt"}, 200, 800},
        {"nothing like it", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Json found = ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":30,"query":)" +
                                                                             Json(c.query).dump() + of_list)));
        std::vector<std::string> paths = paths_of(found["items"]);
        EXPECT_EQ(paths.size(), c.carried);
        paths.resize(std::min<std::size_t>(paths.size(), 3));
        EXPECT_EQ(paths, c.first_paths);
        EXPECT_EQ(found["listed"], 1000);
        EXPECT_EQ(found["more"], c.more);
        EXPECT_EQ(found["at"], list["at"]);  // the same answer, searched again
        EXPECT_EQ(found["list"], number);
    }
    // Every search looked through the kept answer: the daemon was asked once.
    EXPECT_EQ(daemon.connections(), 1u);

    // A new answer, here for another period, takes the place of the kept one under a new number;
    // rows of the one before are refused, and its daemon is not asked for them.
    const Json week = ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":7,"query":"n\u00e4he")")));
    EXPECT_EQ(paths_of(week["items"]), std::vector<std::string>{"archive/N\u00c4HE-900.txt"});
    EXPECT_TRUE(daemon.wait_for_connections(2));
    EXPECT_EQ(daemon.received(1), "{\"op\":\"deleted\",\"days\":7}\n");
    EXPECT_GT(week["list"], number);
    EXPECT_EQ(call("deleted", args_for(daemon.root_id(), R"(,"days":30,"from":200,"shown":400)" + of_list)),
              "err the tray no longer keeps that list: Refresh lists the items again");
    const std::string of_week = R"(,"list":)" + week["list"].dump();
    EXPECT_EQ(ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":7,"from":999,"shown":1000)" + of_week)))["items"].size(), 1u);
    EXPECT_EQ(daemon.connections(), 2u);
    // Nor is another root's number taken.
    TestDaemon other(test::unique_root_id("other-deleted"), {{step::ReadLine{}, step::Send{test::many_deleted_line(3, t0)}}});
    add_connected(other.root_id());
    EXPECT_EQ(call("deleted", args_for(other.root_id(), R"(,"days":7)" + of_week)),
              "err the tray no longer keeps that list: Refresh lists the items again");
    EXPECT_EQ(other.connections(), 0u);
}

// The page pages through a long list: it asks for the first "shown" rows of the matching items,
// then for the 200 more of each "Show more" alone, and gets them from the answer the tray keeps.
// The rows go in the list's order, here the oldest first: the first rows are the first listed,
// not the newest.
TEST_F(LongLists, TheDeletedRowsArePagedThroughEveryItem) {
    TestDaemon daemon(test::unique_root_id("paged-deleted"),
                      {{step::ReadLine{}, step::Send{test::many_deleted_line(1000, t0, test::ListOrder::OldestFirst)}}});
    add_connected(daemon.root_id());
    // A new answer carries as many rows as asked for.
    const Json list = ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":30,"shown":400)")));
    EXPECT_EQ(list["items"].size(), 400u);
    EXPECT_EQ(list["more"], 600);
    EXPECT_EQ(list["items"][0]["time"], t0 - 999);
    const std::string of_list = R"(,"list":)" + list["list"].dump();

    struct Case {
        const char* query;
        const char* range;  // the arguments "from" and "shown", as JSON members after a comma
        std::size_t carried;
        const char* first;  // the first and the last row's path
        const char* last;
        std::uint64_t more;
    };
    const std::vector<Case> cases = {
        {"", "", 200, "docs/file-0.txt", "docs/file-199.txt", 800},
        {"", R"("shown":200)", 200, "docs/file-0.txt", "docs/file-199.txt", 800},
        {"", R"("shown":400)", 400, "docs/file-0.txt", "docs/file-399.txt", 600},
        {"", R"("shown":1000)", 1000, "docs/file-0.txt", "docs/file-999.txt", 0},
        {"", R"("shown":1200)", 1000, "docs/file-0.txt", "docs/file-999.txt", 0},
        {"", R"("shown":0)", 0, nullptr, nullptr, 1000},
        // The rows of one "Show more": only those the page lacks.
        {"", R"("from":200,"shown":400)", 200, "docs/file-200.txt", "docs/file-399.txt", 600},
        {"", R"("from":800,"shown":1000)", 200, "docs/file-800.txt", "docs/file-999.txt", 0},
        {"", R"("from":900,"shown":1100)", 100, "archive/N\u00c4HE-900.txt", "docs/file-999.txt", 0},
        {"", R"("from":1000,"shown":1200)", 0, nullptr, nullptr, 0},
        {"", R"("from":400,"shown":200)", 0, nullptr, nullptr, 600},
        // With a search, the rows and the rest count matches only.
        {"docs/", R"("shown":200)", 200, "docs/file-0.txt", "docs/file-199.txt", 799},
        {"docs/", R"("shown":1000)", 999, "docs/file-0.txt", "docs/file-999.txt", 0},
        {"docs/", R"("from":800,"shown":1000)", 199, "docs/file-800.txt", "docs/file-999.txt", 0},
        {"file-9", R"("shown":200)", 110, "docs/file-9.txt", "docs/file-999.txt", 0},
        {"file-9", R"("from":100,"shown":200)", 10, "docs/file-990.txt", "docs/file-999.txt", 0},
        {"PC", R"("shown":400)", 400, "docs/file-0.txt", "docs/file-399.txt", 599},
        {"pc", R"("from":400,"shown":600)", 200, "docs/file-400.txt", "docs/file-599.txt", 399},
        {"pc", R"("shown":1000)", 999, "docs/file-0.txt", "docs/file-999.txt", 0},
        {"phone", R"("shown":0)", 0, nullptr, nullptr, 1},
        {"phone", R"("from":1,"shown":201)", 0, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + c.range);
        std::string rest = R"(,"days":30,"query":)" + Json(c.query).dump() + of_list;
        if (*c.range) rest += std::string(",") + c.range;
        const Json found = ok_json(call("deleted", args_for(daemon.root_id(), rest)));
        const std::vector<std::string> paths = paths_of(found["items"]);
        ASSERT_EQ(paths.size(), c.carried);
        if (c.first) {
            EXPECT_EQ(paths.front(), c.first);
            EXPECT_EQ(paths.back(), c.last);
        }
        EXPECT_EQ(found["listed"], 1000);
        EXPECT_EQ(found["more"], c.more);
        EXPECT_EQ(found["list"], list["list"]);
    }
    // Every page came from the kept answer.
    EXPECT_EQ(daemon.connections(), 1u);
}

// Two asks of one root's list, the second made while the first is still being read, as when a
// person picks another period: the first is ended at once (its connection closed, its answer the
// failure the page drops) and the newest ask's answer is kept, its rows served. When the newest
// ask fails, the list kept stays the one before, and the ask it overtook keeps nothing either.
TEST_F(LongLists, TheNewestAskOfARootEndsTheOneBefore) {
    TestDaemon daemon(test::unique_root_id("late-deleted"),
                      {{step::ReadLine{}, step::Silence{}},
                       {step::ReadLine{}, step::Send{test::many_deleted_line(500, t0)}},
                       {step::ReadLine{}, step::Silence{}},
                       {step::ReadLine{}, step::Send{test::error_line("the history cannot be read now")}}});
    const std::string& id = daemon.root_id();
    add_connected(id);
    const auto rows = [&](const Json& list, const std::string& range) {
        return call("deleted", args_for(id, R"(,"days":7,"list":)" + list["list"].dump() + "," + range));
    };
    const std::string ended = "err " + std::string(daemon::request_ended_text);

    // Each older ask has reached the daemon before the newer one is made.
    const auto month = test::start_call("deleted", args_for(id, R"(,"days":30)"));
    ASSERT_TRUE(daemon.wait_for_line(0));
    const Json week = ok_json(call("deleted", args_for(id, R"(,"days":7)")));
    EXPECT_EQ(week["listed"], 500);
    EXPECT_EQ(month->wait(), ended);
    EXPECT_TRUE(daemon.wait_for_tray_close(0));
    EXPECT_EQ(daemon.received(0), "{\"op\":\"deleted\",\"days\":30}\n");

    const std::string served = rows(week, R"("from":200,"shown":400)");
    ASSERT_TRUE(served.starts_with("ok ")) << served;
    const Json more = ok_json(served);
    ASSERT_EQ(more["items"].size(), 200u);
    EXPECT_EQ(more["items"][0]["path"], "docs/file-200.txt");
    EXPECT_EQ(more["more"], 100);
    EXPECT_EQ(paths_of(ok_json(call("deleted", args_for(id, R"(,"days":7,"query":"file-499.","list":)" +
                                                                week["list"].dump())))["items"]),
              std::vector<std::string>{"docs/file-499.txt"});
    // Only the week's list reached the tray: the hub's 30-day list was never stored.
    const auto stored = hub::find_root_snapshot(*hub_, id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->deleted);

    const auto quarter = test::start_call("deleted", args_for(id, R"(,"days":90)"));
    ASSERT_TRUE(daemon.wait_for_line(2));
    EXPECT_EQ(call("deleted", args_for(id, R"(,"days":30)")), "err the history cannot be read now");
    EXPECT_EQ(quarter->wait(), ended);
    EXPECT_TRUE(daemon.wait_for_tray_close(2));
    EXPECT_EQ(ok_json(rows(week, R"("from":400,"shown":600)"))["items"].size(), 100u);
    EXPECT_EQ(daemon.connections(), 4u);
}

// The page asks which of its ticked items the list it holds lists, also of those it has no rows
// of: the answer names them, each once, in the order asked, and carries no rows when none are
// asked for.
TEST_F(LongLists, TheTickedItemsAListHoldsAreNamed) {
    TestDaemon daemon(test::unique_root_id("picked-deleted"),
                      {{step::ReadLine{}, step::Send{test::many_deleted_line(1000, t0)}},
                       {step::ReadLine{}, step::Send{test::many_deleted_line(50, t0)}}});
    const std::string& id = daemon.root_id();
    add_connected(id);
    const Json first = ok_json(call("deleted", args_for(id, R"(,"days":30)")));
    EXPECT_EQ(first["picked"], Json::array());

    struct Case {
        const char* picked;  // JSON
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {R"([])", {}},
        {R"(["d999","d5","d1000","","d5","D5","d900"])", {"d999", "d5", "d900"}},
        {R"(["nothing"])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        const Json found = ok_json(call("deleted", args_for(id, R"(,"days":30,"shown":0,"picked":)" + std::string(c.picked) +
                                                                    R"(,"list":)" + first["list"].dump())));
        EXPECT_EQ(found["picked"], Json(c.listed));
        EXPECT_EQ(found["items"], Json::array());
        EXPECT_EQ(found["more"], 1000);
    }

    // A new list that lost most items: only those it still holds are named.
    const Json second = ok_json(call("deleted", args_for(id, R"(,"days":30,"picked":["d5","d50","d49","d999"])")));
    EXPECT_EQ(second["listed"], 50);
    EXPECT_EQ(second["picked"], Json({"d5", "d49"}));
    EXPECT_EQ(call("deleted", args_for(id, R"(,"days":30,"picked":"d5","list":)" + second["list"].dump())),
              "err invalid args `picked` for command `deleted`: invalid type: string \"d5\", expected a sequence");
    EXPECT_EQ(daemon.connections(), 2u);
}

TEST_F(LongLists, TheDeletedRowsAndTheSearchReadEveryMemberTheDaemonSent) {
    const auto repeated = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Newest first: texts empty and full side by side, UTF-8, the longest path there is.
    const std::vector<daemon::DeletedItem> sent = {
        {"", 1, t0, "", "", daemon::ItemKind::File, 0, 0, false},
        {"\u00e9-2", 2, t0 - 1, "\u0141ukasz\u2019s Mac \U0001F4BB", "\u00dcn\u00efc\u00f8d\u00e9/\u65e5\u672c/\U0001F600.txt",
         daemon::ItemKind::Dir, most, most, true},
        {"d3", 3, t0 - 2, "pc", "", daemon::ItemKind::Symlink, 0, 0, false},
        {"d4", 4, t0 - 3, "", repeated("\U0001F600", daemon::longest_path - 4) + "/end", daemon::ItemKind::File, 12, 0,
         false},
        {"", 5, t0 - 4, "pc", "docs/plain.txt", daemon::ItemKind::File, 2048, 0, false},
    };
    Json items = Json::array();
    for (const daemon::DeletedItem& item : sent) {
        const char* kind = item.kind == daemon::ItemKind::Dir ? "dir" : item.kind == daemon::ItemKind::Symlink ? "symlink" : "file";
        items.push_back({{"id", item.id}, {"seq", item.seq}, {"time", item.time}, {"device_name", item.device_name},
                         {"path", item.path}, {"kind", kind}, {"bytes", item.bytes}, {"files", item.files},
                         {"folder_gone", item.folder_gone}});
    }
    const Json reply = {{"reply", "deleted"}, {"head", 9}, {"items", items}};
    TestDaemon daemon(test::unique_root_id("odd-deleted"), {{step::ReadLine{}, step::Send{test::reply_line(reply.dump())}}});
    add_connected(daemon.root_id());

    const Json list = ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":30)")));
    ASSERT_EQ(list["items"].size(), sent.size());
    const std::string of_list = R"(,"list":)" + list["list"].dump();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        Json row = list["items"][i];
        EXPECT_EQ(row["size"], status::describe_item_size(sent[i]));
        row.erase("when");
        row.erase("size");
        EXPECT_EQ(row, items[i]);
    }
    const auto stored = hub::find_root_snapshot(*hub_, daemon.root_id());
    ASSERT_TRUE(stored && stored->deleted && stored->deleted->result.ok());
    EXPECT_TRUE(stored->deleted->result.value() == sent);

    struct Case {
        std::string query;
        std::vector<std::uint64_t> seqs;
    };
    const std::vector<Case> cases = {
        {"\u0142UKASZ\u2019S", {2}},                           // a device's name, in another case
        {"\u00fcN\u00cfC\u00d8D\u00c9/\u65e5\u672c", {2}},      // a path, in another case
        {"\U0001F600\U0001F600/END", {4}},                      // the end of the longest path
        {"pc", {3, 5}},                                         // by the device, empty paths too
        {"", {1, 2, 3, 4, 5}},
        {"\u00e9-2", {}},                                       // ids are not searched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Json found = ok_json(call("deleted", args_for(daemon.root_id(), R"(,"days":30,"query":)" +
                                                                             Json(c.query).dump() + of_list)));
        std::vector<std::uint64_t> seqs;
        for (const Json& row : found["items"]) seqs.push_back(row["seq"].get<std::uint64_t>());
        EXPECT_EQ(seqs, c.seqs);
    }
    EXPECT_EQ(daemon.connections(), 1u);
}

TEST_F(LongLists, TheSearchArgumentsAreChecked) {
    add_connected("r-args");
    EXPECT_EQ(call("deleted", args_for("r-args", R"(,"days":30,"query":5)")),
              "err invalid args `query` for command `deleted`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(call("deleted", args_for("r-args", R"(,"days":30,"list":"7")")),
              "err invalid args `list` for command `deleted`: invalid type: string \"7\", expected u64");
    EXPECT_EQ(call("deleted", args_for("r-args", R"(,"days":30,"list":-7)")),
              "err invalid args `list` for command `deleted`: invalid value: integer `-7`, expected u64");
    EXPECT_EQ(call("deleted", args_for("r-args", R"(,"days":30,"from":4294967296)")),
              "err invalid args `from` for command `deleted`: invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(call("deleted", args_for("r-args", R"(,"days":30,"shown":-200)")),
              "err invalid args `shown` for command `deleted`: invalid value: integer `-200`, expected u32");
    EXPECT_EQ(call("deleted", args_for("r-args", R"(,"days":30,"shown":"400")")),
              "err invalid args `shown` for command `deleted`: invalid type: string \"400\", expected u32");
}

}  // namespace
}  // namespace murla
