#include "registry/roots_file.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::registry {
namespace {

using murla::testing::TempFolder;
using murla::testing::write_file;

TEST(ParseRegistry, ReadsEveryFormTheRecordRulesAllow) {
    struct Case {
        std::string text;
        std::vector<RootEntry> roots;
    };
    const RootEntry a{"/home/u/Sync", "r1", "https://s.example", 1700000000};
    const Case cases[] = {
        {R"({"roots":[]})", {}},
        {" \t\r\n{\"roots\":[]}\n ", {}},
        {R"({"roots":[{"path":"/home/u/Sync","root_id":"r1","server":"https://s.example","added":1700000000}]})", {a}},
        {R"({"roots":[{"added":1700000000,"server":"https://s.example","root_id":"r1","path":"/home/u/Sync"}]})", {a}},
        {R"({"v":2,"roots":[{"path":"/home/u/Sync","x":{"y":[1.5,null]},"root_id":"r1","server":"https://s.example","added":1700000000}],"z":null})",
         {a}},
        {R"({"roots":[["/home/u/Sync","r1","https://s.example",1700000000]]})", {a}},
        {R"([[["/home/u/Sync","r1","https://s.example",1700000000]]])", {a}},
        {R"({"roots":[{"path":"","root_id":"","server":"","added":-1}]})", {{"", "", "", -1}}},
        {R"({"roots":[["p","i","s",9223372036854775807],["p","i","s",-9223372036854775808]]})",
         {{"p", "i", "s", INT64_MAX}, {"p", "i", "s", INT64_MIN}}},
        {R"({"roots":[["p","i","s",1],["p","i","s",1]]})", {{"p", "i", "s", 1}, {"p", "i", "s", 1}}},
        {R"({"roots":[["C:\\x\u00e9\"","i","s",1]]})", {{"C:\\x\u00e9\"", "i", "s", 1}}},
    };
    for (const Case& c : cases) {
        const auto registry = parse_registry(c.text);
        ASSERT_TRUE(registry) << c.text << ": " << registry.error();
        EXPECT_EQ(registry->roots, c.roots) << c.text;
    }
}

// The reader's message names the case and the member or value; its wording is the JSON reader's.
TEST(ReadRegistryFile, AFileThatDoesNotParseNamesTheCaseAndThePosition) {
    TempFolder folder;
    const auto path = folder / "roots.json";
    struct Case {
        std::string content;
        std::string names;     // what the message names
        std::string position;  // how it ends
    };
    const Case cases[] = {
        {"", "unexpected end of input", "at line 1 column 0"},
        {"{}", "missing field `roots`", "at line 1 column 2"},
        {R"({"roots":[{"path":"/a","root_id":"r","added":1}]})", "missing field `server`", "at line 1 column 47"},
        {"{\n  \"roots\": [\n    {\"path\": \"/a\", \"root_id\": \"r\", \"server\": \"s\", \"added\": 1.5}\n  ]\n}",
         "`1.5`, expected i64", "at line 3 column 62"},
        {R"({"roots":[{"path":"/a","root_id":"r","server":"s","added":null}]})", "null, expected i64",
         "at line 1 column 62"},
        {R"({"roots":[{"path":"/a","root_id":"r","server":"s","added":9223372036854775808}]})",
         "`9223372036854775808`, expected i64", "at line 1 column 77"},
        {R"({"roots":[{"path":1,"root_id":"r","server":"s","added":1}]})", "`1`, expected a string",
         "at line 1 column 19"},
        {R"({"roots":[{"path":"/a","path":"/b","root_id":"r","server":"s","added":1}]})", "duplicate field `path`",
         "at line 1 column 34"},
        {R"({"roots":[]} x)", "expected end of input", "at line 1 column 14"},
        {std::string("{\"roots\":[]}\0 and text", 22), "text after the value: a NUL byte", "at line 1 column 13"},
        {"{\"roots\":[]\n", "unexpected end of input", "at line 2 column 0"},
        {"{\"roots\":[\n  {\"path\": \"/a\"}\n]}\n", "missing field `root_id`", "at line 2 column 16"},
        {"\xEF\xBB\xBF{\"roots\":[]}", "byte-order mark", "at line 1 column 1"},
        {R"({"roots":null})", "null, expected a sequence", "at line 1 column 13"},
        {R"({"roots":[["/a","r","s"]]})", "invalid length 3, expected struct RootEntry with 4 elements",
         "at line 1 column 24"},
        {R"({"roots":[["/a","r","s",1,2]]})", "invalid length 5, expected struct RootEntry with 4 elements",
         "at line 1 column 28"},
        {R"([[],[]])", "invalid length 2, expected struct Registry with 1 elements", "at line 1 column 7"},
    };
    for (const Case& c : cases) {
        write_file(path, c.content);
        const auto roots = read_registry_file(path);
        ASSERT_FALSE(roots) << c.content;
        const std::string& error = roots.error();
        EXPECT_TRUE(error.starts_with("cannot read " + path.string() + ": ")) << error;
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
        EXPECT_TRUE(error.ends_with(c.position)) << error;
    }
}

