#pragma once
// A daemon's answer to "deleted" that lists many items, for the tests of what the page carries,
// pages through and searches.
//
//     TestDaemon daemon(id, {{step::ReadLine{}, step::Send{many_deleted_line(1000, t0)}}});

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "support/test_daemon.h"

namespace murla::test {

// The order of the list: daemons list the newest first, but the tray shows a list in the order it
// comes, whatever it is.
enum class ListOrder { NewestFirst, OldestFirst };

// The items numbered `numbers`, in that order. Item n: id "d{n}", seq n, deleted by "pc" at
// "docs/file-{n}.txt"; item 900 lies at "archive/NÄHE-900.txt" and was deleted by "phone". The
// k-th item listed was deleted at `newest` - k (newest first) or `newest` - (count - 1 - k).
inline std::string deleted_line_of(const std::vector<int>& numbers, std::int64_t newest,
                                   ListOrder order = ListOrder::NewestFirst) {
    std::string line = R"({"reply":"deleted","head":5,"items":[)";
    const auto count = static_cast<std::int64_t>(numbers.size());
    for (std::int64_t k = 0; k < count; ++k) {
        const int i = numbers[static_cast<std::size_t>(k)];
        const bool odd_one = i == 900;
        const std::int64_t time = newest - (order == ListOrder::NewestFirst ? k : count - 1 - k);
        line += (k ? "," : "") + std::string(R"({"id":"d)") + std::to_string(i) + R"(","seq":)" + std::to_string(i) +
                R"(,"time":)" + std::to_string(time) + R"(,"device_name":")" + (odd_one ? "phone" : "pc") +
                R"(","path":")" + (odd_one ? "archive/N\u00c4HE-900.txt" : "docs/file-" + std::to_string(i) + ".txt") +
                R"(","kind":"file","bytes":10,"files":0,"folder_gone":false})";
    }
    return reply_line(line + "]}");
}

// Items 0 to count - 1.
inline std::string many_deleted_line(int count, std::int64_t newest, ListOrder order = ListOrder::NewestFirst) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return deleted_line_of(numbers, newest, order);
}

}  // namespace murla::test
