#include "json/json_document.h"

#include <string>

#include <gtest/gtest.h>

#include "json/json_writer.h"

namespace murla::json {
namespace {

std::string parse_error(std::string_view text) {
    ReadError error;
    EXPECT_FALSE(Document::parse(text, error).has_value()) << text.substr(0, 200);
    return describe(error, text);
}

TEST(JsonDocument, KeepsMembersInOrderWithDuplicatesAndNumbersAsWritten) {
    const std::string text = R"({"b":1,"a":-2,"b":1.50,"s":"x\ny","big":18446744073709551616})";
    ReadError error;
    const auto doc = Document::parse(text, error);
    ASSERT_TRUE(doc);
    std::vector<std::string> keys;
    for (Value member : doc->root().children()) keys.emplace_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b", "s", "big"}));
    auto it = doc->root().begin();
    EXPECT_EQ((*it).type(), Type::Unsigned);
    EXPECT_EQ((*++it).as_negative(), -2);
    EXPECT_EQ((*++it).raw_number(), "1.50");
    EXPECT_EQ((*++it).text(), "x\ny");
    EXPECT_EQ((*++it).type(), Type::Float);
    EXPECT_EQ((*it).raw_number(), "18446744073709551616");
}

TEST(JsonDocument, SkipsWholeSubtreesWhenIterating) {
    ReadError error;
    const auto doc = Document::parse(R"([[1,[2,3]],{"a":{"b":[]}},4])", error);
    ASSERT_TRUE(doc);
    std::vector<Type> types;
    for (Value element : doc->root().children()) types.push_back(element.type());
    EXPECT_EQ(types, (std::vector<Type>{Type::Array, Type::Object, Type::Unsigned}));
}

TEST(JsonDocument, FailuresNameLineAndColumn) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", "line 1 column 0"},
        {"   ", "line 1 column 3"},
        {"\xEF\xBB\xBF{}", "byte-order mark"},
        {"{} x", "line 1 column 4"},
        {"{}{}", "line 1 column 3"},
        {"{\n  \"a\": tru\n}", "line 3 column 0"},  // the line feed after tru was read
        {"{\"roots\":[]\n", "line 2 column 0"},      // a file that ends early, with its last line feed
        {"\"\xC3\x28\"", "UTF-8"},
        {"[1e400]", "number overflow"},
    };
    for (const Case& c : cases) EXPECT_NE(parse_error(c.text).find(c.expected), std::string::npos) << parse_error(c.text);
}

TEST(JsonDocument, OnlyWhiteSpaceMayFollowTheValue) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"{} \t\r\n"s, true},
        {"{}\0"s, false},
        {"{}\0garbage"s, false},
        {"{} \n\0 "s, false},
        {"[1,2]\0"s, false},
        {"17\0"s, false},
        {"\"x\"\0"s, false},
        {"null\0"s, false},
        {"{}\f"s, false},
        {"{} x"s, false},
    };
    for (const Case& c : cases) {
        ReadError error;
        EXPECT_EQ(Document::parse(c.text, error).has_value(), c.reads) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(parse_error("{\"a\":1}\0tail"s), "text after the value: a NUL byte at line 1 column 8");
}

