#include "platform/heap.h"

#include <malloc.h>

namespace murla::platform {

void keep_freed_memory_for_reuse() {
    // Up to 64 MiB stay in the heap after a free; blocks up to 32 MiB come from the heap rather
    // than from mappings of their own, which would be given back at once.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace murla::platform
