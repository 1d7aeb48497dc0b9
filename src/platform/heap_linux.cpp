#include "platform/heap.h"

#include <malloc.h>

#include <atomic>

namespace murla::platform {

void keep_freed_memory_for_reuse() {
    // Up to a large line's worth of free memory stays at the top of each of the heap's arenas
    // after a free; more goes back to the system at that free. The threads that read daemons' lines
    // allocate from arenas of their own, whose tops malloc_trim does not give back, so this is what
    // returns the memory a large line leaves there.
    // Blocks up to 32 MiB come from the heap rather than from mappings of their own, which would be
    // given back at once.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(large_handling_bytes));
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

namespace {
std::atomic<std::uint64_t> large_handlings_seen{0};
}  // namespace

void note_large_handling(std::size_t handled_bytes) {
    if (handled_bytes >= large_handling_bytes) large_handlings_seen.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t large_handlings() { return large_handlings_seen.load(std::memory_order_relaxed); }

bool give_back_if_large_since(std::uint64_t handlings_before) {
    if (large_handlings() == handlings_before) return false;
    malloc_trim(0);
    return true;
}

bool give_back_after(std::size_t handled_bytes) {
    if (handled_bytes < large_handling_bytes) return false;
    // The free pages inside every arena, and at the top of the main one; the tops of the others
    // went back at the frees (see keep_freed_memory_for_reuse).
    malloc_trim(0);
    return true;
}

}  // namespace murla::platform
