// Every text a daemon sends has a limit, and each member's handling beyond it is the one its
// schema declares: the reply refused naming the member, the entry left out and counted, or the text
// cut with a mark.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "daemon/record_schemas.h"
#include "daemon/reply.h"
#include "json/utf8.h"

namespace murla::daemon {
namespace {

const std::string status_start =
    R"({"reply":"status","pid":7,"state":"","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,)"
    R"("unwatched":0,"watch_limit_reached":false)";

const std::string every_progress_member =
    R"("started":1,"round":2,"phase":"scanning","phase_since":3,"entries":4,"entries_known":5,"files_read":6,)"
    R"("bytes_read":7,"done":8,"total":9,"downloaded":10,"to_download":11,"uploaded":12,"to_upload":13,"moved":-3)";

// A status line: `members` follow the required ones, and "skips" is given unless they give it.
std::string status_line(const std::string& members) {
    const bool skips = members.find(R"("skips")") != std::string::npos;
    return status_start + (skips ? "" : R"(,"skips":[])") + members + "}";
}

std::string as_json(const std::string& text) { return '"' + text + '"'; }

std::string activity(const std::string& path, const std::string& to = "") {
    return R"({"time":1,"direction":"up","change":"moved","path":)" + as_json(path) +
           (to.empty() ? "" : R"(,"to":)" + as_json(to)) + "}";
}

std::string conflict(const std::string& members) {
    return R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d","copy_display":"c")" + members +
           "}]}";
}

std::string deleted(const std::string& id, const std::string& device, const std::string& path) {
    return R"({"reply":"deleted","head":1,"items":[{"id":)" + as_json(id) + R"(,"seq":1,"time":2,"device_name":)" +
           as_json(device) + R"(,"path":)" + as_json(path) + R"(,"kind":"file","bytes":3,"files":1,"folder_gone":false}]})";
}

std::string undeleted(const std::string& id, const std::string& path, const std::string& was,
                      const std::string& already) {
    return R"({"reply":"undeleted","seqs":[1],"items":[{"id":)" + as_json(id) + R"(,"path":)" + as_json(path) +
           R"(,"was":)" + as_json(was) + R"(,"renamed":true,"objects":1}],"already":[)" + as_json(already) + "]}";
}

std::string update_member(const std::string& name, const std::string& value) {
    return status_line(R"(,"update":{")" + name + R"(":)" + value + "}");
}

constexpr std::size_t P = json::path_chars;
constexpr std::size_t T = json::text_chars;
const std::string path_over(P + 1, 'p');
const std::string text_over(json::text_chars + 1, 't');

// The text the reader keeps of an over-long one: the limit's worth and the mark.
std::string cut_of(const std::string& text, std::size_t limit) { return text.substr(0, limit) + "…"; }

const DaemonStatus& status_of(const Reply& reply) { return std::get<reply::Status>(reply).status; }

enum class Handling { Refused, Dropped, Cut };

struct Case {
    const char* member;
    std::string line;
    Handling handling;
    // Refused: the message's start. Dropped and Cut: true when the reply holds what it should.
    std::string refusal;
    std::function<bool(const Reply&)> kept;
};

// One case per text member of every record a daemon sends, just over its limit.
std::vector<Case> member_cases() {
    using H = Handling;
    const auto refused = [](const char* member, std::string line, const char* record, std::size_t length,
                            std::size_t limit) {
        return Case{member, std::move(line), H::Refused,
                    fmt::format("`{}` of {} is {} characters long, more than the {} it may hold",
                                std::string_view(member).substr(std::string_view(member).rfind('.') + 1), record,
                                length, limit),
                    {}};
    };
    std::string long_state = status_line("");
    long_state.replace(long_state.find(R"("state":"")"), 10, R"("state":)" + as_json(path_over));
    return {
        refused("DaemonStatus.state", long_state, "DaemonStatus", P + 1, P),
        {"DaemonStatus.detail", status_line(R"(,"detail":)" + as_json(text_over)), H::Cut, "",
         [](const Reply& r) { return status_of(r).detail == cut_of(text_over, T); }},
        {"DaemonStatus.feed_down", status_line(R"(,"feed_down":)" + as_json(text_over)), H::Cut, "",
         [](const Reply& r) { return status_of(r).feed_down == cut_of(text_over, T); }},
        {"DaemonStatus.skips", status_line(R"(,"skips":["a",)" + as_json(text_over) + "]"), H::Cut, "",
         [](const Reply& r) {
             return status_of(r).skips == std::vector<std::string>{"a", cut_of(text_over, T)};
         }},
        {"Waiting.why", status_line(R"(,"waiting":{"until":5,"why":)" + as_json(text_over) + "}"), H::Cut, "",
         [](const Reply& r) { return status_of(r).waiting->why == cut_of(text_over, T); }},
        {"NotApplied.path",
         status_line(R"(,"not_applied":[{"path":)" + as_json(path_over) + R"(,"text":"x","since":1},)" +
                     R"({"path":"b","text":"y","since":2}])"),
         H::Dropped, "",
         [](const Reply& r) {
             const DaemonStatus& s = status_of(r);
             return s.not_applied.size() == 1 && s.not_applied[0].path == "b" && s.not_applied_left_out == 1 &&
                    s.not_applied_count == 2;
         }},
        {"NotApplied.text",
         status_line(R"(,"not_applied":[{"path":"a","text":)" + as_json(text_over) + R"(,"since":1}])"), H::Cut, "",
         [](const Reply& r) { return status_of(r).not_applied.at(0).text == cut_of(text_over, T); }},
        {"Progress.reading", status_line(R"(,"progress":{)" + every_progress_member + R"(,"reading":)" + as_json(path_over) + "}"),
         H::Cut, "", [](const Reply& r) { return status_of(r).progress->reading == cut_of(path_over, P); }},
        {"Activity.path", status_line(R"(,"recent":[)" + activity(path_over) + "," + activity("kept") + "]"),
         H::Dropped, "",
         [](const Reply& r) {
             const DaemonStatus& s = status_of(r);
             return s.recent.size() == 1 && s.recent[0].path == "kept" && s.recent_left_out == 1;
         }},
        {"Activity.to", status_line(R"(,"recent":[)" + activity("a", path_over) + "," + activity("b", "c") + "]"),
         H::Dropped, "",
         [](const Reply& r) {
             const DaemonStatus& s = status_of(r);
             return s.recent.size() == 1 && s.recent[0].path == "b" && s.recent_left_out == 1;
         }},
        refused("DaemonStatus.root", status_line(R"(,"root":)" + as_json(path_over)), "DaemonStatus", P + 1, P),
        refused("DaemonStatus.root_id", status_line(R"(,"root_id":)" + as_json(path_over)), "DaemonStatus", P + 1, P),
        refused("DaemonStatus.server", status_line(R"(,"server":)" + as_json(path_over)), "DaemonStatus", P + 1, P),
        refused("DaemonStatus.version", status_line(R"(,"version":)" + as_json(path_over)), "DaemonStatus", P + 1, P),
        refused("Status.latest", update_member("latest", as_json(path_over)), "Status", P + 1, P),
        refused("Status.answered", update_member("answered", as_json(path_over)), "Status", P + 1, P),
        refused("Status.unanswered", update_member("unanswered", as_json(path_over)), "Status", P + 1, P),
        refused("Status.available", update_member("available", as_json(path_over)), "Status", P + 1, P),
        refused("Status.installed", update_member("installed", as_json(path_over)), "Status", P + 1, P),
        refused("Status.rejected", update_member("rejected", "[" + as_json(path_over) + "]"), "Status", P + 1, P),
        {"Status.waits", update_member("waits", as_json(text_over)), H::Cut, "",
         [](const Reply& r) { return status_of(r).update->waits == cut_of(text_over, T); }},
        {"Status.error", update_member("error", as_json(text_over)), H::Cut, "",
         [](const Reply& r) { return status_of(r).update->error == cut_of(text_over, T); }},
        refused("OpenConflict.copy", conflict(R"(,"copy":)" + as_json(path_over)), "OpenConflict", P + 1, P),
        refused("OpenConflict.original", conflict(R"(,"original":)" + as_json(path_over)), "OpenConflict", P + 1, P),
        {"OpenConflict.device_name",
         R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":)" + as_json(path_over) +
             R"(,"copy_display":"c"}]})",
         H::Cut, "",
         [](const Reply& r) { return std::get<reply::Conflicts>(r).open.at(0).device_name == cut_of(path_over, P); }},
        {"OpenConflict.copy_display",
         R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d","copy_display":)" + as_json(path_over) +
             "}]}",
         H::Cut, "",
         [](const Reply& r) { return std::get<reply::Conflicts>(r).open.at(0).copy_display == cut_of(path_over, P); }},
        {"OpenConflict.original_display", conflict(R"(,"original_display":)" + as_json(path_over)), H::Cut, "",
         [](const Reply& r) {
             return std::get<reply::Conflicts>(r).open.at(0).original_display == cut_of(path_over, P);
         }},
        refused("DeletedItem.id", deleted(path_over, "d", "p"), "DeletedItem", P + 1, P),
        refused("DeletedItem.path", deleted("i", "d", path_over), "DeletedItem", P + 1, P),
        {"DeletedItem.device_name", deleted("i", path_over, "p"), H::Cut, "",
         [](const Reply& r) { return std::get<reply::Deleted>(r).items.at(0).device_name == cut_of(path_over, P); }},
        refused("UndeletedItem.id", undeleted(path_over, "p", "w", "a"), "UndeletedItem", P + 1, P),
        {"UndeletedItem.path", undeleted("i", path_over, "w", "a"), H::Cut, "",
         [](const Reply& r) { return std::get<reply::Undeleted>(r).items.at(0).path == cut_of(path_over, P); }},
        {"UndeletedItem.was", undeleted("i", "p", path_over, "a"), H::Cut, "",
         [](const Reply& r) { return std::get<reply::Undeleted>(r).items.at(0).was == cut_of(path_over, P); }},
        {"Undeleted.already", undeleted("i", "p", "w", path_over), H::Cut, "",
         [](const Reply& r) { return std::get<reply::Undeleted>(r).already.at(0) == cut_of(path_over, P); }},
        refused("SignInLink.url", R"({"reply":"sign_in_link","url":)" + as_json(path_over) + "}", "SignInLink", P + 1, P),
        refused("Badges.folder", R"({"reply":"badges","folder":)" + as_json(path_over) + R"(,"badge":null,"entries":[]})",
                "Badges", P + 1, P),
        refused("BadgeEntry.name",
                R"({"reply":"badges","folder":"f","badge":null,"entries":[{"name":)" + as_json(path_over) +
                    R"(,"badge":"synced"}]})",
                "BadgeEntry", P + 1, P),
        {"BadgesChanged.paths", R"({"reply":"badges_changed","paths":["a",)" + as_json(path_over) + "]}", H::Dropped, "",
         [](const Reply& r) {
             const auto& changed = std::get<reply::BadgesChanged>(r);
             return changed.paths == std::vector<std::string>{"a"} && changed.paths_left_out == 1;
         }},
        {"Error.text", R"({"reply":"error","text":)" + as_json(text_over) + "}", H::Cut, "",
         [](const Reply& r) { return std::get<reply::Error>(r).text == cut_of(text_over, T); }},
    };
}

TEST(TextLimits, EveryMemberBeyondItsLimitIsRefusedDroppedOrCut) {
    for (const Case& c : member_cases()) {
        const Result<Reply> reply = parse_reply_line(c.line);
        if (c.handling == Handling::Refused) {
            ASSERT_FALSE(reply) << c.member;
            EXPECT_EQ(reply.error(), c.refusal) << c.member;
            EXPECT_LT(reply.error().size(), 200u) << c.member << ": the message quotes no text";
        } else {
            ASSERT_TRUE(reply) << c.member << ": " << reply.error();
            EXPECT_TRUE(c.kept(reply.value())) << c.member;
        }
    }
}

// A text exactly at its limit reads whole, also when each character takes several bytes; one more
// character passes it. Cuts fall between characters.
TEST(TextLimits, LimitsCountCharactersNotBytes) {
    std::string wide_path;
    for (std::size_t i = 0; i < json::path_chars; ++i) wide_path += "語";
    const Result<Reply> at_limit = parse_reply_line(status_line(R"(,"root":)" + as_json(wide_path)));
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(status_of(at_limit.value()).root, wide_path);

    const Result<Reply> over = parse_reply_line(status_line(R"(,"root":)" + as_json(wide_path + "é")));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "`root` of DaemonStatus is 32768 characters long, more than the 32767 it may hold");