TEST(ReadRegistryFile, MissingOrUnreadableFilesAndAGoodOne) {
    TempFolder folder;
    const auto path = folder / "roots.json";
    auto roots = read_registry_file(path);
    ASSERT_FALSE(roots);
    EXPECT_EQ(roots.error(), "no roots on this device yet: " + path.string() + " is not there");

    std::filesystem::create_directory(path);
    roots = read_registry_file(path);
    ASSERT_FALSE(roots);
    EXPECT_EQ(roots.error(), "cannot read " + path.string() + ": Is a directory (os error 21)");
    std::filesystem::remove(path);

    write_file(path, R"({"roots":[["/b","r2","",5],["/a","r1","s",-1]]})");
    roots = read_registry_file(path);
    ASSERT_TRUE(roots) << roots.error();
    EXPECT_EQ(*roots, (std::vector<RootEntry>{{"/b", "r2", "", 5}, {"/a", "r1", "s", -1}}));
}

TEST(RegistryFileReader, AnswersAsReadRegistryFileWhateverItReadBefore) {
    TempFolder folder;
    const auto path = folder / "roots.json";
    const auto other = folder / "other.json";
    RegistryFileReader reader;
    const auto same_as_a_fresh_read = [&](const std::filesystem::path& at) {
        const auto kept = reader.read(at);
        const auto fresh = read_registry_file(at);
        ASSERT_EQ(static_cast<bool>(kept), static_cast<bool>(fresh)) << at;
        if (kept) {
            EXPECT_EQ(*kept, *fresh);
        } else {
            EXPECT_EQ(kept.error(), fresh.error());
        }
    };
    same_as_a_fresh_read(path);  // missing
    write_file(path, R"({"roots":[["/a","r1","s",1]]})");
    same_as_a_fresh_read(path);
    same_as_a_fresh_read(path);  // the same bytes again
    write_file(path, R"({"roots":[["/a","r1","s",2]]})");
    same_as_a_fresh_read(path);  // same length, other bytes
    write_file(path, R"({"roots":[)");
    same_as_a_fresh_read(path);  // broken
    write_file(other, R"({"roots":[)");
    same_as_a_fresh_read(other);  // the same broken bytes elsewhere: the message names the other file
    std::filesystem::remove(path);
    same_as_a_fresh_read(path);  // gone again
    write_file(path, R"({"roots":[)");
    same_as_a_fresh_read(path);
}

TEST(SerializeRegistry, WritesThePrettyFormWithTheKnownMembersOnly) {
    const auto one = serialize_registry(Registry{{{"/home/u/Sync", "r1", "https://s.example", -1}}});
    ASSERT_TRUE(one);
    EXPECT_EQ(*one,
              "{\n"
              "  \"roots\": [\n"
              "    {\n"
              "      \"path\": \"/home/u/Sync\",\n"
              "      \"root_id\": \"r1\",\n"
              "      \"server\": \"https://s.example\",\n"
              "      \"added\": -1\n"
              "    }\n"
              "  ]\n"
              "}");

    const auto empty = serialize_registry(Registry{});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "{\n  \"roots\": []\n}");

    const auto escaped = serialize_registry(Registry{{{"a\"\\\b\t\n\f\r\x01\x1f\u00e9\u2026/", "", "", 0}}});
    ASSERT_TRUE(escaped);
    EXPECT_NE(escaped->find(R"("path": "a\"\\\b\t\n\f\r\u0001\u001f)" "\u00e9\u2026/\""), std::string::npos) << *escaped;

    const auto invalid = serialize_registry(Registry{{{"/ok", "a", "", 0}, {"/bad\xff", "b", "", 0}}});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "path contains invalid UTF-8 characters");
}

TEST(SerializeRegistry, RoundTripsAndDropsUnknownMembers) {
    const Registry registry{{{"/a", "r1", "s", INT64_MIN}, {"/b \u00e9\"\\", "r2", "", INT64_MAX}, {"", "", "", 0}}};
    const auto text = serialize_registry(registry);
    ASSERT_TRUE(text);
    const auto back = parse_registry(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, registry);

    const auto with_extra = parse_registry(R"({"roots":[{"path":"/a","extra":1,"root_id":"r","server":"s","added":2}],"v":3})");
    ASSERT_TRUE(with_extra);
    const auto rewritten = serialize_registry(*with_extra);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->find("extra"), std::string::npos);
    EXPECT_EQ(rewritten->find("\"v\""), std::string::npos);
}

}  // namespace
}  // namespace murla::registry
