/*
 * Checks how reply lines from the daemon are read into records: the status with its optional
 * members, the progress and its phase, the conflict, deleted and undeleted lists, and the updater
 * status. Each test feeds JSON text to parse_reply_line or json::read_text and compares either the
 * record or the exact error text, so the wording of type, value, missing, duplicate,
 * unknown-variant and length messages is itself under test. Records read from an object or from an
 * array in member order; unknown object members are skipped while a repeated known one fails.
 * status_failure builds status lines from required_members and returns "" or the message.
 */
#include <string>

#include <gtest/gtest.h>

#include "daemon/record_schemas.h"
#include "daemon/reply.h"

namespace murla::daemon {
namespace {

// pid, last_sync, head, syncs and watched hold distinct nonzero values so a test can see each land
// in its own field; the other members hold values equal to their defaults.
const std::string required_members =
    R"("pid":7,"state":"","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
    R"("watch_limit_reached":false,"skips":[])";

// Every count is distinct, and moved is negative to show it reads as signed.
const std::string progress_members =
    R"("started":1,"round":2,"phase":"scanning","phase_since":3,"entries":4,"entries_known":5,"files_read":6,)"
    R"("bytes_read":7,"done":8,"total":9,"downloaded":10,"to_download":11,"uploaded":12,"to_upload":13,"moved":-3)";

// Reads a status reply made of the required members and `extra`; "" when it reads, else the message.
std::string status_failure(const std::string& extra, DaemonStatus* out = nullptr) {
    // extra is pasted right after skips, so it must start with a comma; "" gives the required
    // members alone.
    const Result<Reply> reply = parse_reply_line(R"({"reply":"status",)" + required_members + extra + "}");
    if (!reply) return reply.error();
    // out is written only when the line reads, and the reply is then a Status because the line is
    // tagged "status".
    if (out) *out = std::get<reply::Status>(reply.value()).status;
    return "";
}

// Only the five nonzero required values differ from a default DaemonStatus; every optional member
// left out takes its default.
TEST(DaemonStatusRecord, RequiredMembersAloneGiveEveryDefault) {
    DaemonStatus status;
    ASSERT_EQ(status_failure("", &status), "");
    DaemonStatus expected;
    expected.pid = 7;
    expected.last_sync = 1;
    expected.head = 2;
    expected.syncs = 3;
    expected.watched = 4;
    EXPECT_EQ(status, expected);
}

// null stands for absent in detail, paused_since, progress and update but not in not_applied or
// syncing; unknown members are skipped even when repeated, while a known one repeated fails, a
// required one such as head or state included; not_applied and recent entries read as objects or
// arrays; variant names are case-sensitive; an unknown name of 5000 bytes is cut to 80 and an
// ellipsis in the message.
TEST(DaemonStatusRecord, MemberRules) {
    struct Case {
        std::string extra;
        std::string failure;  // "" when the status reads
    };
    const Case cases[] = {
        {R"(,"detail":null)", ""},
        {R"(,"not_applied":null)", "invalid type: null, expected a sequence"},
        {R"(,"paused_since":null,"progress":null,"update":null)", ""},
        {R"(,"syncing":null)", "invalid type: null, expected a boolean"},
        {R"(,"unknown":{"a":[1,2]},"unknown":3)", ""},
        {R"(,"head":5)", "duplicate field `head`"},
        {R"(,"not_applied_count":7,"not_applied":[{"path":"a","text":"t","since":1},["b","u",2]])", ""},
        {R"(,"waiting":{"until":5})", "missing field `why`"},
        {R"(,"recent":[{"time":1,"direction":"up","change":{"moved":null},"path":"p"}])", ""},
        {R"(,"recent":[{"time":1,"direction":"up","change":{"moved":{}},"path":"p","to":null}])", ""},
        {R"(,"recent":[{"time":1,"direction":"up","change":"renamed","path":"p"}])",
         "unknown variant `renamed`, expected one of `added`, `changed`, `metadata`, `moved`, `removed`, `conflict`"},
        {R"(,"recent":[[1,"down","added","p"]])", ""},
        {R"(,"recent":[[1,"down","added"]])", "invalid length 3, expected struct Activity with 4 to 5 elements"},
        {R"(,"update":{"policy":"Notify"})", "unknown variant `Notify`, expected one of `auto`, `notify`, `off`"},
        {R"(,"update":{"policy":2})", "invalid type: integer `2`, expected variant identifier: one of `auto`, `notify`, `off`"},
        {R"(,"update":{"policy":{"off":null,"auto":null}})",
         "invalid type: map, expected variant identifier: one of `auto`, `notify`, `off`"},
        {R"(,"recent":[{"time":1,"direction":"up","change":")" + std::string(5000, 'x') + R"(","path":"p"}])",
         "unknown variant `" + std::string(80, 'x') + "…`, expected one of `added`, `changed`, `metadata`, `moved`, `removed`, `conflict`"},
        {R"(,"state":"synced")", "duplicate field `state`"},
    };
    for (const Case& c : cases) EXPECT_EQ(status_failure(c.extra), c.failure) << c.extra;
}

// Each integer keeps its width: pid as u32 takes 4294967295 but not one more, nor -1, and 1e3
// fails as a number type though whole; last_sync as i64 takes its minimum but not 2^63; head as
// u64 takes its maximum, while 2^64 fails as a number type, not as a value.
TEST(DaemonStatusRecord, Widths) {
    struct Case {
        std::string line;
        std::string failure;
    };
    // base lacks pid so the first cases can put any pid in front of it.
    const std::string base = R"("state":"","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
                             R"("watch_limit_reached":false,"skips":[])";
    const auto with = [&](const std::string& members) { return R"({"reply":"status",)" + members + "}"; };
    const Case cases[] = {
        {with(R"("pid":4294967295,)" + base), ""},
        {with(R"("pid":4294967296,)" + base), "invalid value: integer `4294967296`, expected u32"},
        {with(R"("pid":-1,)" + base), "invalid value: integer `-1`, expected u32"},
        {with(R"("pid":1e3,)" + base), "invalid type: number `1e3`, expected u32"},
        {with(R"("pid":1,"state":"","last_sync":-9223372036854775808,)" + base.substr(base.find("\"last_synced"))), ""},
        {with(R"("pid":1,"state":"","last_sync":9223372036854775808,)" + base.substr(base.find("\"last_synced"))),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {with(R"("pid":1,"state":"","last_sync":1,"last_synced":0,"head":18446744073709551615,"syncs":3,"watched":4,)"
              R"("unwatched":0,"watch_limit_reached":false,"skips":[])"),
         ""},
        {with(R"("pid":1,"state":"","last_sync":1,"last_synced":0,"head":18446744073709551616,"syncs":3,"watched":4,)"
              R"("unwatched":0,"watch_limit_reached":false,"skips":[])"),
         "invalid type: number `18446744073709551616`, expected u64"},
        {with(R"("state":"")"), "missing field `pid`"},
        {with(R"("pid":1,"state":"","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
              R"("watch_limit_reached":false)"),
         "missing field `skips`"},
    };
    for (const Case& c : cases) {
        const Result<Reply> reply = parse_reply_line(c.line);
        // "" on success, otherwise the message, compared exactly.
        EXPECT_EQ(reply ? "" : reply.error(), c.failure) << c.line;
    }
}

TEST(DaemonStatusRecord, ArrayForm) {
    // The tag comes first, then status members by position; this prefix holds pid 7 and ends at
    // skips.
    const std::string head = R"(["status",7,"",null,1,0,2,3,4,0,false,null,[])";
    EXPECT_NE(parse_reply_line(head + "]").error(), "");  // waiting still needs its place
    // With waiting given as null the array reads, and pid comes from the element right after the
    // tag.
    const Result<Reply> reply = parse_reply_line(head + ",null]");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(std::get<reply::Status>(reply.value()).status.pid, 7u);
    // Twelve more members may trail the prefix; one element past them fails.
    EXPECT_TRUE(parse_reply_line(head + R"(,null,[],0,null,false,null,[],"r","i","s","v",null])").ok());
    EXPECT_FALSE(parse_reply_line(head + R"(,null,[],0,null,false,null,[],"r","i","s","v",null,1])").ok());
}

TEST(ProgressRecord, PhaseAndMembers) {
    struct Case {
        std::string progress;
        std::string failure;
        // Checked only for cases that read.
        SyncPhase phase = SyncPhase::Other;
    };
    const std::string members = progress_members;
    // Replaces the 10 characters of "scanning" with its quotes by the given phase text, leaving
    // every other member as it is.
    const auto with_phase = [&](const std::string& phase) {
        std::string text = "{" + members + "}";
        return text.replace(text.find(R"("scanning")"), 10, phase);
    };
    // Unlike the update policy, phase strings are lenient: any unknown or differently cased name,
    // "" included, reads as Other. An object whose single key is applying, with null or an empty
    // object, is Applying; other shapes fail. The array form needs exactly 17 elements.
    const Case cases[] = {
        {with_phase(R"("scanning")"), "", SyncPhase::Scanning},
        {with_phase(R"("Loading")"), "", SyncPhase::Other},
        {with_phase(R"("other")"), "", SyncPhase::Other},
        {with_phase(R"("")"), "", SyncPhase::Other},
        {with_phase(R"("teleporting")"), "", SyncPhase::Other},
        {with_phase(R"({"applying":null})"), "", SyncPhase::Applying},
        {with_phase(R"({"applying":{}})"), "", SyncPhase::Applying},
        {with_phase(R"({"applying":1})"), "invalid type: integer `1`, expected unit variant"},
        {with_phase(R"({"a":null,"b":null})"), "invalid type: map, expected variant identifier"},
        {with_phase("2"), "invalid type: integer `2`, expected variant identifier"},
        {with_phase("null"), "invalid type: null, expected variant identifier"},
        {"{}", "missing field `started`"},
        {"{" + members.substr(0, members.find(R"(,"moved")")) + "}", "missing field `moved`"},
        {R"([1,2,"journal",3,4,5,6,7,null,0,8,9,10,11,12,13,-3])", "", SyncPhase::Journal},
        {R"([1,2,"journal",3,4,5,6,7,null,0,8,9,10,11,12,13])", "invalid length 16, expected struct Progress with 17 elements"},
        {"{" + members + R"(,"round":4294967296})", "duplicate field `round`"},
    };
    for (const Case& c : cases) {
        DaemonStatus status;
        EXPECT_EQ(status_failure(R"(,"progress":)" + c.progress, &status), c.failure) << c.progress;
        if (c.failure.empty()) {
            // A record that reads must have its progress set, or the phase check would dereference
            // nothing.
            ASSERT_TRUE(status.progress);
            EXPECT_EQ(status.progress->phase, c.phase) << c.progress;
        }
    }
    // With every progress member sent, moved keeps -3 and the reading members, never sent, take
    // their defaults: no reading and size 0.
    DaemonStatus status;
    ASSERT_EQ(status_failure(R"(,"progress":{)" + members + "}", &status), "");
    EXPECT_EQ(status.progress->moved, -3);
    EXPECT_EQ(status.progress->reading, std::nullopt);
    EXPECT_EQ(status.progress->reading_size, 0u);
}

TEST(ListRecords, ConflictsDeletedAndUndeleted) {
    struct Case {
        std::string line;
        std::string failure;
    };
    // Conflict copy and original may be missing or null, copy_display may not; time is signed
    // within i64; the array form needs all 7 places. Deleted kinds read as strings or single-key
    // objects, sizes as u64 up to the maximum; an undeleted item needs objects but skips an
    // unknown member such as x.
    const Case cases[] = {
        {R"({"reply":"conflicts","open":[{"seq":1,"time":-5,"device_name":"d","copy_display":"c"}]})", ""},
        {R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d","copy":null,"original":null,)"
         R"("copy_display":"c","original_display":null}]})",
         ""},
        {R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d"}]})", "missing field `copy_display`"},
        {R"({"reply":"conflicts","open":[{"seq":1,"time":9223372036854775808,"device_name":"d","copy_display":"c"}]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"reply":"conflicts","open":[[1,2,"d","c"]]})", "invalid length 4, expected struct OpenConflict with 7 elements"},
        {R"({"reply":"conflicts","open":[[1,2,"d",null,null,"c",null]]})", ""},
        {R"({"reply":"deleted","head":1,"items":[["i",1,2,"d","p","link",3,4,false]]})",
         "unknown variant `link`, expected one of `file`, `dir`, `symlink`"},
        {R"({"reply":"deleted","head":1,"items":[["i",1,2,"d","p",{"dir":null},18446744073709551615,4,false]]})", ""},
        {R"({"reply":"deleted","head":1,"items":[["i",1,2,"d","p","file",-1,4,false]]})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"reply":"undeleted","seqs":[],"items":[{"id":"i","path":"p","was":"w","renamed":true}],"already":[]})",
         "missing field `objects`"},
        {R"({"reply":"undeleted","seqs":[],"items":[{"id":"i","path":"p","was":"w","renamed":true,"objects":1,"x":2}],)"
         R"("already":[]})",
         ""},
    };
    for (const Case& c : cases) {
        const Result<Reply> reply = parse_reply_line(c.line);
        EXPECT_EQ(reply ? "" : reply.error(), c.failure) << c.line;
    }
    const Reply kept = parse_reply_line(R"({"reply":"conflicts","open":[)"
                                        R"({"seq":3,"time":0,"device_name":"a","copy_display":"x"},)"
                                        R"({"seq":1,"time":0,"device_name":"b","copy_display":"y","copy":"/c"}]})")
                           .value();
    const auto& open = std::get<reply::Conflicts>(kept).open;
    ASSERT_EQ(open.size(), 2u);
    // Items stay in the order sent, seq 3 first, not sorted by seq.
    EXPECT_EQ(open[0].seq, 3u);
    EXPECT_EQ(open[1].copy, "/c");
}

TEST(UpdaterStatusRecord, Rules) {
    struct Case {
        std::string text;
        std::string failure;
    };
    const Case cases[] = {
        {"{}", ""},
        {R"({"policy":{"off":null}})", ""},
        {R"({"policy":{"off":{}}})", "invalid type: map, expected unit variant: one of `auto`, `notify`, `off` at line 1 column 19"},
        {R"({"policy":"Notify"})", "unknown variant `Notify`, expected one of `auto`, `notify`, `off` at line 1 column 18"},
        {R"({"policy":null})", "invalid type: null, expected variant identifier: one of `auto`, `notify`, `off` at line 1 column 14"},
        {R"({"policy":1})", "invalid type: integer `1`, expected variant identifier: one of `auto`, `notify`, `off` at line 1 column 11"},
        {R"({"policy":{"off":null,"auto":null}})",
         "invalid type: map, expected variant identifier: one of `auto`, `notify`, `off` at line 1 column 34"},
        {R"({"checked":1.5})", "invalid type: number `1.5`, expected i64 at line 1 column 14"},
        {R"({"checked":null})", "invalid type: null, expected i64 at line 1 column 15"},
        {R"({"rejected":null})", "invalid type: null, expected a sequence at line 1 column 16"},
        {R"({"rejected":["1",2]})", "invalid type: integer `2`, expected a string at line 1 column 18"},
        {R"({"checked":1,"checked":2})", "duplicate field `checked` at line 1 column 24"},
        {R"({"latest":null,"x":{"y":[1]}})", ""},
        {R"(["notify",1,"2","3","4","5","6","7",8,"9",10,["r"],11])", ""},
        {R"(["notify",1,"2","3","4","5","6","7",8,"9",10,["r"],11,12])",
         "invalid length 14, expected struct Status with 0 to 13 elements at line 1 column 57"},
        {R"(["off"])", ""},
    };
    // Every member is optional, so {} and ["off"] read. The policy reads as a lowercase string or
    // a single-key object with null; {"off":{}} fails as not a unit variant, unlike progress's
    // applying. The array form takes up to 13 elements, and a 14th fails. describe appends the
    // line and column where reading stopped, so positions are part of each expected text.
    for (const Case& c : cases) {
        json::ReadError error;
        const auto status = json::read_text<update::Status>(c.text, error);
        EXPECT_EQ(status ? "" : json::describe(error, c.text), c.failure) << c.text;
    }
    json::ReadError error;
    // In this 13-element array the policy is first, rejected twelfth and tried thirteenth.
    const auto full = json::read_text<update::Status>(R"(["notify",1,"2","3","4","5","6","7",8,"9",10,["r"],11])", error);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->policy, update::Policy::Notify);
    EXPECT_EQ(full->tried, 11);
    EXPECT_EQ(full->rejected, std::vector<std::string>{"r"});
    // Writing the policy gives the same lowercase name that reading accepts.
    EXPECT_EQ(std::string(update::policy_to_json(update::Policy::Notify)), "notify");
}

}  // namespace
}  // namespace murla::daemon
