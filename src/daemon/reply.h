#pragma once
// What a daemon sends back: one JSON object per line, tagged by "reply".

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "daemon/records.h"
#include "platform/result.h"

namespace murla::daemon {

namespace reply {
struct Status {
    DaemonStatus status;
    bool operator==(const Status&) const = default;
};
struct Done {
    bool operator==(const Done&) const = default;
};
struct Conflicts {
    std::vector<OpenConflict> open;
    bool operator==(const Conflicts&) const = default;
};
struct Deleted {
    std::uint64_t head = 0;
    std::vector<DeletedItem> items;
    bool operator==(const Deleted&) const = default;
};
struct Undeleted {
    std::vector<std::uint64_t> seqs;
    std::vector<UndeletedItem> items;
    std::vector<std::string> already;
    bool operator==(const Undeleted&) const = default;
};
struct SignInLink {
    std::string url;
    bool operator==(const SignInLink&) const = default;
};
struct Badges {
    daemon::Badges badges;
    bool operator==(const Badges&) const = default;
};
struct BadgesChanged {
    bool all = false;
    std::vector<std::string> paths;
    std::uint64_t paths_left_out = 0;  // paths longer than any real one, not kept
    bool operator==(const BadgesChanged&) const = default;
};
struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
};
}  // namespace reply

using Reply = std::variant<reply::Status, reply::Done, reply::Conflicts, reply::Deleted, reply::Undeleted,
                           reply::SignInLink, reply::Badges, reply::BadgesChanged, reply::Error>;

// Reads one reply from the text of one line; only white space may follow the value. A failure in
// the envelope or in the JSON itself names line and column; one in the body names none.
Result<Reply> parse_reply_line(std::string_view line);

// The one-line debug text of a reply ("Done", "Error { text: \"...\" }", "Status(DaemonStatus { ... })").
std::string debug_text(const Reply& reply);

}  // namespace murla::daemon
