#include "platform/heap.h"

#include <malloc.h>

namespace murla::platform {

void keep_freed_memory_for_reuse() {
    // Up to 64 MiB stay in the heap after a free; blocks up to 32 MiB come from the heap rather
    // than from mappings of their own, which would be given back at once.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

bool give_back_after(std::size_t handled_bytes) {
    if (handled_bytes < large_handling_bytes) return false;
    // Every arena, and the free pages inside them as well as at their tops.
    malloc_trim(0);
    return true;
}

}  // namespace murla::platform
