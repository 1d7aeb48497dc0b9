/*
 * Tests the update settings and updater state files: where they live, how read_update_settings
 * turns the settings file into a Policy or a worded error, and how write_update_settings_blocking
 * rewrites only the policy member. They also check that the write fails rather than touch a file
 * it cannot read, and that it writes through a temporary file that concurrent saves leave whole.
 * read_updater_state parses a Status from an object or an array in field order. The fixture points
 * MURLA_USER_DIR at a fresh temporary folder, so each test starts with neither file present.
 */
#include "update/update_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/scoped_env.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace murla::update {
namespace {

namespace fs = std::filesystem;
using murla::testing::read_file;
using murla::testing::write_file;

class UpdateFilesTest : public ::testing::Test {
protected:
    // Both members are built before this body runs, so the folder exists when the variable is set
    // to it.
    UpdateFilesTest() { env_.set("MURLA_USER_DIR", folder_.path().string()); }

    fs::path settings_file() const { return folder_ / "update-settings.json"; }
    fs::path state_file() const { return folder_ / "update-state.json"; }
    // The prefix every read error carries, followed by the system's or the parser's reason.
    static std::string cannot_read(const fs::path& file, std::string_view reason) {
        return "cannot read " + file.string() + ": " + std::string(reason);
    }
    // Only errors about the settings file's content get this hint. Errors from the system and
    // errors about the policy member alone do not.
    std::string move_it_away(std::string_view reason) const {
        return cannot_read(settings_file(), reason) + "; move it away to use the defaults";
    }

    murla::testing::TempFolder folder_;
    murla::testing::ScopedEnv env_;
};

// With MURLA_USER_DIR, XDG_DATA_HOME and HOME all unset, there is no place for either file.
TEST_F(UpdateFilesTest, PathsAreInTheUserDataDirectory) {
    EXPECT_EQ(update_settings_path(), settings_file());
    EXPECT_EQ(update_state_path(), state_file());
    env_.unset("MURLA_USER_DIR").unset("XDG_DATA_HOME").unset("HOME");
    EXPECT_EQ(update_settings_path(), std::nullopt);
    EXPECT_EQ(update_state_path(), std::nullopt);
}

// A missing file, an empty object and unknown members all give Auto. The unit variant may also be
// written as {"off": null}. With a repeated policy the last one wins, even when it is invalid. A
// bad policy value is reported under "the update policy:" with no hint. A document that is not
// valid JSON or not an object gets the move-away hint.
TEST_F(UpdateFilesTest, ReadUpdateSettingsGivesThePolicyOrTheError) {
    struct Case {
        std::optional<std::string> text;  // none: no file
        Result<Policy> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, Policy::Auto},
        {"{}", Policy::Auto},
        {R"({"a": [1, 2], "policy": "off", "zz": "text"})", Policy::Off},
        {R"({"policy": "notify"})", Policy::Notify},
        {R"( {"policy": "auto"} )", Policy::Auto},
        {R"({"policy": {"off": null}})", Policy::Off},
        {R"({"policy": "notify", "policy": "off"})", Policy::Off},
        {R"({"policy": "Notify"})", fail("the update policy: unknown variant `Notify`, expected one of `auto`, `notify`, `off`")},
        {R"({"policy": null})", fail("the update policy: invalid type: null, expected variant identifier: one of `auto`, `notify`, `off`")},
        {R"({"policy": 1})", fail("the update policy: invalid type: integer `1`, expected variant identifier: one of `auto`, `notify`, `off`")},
        {R"({"policy": {"off": {}}})", fail("the update policy: invalid type: map, expected unit variant: one of `auto`, `notify`, `off`")},
        {R"({"policy": {"off": null, "notify": null}})", fail("the update policy: invalid type: map, expected variant identifier: one of `auto`, `notify`, `off`")},
        {R"({"policy": "off", "policy": []})", fail("the update policy: invalid type: sequence, expected variant identifier: one of `auto`, `notify`, `off`")},
        {"", fail(move_it_away("syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"))},
        {"[]", fail(move_it_away("invalid type: sequence, expected a map at line 1 column 2"))},
        {"\"off\"", fail(move_it_away("invalid type: string \"off\", expected a map at line 1 column 5"))},
        {"{\n  \"policy\": \"off\"\n} {}", fail(move_it_away("syntax error while parsing value - unexpected '{'; expected end of input at line 3 column 3"))},
        {"{\"policy\": \"o\xff\"}", fail(move_it_away("syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"o\xef\xbf\xbd' at line 1 column 14"))},
    };
    for (const Case& c : cases) {
        fs::remove(settings_file());
        if (c.text) write_file(settings_file(), *c.text);
        const Result<Policy> read = read_update_settings();
        // Success is compared first, then the value or the error text, whichever applies.
        ASSERT_EQ(read.ok(), c.expected.ok()) << c.text.value_or("(none)") << ": " << (read ? "" : read.error());
        if (read)
            EXPECT_EQ(read.value(), c.expected.value()) << c.text.value_or("(none)");
        else
            EXPECT_EQ(read.error(), c.expected.error()) << c.text.value_or("(none)");
    }
}

// A folder in the settings file's place gives the system's reason with no move-away hint. The
// write fails with the same text and leaves the folder there.
TEST_F(UpdateFilesTest, SettingsThatCannotBeReadGiveTheSystemsReasonWithoutTheTail) {
    fs::create_directory(settings_file());
    const Result<Policy> read = read_update_settings();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), cannot_read(settings_file(), "Is a directory (os error 21)"));
    const Result<void> written = write_update_settings_blocking(Policy::Off);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), read.error());
    EXPECT_TRUE(fs::is_directory(settings_file()));
}