    std::string wide_text;
    for (std::size_t i = 0; i <= json::text_chars; ++i) wide_text += "😀";
    const Result<Reply> cut = parse_reply_line(status_line(R"(,"detail":)" + as_json(wide_text)));
    ASSERT_TRUE(cut) << cut.error();
    const std::string& detail = *status_of(cut.value()).detail;
    EXPECT_TRUE(utf8::is_valid(detail));
    EXPECT_EQ(utf8::count_scalars(detail), json::text_chars + 1);
    EXPECT_TRUE(detail.ends_with("😀…"));

    // An escaped text counts what it stands for.
    std::string escaped;
    for (std::size_t i = 0; i < json::path_chars; ++i) escaped += "\\u00e9";
    const Result<Reply> escaped_at_limit = parse_reply_line(status_line(R"(,"root":")" + escaped + "\""));
    ASSERT_TRUE(escaped_at_limit) << escaped_at_limit.error();
    EXPECT_EQ(utf8::count_scalars(status_of(escaped_at_limit.value()).root), json::path_chars);
}

// Leaving an entry out does not excuse the rest of it: any other fault still refuses the reply.
// The array form is read by the same limits, and the daemon's own count of changes not applied
// stays when it is higher, or when nothing was left out.
TEST(TextLimits, DroppedEntriesAreStillReadByTheRules) {
    const Result<Reply> broken = parse_reply_line(status_line(
        R"(,"recent":[{"time":1,"direction":"sideways","change":"added","path":)" + as_json(path_over) + "}]"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("unknown variant `sideways`")) << broken.error();

    const Result<Reply> arrays = parse_reply_line(
        status_line(R"(,"recent":[[1,"down","added",)" + as_json(path_over) + R"(],[2,"up","added","a"]],)" +
                    R"("not_applied_count":40,"not_applied":[[)" + as_json(path_over) + R"(,"x",1]])"));
    ASSERT_TRUE(arrays) << arrays.error();
    const DaemonStatus& status = status_of(arrays.value());
    ASSERT_EQ(status.recent.size(), 1u);
    EXPECT_EQ(status.recent[0].path, "a");
    EXPECT_EQ(status.recent_left_out, 1u);
    EXPECT_TRUE(status.not_applied.empty());
    EXPECT_EQ(status.not_applied_left_out, 1u);
    EXPECT_EQ(status.not_applied_count, 40u);

    const Result<Reply> none_left_out =
        parse_reply_line(status_line(R"(,"not_applied":[["a","x",1],["b","y",2]])"));
    ASSERT_TRUE(none_left_out) << none_left_out.error();
    EXPECT_EQ(status_of(none_left_out.value()).not_applied_count, 0u) << "the daemon's count as it came";
}

}  // namespace
}  // namespace murla::daemon
