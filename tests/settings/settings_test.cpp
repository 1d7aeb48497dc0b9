/*
 * Tests the tray settings store. Clock names are parsed from text, and a JSON file loads into a
 * clock plus the other members kept as compact JSON text. The file is written back with exact
 * bytes, and process-wide functions follow the user data directory. SettingsFileTest steps share
 * store_ and the test's own TempFolder. Table-driven cases build a new SettingsStore each time so
 * no earlier load leaks in. Every load or write returns a Result whose error text the tests
 * compare exactly, and load_error keeps the last load's error. The tests also pin down what the
 * store holds after each kind of failure.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/scoped_env.h"
#include "support/temp_folder.h"

namespace murla::settings {
namespace {

namespace fs = std::filesystem;
using murla::testing::read_file;
using murla::testing::write_file;

// Matching is exact. Case, surrounding spaces, a missing suffix and JSON quotes all give no clock,
// e.g. "12H" and " 24h" both give nullopt.
TEST(ClockText, OnlyTheTwoExactNamesAreClocks) {
    struct Case {
        std::string_view text;
        std::optional<Clock> clock;
    };
    const Case cases[] = {
        {"24h", Clock::H24}, {"12h", Clock::H12}, {"12H", std::nullopt},  {"24H", std::nullopt},
        {"24", std::nullopt}, {"", std::nullopt},  {" 24h", std::nullopt}, {"24h ", std::nullopt},
        {"\"24h\"", std::nullopt},
    };
    // The case text is streamed after the check so a failure names the input that broke.
    for (const Case& c : cases) EXPECT_EQ(clock_from_text(c.text), c.clock) << c.text;
    EXPECT_EQ(clock_text(Clock::H24), "24h");
    EXPECT_EQ(clock_text(Clock::H12), "12h");
}

class SettingsFileTest : public ::testing::Test {
protected:
    // Every test in the fixture reads and writes this one path inside its own folder.
    fs::path file() const { return folder_ / "tray.json"; }
    // "cannot read {file}: {reason}"
    std::string cannot_read(std::string_view reason) const {
        return "cannot read " + file().string() + ": " + std::string(reason);
    }

    murla::testing::TempFolder folder_;
    SettingsStore store_;
};

// Each case removes the file and uses a fresh store. The expected Settings pairs the clock, which
// is H24 when none is given, with the other members keyed by name. Those members are re-serialized
// compactly but keep numbers as written, such as 1.50.
TEST_F(SettingsFileTest, LoadReadsTheClockAndKeepsEveryOtherMember) {
    struct Case {
        std::string name;
        std::optional<std::string> text;  // none: no file
        Settings expected;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, {}},
        {"empty object", "{}", {}},
        {"white space around", " \n\t{\"clock\": \"12h\"}\r\n ", {Clock::H12, {}}},
        {"24-hour", R"({"clock":"24h"})", {Clock::H24, {}}},
        {"unit variant object", R"({"clock":{"12h":null}})", {Clock::H12, {}}},
        {"kept members", R"({"clock":"12h","zoom":1.50,"a":[1, 2]})", {Clock::H12, {{"a", "[1,2]"}, {"zoom", "1.50"}}}},
        {"no clock, one member", R"({"window":{"w":780,"h":null}})", {Clock::H24, {{"window", R"({"w":780,"h":null})"}}}},
        {"a repeated member keeps its later value", R"({"x":1,"clock":"12h","x":"two"})", {Clock::H12, {{"x", "\"two\""}}}},
        {"escaped names and texts", R"({"caf\u00e9":"a\"b\\c\n"})", {Clock::H24, {{"caf\xc3\xa9", R"("a\"b\\c\n")"}}}},
    };
    for (const Case& c : cases) {
        fs::remove(file());
        if (c.text) write_file(file(), *c.text);
        SettingsStore store;
        const Result<void> loaded = store.load(file());
        // On success the error text is empty, so the message shows only the case name.
        EXPECT_TRUE(loaded.ok()) << c.name << ": " << (loaded ? "" : loaded.error());
        EXPECT_EQ(store.settings(), c.expected) << c.name;
        EXPECT_EQ(store.load_error(), std::nullopt) << c.name;
    }
}

// Each case first loads a good file into store_, so the checks show a failed load drops what was
// held instead of keeping it.
TEST_F(SettingsFileTest, LoadOfABadFileGivesTheDefaultsAndKeepsTheError) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // Reasons keep the parser's wording with line and column, e.g. column 15 just after "12H". A
    // repeated clock fails, though other repeated members do not. Bytes that are not UTF-8 give a
    // reason with no position.
    const std::vector<Case> cases = {
        {R"({"clock": "12H"})", "unknown variant `12H`, expected `24h` or `12h` at line 1 column 15"},
        {R"({"clock": 12})", "invalid type: integer `12`, expected variant identifier: `24h` or `12h` at line 1 column 12"},
        {R"({"clock": null})", "invalid type: null, expected variant identifier: `24h` or `12h` at line 1 column 14"},
        {R"({"clock": true})", "invalid type: boolean `true`, expected variant identifier: `24h` or `12h` at line 1 column 14"},
        {R"({"clock": {"12h": {}}})", "invalid type: map, expected unit variant: `24h` or `12h` at line 1 column 20"},
        {R"({"clock": {"12h": null, "24h": null}})", "invalid type: map, expected variant identifier: `24h` or `12h` at line 1 column 36"},
        {R"({"clock": "24h", "clock": "24h"})", "duplicate field `clock` at line 1 column 31"},
        {"{\"zoom\": 2,\n \"clock\": \"12h\",\n \"clock\": \"12h\"}", "duplicate field `clock` at line 3 column 15"},
        {"[]", "invalid type: sequence, expected struct Settings at line 1 column 2"},
        {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
        {R"("24h")", "invalid type: string \"24h\", expected struct Settings at line 1 column 5"},
        {"{} x", "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of input at line 1 column 4"},
        {"{}{}", "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 3"},
        {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
        {"{\"clock\": \"12h\"", "syntax error while parsing object - unexpected end of input; expected '}' at line 1 column 15"},
        {"{\"a\": \"\xff\"}", "the file is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        write_file(file(), c.text);
        // The store held something else before: a failed load puts the defaults in force.
        write_file(folder_ / "good.json", R"({"clock":"12h","kept":1})");
        ASSERT_TRUE(store_.load(folder_ / "good.json").ok());
        const Result<void> loaded = store_.load(file());
        ASSERT_FALSE(loaded.ok()) << c.text;
        // The returned error and the kept load_error are the same full text, "cannot read {file}:
        // {reason}".
        EXPECT_EQ(loaded.error(), cannot_read(c.reason)) << c.text;
        EXPECT_EQ(store_.load_error(), cannot_read(c.reason)) << c.text;
        EXPECT_EQ(store_.settings(), Settings{}) << c.text;
        EXPECT_EQ(store_.clock(), Clock::H24) << c.text;
    }
}

// A folder in the file's place cannot be read. The reason is the system's message followed by its
// error number.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsAnErrorWithTheSystemsReason) {
    fs::create_directory(file());
    const Result<void> loaded = store_.load(file());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), cannot_read("Is a directory (os error 21)"));
    EXPECT_EQ(store_.load_error(), loaded.error());
}

// A path whose folder is missing and no path at all both load as defaults without error, even
// right after a write put H12 in force.
TEST_F(SettingsFileTest, AMissingFolderOrNoDataDirectoryIsNoError) {
    for (const std::optional<fs::path>& path : {std::optional(folder_ / "missing" / "tray.json"), std::optional<fs::path>()}) {
        ASSERT_TRUE(store_.write(Clock::H12, file()).ok());
        EXPECT_TRUE(store_.load(path).ok());
        EXPECT_EQ(store_.settings(), Settings{});
        EXPECT_EQ(store_.load_error(), std::nullopt);
    }
}

// The written file puts the clock first, then the other members sorted by name bytes, so "" and
// "Z" come before "empty" and "é". It uses two-space indents, empty containers stay {} and [], and
// there is no final newline. Numbers are copied as written, even past the 64-bit range.
TEST_F(SettingsFileTest, WriteGivesTheExactBytes) {
    struct Case {
        std::string name;
        std::optional<std::string> before;  // the file loaded first; none: no file
        Clock clock;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, Clock::H12, "{\n  \"clock\": \"12h\"\n}"},
        {"empty object", "{}", Clock::H24, "{\n  \"clock\": \"24h\"\n}"},
        {"clock first, the rest by name",
         R"({"zoom": 1.50, "clock": "12h", "a": [1, 2]})",
         Clock::H24,
         "{\n  \"clock\": \"24h\",\n  \"a\": [\n    1,\n    2\n  ],\n  \"zoom\": 1.50\n}"},
        {"byte order of names, nested values pretty, empty containers",
         R"({"window":{"w":780,"h":{"x":[]}},"empty":{},"list":[],"z":"caf\u00e9 \"q\"","é":true,"Z":null,"":-0.5e3})",
         Clock::H12,
         "{\n"
         "  \"clock\": \"12h\",\n"
         "  \"\": -0.5e3,\n"
         "  \"Z\": null,\n"
         "  \"empty\": {},\n"
         "  \"list\": [],\n"
         "  \"window\": {\n"
         "    \"w\": 780,\n"
         "    \"h\": {\n"
         "      \"x\": []\n"
         "    }\n"
         "  },\n"
         "  \"z\": \"caf\xc3\xa9 \\\"q\\\"\",\n"
         "  \"\xc3\xa9\": true\n"
         "}"},
        {"big numbers as written", R"({"n":[18446744073709551616,-9223372036854775809,1.5E300]})", Clock::H24,
         "{\n  \"clock\": \"24h\",\n  \"n\": [\n    18446744073709551616,\n    -9223372036854775809,\n    1.5E300\n  ]\n}"},
    };
    for (const Case& c : cases) {
        fs::remove(file());
        if (c.before) write_file(file(), *c.before);
        SettingsStore store;
        const Result<void> loaded = store.load(file());
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
        // The write starts from whatever the load kept, so the expected bytes come from the before
        // text.
        const Result<void> written = store.write(c.clock, file());
        ASSERT_TRUE(written.ok()) << c.name << ": " << written.error();
        EXPECT_EQ(read_file(file()), c.after) << c.name;
        EXPECT_EQ(store.clock(), c.clock) << c.name;
        // What was written reads back as what the store holds.
        SettingsStore again;
        ASSERT_TRUE(again.load(file()).ok()) << c.name;
        EXPECT_EQ(again.settings(), store.settings()) << c.name;
    }
}

// Missing parent folders are made. The parent then holds only the file, so no temporary file is
// left behind.
TEST_F(SettingsFileTest, WriteMakesTheMissingDataDirectory) {
    const fs::path nested = folder_ / "a" / "b" / "tray.json";
    ASSERT_TRUE(store_.write(Clock::H12, nested).ok());
    EXPECT_EQ(read_file(nested), "{\n  \"clock\": \"12h\"\n}");
    EXPECT_EQ(std::distance(fs::directory_iterator(nested.parent_path()), fs::directory_iterator()), 1);
}

// The load failed on content, and that content still fails to parse, so the write drops zoom,
// keeps only the clock and clears the load error.
TEST_F(SettingsFileTest, AWriteAfterAFailedLoadReplacesAFileThatStillDoesNotRead) {
    write_file(file(), R"({"clock": "12H", "zoom": 2})");
    ASSERT_FALSE(store_.load(file()).ok());
    ASSERT_TRUE(store_.write(Clock::H12, file()).ok());
    EXPECT_EQ(read_file(file()), "{\n  \"clock\": \"12h\"\n}");
    EXPECT_EQ(store_.load_error(), std::nullopt);
    EXPECT_EQ(store_.settings(), (Settings{Clock::H12, {}}));
}

TEST_F(SettingsFileTest, AWriteAfterAFailedLoadKeepsTheMembersOfAFileThatReadsNow) {
    // The load failed for a passing reason (here: a folder in the file's place, then a good file).
    fs::create_directory(file());
    ASSERT_FALSE(store_.load(file()).ok());
    fs::remove(file());
    write_file(file(), R"({"clock": "12h", "zoom": 2, "a": [true]})");
    // The last load failed, so this write reads the file again and keeps its zoom and a members
    // while replacing the clock.
    ASSERT_TRUE(store_.write(Clock::H24, file()).ok());
    EXPECT_EQ(read_file(file()), "{\n  \"clock\": \"24h\",\n  \"a\": [\n    true\n  ],\n  \"zoom\": 2\n}");
    EXPECT_EQ(store_.settings(), (Settings{Clock::H24, {{"a", "[true]"}, {"zoom", "2"}}}));
    EXPECT_EQ(store_.load_error(), std::nullopt);
}

// After a successful load the write uses the members held in memory, so the outside change is
// overwritten rather than merged.
TEST_F(SettingsFileTest, AWriteAfterASuccessfulLoadDoesNotReadTheFileAgain) {
    write_file(file(), R"({"clock": "12h", "kept": 1})");
    ASSERT_TRUE(store_.load(file()).ok());
    write_file(file(), R"({"clock": "12h", "changed_outside": 1})");
    ASSERT_TRUE(store_.write(Clock::H24, file()).ok());
    EXPECT_EQ(read_file(file()), "{\n  \"clock\": \"24h\",\n  \"kept\": 1\n}");
}

// A write can fail with no path, with a parent that is a plain file, or with a target that is a
// folder. In each case the held settings stay as loaded and the clock does not become H24.
TEST_F(SettingsFileTest, AFailedWriteChangesNothing) {
    write_file(folder_ / "a file", "x");
    struct Case {
        std::string name;
        std::optional<fs::path> path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no data directory", std::nullopt, "no home directory to keep the settings in"},
        {"folder cannot be made", folder_ / "a file" / "sub" / "tray.json",
         "cannot make " + (folder_ / "a file" / "sub").string() + ": Not a directory (os error 20)"},
        {"the target is a folder", folder_ / "dir" / "tray.json",
         "cannot write " + (folder_ / "dir" / "tray.json").string() + ": Is a directory (os error 21)"},
    };
    // A folder with contents stands at the target path, so writing there must fail without
    // removing it.
    fs::create_directories(folder_ / "dir" / "tray.json" / "inside");
    for (const Case& c : cases) {
        write_file(file(), R"({"clock": "12h", "kept": 1})");
        ASSERT_TRUE(store_.load(file()).ok());
        write_file(folder_ / "bad.json", "[]");
        const Result<void> written = store_.write(Clock::H24, c.path);
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error(), c.error) << c.name;
        EXPECT_EQ(store_.settings(), (Settings{Clock::H12, {{"kept", "1"}}})) << c.name;
    }
    // The failed write left the folder in the target's place and its contents untouched.
    EXPECT_TRUE(fs::is_directory(folder_ / "dir" / "tray.json" / "inside"));
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "dir"), fs::directory_iterator()), 1);
}

// A write that fails after a failed load leaves both the load error and the default H24 clock; H12
// is not applied.
TEST_F(SettingsFileTest, AFailedWriteKeepsTheLoadError) {
    write_file(file(), "[]");
    ASSERT_FALSE(store_.load(file()).ok());
    ASSERT_FALSE(store_.write(Clock::H12, std::nullopt).ok());
    EXPECT_EQ(store_.load_error(), cannot_read("invalid type: sequence, expected struct Settings at line 1 column 2"));
    EXPECT_EQ(store_.clock(), Clock::H24);
}

// Four threads each write five times with alternating clocks to one file. The final file must load
// and equal the store's settings, so bytes mixed from two writes would fail this test.
TEST_F(SettingsFileTest, WritesAtOnceNeverMixTheirBytes) {
    write_file(file(), R"({"clock": "24h", "kept": [1, 2, 3]})");
    ASSERT_TRUE(store_.load(file()).ok());
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] {
            for (int n = 0; n < 5; ++n) {
                // Reading the clock between writes runs reads alongside the other threads' writes.
                EXPECT_TRUE(store_.write(i % 2 ? Clock::H12 : Clock::H24, file()).ok());
                (void)store_.clock();
            }
        });
    for (std::thread& writer : writers) writer.join();
    SettingsStore again;
    ASSERT_TRUE(again.load(file()).ok());
    EXPECT_EQ(again.settings(), store_.settings());
    EXPECT_EQ(again.settings().rest, (KeptMembers{{"kept", "[1,2,3]"}}));
}

// ScopedEnv restores MURLA_USER_DIR, XDG_DATA_HOME and HOME when the test ends, so the
// process-wide store is left pointing where it was.
TEST(ProcessWideSettings, FollowTheUserDataDirectory) {
    murla::testing::TempFolder folder;
    murla::testing::ScopedEnv env;
    env.set("MURLA_USER_DIR", (folder / "Murla").string());
    EXPECT_EQ(settings_file_path(), folder / "Murla" / "tray.json");

    ASSERT_TRUE(load_settings().ok());
    EXPECT_EQ(clock_setting(), Clock::H24);
    ASSERT_TRUE(write_settings_blocking(Clock::H12).ok());
    EXPECT_EQ(clock_setting(), Clock::H12);
    EXPECT_EQ(read_file(folder / "Murla" / "tray.json"), "{\n  \"clock\": \"12h\"\n}");

    // An unfinished object makes load_settings fail. The shared store then keeps the error and its
    // clock falls back to H24.
    write_file(folder / "Murla" / "tray.json", "{");
    const Result<void> loaded = load_settings();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(settings_store().load_error(), loaded.error());
    EXPECT_EQ(clock_setting(), Clock::H24);

    // With all three variables unset there is no settings path. A load is then no error and clears
    // the kept error, and a write fails while the clock stays H24.
    env.unset("MURLA_USER_DIR").unset("XDG_DATA_HOME").unset("HOME");
    EXPECT_EQ(settings_file_path(), std::nullopt);
    EXPECT_TRUE(load_settings().ok());
    EXPECT_EQ(settings_store().load_error(), std::nullopt);
    const Result<void> written = write_settings_blocking(Clock::H12);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "no home directory to keep the settings in");
    EXPECT_EQ(clock_setting(), Clock::H24);
}

}  // namespace
}  // namespace murla::settings
