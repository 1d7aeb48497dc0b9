#include "platform/set_once_cell.h"

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace murla::platform {
namespace {

TEST(SetOnceCell, IsEmptyUntilFilledAndKeepsTheFirstValue) {
    SetOnceCell<std::shared_ptr<int>> cell;
    EXPECT_EQ(cell.get(), nullptr);

    const auto first = std::make_shared<int>(1);
    EXPECT_TRUE(cell.fill(first));
    EXPECT_EQ(cell.get(), first);

    EXPECT_FALSE(cell.fill(std::make_shared<int>(2)));
    EXPECT_FALSE(cell.fill(nullptr));
    EXPECT_EQ(cell.get(), first);
}

// Many threads fill at once: exactly one of them wins, and every reader sees its value.
TEST(SetOnceCell, OneOfManyRacingFillsWins) {
    constexpr int threads = 16;
    SetOnceCell<std::shared_ptr<int>> cell;
    std::latch start(threads);
    std::vector<char> won(threads, 0);
    std::vector<std::thread> fillers;
    for (int i = 0; i < threads; ++i) {
        fillers.emplace_back([&, i] {
            start.arrive_and_wait();
            won[i] = cell.fill(std::make_shared<int>(i)) ? 1 : 0;
        });
    }
    for (auto& filler : fillers) filler.join();

    int winners = 0;
    int winner = -1;
    for (int i = 0; i < threads; ++i) {
        if (won[i]) {
            ++winners;
            winner = i;
        }
    }
    ASSERT_EQ(winners, 1);
    ASSERT_NE(cell.get(), nullptr);
    EXPECT_EQ(*cell.get(), winner);
}

}  // namespace
}  // namespace murla::platform
