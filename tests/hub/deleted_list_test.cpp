#include "hub/deleted_list.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/list_result.h"

namespace murla::hub {
namespace {

using daemon::DeletedItem;
using daemon::ItemKind;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Items whose texts meet at every edge a packed list has: empty ones before, between and after
// full ones, UTF-8 of every length, the longest path there is (as plain and as four-byte
// characters), ids and names as long, the extreme numbers and every kind.
std::vector<DeletedItem> odd_items() {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    constexpr daemon::Time earliest = std::numeric_limits<daemon::Time>::min();
    constexpr daemon::Time latest = std::numeric_limits<daemon::Time>::max();
    return {
        {"", 0, 0, "", "", ItemKind::File, 0, 0, false},
        {"d-1", 1, 1709647620, "ana-laptop", "Projects/q-000001.txt", ItemKind::File, 1000, 0, false},
        {"", 2, 1709647621, "", "only a path", ItemKind::Dir, 5, 3, true},
        {"id only", 3, -1, "", "", ItemKind::Symlink, 0, 0, false},
        {"", 4, 2, "device only", "", ItemKind::File, 1, 1, true},
        {"é-1", most, earliest, "Łukasz’s Mac 💻", "Ünïcødé/日本語/😀 ü.txt", ItemKind::Dir, most, most, true},
        {"x", 5, latest, "a\tb\nc", std::string("nul\0inside", 10), ItemKind::File, 7, 0, false},
        {repeated("i", daemon::longest_path), 6, 3, repeated("n", daemon::longest_path),
         repeated("p", daemon::longest_path), ItemKind::File, 8, 0, false},
        {"", 7, 4, "", repeated("€", daemon::longest_path / 2) + "/" + repeated("é", daemon::longest_path / 2), ItemKind::Dir, 9, 2, false},
        {"last", 8, 5, "desk", repeated("😀", daemon::longest_path), ItemKind::File, 10, 0, false},
        {"", 9, 6, "", "", ItemKind::Symlink, 0, 0, false},
    };
}

void expect_reads_back(const DeletedList& list, const std::vector<DeletedItem>& items) {
    ASSERT_EQ(list.size(), items.size());
    EXPECT_EQ(list.empty(), items.empty());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const DeletedItemRef read = list[i];
        const DeletedItem& item = items[i];
        EXPECT_EQ(read.id, item.id);
        EXPECT_EQ(read.seq, item.seq);
        EXPECT_EQ(read.time, item.time);
        EXPECT_EQ(read.device_name, item.device_name);
        EXPECT_EQ(read.path, item.path);
        EXPECT_EQ(read.kind, item.kind);
        EXPECT_EQ(read.bytes, item.bytes);
        EXPECT_EQ(read.files, item.files);
        EXPECT_EQ(read.folder_gone, item.folder_gone);
        EXPECT_TRUE(read.item() == item);
    }
    EXPECT_TRUE(list.items() == items);
    EXPECT_TRUE(list == items);
}

TEST(DeletedList, ReadsBackEveryMemberOfEveryItemExactly) {
    const std::vector<DeletedItem> items = odd_items();
    expect_reads_back(DeletedList(items), items);

    // Each item alone, each first and each last: no item's texts run into a neighbour's.
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("around item " + std::to_string(i));
        expect_reads_back(DeletedList({items[i]}), {items[i]});
        std::vector<DeletedItem> rotated(items.begin() + static_cast<std::ptrdiff_t>(i), items.end());
        rotated.insert(rotated.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
        expect_reads_back(DeletedList(rotated), rotated);
    }
    expect_reads_back(DeletedList(), {});
    expect_reads_back(DeletedList(std::vector<DeletedItem>{}), {});
}

TEST(DeletedList, TellsItemsApartByEveryMember) {
    const std::vector<DeletedItem> items = odd_items();
    const DeletedList list(items);
    EXPECT_TRUE(list == DeletedList(items));
    EXPECT_FALSE(list.shares_with(DeletedList(items)));
    const std::vector<void (*)(DeletedItem&)> changes = {
        [](DeletedItem& d) { d.id += "x"; },         [](DeletedItem& d) { ++d.seq; },
        [](DeletedItem& d) { ++d.time; },            [](DeletedItem& d) { d.device_name += "x"; },
        [](DeletedItem& d) { d.path += "x"; },       [](DeletedItem& d) { d.kind = ItemKind::Symlink; },
        [](DeletedItem& d) { ++d.bytes; },           [](DeletedItem& d) { ++d.files; },
        [](DeletedItem& d) { d.folder_gone = !d.folder_gone; },
        // The same texts split another way between the id, the name and the path.
        [](DeletedItem& d) { d.id = "d-1ana"; d.device_name = "-laptop"; },
    };
    for (std::size_t c = 0; c < changes.size(); ++c) {
        std::vector<DeletedItem> changed = items;
        changes[c](changed[1]);
        EXPECT_FALSE(list == DeletedList(changed)) << "change " << c;
        EXPECT_FALSE(list == changed) << "change " << c;
    }
    EXPECT_FALSE(list == DeletedList(std::vector<DeletedItem>(items.begin(), items.end() - 1)));
}

TEST(DeletedList, CopiesShareOneListThatOutlivesTheFirst) {
    const std::vector<DeletedItem> items = odd_items();
    std::optional<DeletedList> first(items);
    const DeletedList copy = *first;
    const ListResult<DeletedItem> result(copy);
    EXPECT_TRUE(copy.shares_with(*first));
    EXPECT_TRUE(result->shares_with(copy));
    first.reset();
    expect_reads_back(*result, items);
}

}  // namespace
}  // namespace murla::hub
