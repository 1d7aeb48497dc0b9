#include "daemon/request.h"

#include <string>

#include <gtest/gtest.h>

namespace murla::daemon {
namespace {

std::string text_of(const Request& request) {
    std::string out;
    serialize_request(request, out);
    return out;
}

TEST(Request, ExactCompactText) {
    struct Case {
        Request request;
        std::string expected;
    };
    const Case cases[] = {
        {request::Status{}, R"({"op":"status"})"},
        {request::Subscribe{}, R"({"op":"subscribe"})"},
        {request::SyncNow{}, R"({"op":"sync_now"})"},
        {request::Pause{}, R"({"op":"pause"})"},
        {request::Resume{}, R"({"op":"resume"})"},
        {request::Conflicts{}, R"({"op":"conflicts"})"},
        {request::UpdateNow{}, R"({"op":"update_now"})"},
        {request::Deleted{}, R"({"op":"deleted","days":null})"},
        {request::Deleted{0}, R"({"op":"deleted","days":0})"},
        {request::Deleted{4294967295u}, R"({"op":"deleted","days":4294967295})"},
        {request::Undelete{}, R"({"op":"undelete","ids":[]})"},
        {request::Undelete{{"a", "b\"c"}}, R"({"op":"undelete","ids":["a","b\"c"]})"},
        {request::SignInLink{}, R"({"op":"sign_in_link"})"},
        {request::Badges{"C:\\x\ty\nz é"}, R"({"op":"badges","folder":"C:\\x\ty\nz é"})"},
        {request::WatchBadges{}, R"({"op":"watch_badges"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.request), c.expected);
}

TEST(Request, ControlCharactersAreEscapedSoTheTextStaysOneLine) {
    const std::string text = text_of(request::Undelete{{std::string("\x00\x08\x0c\x1f\x7f", 5)}});
    EXPECT_EQ(text, R"({"op":"undelete","ids":["\u0000\b\f\u001f)" "\x7f" R"("]})");
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(Request, AppendsToWhatTheBufferHolds) {
    std::string out = "x";
    serialize_request(request::Pause{}, out);
    EXPECT_EQ(out, R"(x{"op":"pause"})");
}

}  // namespace
}  // namespace murla::daemon