TEST(JsonDocument, MessagesQuoteOnlyAShortPrefixOfTheInput) {
    const std::string huge(1'000'000, 'a');
    const std::string cases[] = {
        "\"" + huge + "\n\"",           // a control character in a long string
        "\"" + huge + "\xff\"",         // a byte that is not UTF-8 in a long string
        "\"" + huge + "\\x\"",          // a broken escape in a long string
        "[1" + std::string(1'000'000, '0') + "e]",  // a long number without its exponent
        "{\"" + huge + "\" 1}",          // no colon after a long name
    };
    for (const std::string& text : cases) {
        const std::string message = parse_error(text);
        EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
        EXPECT_NE(message.find(" at line "), std::string::npos) << message.substr(0, 400);
        if (message.find("last read") != std::string::npos) {
            EXPECT_NE(message.find("…"), std::string::npos) << message.substr(0, 400);
        }
    }
    // How a long number is named where a reader refuses it.
    ReadError error;
    const std::string number = "0." + std::string(100'000, '0') + "1";
    const std::string list = "[" + number + "]";  // the document points into its input
    const auto doc = Document::parse(list, error);
    ASSERT_TRUE(doc);
    const std::string kind = (*doc->root().begin()).describe_kind();
    EXPECT_EQ(kind, "number `0." + std::string(78, '0') + "…`");
}

TEST(JsonDocument, EscapedNamesAndTextsReadWithTheirPlaces) {
    const std::string text = R"( {"a\"b" : "x\\y", "c":[1, {"d\n":-5, "":"é"}], "e\u0041":"plain\"", "f":true} )";
    ReadError error;
    const auto doc = Document::parse(text, error);
    ASSERT_TRUE(doc) << describe(error, text);
    struct Seen {
        std::string key;
        Type type;
        std::string tail;  // the input from just before the value's end
    };
    std::vector<Seen> seen;
    const auto visit = [&](auto&& self, Value v) -> void {
        seen.push_back({std::string(v.key()), v.type(), text.substr(v.end() - 1, 2)});
        for (Value child : v.children()) self(self, child);
    };
    visit(visit, doc->root());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", "} "}, {"a\"b", "\","}, {"c", "],"}, {"", "1,"}, {"", "}]"}, {"d\n", "5,"},
        {"", "\"}"}, {"eA", "\","}, {"f", "e}"},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].key, expected[i].first) << i;
        EXPECT_EQ(seen[i].tail, expected[i].second) << i;
    }
    auto member = doc->root().begin();
    EXPECT_EQ((*member).text(), "x\\y");
    Value list = *++member;
    EXPECT_EQ(list.size(), 2u);
    Value inner = *++list.begin();
    EXPECT_EQ(inner.size(), 2u);
    EXPECT_EQ((*inner.begin()).as_negative(), -5);
    EXPECT_EQ((*++inner.begin()).text(), "é");
    EXPECT_EQ((*++member).text(), "plain\"");
    EXPECT_EQ((*++member).type(), Type::True);
}

TEST(JsonDocument, NestingLimitCountsTheOutermostValue) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    ReadError error;
    EXPECT_TRUE(Document::parse(nested(127), error));
    EXPECT_FALSE(Document::parse(nested(128), error));
    EXPECT_NE(error.message.find("recursion limit"), std::string::npos);
}

TEST(JsonWriter, PrettyAndCompactForms) {
    std::string pretty;
    Writer w(pretty, Writer::Style::Pretty);
    w.begin_object().key("a").unsigned_number(1).key("b").begin_array().end_array().key("c").begin_array();
    w.string("x").boolean(true).end_array().key("d").begin_object().end_object().end_object();
    EXPECT_EQ(pretty, "{\n  \"a\": 1,\n  \"b\": [],\n  \"c\": [\n    \"x\",\n    true\n  ],\n  \"d\": {}\n}");

    std::string compact;
    Writer(compact).begin_object().key("s").string("q\"\\\n\t\x01\x1f é").key("n").null().end_object();
    EXPECT_EQ(compact, "{\"s\":\"q\\\"\\\\\\n\\t\\u0001\\u001f é\",\"n\":null}");
}

TEST(JsonWriter, WritesReadValuesBackAsTheyStood) {
    const std::string text = R"({"n":1.50,"e":1E3,"a":[null,false,{"k":"v\u0000"}]})";
    ReadError error;
    const auto doc = Document::parse(text, error);
    ASSERT_TRUE(doc);
    std::string out;
    Writer(out).value(doc->root());
    EXPECT_EQ(out, R"({"n":1.50,"e":1E3,"a":[null,false,{"k":"v\u0000"}]})");
}

}  // namespace
}  // namespace murla::json
