#include "platform/heap.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace murla::platform {
namespace {

TEST(Heap, OnlyALargeHandlingGivesMemoryBack) {
    keep_freed_memory_for_reuse();
    EXPECT_FALSE(give_back_after(0));
    EXPECT_FALSE(give_back_after(large_handling_bytes - 1));
    EXPECT_TRUE(give_back_after(large_handling_bytes));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Resident bytes of this process.
long resident_bytes() {
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// As a parsed 16 MiB line leaves it: many small blocks freed, one kept above them. The heap keeps
// the freed memory for reuse until a large handling gives it back.
TEST(Heap, GivingBackAfterALargeLineReturnsTheFreedBlocks) {
    keep_freed_memory_for_reuse();
    constexpr std::size_t block = 1024;
    constexpr std::size_t total = 96u << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(total / block);
    for (std::size_t i = 0; i < total / block; ++i) {
        blocks.emplace_back(new char[block]);
        blocks.back()[0] = static_cast<char>(i);
        blocks.back()[block - 1] = static_cast<char>(i);
    }
    auto above = std::make_unique<char[]>(block);  // keeps the heap's top in place
    above[0] = 1;
    const long filled = resident_bytes();
    blocks.clear();
    blocks.shrink_to_fit();
    const long freed = resident_bytes();
    EXPECT_GT(freed, filled - static_cast<long>(total / 4)) << "the heap kept its freed memory";
    ASSERT_TRUE(give_back_after(16u << 20));
    EXPECT_LT(resident_bytes(), freed - static_cast<long>(total / 2)) << "most of it went back to the system";
}
#endif

}  // namespace
}  // namespace murla::platform
