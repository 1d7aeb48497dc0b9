#include "daemon/reply.h"

#include <string>

#include <gtest/gtest.h>

namespace murla::daemon {
namespace {

constexpr const char* minimal_status =
    R"("pid":7,"state":"","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
    R"("watch_limit_reached":false,"skips":[])";

// The message of a line that does not read, or "" when it reads.
std::string failure(const std::string& line) {
    const Result<Reply> reply = parse_reply_line(line);
    return reply ? "" : reply.error();
}

TEST(Reply, EnvelopeReadsTheTagWhereverItStands) {
    EXPECT_EQ(parse_reply_line(R"({"reply":"error","text":"x"})").value(), Reply(reply::Error{"x"}));
    EXPECT_EQ(parse_reply_line(R"({"text":"x","reply":"error"})").value(), Reply(reply::Error{"x"}));
    EXPECT_EQ(parse_reply_line(R"({"text":"x","extra":[1,{}],"reply":"error"})").value(), Reply(reply::Error{"x"}));
    const Reply status = parse_reply_line(std::string("{") + minimal_status + R"(,"reply":"status"})").value();
    EXPECT_EQ(std::get<reply::Status>(status).status.pid, 7u);
}

TEST(Reply, DoneIgnoresEveryOtherMember) {
    EXPECT_EQ(parse_reply_line(R"({"reply":"done","a":1,"b":[null],"reply2":{}})").value(), Reply(reply::Done{}));
    EXPECT_EQ(parse_reply_line(R"(["done"])").value(), Reply(reply::Done{}));
    EXPECT_NE(failure(R"(["done",1])"), "");
}

TEST(Reply, EnvelopeFailuresNameTheirPosition) {
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {R"({"reply":"done","reply":"done"})", "duplicate field `reply` at line 1 column 30"},
        {R"({"reply":"Status"})", "unknown variant `Status`, expected one of `status`, `done`, `conflicts`, `deleted`, "
                                  "`undeleted`, `sign_in_link`, `badges`, `badges_changed`, `error` at line 1 column 17"},
        {R"({"reply":0})", "invalid type: integer `0`, expected variant identifier at line 1 column 10"},
        {R"({"text":"x"})", "missing field `reply` at line 1 column 12"},
        {R"([])", "missing field `reply` at line 1 column 2"},
        {R"("done")", "invalid type: string \"done\", expected a reply object at line 1 column 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.line), c.message) << c.line;
}

TEST(Reply, BodyFailuresNameNoPosition) {
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {R"({"reply":"conflicts"})", "missing field `open`"},
        {R"({"reply":"conflicts","open":null})", "invalid type: null, expected a sequence"},
        {R"({"reply":"deleted","head":-1,"items":[]})", "invalid value: integer `-1`, expected u64"},
        {R"({"reply":"deleted","head":1.0,"items":[]})", "invalid type: number `1.0`, expected u64"},
        {R"({"reply":"deleted"})", "missing field `head`"},
        {R"({"reply":"error","text":"a","text":"b"})", "duplicate field `text`"},
        {R"({"reply":"badges","folder":"f","entries":[{"name":"n"}]})", "missing field `badge`"},
        {R"({"reply":"badges","folder":"f","entries":[{"name":"n","badge":null}]})",
         "invalid type: null, expected variant identifier"},
        {R"({"reply":"status","pid":1})", "missing field `state`"},
        {R"(["error"])", "invalid length 0, expected struct Error with 1 elements"},
        {R"(["error","a","b"])", "invalid length 2, expected struct Error with 1 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.line), c.message) << c.line;
}

TEST(Reply, VariantsWithDefaultsAndCatchAlls) {
    EXPECT_EQ(parse_reply_line(R"({"reply":"badges_changed"})").value(), Reply(reply::BadgesChanged{}));
    EXPECT_EQ(parse_reply_line(R"(["badges_changed"])").value(), Reply(reply::BadgesChanged{}));
    EXPECT_EQ(parse_reply_line(R"(["badges_changed",true,["a"]])").value(), Reply(reply::BadgesChanged{true, {"a"}}));

    const auto badges = [](const std::string& line) { return std::get<reply::Badges>(parse_reply_line(line).value()).badges; };
    EXPECT_EQ(badges(R"({"reply":"badges","folder":"f","entries":[]})").badge, std::nullopt);
    EXPECT_EQ(badges(R"({"reply":"badges","folder":"f","badge":null,"entries":[]})").badge, std::nullopt);
    EXPECT_EQ(badges(R"({"reply":"badges","folder":"f","badge":"purple","entries":[]})").badge, BadgeState::Other);
    EXPECT_EQ(badges(R"({"reply":"badges","folder":"f","badge":"","entries":[]})").badge, BadgeState::Other);
    EXPECT_EQ(badges(R"(["badges","f",{"syncing":null},[["n","error"]]])"),
              (Badges{"f", BadgeState::Syncing, {{"n", BadgeState::Error}}}));
    EXPECT_NE(failure(R"(["badges","f",[]])"), "");  // badge needs its place in the array form

    EXPECT_EQ(parse_reply_line(R"(["sign_in_link","https://x"])").value(), Reply(reply::SignInLink{"https://x"}));
    EXPECT_EQ(parse_reply_line(R"({"reply":"undeleted","seqs":[1,18446744073709551615],"items":[],"already":["z"]})").value(),
              Reply(reply::Undeleted{{1, 18446744073709551615u}, {}, {"z"}}));
}

TEST(Reply, LineShapes) {
    struct Case {
        std::string line;
        bool reads;
    };
    const Case cases[] = {
        {"{\"reply\":\"done\"}\n", true},
        {"{\"reply\":\"done\"}\r\n", true},
        {" \t{\"reply\":\"done\"} \t\r\n", true},
        {"{\"reply\":\"done\"}{\"reply\":\"done\"}\n", false},
        {"{\"reply\":\"done\"} x\n", false},
        {"\n", false},
        {"", false},
        {"\xEF\xBB\xBF{\"reply\":\"done\"}\n", false},
        {"{\"reply\":\"done\"", false},
        {std::string("{\"reply\":\"done\"}\0garbage\n", 26), false},
        {std::string("{\"reply\":\"done\"}\0\n", 19), false},
        {std::string("{\"reply\":\"done\"}\n\0", 18), false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_reply_line(c.line).ok(), c.reads) << ::testing::PrintToString(c.line);
    EXPECT_EQ(failure(std::string("{\"reply\":\"done\"}\0garbage\n", 26)),
              "text after the value: a NUL byte at line 1 column 17");
}

TEST(Reply, MessagesQuoteAShortPrefixOfWhatCame) {
    const std::string long_name(1'000'000, 'x');
    // An unknown reply name, and a bad string, of a megabyte each.
    EXPECT_EQ(failure(R"({"reply":")" + long_name + R"("})"),
              "unknown variant `" + std::string(80, 'x') + "…`, expected one of `status`, `done`, `conflicts`, `deleted`, "
              "`undeleted`, `sign_in_link`, `badges`, `badges_changed`, `error` at line 1 column 1000011");
    const std::string bad_string = failure(R"({"reply":"error","text":")" + long_name + "\x01\"}");
    EXPECT_LT(bad_string.size(), 300u) << bad_string.substr(0, 300);
    EXPECT_NE(bad_string.find("last read: '\"" + std::string(79, 'x') + "…'"), std::string::npos) << bad_string.substr(0, 300);
    // The body's texts name the kind of what came with a short prefix too.
    EXPECT_EQ(failure(R"({"reply":"deleted","head":")" + long_name + R"(","items":[]})"),
              "invalid type: string \"" + std::string(64, 'x') + "…\", expected u64");
}

TEST(Reply, NestingLimitCountsTheReplyObject) {
    const auto with_depth = [](int arrays) {
        return R"({"reply":"error","text":"t","deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    EXPECT_TRUE(parse_reply_line(with_depth(126)).ok());
    const std::string message = failure(with_depth(127));
    EXPECT_NE(message.find("recursion limit"), std::string::npos);
    EXPECT_NE(message.find("line 1 column"), std::string::npos);
}

TEST(Reply, StatusWithABrokenBodyFailsAsAWhole) {
    EXPECT_EQ(failure(std::string("{") + minimal_status + R"(,"reply":"status","recent":[{"time":1,"direction":"UP",)"
                                                           R"("change":"added","path":"p"}]})"),
              "unknown variant `UP`, expected `up` or `down`");
}

}  // namespace
}  // namespace murla::daemon