// Members are written in byte order: "Z" < "policy" < "q", and the two-byte é sorts after
// "policy". Members inside a nested object keep their order, and the number text 1.50e+2 is kept
// as written. A repeated member keeps its last value, and an invalid policy is replaced. The
// output uses two-space indents and has no final newline, and reading it back gives the written
// policy.
TEST_F(UpdateFilesTest, WritingThePolicyKeepsEveryOtherMemberInByteOrder) {
    struct Case {
        std::optional<std::string> before;
        Policy policy;
        std::string after;
    };
    const std::vector<Case> cases = {
        {std::nullopt, Policy::Notify, "{\n  \"policy\": \"notify\"\n}"},
        {"{}", Policy::Notify, "{\n  \"policy\": \"notify\"\n}"},
        {R"({"zz": "text", "policy": "off", "a": [1, 2]})", Policy::Notify,
         "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"policy\": \"notify\",\n  \"zz\": \"text\"\n}"},
        {R"({"policy": "Notify", "Z": {}, "q": {"b": [], "a": {"x": null}}})", Policy::Off,
         "{\n  \"Z\": {},\n  \"policy\": \"off\",\n  \"q\": {\n    \"b\": [],\n    \"a\": {\n      \"x\": null\n    }\n  }\n}"},
        {R"({"policy": null, "n": 1.50e+2, "\u00e9": "caf\u00e9"})", Policy::Auto,
         "{\n  \"n\": 1.50e+2,\n  \"policy\": \"auto\",\n  \"\xc3\xa9\": \"caf\xc3\xa9\"\n}"},
        {R"({"policy": 1, "policy": "off", "k": 1, "k": 2})", Policy::Notify,
         "{\n  \"k\": 2,\n  \"policy\": \"notify\"\n}"},
    };
    for (const Case& c : cases) {
        fs::remove(settings_file());
        if (c.before) write_file(settings_file(), *c.before);
        const Result<void> written = write_update_settings_blocking(c.policy);
        ASSERT_TRUE(written.ok()) << c.before.value_or("(none)") << ": " << written.error();
        EXPECT_EQ(read_file(settings_file()), c.after) << c.before.value_or("(none)");
        const Result<Policy> read = read_update_settings();
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value(), c.policy);
    }
}

TEST_F(UpdateFilesTest, AFileThatIsNotAnObjectBlocksEveryChange) {
    // An empty file, an array, a broken object and null are all refused. The write reports the
    // read's error and leaves the file byte for byte as it was.
    for (const std::string text : {"", "[]", "{", "null"}) {
        write_file(settings_file(), text);
        const Result<Policy> read = read_update_settings();
        ASSERT_FALSE(read.ok()) << text;
        const Result<void> written = write_update_settings_blocking(Policy::Notify);
        ASSERT_FALSE(written.ok()) << text;
        EXPECT_EQ(written.error(), read.error()) << text;
        EXPECT_TRUE(written.error().ends_with("; move it away to use the defaults")) << written.error();
        EXPECT_EQ(read_file(settings_file()), text);
    }
}

