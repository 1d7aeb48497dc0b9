#pragma once
// How the process's heap treats memory it gets back.
//
// A daemon's reply line may be up to 16 MiB, and reading one takes a few times that for a moment.
// Handing that memory back to the system after every line and faulting it in again for the next
// costs more than reading the line itself, so the tray keeps freed memory for reuse.
// Windows: the process heap keeps freed memory by default; nothing to do.

namespace murla::platform {

void keep_freed_memory_for_reuse();

}  // namespace murla::platform
