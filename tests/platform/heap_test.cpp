#include "platform/heap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>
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
// Resident bytes of this process, read without allocating from the heap it looks at.
long resident_bytes() {
    char text[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    char* after_size = nullptr;
    std::strtol(text, &after_size, 10);
    return std::strtol(after_size, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
}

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
    const long filled = resident_bytes();
    blocks.clear();
    blocks.shrink_to_fit();
    const long freed = resident_bytes();
    EXPECT_GT(freed, filled - static_cast<long>(total / 4)) << "the heap kept its freed memory";
    ASSERT_TRUE(give_back_after(16u << 20));
    EXPECT_LT(resident_bytes(), freed - static_cast<long>(total / 2)) << "most of it went back to the system";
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
        filled = resident_bytes();
        blocks.clear();  // into the arena's top, nothing above it
        give_back_after(16u << 20);
        freed = resident_bytes();
    }).join();
    EXPECT_LT(freed, filled - static_cast<long>(total / 2)) << "the arena kept its freed top";
}
#endif

}  // namespace
}  // namespace murla::platform
