// The frame of every page call: which names are commands, how arguments are read, and the exact
// refusal texts the page shows. Every case here is answered before any work runs.

#include <gtest/gtest.h>

#include <string>

#include "gui/invoke.h"
#include "gui/page_calls.h"
#include "settings/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace murla {
namespace {

using test::call;

using Refusal = test::CallCase;

// Each case is a command name, the raw argument text and the exact answer the page must get.
class ArgumentRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ArgumentRefusal, AnswersTheReadersText) {
    const Refusal& c = GetParam();
    // start_call runs the command through the dispatcher and returns the responder that receives
    // its answer.
    auto responder = test::start_call(c.name, c.args);
    // wait blocks until the answer comes and returns its text.
    EXPECT_EQ(responder->wait(), std::string(c.answer));
    // Exactly one answer: a refusal must not be followed by a second reply.
    EXPECT_EQ(responder->count(), 1u);
}

// Refusal prefixes naming the argument and the command; string-literal concatenation joins each to
// the reader's own text.
#define ACT "invalid args `rootId` for command `act`: "
#define LOGIN "invalid args `on` for command `set_login`: "
#define DAYS "invalid args `days` for command `deleted`: "
#define SEQ "invalid args `seq` for command `conflict`: "
#define IDS "invalid args `ids` for command `undelete`: "
#define CLOCK "invalid args `clock` for command `set_clock`: "
#define POLICY "invalid args `policy` for command `set_update_policy`: "

