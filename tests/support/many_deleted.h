#pragma once
// A daemon's answer to "deleted" that lists many items, for the tests of what the page carries,
// pages through and searches.
//
//     TestDaemon daemon(id, {{step::ReadLine{}, step::Send{many_deleted_line(1000, t0)}}});

#include <cstdint>
#include <string>

#include "support/test_daemon.h"

namespace murla::test {

// The order of the list: daemons list the newest first, but the tray shows a list in the order it
// comes, whatever it is.
enum class ListOrder { NewestFirst, OldestFirst };

// Item i: id "d{i}", seq i, deleted by "pc" at "docs/file-{i}.txt", at `newest` - i (newest first)
// or at `newest` - (count - 1 - i) (oldest first); item 900 lies at "archive/NÄHE-900.txt" and was
// deleted by "phone".
inline std::string many_deleted_line(int count, std::int64_t newest, ListOrder order = ListOrder::NewestFirst) {
    std::string line = R"({"reply":"deleted","head":5,"items":[)";
    for (int i = 0; i < count; ++i) {
        const bool odd_one = i == 900;
        const std::int64_t time = newest - (order == ListOrder::NewestFirst ? i : count - 1 - i);
        line += (i ? "," : "") + std::string(R"({"id":"d)") + std::to_string(i) + R"(","seq":)" + std::to_string(i) +
                R"(,"time":)" + std::to_string(time) + R"(,"device_name":")" + (odd_one ? "phone" : "pc") +
                R"(","path":")" + (odd_one ? "archive/N\u00c4HE-900.txt" : "docs/file-" + std::to_string(i) + ".txt") +
                R"(","kind":"file","bytes":10,"files":0,"folder_gone":false})";
    }
    return reply_line(line + "]}");
}

}  // namespace murla::test
