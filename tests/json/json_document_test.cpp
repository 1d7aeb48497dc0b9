#include "json/json_document.h"

#include <string>

#include <gtest/gtest.h>

#include "json/json_writer.h"

namespace murla::json {
namespace {

std::string parse_error(std::string_view text) {
    ReadError error;
    EXPECT_FALSE(Document::parse(text, error).has_value()) << text;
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
        {"{\n  \"a\": tru\n}", "line 2 column"},
        {"\"\xC3\x28\"", "UTF-8"},
        {"[1e400]", "number overflow"},
    };
    for (const Case& c : cases) EXPECT_NE(parse_error(c.text).find(c.expected), std::string::npos) << parse_error(c.text);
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