// Arguments are read in a fixed order, rootId before what, and the first refused one is the
// answer, so {"rootId":{},"what":7} names rootId. A body that is no object reads as every key
// missing, and keys match case for case. 4294967296 is 2^32, one past u32, so it is an invalid
// value; 18446744073709551616 is 2^64, past any integer, so it is read as a float and is an
// invalid type. 30.0 is refused though whole. A choice is a string, or a one-key map whose value
// is null.
INSTANTIATE_TEST_SUITE_P(
    Readers, ArgumentRefusal,
    ::testing::Values(
        // Text.
        Refusal{"act", R"({"rootId":7,"what":"pause"})", "err " ACT "invalid type: integer `7`, expected a string"},
        Refusal{"act", R"({"rootId":-7})", "err " ACT "invalid type: integer `-7`, expected a string"},
        Refusal{"act", R"({"rootId":null})", "err " ACT "invalid type: unit value, expected a string"},
        Refusal{"act", R"({"rootId":true})", "err " ACT "invalid type: boolean `true`, expected a string"},
        Refusal{"act", R"({"rootId":[]})", "err " ACT "invalid type: sequence, expected a string"},
        Refusal{"act", R"({"rootId":{}})", "err " ACT "invalid type: map, expected a string"},
        Refusal{"act", R"({"rootId":1e3})", "err " ACT "invalid type: floating point `1000.0`, expected a string"},
        Refusal{"act", R"({"rootId":{},"what":7})", "err " ACT "invalid type: map, expected a string"},
        Refusal{"act", R"({})", "err " ACT "command act missing required key rootId"},
        Refusal{"act", R"([])", "err " ACT "command act missing required key rootId"},
        Refusal{"act", R"(not json)", "err " ACT "command act missing required key rootId"},
        Refusal{"act", R"({"rootid":"r"})", "err " ACT "command act missing required key rootId"},
        Refusal{"act", R"({"rootId":"r"})",
                "err invalid args `what` for command `act`: command act missing required key what"},
        Refusal{"act", R"({"rootId":"r","what":null})",
                "err invalid args `what` for command `act`: invalid type: unit value, expected a string"},
        Refusal{"show_change", R"({"rootId":"r","path":1.5})",
                "err invalid args `path` for command `show_change`: invalid type: floating point `1.5`, expected a "
                "string"},
        // Boolean.
        Refusal{"set_login", R"({"on":"true"})", "err " LOGIN "invalid type: string \"true\", expected a boolean"},
        Refusal{"set_login", R"({"on":1})", "err " LOGIN "invalid type: integer `1`, expected a boolean"},
        Refusal{"set_login", R"({"on":null})", "err " LOGIN "invalid type: unit value, expected a boolean"},
        Refusal{"set_login", R"({"on":{"a":1}})", "err " LOGIN "invalid type: map, expected a boolean"},
        // Unsigned 32-bit.
        Refusal{"deleted", R"({"rootId":"r","days":4294967296})",
                "err " DAYS "invalid value: integer `4294967296`, expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":-1})", "err " DAYS "invalid value: integer `-1`, expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":30.5})",
                "err " DAYS "invalid type: floating point `30.5`, expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":30.0})",
                "err " DAYS "invalid type: floating point `30.0`, expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":1e21})",
                "err " DAYS "invalid type: floating point `1000000000000000000000.0`, expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":18446744073709551616})",
                "err " DAYS "invalid type: floating point `18446744073709552000.0`, expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":"30"})", "err " DAYS "invalid type: string \"30\", expected u32"},
        Refusal{"deleted", R"({"rootId":"r","days":null})", "err " DAYS "invalid type: unit value, expected u32"},
        Refusal{"deleted", R"({"rootId":"r"})", "err " DAYS "command deleted missing required key days"},
        // Unsigned 64-bit.
        Refusal{"conflict", R"({"rootId":"r","seq":-1,"what":"show"})",
                "err " SEQ "invalid value: integer `-1`, expected u64"},
        Refusal{"conflict", R"({"rootId":"r","seq":18446744073709551616,"what":"show"})",
                "err " SEQ "invalid type: floating point `18446744073709552000.0`, expected u64"},
        Refusal{"conflict", R"({"rootId":"r","seq":2E-1})", "err " SEQ "invalid type: floating point `0.2`, expected u64"},
        Refusal{"conflict", R"({"rootId":"r","seq":false})", "err " SEQ "invalid type: boolean `false`, expected u64"},
        Refusal{"conflict", R"({"rootId":"r","seq":[1]})", "err " SEQ "invalid type: sequence, expected u64"},
        Refusal{"conflict", R"({"rootId":"r","seq":18446744073709551615})",
                "err invalid args `what` for command `conflict`: command conflict missing required key what"},
        // List of texts.
        Refusal{"undelete", R"({"rootId":"r","ids":"a"})", "err " IDS "invalid type: string \"a\", expected a sequence"},
        Refusal{"undelete", R"({"rootId":"r","ids":{}})", "err " IDS "invalid type: map, expected a sequence"},
        Refusal{"undelete", R"({"rootId":"r","ids":["a",1]})", "err " IDS "invalid type: integer `1`, expected a string"},
        Refusal{"undelete", R"({"rootId":"r","ids":[null]})", "err " IDS "invalid type: unit value, expected a string"},
        // Choices.
        Refusal{"set_clock", R"({"clock":"24H"})", "err " CLOCK "unknown variant `24H`, expected `24h` or `12h`"},
        Refusal{"set_clock", R"({"clock":" 24h"})", "err " CLOCK "unknown variant ` 24h`, expected `24h` or `12h`"},
        Refusal{"set_clock", R"({"clock":{"25h":null}})", "err " CLOCK "unknown variant `25h`, expected `24h` or `12h`"},
        Refusal{"set_clock", R"({"clock":{"24h":1}})", "err " CLOCK "invalid type: integer `1`, expected unit"},
        Refusal{"set_clock", R"({"clock":{"24h":"x"}})", "err " CLOCK "invalid type: string \"x\", expected unit"},
        Refusal{"set_clock", R"({"clock":{}})", "err " CLOCK "invalid value: map, expected map with a single key"},
        Refusal{"set_clock", R"({"clock":{"24h":null,"12h":null}})",
                "err " CLOCK "invalid value: map, expected map with a single key"},
        Refusal{"set_clock", R"({"clock":24})", "err " CLOCK "invalid type: integer `24`, expected string or map"},
        Refusal{"set_clock", R"({"clock":null})", "err " CLOCK "invalid type: unit value, expected string or map"},
        Refusal{"set_clock", R"({"clock":["24h"]})", "err " CLOCK "invalid type: sequence, expected string or map"},
        Refusal{"set_clock", R"({"clock":2.5})", "err " CLOCK "invalid type: floating point `2.5`, expected string or map"},
        Refusal{"set_update_policy", R"({"policy":"Auto"})",
                "err " POLICY "unknown variant `Auto`, expected one of `auto`, `notify`, `off`"},
        Refusal{"set_update_policy", R"({"policy":{"never":null}})",
                "err " POLICY "unknown variant `never`, expected one of `auto`, `notify`, `off`"},
        // A text is described with escapes.
        Refusal{"set_login", R"({"on":"a\"b\\c\td"})",
                "err " LOGIN "invalid type: string \"a\\\"b\\\\c\\td\", expected a boolean"},
        // Names.
        Refusal{"Snapshot", "{}", "err Command Snapshot not found"},
        Refusal{"snapshot ", "{}", "err Command snapshot  not found"},
        Refusal{" act", "{}", "err Command  act not found"},
        Refusal{"act\n", "{}", "err Command act\n not found"},
        Refusal{"acts", "{}", "err Command acts not found"},
        Refusal{"", "{}", "err Command  not found"},
        Refusal{"set_Clock", "{}", "err Command set_Clock not found"},
        Refusal{"open_folders", "{}", "err Command open_folders not found"},
        // Members a command does not read are ignored; a name read twice counts once, the last.
        Refusal{"act", R"({"rootId":"r","what":"Pause","extra":[1,2]})", "err no such request: Pause"},
        Refusal{"act", R"({"what":"x","rootId":1,"rootId":"r"})", "err no such request: x"},
        Refusal{"conflict", R"({"rootId":"r","seq":0,"what":"Show"})", "err no such action: Show"}));