TEST_F(UpdateFilesTest, WriteFailuresAreWorded) {
    // No user data directory.
    {
        murla::testing::ScopedEnv env;
        // Without a data directory, reading and writing give the same words.
        env.unset("MURLA_USER_DIR").unset("XDG_DATA_HOME").unset("HOME");
        const Result<void> written = write_update_settings_blocking(Policy::Off);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), "no directory for the update settings");
        const Result<Policy> read = read_update_settings();
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), "no directory for the update settings");
    }
    // The atomic writer's temporary file cannot be made: its name is taken by a folder.
    const fs::path temporary = folder_ / ("update-settings.json." + std::to_string(::getpid()) + ".new");
    fs::create_directories(temporary / "inside");
    write_file(settings_file(), R"({"policy": "off"})");
    const Result<void> written = write_update_settings_blocking(Policy::Notify);
    ASSERT_FALSE(written.ok());
    // The error names the settings file, not the temporary one, and the old settings stay as they
    // were.
    EXPECT_EQ(written.error(), "cannot write " + settings_file().string() + ": Is a directory (os error 21)");
    EXPECT_EQ(read_file(settings_file()), R"({"policy": "off"})");
}

TEST_F(UpdateFilesTest, AFolderThatCannotBeMadeIsWorded) {
    // Another user finds the data directory missing inside a folder it may not write to.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Others may read and enter the folder but not write in it, so another user cannot make the
    // data directory inside it.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    if (const auto why = murla::testing::why_other_user_cannot_reach(folder_.path())) GTEST_SKIP() << *why;
    const fs::path dir = folder_ / "Murla";
    env_.set("MURLA_USER_DIR", dir.string());
    const std::string expected = "cannot make " + dir.string() + ": Permission denied (os error 13)";
    // The switch to the other user happens in a child process, so the test process keeps its own
    // identity. The child cannot report through gtest, so its exit code carries the result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!murla::testing::become_other_user()) ::_exit(10);
        const Result<void> written = write_update_settings_blocking(Policy::Off);
        if (written.ok()) ::_exit(11);
        ::_exit(written.error() == expected ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: written, 12: other text";
    // The failed write made no folder.
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(UpdateFilesTest, SavesAtOnceKeepTheFileWhole) {
    write_file(settings_file(), R"({"kept": [1, 2, 3], "policy": "auto"})");
    std::vector<std::thread> savers;
    // Four threads each save five times, two with Off and two with Notify, all at once.
    for (int i = 0; i < 4; ++i)
        savers.emplace_back([i] {
            for (int n = 0; n < 5; ++n)
                EXPECT_TRUE(write_update_settings_blocking(i % 2 ? Policy::Off : Policy::Notify).ok());
        });
    for (std::thread& saver : savers) saver.join();
    const std::string text = read_file(settings_file());
    // The result must be one of the two whole outputs, with the kept member intact, never a mix of
    // the two.
    EXPECT_TRUE(text == "{\n  \"kept\": [\n    1,\n    2,\n    3\n  ],\n  \"policy\": \"off\"\n}" ||
                text == "{\n  \"kept\": [\n    1,\n    2,\n    3\n  ],\n  \"policy\": \"notify\"\n}")
        << text;
    // Only the settings file is left, so no temporary file survives the saves.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateFilesTest, ReadUpdaterStateGivesTheStatusOrTheError) {
    Status full;
    full.policy = Policy::Notify;
    full.checked = 100;
    full.latest = "0.1.30";
    full.answered = "a";
    full.unanswered = "u";
    full.available = "0.1.30";
    full.waits = "the next restart";
    full.installed = "0.1.29";
    full.installed_at = -5;
    full.error = "offline";
    // The largest i64 is accepted; one more is refused by a case below.
    full.error_since = 9223372036854775807;
    full.rejected = {"0.1.28", "x"};
    full.tried = 7;
    Status latest_none;
    latest_none.checked = 3;
    Status emptied = latest_none;
    // Empty entries are dropped from rejected, leaving only "0.1.28".
    emptied.rejected = {"0.1.28"};

    struct Case {
        std::string text;
        Result<std::optional<Status>> expected;
    };
    // State file errors carry the parser's line and column and get no move-away hint.
    const auto bad = [&](std::string_view reason) { return fail(cannot_read(state_file(), reason)); };
    // The array form lists fields in Status order, and a shorter array leaves the rest at their
    // defaults. Fourteen elements exceed the 13 fields. A repeated field is an error here, unlike
    // the settings file's policy.
    const std::vector<Case> cases = {
        {"{}", std::optional<Status>(Status{})},
        {R"({"latest": null, "checked": 3, "other": {"x": [1, {"y": null}]}})", std::optional<Status>(latest_none)},
        {R"({"policy":"notify","checked":100,"latest":"0.1.30","answered":"a","unanswered":"u","available":"0.1.30",)"
         R"("waits":"the next restart","installed":"0.1.29","installed_at":-5,"error":"offline",)"
         R"("error_since":9223372036854775807,"rejected":["0.1.28","x"],"tried":7})",
         std::optional<Status>(full)},
        {R"(["notify",100,"0.1.30","a","u","0.1.30","the next restart","0.1.29",-5,"offline",9223372036854775807,["0.1.28","x"],7])",
         std::optional<Status>(full)},
        {R"(["auto",3])", std::optional<Status>(latest_none)},
        // An empty text says nothing, as if the member were absent.
        {R"({"checked":3,"latest":"","answered":"","unanswered":"","available":"","waits":"","installed":"",)"
         R"("error":"","rejected":["","0.1.28",""]})",
         std::optional<Status>(emptied)},
        {R"(["notify",100,"0.1.30","a","u","0.1.30","the next restart","0.1.29",-5,"offline",9223372036854775807,["0.1.28","x"],7,0])",
         bad("invalid length 14, expected struct Status with 0 to 13 elements at line 1 column 120")},
        {R"({"checked": 1.5})", bad("invalid type: number `1.5`, expected i64 at line 1 column 15")},
        {R"({"checked": null})", bad("invalid type: null, expected i64 at line 1 column 16")},
        {R"({"checked": 9223372036854775808})", bad("invalid value: integer `9223372036854775808`, expected i64 at line 1 column 31")},
        {R"({"rejected": null})", bad("invalid type: null, expected a sequence at line 1 column 17")},
        {R"({"rejected": ["a", 1]})", bad("invalid type: integer `1`, expected a string at line 1 column 20")},
        {R"({"checked": 1, "checked": 2})", bad("duplicate field `checked` at line 1 column 27")},
        {R"({"policy": "Notify"})", bad("unknown variant `Notify`, expected one of `auto`, `notify`, `off` at line 1 column 19")},
        {R"({"latest": 1})", bad("invalid type: integer `1`, expected a string at line 1 column 12")},
        {"null", bad("invalid type: null, expected struct Status at line 1 column 4")},
        {"", bad("syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0")},
        {"{} []", bad("syntax error while parsing value - unexpected '['; expected end of input at line 1 column 4")},
    };
    for (const Case& c : cases) {
        write_file(state_file(), c.text);
        const Result<std::optional<Status>> read = read_updater_state();
        ASSERT_EQ(read.ok(), c.expected.ok()) << c.text << ": " << (read ? "" : read.error());
        if (read)
            EXPECT_EQ(read.value(), c.expected.value()) << c.text;
        else
            EXPECT_EQ(read.error(), c.expected.error()) << c.text;
    }
}

TEST_F(UpdateFilesTest, AnAbsentOrUnreadableStateFile) {
    // A missing state file is not an error: it reads as no state.
    const Result<std::optional<Status>> absent = read_updater_state();
    ASSERT_TRUE(absent.ok());
    EXPECT_EQ(absent.value(), std::nullopt);

    fs::create_directory(state_file());
    const Result<std::optional<Status>> folder = read_updater_state();
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), cannot_read(state_file(), "Is a directory (os error 21)"));

    // This case has its own wording, separate from the settings file's.
    env_.unset("MURLA_USER_DIR").unset("XDG_DATA_HOME").unset("HOME");
    const Result<std::optional<Status>> nowhere = read_updater_state();
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error(), "no directory for the updater's state");
}

}  // namespace
}  // namespace murla::update
