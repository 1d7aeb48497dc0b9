#pragma once
// How the process's heap treats memory it gets back.
//
// A daemon's reply line may be up to 16 MiB, and reading one takes a few times that for a moment.
// Handing that memory back to the system after every line and faulting it in again for the next
// costs more than reading the line itself, so the tray keeps freed memory for reuse, up to the
// size of a large line. After a large line or a large answer to the page, though, what it held is
// given back at once: a burst of such lines must not leave hundreds of megabytes resident.
// Windows: the process heap keeps freed memory by default and gives large blocks back itself;
// both calls do nothing there.

#include <cstddef>
#include <cstdint>

namespace murla::platform {

// From this size on, a reply line or an answer handled is large (see give_back_after).
inline constexpr std::size_t large_handling_bytes = 4u << 20;

void keep_freed_memory_for_reuse();

// Called once a reply line or an answer of `handled_bytes` has been handled and freed: from
// large_handling_bytes on, gives the heap's free memory back to the system (every arena's). Returns
// whether it did. Any thread.
bool give_back_after(std::size_t handled_bytes);

// For memory freed away from where a large line was read (the list it brought replaces another
// on a worker's thread): the reader notes each large line, and the worker, once it has freed what it
// held, gives the heap's free memory back when a large line was read since it began. Cheap when
// none was: one atomic read. Any thread.
void note_large_handling(std::size_t handled_bytes);
std::uint64_t large_handlings();
bool give_back_if_large_since(std::uint64_t handlings_before);

}  // namespace murla::platform
