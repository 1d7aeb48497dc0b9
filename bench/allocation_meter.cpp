/*
 * Replaces global new and delete so each heap block's usable size joins one running total with a
 * high-water mark; reset_peak sets baseline and mark to the current total, so peak_since_reset
 * gives the most growth since.
 */
#include "allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* take(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    // Usable size, not the requested size, so give subtracts exactly what was added.
    const std::size_t now = held.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    // Raises peak only upward; a failed exchange reloads seen, so a larger concurrent peak
    // survives.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void give(void* p) {
    if (!p) return;
    held.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }

namespace murla::bench {

void reset_peak() {
    base = held.load();
    peak = held.load();
}

std::size_t peak_since_reset() { return peak.load() - base.load(); }

}  // namespace murla::bench