#undef ACT
#undef LOGIN
#undef DAYS
#undef SEQ
#undef IDS
#undef CLOCK
#undef POLICY

// Command names must match exactly: a letter short, a letter extra, a plural or a typo is no
// command.
TEST(Names, EverySixteenIsACommandAndNothingElse) {
    const char* names[] = {"snapshot",    "close_window", "set_update_policy", "set_clock", "set_login",
                           "update_now",  "act",          "open_folder",       "open_server", "forget",
                           "show_change", "copy_change_path", "refresh_conflicts", "conflict", "deleted",
                           "undelete"};
    // Every listed name must match; the list is exactly the sixteen.
    for (const char* name : names) EXPECT_TRUE(gui::match_command(name).has_value()) << name;
    // Each of these is one edit away from a real name.
    for (const char* name : {"ac", "forge", "deletes", "snapshots", "set_logon", "update_nov", "open_servers",
                             "close_windows", "copy_change_paths", "refresh_conflict", "set_update_polic"}) {
        EXPECT_FALSE(gui::match_command(name).has_value()) << name;
    }
}

TEST(Arguments, AcceptedValuesReachTheWork) {
    // A process-wide hub with no roots, so nothing carries over from an earlier test.
    test::fresh_hub();
    testing::TempFolder data;
    testing::ScopedEnv env;
    // Settings files go to this test's own folder.
    env.set("MURLA_USER_DIR", data.path().string());

    // "days" 0 and "seq" at the top of the range are read; the work then finds no daemon.
    const std::string nobody = test::unique_root_id("nobody");
    // rfind at position 0 returning npos means the answer does not begin with an argument refusal,
    // so days 0 was accepted.
    EXPECT_EQ(call("deleted", R"({"rootId":")" + nobody + R"(","days":0})").rfind("err invalid args", 0),
              std::string::npos);
    // 18446744073709551615 is the largest u64; the answer comes from the work, not from the
    // reader.
    EXPECT_EQ(call("conflict", R"({"rootId":")" + nobody + R"(","seq":18446744073709551615,"what":"show"})"),
              "err that root is no longer in the registry");
    // An empty list of ids is a list.
    EXPECT_EQ(call("undelete", R"({"rootId":")" + nobody + R"(","ids":[]})").rfind("err invalid args", 0),
              std::string::npos);
    // A one-member object names a choice.
    EXPECT_EQ(call("set_update_policy", R"({"policy":{"notify":null}})"), "ok null");
    // The choice is written to the update settings file in the user folder.
    EXPECT_NE(testing::read_file(data / "update-settings.json").find("\"notify\""), std::string::npos);
    // policy2 is a member no reader asks for, so it is ignored.
    EXPECT_EQ(call("set_update_policy", R"({"policy":"off","policy2":1})"), "ok null");
    EXPECT_NE(testing::read_file(data / "update-settings.json").find("\"off\""), std::string::npos);
}

TEST(Arguments, SnapshotAndUpdateNowIgnoreWhatTheCallCarries) {
    test::fresh_hub();
    // without_now strips the answer's current time, so two snapshots can be compared whole.
    const std::string plain = test::without_now(call("snapshot", "{}"));
    // After the strip the answer still begins with "now":0, so the strip leaves a fixed value in
    // its place.
    ASSERT_EQ(plain.rfind("ok {\"now\":0,", 0), 0u) << plain;
    // Empty text, null, text that is not JSON, an array and an object with a stray member all give
    // the same snapshot.
    for (const char* args : {"", "null", "not json", "[1]", R"({"rootId":5})"}) {
        EXPECT_EQ(test::without_now(call("snapshot", args)), plain) << args;
        // update_now answers the same refusal however the call is carried, with no daemon in the
        // hub to ask.
        EXPECT_EQ(call("update_now", args),
                  "err no daemon is running here to update from: `murla update now` does it")
            << args;
    }
}

}  // namespace
}  // namespace murla
