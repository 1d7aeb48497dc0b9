#include "platform/heap.h"

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/resident_bytes.h"

namespace murla::platform {
namespace {

TEST(Heap, OnlyALargeHandlingGivesMemoryBack) {
    keep_freed_memory_for_reuse();
    EXPECT_FALSE(give_back_after(0));
    EXPECT_FALSE(give_back_after(large_handling_bytes - 1));
    EXPECT_TRUE(give_back_after(large_handling_bytes));
}

// A worker gives back only when a large line was read since it began.
TEST(Heap, AWorkerGivesBackOnlyAfterALargeLineWasNoted) {
    const std::uint64_t start = large_handlings();
    note_large_handling(large_handling_bytes - 1);
    EXPECT_FALSE(give_back_if_large_since(start));
    note_large_handling(large_handling_bytes);
    EXPECT_EQ(large_handlings(), start + 1);
    EXPECT_TRUE(give_back_if_large_since(start));
    EXPECT_FALSE(give_back_if_large_since(start + 1));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// As a parsed line leaves the heap: `total` bytes in many small blocks, each touched.
std::vector<std::unique_ptr<char[]>> small_blocks(std::size_t total) {
    constexpr std::size_t block = 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(total / block);
    for (std::size_t i = 0; i < total / block; ++i) {
        blocks.emplace_back(new char[block]);
        blocks.back()[0] = static_cast<char>(i);
        blocks.back()[block - 1] = static_cast<char>(i);
    }
    return blocks;
}

// As a parsed 16 MiB line leaves it: many small blocks freed, one kept above them. The heap keeps
// the freed memory for reuse until a large handling gives it back.
TEST(Heap, GivingBackAfterALargeLineReturnsTheFreedBlocks) {
    keep_freed_memory_for_reuse();
    constexpr std::size_t total = 96u << 20;
    std::vector<std::unique_ptr<char[]>> blocks = small_blocks(total);
    auto above = std::make_unique<char[]>(1024);  // keeps the heap's top in place
    above[0] = 1;
    const long filled = test::resident_bytes();
    blocks.clear();
    blocks.shrink_to_fit();
    const long freed = test::resident_bytes();
    EXPECT_GT(freed, filled - static_cast<long>(total / 4)) << "the heap kept its freed memory";
    ASSERT_TRUE(give_back_after(16u << 20));
    EXPECT_LT(test::resident_bytes(), freed - static_cast<long>(total / 2)) << "most of it went back to the system";
}

// A daemon's lines are read on a thread of its own, which allocates from an arena of its own: what
// a large line leaves free at the top of that arena goes back to the system too.
TEST(Heap, GivingBackAfterALargeLineOnAnotherThreadReturnsItsArenasTop) {
    keep_freed_memory_for_reuse();
    constexpr std::size_t total = 48u << 20;
    long filled = 0;
    long freed = 0;
    std::thread([&] {
        std::vector<std::unique_ptr<char[]>> blocks = small_blocks(total);
        filled = test::resident_bytes();
        blocks.clear();  // into the arena's top, nothing above it
        give_back_after(16u << 20);
        freed = test::resident_bytes();
    }).join();
    EXPECT_LT(freed, filled - static_cast<long>(total / 2)) << "the arena kept its freed top";
}
#endif

}  // namespace
}  // namespace murla::platform
