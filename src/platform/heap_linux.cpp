#include "platform/heap.h"

#include <malloc.h>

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

bool give_back_after(std::size_t handled_bytes) {
    if (handled_bytes < large_handling_bytes) return false;
    // The free pages inside every arena, and at the top of the main one; the tops of the others
    // went back at the frees (see keep_freed_memory_for_reuse).
    malloc_trim(0);
    return true;
}

}  // namespace murla::platform
